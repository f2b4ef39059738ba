/*
 * Checks what a boot needs, starts QEMU and watches it until it ends. resolvePlatform or
 * resolveSetup must run first, as they also replace program names by the paths found. boot then
 * fills the guest's boot volume and hands over to supervise, which copies the variable store,
 * launches QEMU and polls its log files. The runner and the guest meet only through the work
 * directory's files, FIFOs and socket, and the logs are read back into a BootResult at the end.
 */
#include "Qemu.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "Debugger.hpp"
#include "Process.hpp"
#include "SerialLog.hpp"

extern "C" {
#include <QuarnQemuReport.h>
}

namespace quarn::qemu {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// How long the COM1 log must stay unchanged after an exception report
// before QEMU is stopped, so that the register dump is complete.
constexpr auto kExceptionSettle = std::chrono::seconds(1);
// An exit, a timeout or a grown log is noticed about this much late. It has to stay well below the
// settle times, which are measured between polls: one second is about twenty rounds.
constexpr auto kPollInterval = std::chrono::milliseconds(50);
// How long both serial logs must stay unchanged after the driver's
// assertion report before gdb attaches: the driver is then in the dead
// loop, which writes nothing.
constexpr auto kLoopSettle = std::chrono::seconds(1);
// Handed to releaseDeadLoop, which supervise calls from its polling loop. The loop stands still
// during that call, so setup.timeout is looked at again only after it returns.
constexpr auto kGdbLimit = std::chrono::seconds(30);

// Gives an empty string for a file that cannot be opened, so supervise can ask for a log that QEMU
// has not created yet.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

// A file that is missing counts as size 0, the value supervise starts from, so a log that does not
// exist yet is not taken for a change.
std::uintmax_t fileSize(const fs::path& path) {
  std::error_code error;
  const auto size = fs::file_size(path, error);
  return error ? 0 : size;
}

// A program given with a directory part comes back unchanged and unchecked; the callers run
// requireFile on the result. A bare name is looked up in PATH order.
std::optional<fs::path> findOnPath(const fs::path& program) {
  if (program.has_parent_path()) {
    return program;
  }
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    // An empty PATH entry stands for the current directory, as in a shell.
    const auto candidate = fs::path(dir.empty() ? "." : dir) / program;
    if (access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return std::nullopt;
}

// Adds at most one problem and lets the caller go on, so that one run can list everything that is
// missing.
void requireFile(const fs::path& path, const std::string& what, const std::string& remedy,
                 std::vector<std::string>& problems) {
  if (path.empty()) {
    problems.push_back(what + " not given (" + remedy + ")");
  } else if (!fs::is_regular_file(path)) {
    problems.push_back(what + " not found at " + path.string() + " (" + remedy + ")");
  }
}

// Needs a fresh work directory, because copy_file throws when its target exists. Creating the
// application's parent directories also creates the volume's root, which the copies after it rely
// on.
void prepare(const QemuSetup& setup, std::span<const std::string> cases, const WorkDir& work) {
  const auto bootFile = work.volume() / QRX_APP_FILE_PATH;
  fs::create_directories(bootFile.parent_path());
  fs::copy_file(setup.app, bootFile);
  fs::copy_file(setup.driver, work.volume() / QRX_DRIVER_FILE_NAME);
  if (!setup.fv.empty()) {
    fs::copy_file(setup.fv, work.volume() / QRX_FV_FILE_NAME);
  }
  if (!setup.deadLoopDriver.empty()) {
    fs::copy_file(setup.deadLoopDriver, work.volume() / QRX_DEAD_LOOP_DRIVER_FILE_NAME);
  }
  // The application reads its cases from this file, one name per line in the order given. The
  // stream closes when the function returns, so the file is complete before QEMU starts.
  std::ofstream caseFile(work.volume() / QRX_CASE_FILE_NAME, std::ios::binary);
  for (const auto& name : cases) {
    caseFile << name << '\n';
  }
}

// QEMU's monitor on two FIFOs, which QEMU opens for reading and writing
// both; the runner holds them open the same way, so that neither side
// blocks on the other. The runner types commands and drains the echo.
class Monitor {
 public:
  // Appending with += extends the file name itself, where / would add a directory level. QEMU's
  // pipe monitor puts the same endings on its path: it reads commands from ".in" and writes to
  // ".out".
  explicit Monitor(const fs::path& base)
      : in_(openFifo(fs::path(base) += ".in")), out_(openFifo(fs::path(base) += ".out")) {}
  ~Monitor() {
    close(in_);
    close(out_);
  }
  Monitor(const Monitor&) = delete;
  Monitor& operator=(const Monitor&) = delete;

  // The newline makes the monitor run the command. The descriptor does not block, so a full FIFO
  // shows as a failed or short write, and both throw.
  void send(const std::string& command) {
    const std::string line = command + "\n";
    if (write(in_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      throw std::runtime_error("cannot send '" + command + "' to QEMU's monitor: " + std::strerror(errno));
    }
  }

  // Ends when the FIFO is empty, as a non-blocking read then returns -1; with a blocking
  // descriptor the loop would hang here. supervise calls it every round so that the monitor's
  // output does not fill the FIFO.
  void drain() {
    char buffer[4096];
    while (read(out_, buffer, sizeof buffer) > 0) {
    }
  }

 private:
  static int openFifo(const fs::path& path) {
    // Fails when the path already exists, so a work directory can carry only one monitor.
    if (mkfifo(path.c_str(), 0600) != 0) {
      throw std::runtime_error("cannot create the FIFO " + path.string() + ": " + std::strerror(errno));
    }
    // O_CLOEXEC keeps the descriptors out of the QEMU and gdb processes started later.
    const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      throw std::runtime_error("cannot open the FIFO " + path.string() + ": " + std::strerror(errno));
    }
    return fd;
  }

  int in_;
  int out_;
};

}  // namespace

namespace {

fs::path makeTemporaryDirectory(const fs::path& base, std::string_view prefix, std::string_view what) {
  fs::create_directories(base);
  auto pattern = (base / (std::string(prefix) + "XXXXXX")).string();
  // mkdtemp replaces the six X characters in place, so after success pattern is the path of the
  // new directory, which is returned.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot create " + std::string(what) + " from " + pattern + ": " +
                             std::strerror(errno));
  }
  return pattern;
}

}  // namespace

