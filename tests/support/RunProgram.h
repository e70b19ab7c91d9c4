// Runs the built program as a user would from a shell (but without one):
// arguments as given, standard output and standard error captured apart.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace testing_support {

struct TProgramRun {
  int ExitCode = -1;  ///< -1 unless the program exited normally
  std::string Out;
  std::string Err;
};

inline std::string ReadWhole(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

/// Runs Program with Args; standard input is /dev/null. With StdoutFd ≥ 0
/// standard output goes there (a pipe with no reader, /dev/full) and Out
/// stays empty.
inline TProgramRun RunProgram(const std::string& Program, const std::vector<std::string>& Args,
                              int StdoutFd = -1) {
  char outName[] = "/tmp/run-program-out-XXXXXX";
  char errName[] = "/tmp/run-program-err-XXXXXX";
  const int out = StdoutFd >= 0 ? StdoutFd : mkstemp(outName), err = mkstemp(errName);
  TProgramRun run;
  if (out < 0 || err < 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  posix_spawn_file_actions_adddup2(&actions, err, 2);
  std::vector<std::string> argv = {Program};
  argv.insert(argv.end(), Args.begin(), Args.end());
  std::vector<char*> pointers;
  for (std::string& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, Program.c_str(), &actions, nullptr, pointers.data(), environ) == 0) {
    int status = 0;
    pid_t waited;
    do waited = waitpid(pid, &status, 0);
    while (waited < 0 && errno == EINTR);
    if (waited == pid && WIFEXITED(status)) run.ExitCode = WEXITSTATUS(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  close(err);
  if (StdoutFd < 0) {
    close(out);
    run.Out = ReadWhole(outName);
    std::remove(outName);
  }
  run.Err = ReadWhole(errName);
  std::remove(errName);
  return run;
}

}  // namespace testing_support
