// SPDX-License-Identifier: MIT
#include "table_writer.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>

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

}  // namespace