WorkDir::WorkDir(const fs::path& parent) {
  root_ = makeTemporaryDirectory(parent.empty() ? fs::temp_directory_path() : parent, "quarn-qemu-",
                                 "a work directory");
  socketDir_ = root_;
  // A Unix socket path must fit sun_path with its terminating null, hence >= and not >. On Linux
  // the field has 108 bytes, so 107 characters fit and 108 do not. A long work root therefore gets
  // a second, short directory for the socket.
  if ((root_ / "gdb.socket").string().size() >= sizeof(sockaddr_un{}.sun_path)) {
    socketDir_ = makeTemporaryDirectory(fs::temp_directory_path(), "quarn-gdb-", "a socket directory");
  }
}

// A separate socket directory goes even when the logs are kept. The error_code overloads are used
// so that a failed removal does not throw out of the destructor.
WorkDir::~WorkDir() {
  std::error_code ignored;
  if (socketDir_ != root_) {
    fs::remove_all(socketDir_, ignored);
  }
  if (!keep_) {
    fs::remove_all(root_, ignored);
  }
}

// Writes the found path back into setup.qemu, which qemuArguments later starts. An empty result
// means that the boot can be tried.
std::vector<std::string> resolvePlatform(QemuSetup& setup) {
  std::vector<std::string> problems;
  if (const auto qemu = findOnPath(setup.qemu)) {
    setup.qemu = *qemu;
    requireFile(setup.qemu, "QEMU", "install the Debian package qemu-system-x86, or pass --qemu", problems);
  } else {
    problems.push_back(setup.qemu.string() +
                       " not found on PATH (install the Debian package qemu-system-x86, or pass --qemu)");
  }
  // The system's OVMF comes with the ovmf package; another release is
  // fetched into the build tree.
  const std::string fetch = "; scripts/fetch-ovmf.sh fetches OVMF 2025.02";
  requireFile(setup.ovmfCode, "OVMF firmware code", "install the Debian package ovmf, or pass --ovmf-code" + fetch,
              problems);
  requireFile(setup.ovmfVars, "OVMF variable store template",
              "install the Debian package ovmf, or pass --ovmf-vars" + fetch, problems);
  requireFile(setup.driver, "the driver image", "build the target QuarnRuxelInterfaceImage, or pass --driver",
              problems);
  return problems;
}

