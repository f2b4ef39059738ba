/*
 * Runs one program with its output in a file and stores its exit status, which running() reads
 * without asking the system, so an ended child counts as running until poll() or kill() collects
 * it.
 */
#include "Process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

extern char** environ;

namespace quarn::qemu {

ChildProcess::ChildProcess(const std::vector<std::string>& arguments, const std::filesystem::path& output) {
  // Borrows the strings of arguments, which outlive the spawn call; the null pointer ends the
  // list.
  std::vector<char*> argv;
  for (const auto& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Must follow the opening of standard output, whose file it shares.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  // Does not search PATH, so arguments[0] must be a usable path.
  const int error = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    throw std::runtime_error("cannot start " + arguments[0] + ": " + std::strerror(error));
  }
}

ChildProcess::~ChildProcess() {
  if (running()) {
    kill();
  }
}

std::optional<int> ChildProcess::poll() {
  if (status_) {
    // Once collected, the process ID may belong to another process, so it is not waited for again.
    return status_;
  }
  int raw = 0;
  if (waitpid(pid_, &raw, WNOHANG) == pid_) {
    // A child ended by SIGKILL (9) gives 137.
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  }
  return status_;
}

void ChildProcess::kill() {
  ::kill(pid_, SIGKILL);
  int raw = 0;
  // Blocks until the child is gone and collects it, leaving no zombie.
  waitpid(pid_, &raw, 0);
  status_ = 128 + SIGKILL;
}

}  // namespace quarn::qemu
