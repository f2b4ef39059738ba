// quarn-ovmf-platform: boots OVMF built with the driver in its DXE volume on
// QEMU q35, twice in one QEMU run (the platform check application selects
// 9600 baud in CMOS 0x6F, sets the level bytes CMOS 0x7A-0x7D and resets
// after the first boot), and judges OVMF's own debug log, the application's
// report and QEMU's access trace. With --level-hob it also holds the level
// HOB the test PEIM left against the driver's mask and CMOS reads, and the
// driver's accesses against the model's dry run given the same HOB. With
// --judge-only it boots nothing and judges the files an earlier boot left
// in its work folder, so that one boot serves more than one set of checks.
// Exit status 0 when every check passed, 1 when one failed, 2 when the boot
// could not be set up.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "DryRun/Run.h"
#include "Parity.hpp"
#include "PlatformJudge.hpp"
#include "Process.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quarn::ovmf;

// The three codes keep a judged failure apart from a run that never got going. A timeout counts as
// a failed check, while an exception around the QEMU process counts as setup.
constexpr int kExitPassed = 0;
constexpr int kExitFailed = 1;
constexpr int kExitSetup = 2;

// CMOS 0x6F per boot, and the divisor it selects.
constexpr unsigned kFirstSelector = 0x00;
constexpr unsigned kFirstDivisor = 1;
constexpr unsigned kSecondSelector = 0x06;
constexpr unsigned kSecondDivisor = 12;
// CMOS 0x7A-0x7D per boot: the application sets the second boot's.
constexpr std::uint32_t kFirstCmosLevel = 0;
constexpr std::uint32_t kSecondCmosLevel = 0x80000040;

struct Options {
  std::string qemu = "qemu-system-x86_64";
  fs::path code;
  fs::path vars;
  fs::path app;
  fs::path fdf;
  fs::path work;
  fs::path modelImage;
  std::optional<LevelHob> levelHob;
  int timeout = 180;
  bool judgeOnly = false;
};

void usage(std::ostream& out) {
  out << "usage: quarn-ovmf-platform --code OVMF_CODE.fd --vars OVMF_VARS.fd --app APP.efi\n"
         "                           --fdf PLATFORM.fdf --work DIR [--qemu PROGRAM] [--timeout SECONDS]\n"
         "                           [--level-hob none|short|MASK --model-image HOST_IMAGE.so]\n"
         "       quarn-ovmf-platform --judge-only --fdf PLATFORM.fdf --work DIR [--level-hob ...]\n"
         "Boots the firmware twice on QEMU q35 with the application as \\EFI\\BOOT\\BOOTX64.EFI,\n"
         "the second boot with CMOS 0x6F = 0x06 and CMOS 0x7A-0x7D = 0x80000040, and checks the\n"
         "driver's dispatch, record, debug-mask protocol and UART divisors. --level-hob says what\n"
         "the firmware's level HOB PEIM was built to leave (no HOB, a 24-byte HOB too short for a\n"
         "mask, or a HOB with MASK): the PEIM's line in OVMF's log, the mask the driver answers,\n"
         "its CMOS reads and its accesses against the model's dry run of the host image are\n"
         "checked. DIR, empty or one this runner made, is emptied first and keeps OVMF's log\n"
         "(ovmf.log), the report (report.log), both serial logs, QEMU's access trace (trace.log)\n"
         "and its exit status (qemu-status). --judge-only boots nothing: it judges the files a\n"
         "boot left in DIR, with the checks its own options ask for.\n";
}

