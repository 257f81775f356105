#include "run_program.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// A file in the temporary directory, removed with its owner.
struct temp_file {
  std::string path;
  int fd;
  temp_file() {
    const char *dir = std::getenv("TMPDIR");
    path = std::string(dir != nullptr ? dir : "/tmp") + "/tablemason-test-XXXXXX";
    fd = mkstemp(path.data());
    if (fd < 0) throw std::runtime_error("mkstemp failed");
  }
  ~temp_file() {
    close(fd);
    unlink(path.c_str());
  }
};

}  // namespace

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

static program_run runWithInput(const std::string &path, int in_fd) {
  temp_file out, err;
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    dup2(in_fd, 0);
    dup2(out.fd, 1);
    dup2(err.fd, 2);
    execl(path.c_str(), path.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  int wait_status = 0;
  waitpid(child, &wait_status, 0);
  program_run run;
  run.out = readFile(out.path);
  run.err = readFile(err.path);
  run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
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