std::vector<std::string> resolveSetup(QemuSetup& setup, std::span<const std::string> cases) {
  auto problems = resolvePlatform(setup);
  requireFile(setup.app, "the test application", "build the target QuarnQemuTestApp, or pass --app", problems);
  requireFile(setup.modelImage, "the model's host image", "build the target QuarnRuxelInterface-default, or pass --model-image",
              problems);
  // A firmware volume that was given is checked even when no case needs it, because prepare copies
  // any that is set.
  if (!setup.fv.empty() || needsFirmwareVolume(cases)) {
    requireFile(setup.fv, "the driver firmware volume", "build the target QuarnRuxelInterfaceFv, or pass --fv",
                problems);
  }
  // gdb and the three dead-loop files are asked for only when a case uses them, so other boots run
  // without them.
  if (needsDebugger(cases)) {
    if (const auto gdb = findOnPath(setup.gdb)) {
      setup.gdb = *gdb;
      requireFile(setup.gdb, "gdb", "install the Debian package gdb, or pass --gdb", problems);
    } else {
      problems.push_back(setup.gdb.string() + " not found on PATH (install the Debian package gdb, or pass --gdb)");
    }
    const std::string remedy = "build the target QuarnRuxelInterfaceImage-props-2F, or pass ";
    requireFile(setup.deadLoopDriver, "the dead-loop driver image", remedy + "--dead-loop-driver", problems);
    requireFile(setup.deadLoopMap, "the dead-loop driver's link map", remedy + "--dead-loop-map", problems);
    requireFile(setup.deadLoopModelImage, "the dead-loop driver's host image",
                "build the target QuarnRuxelInterface-props-2F, or pass --dead-loop-model-image", problems);
  }
  return problems;
}

// The one place for the names: they go to QEMU's -machine option, to the summary and into
// machineFromName's comparison, so reading and writing a name cannot drift apart.
std::string_view machineName(Machine machine) { return machine == Machine::Pc ? "pc" : "q35"; }

std::optional<Machine> machineFromName(std::string_view name) {
  // A machine added to the enum must be added to this list as well, or its name is not recognized.
  for (const auto machine : {Machine::Q35, Machine::Pc}) {
    if (name == machineName(machine)) {
      return machine;
    }
  }
  return std::nullopt;
}

std::vector<std::string> qemuArguments(const QemuSetup& setup, const WorkDir& work, bool withMonitor) {
  // The first -serial becomes COM1 and the second COM2, so those two must keep their order. The
  // firmware code is mapped read-only, while the variable store is the copy in the work directory,
  // which the guest may change without touching the template. With -no-reboot a guest reset ends
  // QEMU, and the polling loop sees that as an exit instead of watching a second boot.
  std::vector<std::string> arguments = {
      setup.qemu.string(),
      "-machine", std::string(machineName(setup.machine)) + (setup.smm ? ",smm=on" : ""),
      "-accel", "tcg",
      "-m", "256",
      "-drive", "if=pflash,format=raw,unit=0,readonly=on,file=" + setup.ovmfCode.string(),
      "-drive", "if=pflash,format=raw,unit=1,file=" + work.vars().string(),
      "-drive", "file=fat:rw:" + work.volume().string() + ",format=raw",
      "-serial", "file:" + work.com1().string(),
      "-serial", "file:" + work.com2().string(),
      "-chardev", "file,id=qrxreport,path=" + work.report().string(),
      "-device", "isa-debugcon,iobase=" + std::to_string(QRX_REPORT_PORT) + ",chardev=qrxreport",
      "-display", "none",
      "-monitor", withMonitor ? "pipe:" + work.monitor().string() : "none",
      // The gdbstub, for a debugger to attach at any time.
      "-chardev", "socket,id=qrxgdb,path=" + work.gdbSocket().string() + ",server=on,wait=off",
      "-gdb", "chardev:qrxgdb",
      "-no-reboot",
      "-net", "none",
      // Every port and MMIO access, for the comparison with the model.
      "-trace", "memory_region_ops_read",
      "-trace", "memory_region_ops_write",
      "-D", work.trace().string(),
  };
  if (setup.smm) {
    // Goes together with smm=on above: with this property the flash accepts writes only from SMM,
    // which the machine must therefore have.
    arguments.insert(arguments.end(), {"-global", "driver=cfi.pflash01,property=secure,value=on"});
  }
  return arguments;
}

