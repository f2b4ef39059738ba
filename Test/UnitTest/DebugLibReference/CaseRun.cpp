/*
 * Runs one test case in a forked child, so that a crash or an endless loop in image code cannot
 * take the test process with it. The child drives the case on a thread, waits for a return or a
 * dead loop, and writes what it saw to a pipe as text fields. The parent reads the pipe to its
 * end, reaps the child and parses the text into an Observation. Put and Parse share the field
 * format and must change together, as must the field names in Report and Parse.
 */
#include "CaseRun.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <sstream>
#include <thread>

namespace quarn::test {

namespace {

// How long a case may take before the parent gives up on its child: a
// bound so that a hang fails the test instead of holding it, not a measure
// of speed.
constexpr std::chrono::milliseconds kCaseLimit{20000};

constexpr std::uint64_t kLineControl = 3;  // LCR, by offset from the UART's base
constexpr std::uint64_t kDivisorLatchAccess = 0x80;

// The report, field by field: a name, the length of the value, the value.
void Put(std::string& report, std::string_view name, std::string_view value) {
  // The length goes first because console text may itself hold spaces and line breaks. The value
  // "ok" under com1 becomes "com1 2", a line break, "ok" and a line break.
  report += std::string(name) + ' ' + std::to_string(value.size()) + '\n';
  report += value;
  report += '\n';
}

std::string Report(DriverHarness& h, bool returned, std::uint64_t result, bool deadLoop) {
  std::string report;
  const auto& com1 = h.Platform().Uart(model::board::kCom1).Transmitted();
  const auto& com2 = h.Platform().Uart(model::board::kCom2).Transmitted();
  Put(report, "com1", std::string(com1.begin(), com1.end()));
  Put(report, "com2", std::string(com2.begin(), com2.end()));
  // A byte sent on a UART (a write of its register 0 while the divisor
  // latch is closed) shows as such: its value is in the UART's bytes.
  std::map<std::uint64_t, bool> latchOpen;
  // Entries are taken in trace order, since the meaning of a write to a UART's base depends on the
  // last line-control write before it. A UART with no such write yet counts as closed, the default
  // the map gives a new key.
  for (const model::Access& access : h.Trace().Entries()) {
    const bool uartWrite = access.kind == model::AccessKind::IoWrite && access.width == 1;
    if (uartWrite && (access.address == model::board::kCom1 + kLineControl ||
                      access.address == model::board::kCom2 + kLineControl)) {
      latchOpen[access.address - kLineControl] = (access.value & kDivisorLatchAccess) != 0;
    }
    if (uartWrite && (access.address == model::board::kCom1 || access.address == model::board::kCom2) &&
        !latchOpen[access.address]) {
      Put(report, "access", "IoWrite " + model::Hex(access.address) + "/1 = a byte sent");
    } else {
      Put(report, "access", AccessLine(access));
    }
  }
  Put(report, "returned", returned ? "1" : "0");
  Put(report, "result", std::to_string(result));
  Put(report, "deadLoop", deadLoop ? "1" : "0");
  Put(report, "breakpoints", std::to_string(h.Platform().Cpu().Breakpoints()));
  return report;
}

bool Parse(const std::string& report, Observation& out) {
  std::size_t at = 0;
  while (at < report.size()) {
    const std::size_t space = report.find(' ', at);
    const std::size_t newline = report.find('\n', space == std::string::npos ? at : space);
    if (space == std::string::npos || newline == std::string::npos) {
      return false;
    }
    const std::string name = report.substr(at, space - at);
    const std::size_t length = std::stoul(report.substr(space + 1, newline - space - 1));
    // Rejects a value that runs past the end of the report. For "com1 2", break, "ok", break, the
    // space is at 4 and the first break at 6; 6 + 1 + 2 + 1 = 10 equals the size, so the field
    // fits and the next would start at 10.
    if (newline + 1 + length + 1 > report.size()) {
      return false;
    }
    const std::string value = report.substr(newline + 1, length);
    at = newline + 1 + length + 1;
    if (name == "com1") {
      out.com1 = value;
    } else if (name == "com2") {
      out.com2 = value;
    } else if (name == "access") {
      out.accesses.push_back(value);
    } else if (name == "returned") {
      out.returned = value == "1";
    } else if (name == "result") {
      out.result = std::stoull(value);
    } else if (name == "deadLoop") {
      out.deadLoop = value == "1";
    } else if (name == "breakpoints") {
      out.breakpoints = std::stoul(value);
    } else {
      return false;
    }
  }
  return true;
}

// A pipe may take only part of the text per call, so writing resumes at the first unsent byte; an
// interrupted call is repeated.
void WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

// The child: the case on a processor thread of its own, watched until it
// returns or stops in a dead loop (the package's signals its entry on port
// 0xE8; BaseLib's executes the pause instruction on every pass).
[[noreturn]] void Child(int fd, std::string_view variant, const CaseSetup& setup, const CaseBody& body) {
  DriverHarness h(variant);
  SetCmosMask(h, setup.cmosMask);
  if (setup.faults) {
    setup.faults(h.Firmware());
  }
  const DebugLibClass api(h);
  std::atomic<bool> returned{false};
  std::uint64_t result = 0;
  std::thread processor([&] {
    std::uint64_t value = 0;
    if (setup.start) {
      value = h.Start();
    }
    // The body's value replaces the status of the start; with no body, that status is the result.
    if (body) {
      value = body(h, api);
    }
    // Stored before the atomic flag, so a watcher that sees returned as true also reads the
    // finished result.
    result = value;
    returned = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + kCaseLimit;
  bool deadLoop = false;
  while (!returned && std::chrono::steady_clock::now() < deadline) {
    if (h.Platform().PortSink().WaitFor(model::PortSink::kLoopEntered, std::chrono::milliseconds(0)) ||
        h.Platform().Cpu().Pauses() != 0) {
      deadLoop = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  if (returned) {
    processor.join();
  }
  // After a time-out nothing is written and the exit code is still 0; the parent recognises this
  // case by the empty report.
  if (returned || deadLoop) {
    WriteAll(fd, Report(h, returned, result, deadLoop));
  }
  // The processor may still spin in a dead loop: leave without unwinding.
  _exit(0);
}

}  // namespace

// Handles, pointers and interfaces are cleared on a copy, so the line does not depend on addresses
// that can differ between processes.
std::string AccessLine(const model::Access& access) {
  model::Access shown = access;
  shown.call.handle = nullptr;
  shown.call.pointer = nullptr;
  shown.call.interfaces.clear();
  std::ostringstream line;
  line << shown;
  return line.str();
}

Observation RunCase(std::string_view variant, const CaseSetup& setup, const CaseBody& body) {
  Observation observation;
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) {
    observation.failure = std::string("pipe: ") + std::strerror(errno);
    return observation;
  }
  const pid_t child = fork();
  if (child < 0) {
    observation.failure = std::string("fork: ") + std::strerror(errno);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    return observation;
  }
  if (child == 0) {
    close(pipeEnds[0]);
    Child(pipeEnds[1], variant, setup, body);
  }
  // The parent must give up its own write end, or read would never report the end of the pipe
  // after the child exits.
  close(pipeEnds[1]);

  std::string report;
  // Five seconds beyond the child's limit, 25 against 20, so that the child's own time-out
  // normally comes first.
  const auto deadline = std::chrono::steady_clock::now() + kCaseLimit + std::chrono::seconds(5);
  bool timedOut = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    pollfd waiting{.fd = pipeEnds[0], .events = POLLIN, .revents = 0};
    const int ready = poll(&waiting, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0) {
      timedOut = ready == 0;
      break;
    }
    char buffer[65536];
    // The pipe is drained before waitpid: a child with a report larger than the pipe's buffer
    // blocks in write until someone reads, and waiting for its exit first would hang both.
    const ssize_t n = read(pipeEnds[0], buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      break;
    }
    report.append(buffer, static_cast<std::size_t>(n));
  }
  close(pipeEnds[0]);
  if (timedOut) {
    // Without the kill, waitpid below could block on a child that never ends.
    kill(child, SIGKILL);
  }
  int status = 0;
  waitpid(child, &status, 0);

  // Tested first, because a killed child would otherwise be reported as an abnormal end. The empty
  // report must also come before Parse, which accepts empty text.
  if (timedOut) {
    observation.failure = "the case neither returned nor reached a dead loop in time";
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    observation.failure = "the case's process ended abnormally (status " + std::to_string(status) + ")";
  } else if (report.empty()) {
    observation.failure = "the case neither returned nor reached a dead loop in time";
  } else if (!Parse(report, observation)) {
    observation.failure = "the case's report does not parse";
  } else {
    observation.ran = true;
  }
  return observation;
}

}  // namespace quarn::test
