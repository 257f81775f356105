// SPDX-License-Identifier: MIT
#include "table_writer.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "opcode_table.hpp"

namespace {

#ifdef __GLIBC__
// A stream whose every write fails without a word of why.
ssize_t failSilently(void *, const char *, size_t) { return -1; }

// The error of a write that gives no errno is EIO, never an errno left over
// from before the table was written.
TEST(TableWriter, ReportsEioForAWriteFailureWithoutErrno) {
  ASSERT_TRUE(createTable());
  ASSERT_TRUE(insertOpcode("07", "nopr", "RR", 0, 3));
  cookie_io_functions_t io = {};
  io.write = failSilently;
  std::FILE *out = fopencookie(nullptr, "w", io);
  ASSERT_NE(out, nullptr);
  errno = EINTR;
  EXPECT_EQ(dumpTable(out), EIO);
  std::fclose(out);
  releaseTable();
}
#endif

// Every length of text in both words of a field, "?" on both sides of a
// word's end and after the nibbles, nibble counts of one and two digits and
// none, and numbers of one, two and three digits, written whole.
TEST(TableWriter, WritesEveryRowWhole) {
  ASSERT_TRUE(createTable());
  struct row {
    const char *opcode, *mnemonic, *format;
    int32_t cpu_level, modes;
  };
  const row rows[] = {
      {"zz", "z", "F", 12, 10},
      {"f?", "q", "RR", 0, 1},
      {"b2", "m", "ABCDEFGHIJKLMNO", 123, 2},
      {"e3????????04", "abcdefghijklmno", "RXY_RRRD", 5, 3},
      {"cx?", "c", "F", 0, 1},
      {"d0123456789abcd", "n", "F", 1, 1},
  };
  for (const row &r : rows)
    ASSERT_TRUE(insertOpcode(r.opcode, r.mnemonic, r.format, r.cpu_level, r.modes));
  std::string written;
  auto append = [](void *context, const char *bytes, size_t count) {
    static_cast<std::string *>(context)->append(bytes, count);
    return 0;
  };
  ASSERT_EQ(dumpTableTo(append, &written), 0);
  EXPECT_EQ(written,
            std::string(file_header) +
                "  { \"q\", OP8(0xf0LL), MASK_RR, INSTR_RR, 1, 0},\n"
                "  { \"abcdefghijklmno\", OP48(0xe30000000004LL), MASK_RXY_RRRD, INSTR_RXY_RRRD, "
                "3, 5},\n"
                "  { \"n\", OP60(0xd0123456789abcdLL), MASK_F, INSTR_F, 1, 1},\n"
                "  { \"c\", OP4(0xcx0LL), MASK_F, INSTR_F, 1, 0},\n"
                "  { \"m\", OP8(0xb2LL), MASK_ABCDEFGHIJKLMNO, INSTR_ABCDEFGHIJKLMNO, 2, 123},\n"
                "  { \"z\", OP0(0xzzLL), MASK_F, INSTR_F, 10, 12}\n" +
                std::string(file_trailer));
  // The zeros are written into the table itself.
  EXPECT_STREQ(op_array[1].opcode.data(), "e30000000004");
  releaseTable();
}

}  // namespace