BootResult boot(const QemuSetup& setup, std::span<const std::string> cases, const WorkDir& work) {
  prepare(setup, cases, work);
  std::optional<DeadLoopWatch> deadLoop;
  if (needsDebugger(cases)) {
    // The link map yields only an offset within the image. supervise adds the other half, the base
    // at which the second image was loaded, once the report shows it. A map without the symbol
    // throws here, before QEMU is started.
    const auto offset = symbolOffset(readFile(setup.deadLoopMap), kDeadLoopIndexSymbol);
    if (!offset) {
      throw std::runtime_error("the link map " + setup.deadLoopMap.string() + " does not give the offset of " +
                               std::string(kDeadLoopIndexSymbol));
    }
    deadLoop = DeadLoopWatch{.gdb = setup.gdb, .indexOffset = *offset};
  }
  return supervise(setup, work, std::nullopt, deadLoop);
}

// Serves boot and a boot that waits for a key. The monitor exists only with a keystroke, and the
// gdb step happens only with a dead-loop watch.
BootResult supervise(const QemuSetup& setup, const WorkDir& work, std::optional<Keystroke> keystroke,
                     std::optional<DeadLoopWatch> deadLoop) {
  // Each boot starts from an untouched copy of the template. The copy throws if one is already
  // there, so a work directory serves a single boot.
  fs::copy_file(setup.ovmfVars, work.vars());
  std::optional<Monitor> monitor;
  if (keystroke) {
    // Must come before QEMU starts, which opens both FIFOs by name.
    monitor.emplace(work.monitor());
  }
  BootResult result;
  const auto start = Clock::now();
  // An exception from the loop below, such as a failed send, destroys this object, and that kills
  // QEMU.
  ChildProcess qemu(qemuArguments(setup, work, keystroke.has_value()), work.qemuOutput());

  bool exceptionSeen = false;
  std::uintmax_t com1Size = 0;
  std::uintmax_t com2Size = 0;
  auto com1Changed = start;
  auto com2Changed = start;
  for (;;) {
    // Asked before the time limit, so a QEMU that has ended by itself is reported with its own
    // status even if the limit has passed too.
    if (const auto status = qemu.poll()) {
      result.end = (*status == 0) ? BootEnd::PoweredOff : BootEnd::ExitedWithError;
      result.exitStatus = *status;
      break;
    }
    const auto now = Clock::now();
    if (now - start > setup.timeout) {
      qemu.kill();
      // exitStatus keeps its 0 here and after an exception, so it means something only together
      // with end.
      result.end = BootEnd::TimedOut;
      break;
    }
    if (monitor) {
      monitor->drain();
    }
    const auto size = fileSize(work.com1());
    if (size != com1Size) {
      com1Size = size;
      com1Changed = now;
      // The whole log is searched again after each growth, since a marker may arrive split over
      // two polls.
      const auto com1 = readFile(work.com1());
      exceptionSeen = exceptionSeen || com1.find(kExceptionStart) != std::string::npos;
      if (keystroke && com1.find(keystroke->cue) != std::string::npos) {
        // The monitor is there whenever keystroke is still set, as it was created from the same
        // condition. Clearing keystroke afterwards sends the key only once, though the cue stays
        // in the log.
        monitor->send("sendkey " + std::string(keystroke->key));
        keystroke.reset();
      }
    } else if (exceptionSeen && now - com1Changed >= kExceptionSettle) {
      // Reached only in a round where the log did not grow. If COM1 last changed at 12.0 s, QEMU
      // is stopped at the first poll from 13.0 s on.
      qemu.kill();
      result.end = BootEnd::StoppedAtException;
      break;
    }
    if (const auto size2 = fileSize(work.com2()); size2 != com2Size) {
      com2Size = size2;
      com2Changed = now;
    }
    // Quiet logs alone prove little, since the firmware may also pause before the driver runs. The
    // block below therefore also wants the second image's base and an assertion line on both
    // UARTs, and otherwise tries again next round. A stored release keeps gdb from attaching
    // again.
    if (deadLoop && !result.release && now - com1Changed >= kLoopSettle && now - com2Changed >= kLoopSettle) {
      const auto base = secondImageBase(readFile(work.report()));
      if (base && !linesStartingWith(readFile(work.com1()), kDriverAssertionStart).empty() &&
          !linesStartingWith(readFile(work.com2()), kDriverAssertionStart).empty()) {
        result.release = releaseDeadLoop(deadLoop->gdb, work.gdbSocket(), *base, deadLoop->indexOffset,
                                         work.gdbLog(), kGdbLimit);
      }
    }
    std::this_thread::sleep_for(kPollInterval);
  }

  result.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  // Read only after the loop, so that the result holds the last output and not the state of some
  // earlier poll.
  result.report = readFile(work.report());
  result.com1 = readFile(work.com1());
  result.com2 = readFile(work.com2());
  return result;
}

}  // namespace quarn::qemu