Options parseOptions(int argc, char** argv) {
  Options options;
  for (int index = 1; index < argc; ++index) {
    const std::string arg = argv[index];
    if (arg == "--help") {
      usage(std::cout);
      std::exit(kExitPassed);
    }
    if (arg == "--judge-only") {
      options.judgeOnly = true;
      continue;
    }
    if (index + 1 >= argc) {
      throw std::invalid_argument("option " + arg + " needs a value");
    }
    const std::string value = argv[++index];
    if (arg == "--qemu") {
      options.qemu = value;
    } else if (arg == "--code") {
      options.code = value;
    } else if (arg == "--vars") {
      options.vars = value;
    } else if (arg == "--app") {
      options.app = value;
    } else if (arg == "--fdf") {
      options.fdf = value;
    } else if (arg == "--work") {
      options.work = value;
    } else if (arg == "--model-image") {
      options.modelImage = value;
    } else if (arg == "--level-hob") {
      options.levelHob = parseLevelHob(value);
      if (!options.levelHob) {
        throw std::invalid_argument("--level-hob takes none, short or a mask such as 0x80000046, not '" + value + "'");
      }
    } else if (arg == "--timeout") {
      options.timeout = std::stoi(value);
    } else {
      throw std::invalid_argument("unknown option " + arg);
    }
  }
  // A judgement needs the FDF alone, for the DXE volume's name.
  std::vector<std::pair<fs::path, const char*>> files = {{options.fdf, "--fdf"}};
  if (!options.judgeOnly) {
    files.insert(files.end(), {{options.code, "--code"}, {options.vars, "--vars"}, {options.app, "--app"}});
  }
  for (const auto& [path, name] : files) {
    if (path.empty() || !fs::is_regular_file(path)) {
      throw std::invalid_argument(std::string(name) + " names no file: '" + path.string() + "'");
    }
  }
  if (options.work.empty()) {
    throw std::invalid_argument("--work is needed");
  }
  if (options.levelHob && !fs::is_regular_file(options.modelImage)) {
    throw std::invalid_argument("--level-hob needs --model-image, the driver's host image: '" +
                                options.modelImage.string() + "' is no file");
  }
  return options;
}

// PROGRAM as given when it has a slash, else the first match on PATH.
fs::path resolveProgram(const std::string& program) {
  if (program.find('/') != std::string::npos) {
    return program;
  }
  // Building a string from a null pointer is undefined, so an unset PATH becomes an empty one; the
  // loop then finds nothing and the function throws.
  std::istringstream path{std::getenv("PATH") ? std::getenv("PATH") : ""};
  for (std::string dir; std::getline(path, dir, ':');) {
    const auto candidate = fs::path(dir) / program;
    if (fs::is_regular_file(candidate)) {
      return candidate;
    }
  }
  throw std::invalid_argument(program + " is not on PATH (Debian: apt-get install qemu-system-x86)");
}

