// A child process of the runner (QEMU, gdb), started with posix_spawn,
// its standard output and error in a file, and never outliving the object:
// the destructor kills it if it still runs.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quarn::qemu {

class ChildProcess {
 public:
  // Throws std::runtime_error when the program cannot be started.
  ChildProcess(const std::vector<std::string>& arguments, const std::filesystem::path& output);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool running() const { return !status_; }

  // The exit status once the process has ended (128 + signal when killed).
  std::optional<int> poll();

  void kill();

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

}  // namespace quarn::qemu
