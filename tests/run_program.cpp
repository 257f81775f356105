// SPDX-License-Identifier: MIT
#include "run_program.hpp"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

// Runs a child program to its end and gives back its two output streams and exit status, with one
// implementation for Windows and one for POSIX. Output goes to temporary files, not pipes, so a
// child that writes a lot cannot block while the caller waits, and the files are read only once it
// has ended. runProgram, runProgramOn and runCommand each prepare a standard input and hand it to
// runWithInput; case_directory::runBuild goes through runCommand.
std::string readFile(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.u8string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

case_directory::case_directory(const std::string &prefix, const std::string &table_name) {
  // This is null outside a running test, so a case_directory must be made while a test runs.
  const testing::TestInfo *test = testing::UnitTest::GetInstance()->current_test_info();
  // A parameterised test's name holds a '/', which would leave a directory
  // behind for each of its cases.
  std::string name = prefix + test->name();
  std::replace(name.begin(), name.end(), '/', '-');
  dir = std::filesystem::path(testing::TempDir()) / name;
  // A run that was cut short may have left this directory behind; removing a path that does not
  // exist is no error.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  list = dir / "list.txt";
  table = dir / table_name;
}

// What a test leaves that cannot be removed fails it.
case_directory::~case_directory() {
  // The overload with an error code reports failure instead of throwing, since an exception
  // leaving a destructor would end the test program.
  std::error_code error;
  std::filesystem::remove_all(dir, error);
  if (error) ADD_FAILURE() << "cannot remove " << dir.u8string() << ": " << error.message();
}

program_run case_directory::runBuild(const std::string &program, const std::string &input,
                                     std::vector<std::string> options) const {
  // The unnamed stream closes at the end of this statement, so the whole list is on disk before
  // the program starts. Binary mode keeps the line ends of `input` as given.
  std::ofstream(list, std::ios::binary) << input;
  options.insert(options.end(), {"-o", table.u8string(), list.u8string()});
  return runCommand(program, options);
}

#ifdef _WIN32

static std::wstring widen(const std::string &text) {
  // With no buffer the call returns the length needed in wide characters: the two UTF-8 bytes of
  // an e with an acute accent give 1. The explicit length leaves out a terminating null, and empty
  // text gives an empty result.
  int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

namespace {

// A handle the child inherits as one of its standard streams.
struct inherited_file {
  HANDLE handle;
  // An existing file to read, or else a new temporary file, deleted when
  // closed.
  explicit inherited_file(const char *input_path = nullptr) {
    // TRUE makes the handle inheritable; CreateProcessW passes on only such handles.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    char dir[MAX_PATH + 1], path[MAX_PATH + 1];
    if (input_path != nullptr) {
      handle = CreateFileA(input_path, GENERIC_READ, FILE_SHARE_READ, &inherit, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    } else if (GetTempPathA(sizeof dir, dir) != 0 && GetTempFileNameA(dir, "tm", 0, path) != 0) {
      // GetTempFileNameA has already created the file, so CREATE_ALWAYS opens that one again,
      // emptied. Sharing is 0 because the child uses the inherited handle and never opens the
      // path.
      handle = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, &inherit, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    } else {
      handle = INVALID_HANDLE_VALUE;
    }
    if (handle == INVALID_HANDLE_VALUE)
      throw std::runtime_error("cannot open a file for the child");
  }
  // An existing file, opened with `access` (FILE_APPEND_DATA, say).
  inherited_file(const std::string &path, DWORD access) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    // OPEN_EXISTING neither creates nor empties the file: with GENERIC_WRITE, old content longer
    // than the new output stays after it.
    handle = CreateFileW(widen(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path);
  }
  // Each handle has one owner; a copy would close it a second time.
  inherited_file(const inherited_file &) = delete;
  inherited_file &operator=(const inherited_file &) = delete;
  ~inherited_file() { CloseHandle(handle); }

  void seekStart() { SetFilePointer(handle, 0, nullptr, FILE_BEGIN); }

  // The child shares the file position, so the whole file is read from its
  // start.
  std::string readAll() {
    seekStart();
    std::string text;
    char bytes[1 << 12];
    DWORD count;
    // At the end of the file ReadFile succeeds with a count of 0, so both conditions are needed.
    while (ReadFile(handle, bytes, sizeof bytes, &count, nullptr) && count > 0)
      text.append(bytes, count);
    return text;
  }
};

}  // namespace


// Each argument quoted; the tests pass none that holds a quote.
static program_run runWithInput(const std::string &path, const inherited_file &in,
                                const std::vector<std::string> &args = {},
                                const inherited_file *given_out = nullptr) {
  inherited_file own_out, err;
  const inherited_file &out = given_out != nullptr ? *given_out : own_out;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  // Without this flag the three handles below are ignored.
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in.handle;
  startup.hStdOutput = out.handle;
  startup.hStdError = err.handle;
  // The child takes its argv[0] from here, so the path comes first: path p with arguments -o and x
  // gives "p" "-o" "x". CreateProcessW may write into this buffer, hence data() below.
  std::wstring command_line = L"\"" + widen(path) + L"\"";
  for (const std::string &arg : args) command_line += L" \"" + widen(arg) + L"\"";
  PROCESS_INFORMATION child;
  // Under wine on a loaded machine a start now and then fails for want of
  // the emulator's own resources; a few tries tell that from a real fault.
  DWORD error = 0;
  for (DWORD attempt = 1; attempt <= 5; ++attempt) {
    if (CreateProcessW(widen(path).c_str(), command_line.data(), nullptr, nullptr, TRUE, 0,
                       nullptr, nullptr, &startup, &child)) {
      error = 0;
      break;
    }
    error = GetLastError();
    // The waits grow from 200 ms to 1000 ms, so five failed tries take about 3 seconds before the
    // throw.
    Sleep(200 * attempt);
  }
  if (error != 0)
    throw std::runtime_error("cannot start " + path + ": error " + std::to_string(error));
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD exit_code = 0;
  GetExitCodeProcess(child.hProcess, &exit_code);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  program_run run;
  run.out = given_out != nullptr ? "" : own_out.readAll();
  run.err = err.readAll();
  run.status = static_cast<int>(exit_code);
  return run;
}

program_run runProgram(const std::string &path, const std::string &input) {
  inherited_file in;
  DWORD written = 0;
  if (!WriteFile(in.handle, input.data(), static_cast<DWORD>(input.size()), &written, nullptr) ||
      written != input.size())
    throw std::runtime_error("cannot write the input");
  // Without this the child would start reading at the end of what was just written and find no
  // input.
  in.seekStart();
  return runWithInput(path, in);
}

program_run runProgramOn(const std::string &path, const std::string &input_path) {
  // The temporary lives until the full expression ends, so the handle stays open until the child
  // is done.
  return runWithInput(path, inherited_file(input_path.c_str()));
}

program_run runCommand(const std::string &path, const std::vector<std::string> &args) {
  return runWithInput(path, inherited_file(), args);
}

program_run runCommandInto(const std::string &path, const std::vector<std::string> &args,
                           const std::string &out_path, bool append) {
  inherited_file out(out_path, append ? FILE_APPEND_DATA : GENERIC_WRITE);
  return runWithInput(path, inherited_file(), args, &out);
}

#else

namespace {

// A file in the temporary directory, removed with its owner.
struct temp_file {
  std::string path;
  int fd;
  temp_file() {
    const char *dir = std::getenv("TMPDIR");
    path = std::string(dir != nullptr ? dir : "/tmp") + "/tablemason-test-XXXXXX";
    // mkstemp writes the chosen name over the X's, so `path` then holds the real name for readFile
    // and unlink.
    fd = mkstemp(path.data());
    if (fd < 0) throw std::runtime_error("mkstemp failed");
  }
  ~temp_file() {
    close(fd);
    unlink(path.c_str());
  }
};

}  // namespace

// Starts the program with `in`, `out` and `err` as its standard streams.
static pid_t startWithStreams(const std::string &path, const std::vector<std::string> &args,
                              int in, int out, int err) {
  // These pointers borrow from `path` and `args`. The array is built before the fork, which leaves
  // the child only dup2, execv and _exit to call.
  std::vector<char *> argv = {const_cast<char *>(path.c_str())};
  for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execv(path.c_str(), argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied from
    // the test process. A program that cannot be started thus shows as status 127, not as an
    // exception.
    _exit(127);
  }
  return child;
}

static program_run runWithInput(const std::string &path, int in_fd,
                                const std::vector<std::string> &args = {}) {
  temp_file out, err;
  program_run run;
  // The child shares the offsets of out.fd and err.fd and leaves them after its output, so the
  // files are opened anew by path below.
  run.status = waitForProgram(startWithStreams(path, args, in_fd, out.fd, err.fd));
  run.out = readFile(out.path);
  run.err = readFile(err.path);
  return run;
}

program_run runProgram(const std::string &path, const std::string &input) {
  temp_file in;
  if (write(in.fd, input.data(), input.size()) != static_cast<ssize_t>(input.size()))
    throw std::runtime_error("cannot write the input");
  lseek(in.fd, 0, SEEK_SET);
  return runWithInput(path, in.fd);
}

program_run runProgramOn(const std::string &path, const std::string &input_path) {
  int fd = open(input_path.c_str(), O_RDONLY);
  if (fd < 0) throw std::runtime_error("cannot open " + input_path);
  program_run run = runWithInput(path, fd);
  close(fd);
  return run;
}

program_run runCommand(const std::string &path, const std::vector<std::string> &args) {
  // Nothing is written to it, so the child meets the end of its input at once.
  temp_file in;
  return runWithInput(path, in.fd, args);
}

int startProgram(const std::string &path, const std::vector<std::string> &args) {
  // Opened for both reading and writing because one descriptor serves all three streams.
  int null = open("/dev/null", O_RDWR);
  if (null < 0) throw std::runtime_error("cannot open /dev/null");
  pid_t child = startWithStreams(path, args, null, null, null);
  // The child has its own copies since the fork, so closing this one does not affect it.
  close(null);
  return child;
}

int waitForProgram(int pid) {
  int wait_status = 0;
  waitpid(pid, &wait_status, 0);
  // Without WUNTRACED, waitpid reports only children that ended, so one that did not exit was
  // killed by a signal: exit code 3 gives 3, signal 11 gives 139.
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

#endif