std::string readFile(const fs::path& path) {
  std::ifstream in{path, std::ios::binary};
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The dry run of one boot's driver start: q35 with both UARTs as at reset
// (OVMF's dispatcher runs the driver before any console driver), the
// boot's CMOS bytes and the level HOB the PEIM left.
quarn::dryrun::Options dryRunOf(const BootExpectation& expected) {
  quarn::dryrun::Options options;
  options.preset = quarn::model::Preset::Q35;
  options.uartsAtReset = true;
  options.cmos[0x6F] = static_cast<std::uint8_t>(expected.selector);
  for (unsigned index = 0; index < 4; ++index) {
    options.cmos[static_cast<std::uint8_t>(0x7A + index)] = static_cast<std::uint8_t>(expected.cmosLevel >> (8 * index));
  }
  if (expected.levelHob && expected.levelHob->kind != LevelHob::Kind::None) {
    const bool mask = expected.levelHob->kind == LevelHob::Kind::Mask;
    options.levelHob = expected.levelHob->mask;
    options.levelHobData = mask ? 4 : 0;
  }
  return options;
}

// The driver's accesses in one boot's window held against that dry run,
// access for access; OVMF's timer work is taken out as in the QEMU boots.
quarn::qemu::Check parityOf(const DriverWindow& window, const BootExpectation& expected, const fs::path& image) {
  quarn::qemu::TraceWindow traced{.caseName = "boot " + std::to_string(expected.boot),
                                  .number = 1,
                                  .closed = window.closed,
                                  .accesses = window.accesses};
  try {
    const auto report = quarn::dryrun::RunDryRun(dryRunOf(expected), image);
    return quarn::qemu::compareWindow(traced, quarn::qemu::driverAccesses(traced),
                                      quarn::qemu::modelAccesses(report, 1, false), quarn::model::Preset::Q35);
  } catch (const std::exception& error) {
    return {.passed = false, .text = traced.caseName + ": the model's dry run failed: " + error.what()};
  }
}

// Boots the firmware twice into the work folder and records QEMU's exit
// status there (qemu-status). Returns the runner's exit status when the boot
// could not run to its end, nothing when it did.
std::optional<int> boot(const Options& options, const fs::path& qemu) {
  // The work folder is emptied only when it is one of ours (or empty), so
  // a mistyped --work never deletes anything else.
  const auto& work = options.work;
  const auto marker = work / ".quarn-ovmf-platform";
  if (fs::exists(work) && !fs::is_empty(work) && !fs::exists(marker)) {
    std::cerr << "quarn-ovmf-platform: " << work << " is not empty and not a work folder of this runner\n";
    return kExitSetup;
  }
  fs::remove_all(work);
  fs::create_directories(work / "volume" / "EFI" / "BOOT");
  std::ofstream{marker} << "quarn-ovmf-platform work folder\n";
  fs::copy_file(options.app, work / "volume" / "EFI" / "BOOT" / "BOOTX64.EFI");
  fs::copy_file(options.vars, work / "OVMF_VARS.fd");
  fs::permissions(work / "OVMF_VARS.fd", fs::perms::owner_write, fs::perm_options::add);

  // No -no-reboot: the application's reset must start the second boot.
  const std::vector<std::string> command = {
      qemu.string(), "-machine", "q35", "-m", "256", "-display", "none", "-net", "none",
      "-drive", "if=pflash,format=raw,unit=0,readonly=on,file=" + options.code.string(),
      "-drive", "if=pflash,format=raw,unit=1,file=" + (work / "OVMF_VARS.fd").string(),
      "-drive", "file=fat:rw:" + (work / "volume").string() + ",format=raw",
      "-serial", "file:" + (work / "com1.log").string(),
      "-serial", "file:" + (work / "com2.log").string(),
      "-chardev", "file,id=ovmflog,path=" + (work / "ovmf.log").string(),
      "-device", "isa-debugcon,iobase=0x402,chardev=ovmflog",
      "-chardev", "file,id=report,path=" + (work / "report.log").string(),
      "-device", "isa-debugcon,iobase=0x404,chardev=report",
      "-trace", "memory_region_ops_read", "-trace", "memory_region_ops_write",
      "-D", (work / "trace.log").string()};

  try {
    quarn::qemu::ChildProcess child{command, work / "qemu.log"};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout);
    while (!child.poll()) {
      if (std::chrono::steady_clock::now() > deadline) {
        child.kill();
        std::cout << "FAIL  QEMU still ran after " << options.timeout << " s; files in " << work << "\n";
        return kExitFailed;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    std::ofstream{work / "qemu-status"} << *child.poll() << "\n";
  } catch (const std::exception& error) {
    std::cerr << "quarn-ovmf-platform: " << error.what() << "\n";
    return kExitSetup;
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  fs::path qemu;
  try {
    options = parseOptions(argc, argv);
    if (!options.judgeOnly) {
      qemu = resolveProgram(options.qemu);
    }
  } catch (const std::exception& error) {
    std::cerr << "quarn-ovmf-platform: " << error.what() << "\n";
    usage(std::cerr);
    return kExitSetup;
  }

  const auto dxeFv = fvNameGuid(readFile(options.fdf), "FV.DXEFV");
  if (dxeFv.empty()) {
    std::cerr << "quarn-ovmf-platform: " << options.fdf << " names no FvNameGuid in [FV.DXEFV]\n";
    return kExitSetup;
  }

  const auto& work = options.work;
  if (!options.judgeOnly) {
    if (const auto exit = boot(options, qemu)) {
      return *exit;
    }
  }
  // A boot that ran to its end left QEMU's exit status beside its files.
  int status = 0;
  std::ifstream statusFile{work / "qemu-status"};
  if (!fs::exists(work / ".quarn-ovmf-platform") || !(statusFile >> status)) {
    std::cerr << "quarn-ovmf-platform: " << work << " holds no finished boot of this runner to judge\n";
    return kExitSetup;
  }

  std::vector<std::string> failures;
  std::vector<std::string> passes;
  if (status != 0) {
    failures.push_back("QEMU exited with status " + std::to_string(status) + " (" + readFile(work / "qemu.log") + ")");
  }
  const BootExpectation boots[] = {{1, kFirstSelector, kFirstDivisor, dxeFv, options.levelHob, kFirstCmosLevel},
                                   {2, kSecondSelector, kSecondDivisor, dxeFv, options.levelHob, kSecondCmosLevel}};
  constexpr std::size_t kBoots = std::size(boots);

  // The driver reports only failures, on both UARTs.
  for (const auto* name : {"com1.log", "com2.log"}) {
    for (const auto& line : lines(readFile(work / name))) {
      if (line.find("ASSERT") != std::string::npos) {
        failures.push_back(std::string(name) + " holds an assertion report: " + line);
      }
    }
  }

  const auto logs = splitBoots(readFile(work / "ovmf.log"));
  if (logs.size() != kBoots) {
    failures.push_back("OVMF's log holds " + std::to_string(logs.size()) + " boots, not " + std::to_string(kBoots));
  }
  const auto report = lines(readFile(work / "report.log"));
  std::ifstream traceFile{work / "trace.log"};
  const auto windows = driverWindows(traceFile);
  if (windows.size() != kBoots) {
    failures.push_back("QEMU's trace holds " + std::to_string(windows.size()) + " starts of the driver, not " +
                       std::to_string(kBoots));
  }

  // The report of boot n runs from its "QOP boot n" line to the next one.
  std::vector<std::vector<std::string>> reports(kBoots);
  int current = -1;
  for (const auto& line : report) {
    if (line.starts_with("QOP boot ")) {
      ++current;
    }
    if (current >= 0 && static_cast<std::size_t>(current) < kBoots) {
      reports[current].push_back(line);
    }
  }

  for (std::size_t index = 0; index < kBoots; ++index) {
    std::vector<std::vector<std::string>> parts;
    if (index < logs.size()) {
      parts.push_back(judgeOvmfLog(logs[index], boots[index]));
      parts.push_back(judgePeim(logs[index], boots[index]));
    }
    parts.push_back(judgeReport(reports[index], boots[index]));
    if (index < windows.size()) {
      parts.push_back(judgeWindow(windows[index], boots[index]));
      if (options.levelHob) {
        const auto parity = parityOf(windows[index], boots[index], options.modelImage);
        (parity.passed ? passes : failures).push_back(parity.text);
      }
    }
    for (const auto& part : parts) {
      failures.insert(failures.end(), part.begin(), part.end());
    }
  }

  for (const auto& line : report) {
    std::cout << "  " << line << "\n";
  }
  for (const auto& pass : passes) {
    std::cout << "ok    " << pass << "\n";
  }
  if (!failures.empty()) {
    for (const auto& failure : failures) {
      std::cout << "FAIL  " << failure << "\n";
    }
    std::cout << "files in " << work << "\n";
    return kExitFailed;
  }
  std::cout << "PASS  both boots: the driver dispatched once from the DXE volume " << dxeFv
            << ", one record with the published bytes, the debug-mask protocol on its image handle, OVMF's log "
               "going on after it; divisors 1 and then 12 (CMOS 0x6F = 0x06) on 0x3F8 and 0x2F8\n";
  if (options.levelHob) {
    std::cout << "PASS  level HOB: the PEIM logged '" << peimLine(*options.levelHob) << "'; the driver's mask "
              << (options.levelHob->kind == LevelHob::Kind::Mask ? "is the HOB's in both boots, CMOS 0x7A-0x7D never read"
                                                                  : "comes from CMOS 0x7A-0x7D in both boots")
              << "; its accesses are the model's in both boots\n";
  }
  return kExitPassed;
}
