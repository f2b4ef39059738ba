// Booting the test application on QEMU (q35 or pc) with OVMF: the work directory
// with the boot volume, the QEMU command line, and the supervised run.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Judge.hpp"

namespace quarn::qemu {

// The QEMU machines the boots run on: q35 (its chipset has the LPC bridge at
// PCI 0:31.0) and the i440fx machine pc, which has no device at 0:31.x and
// no Super I/O; both have CMOS and the two UARTs.
enum class Machine { Q35, Pc };

// QEMU's name of the machine ("q35", "pc"), and the machine of a name.
std::string_view machineName(Machine machine);
std::optional<Machine> machineFromName(std::string_view name);

struct QemuSetup {
  std::filesystem::path qemu = "qemu-system-x86_64";
  Machine machine = Machine::Q35;
  std::filesystem::path ovmfCode = "/usr/share/OVMF/OVMF_CODE_4M.fd";
  std::filesystem::path ovmfVars = "/usr/share/OVMF/OVMF_VARS_4M.fd";
  // A firmware built to require SMM (the secure-boot builds) runs on a
  // machine with SMM on and the flash writable from SMM only.
  bool smm = false;
  std::filesystem::path app;
  std::filesystem::path driver;
  std::filesystem::path fv;   // the driver as a one-file firmware volume; optional
  std::filesystem::path modelImage;  // the host image the model's dry runs start
  // The dead-loop case: the driver built with property mask 0x2F, its link
  // map, its host image for the model, and the debugger.
  std::filesystem::path deadLoopDriver;
  std::filesystem::path deadLoopMap;
  std::filesystem::path deadLoopModelImage;
  std::filesystem::path gdb = "gdb";
  std::chrono::seconds timeout{90};
};

// A fresh directory below `parent` (the system's temporary directory when
// empty), removed again unless kept.
class WorkDir {
 public:
  explicit WorkDir(const std::filesystem::path& parent = {});
  ~WorkDir();
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path volume() const { return root_ / "volume"; }
  std::filesystem::path vars() const { return root_ / "OVMF_VARS.fd"; }
  std::filesystem::path com1() const { return root_ / "com1.log"; }
  std::filesystem::path com2() const { return root_ / "com2.log"; }
  std::filesystem::path report() const { return root_ / "report.log"; }
  std::filesystem::path qemuOutput() const { return root_ / "qemu.log"; }
  std::filesystem::path trace() const { return root_ / "trace.log"; }
  // QEMU's gdbstub, and what gdb printed when the runner attached it. A
  // socket's path must fit sockaddr_un's sun_path (107 bytes and the NUL):
  // below a deep work root the socket lives in a short folder of its own in
  // the system's temporary directory, removed with the work directory.
  std::filesystem::path gdbSocket() const { return socketDir_ / "gdb.socket"; }
  std::filesystem::path gdbLog() const { return root_ / "gdb.log"; }
  // QEMU's monitor, on the FIFOs monitor.in and monitor.out.
  std::filesystem::path monitor() const { return root_ / "monitor"; }
  void keep() { keep_ = true; }

 private:
  std::filesystem::path root_;
  std::filesystem::path socketDir_;
  bool keep_ = false;
};

// A key the runner presses during a boot: once COM1 carries cue, it sends
// key (a QEMU key name) to the PS/2 keyboard through QEMU's monitor. The
// firmware's console reads that keyboard beside both serial terminals.
struct Keystroke {
  std::string_view cue;
  std::string_view key;
};

// Resolves the QEMU program on PATH and checks that the firmware and the
// driver image exist; one message per thing that is missing, saying what
// to install.
std::vector<std::string> resolvePlatform(QemuSetup& setup);

// resolvePlatform, and the test application and the model's host image
// too. The firmware volume is needed when one of the cases reads it, and
// checked whenever it is given; gdb and the dead-loop driver, its link map
// and host image when one of the cases needs the debugger.
std::vector<std::string> resolveSetup(QemuSetup& setup, std::span<const std::string> cases);

// withMonitor puts QEMU's monitor on the work directory's FIFOs (the
// keystroke's way in); without it QEMU has none.
std::vector<std::string> qemuArguments(const QemuSetup& setup, const WorkDir& work, bool withMonitor = false);

// The dead loop the runner releases during a boot: once the report holds
// the second image's base, both serial logs the driver's assertion report
// and neither log has changed for a second, gdb sets the index at the base
// plus indexOffset.
struct DeadLoopWatch {
  std::filesystem::path gdb;
  std::uint64_t indexOffset = 0;
};

// Boots a prepared boot volume from a private copy of the variable store.
// QEMU is stopped by the runner when the firmware reports an exception and
// when the time limit runs out. Throws std::runtime_error when QEMU cannot
// be started.
BootResult supervise(const QemuSetup& setup, const WorkDir& work, std::optional<Keystroke> keystroke = {},
                     std::optional<DeadLoopWatch> deadLoop = {});

// Fills the boot volume (application, driver image, driver firmware volume
// if given, and case file) and supervises the boot.
BootResult boot(const QemuSetup& setup, std::span<const std::string> cases, const WorkDir& work);

}  // namespace quarn::qemu
