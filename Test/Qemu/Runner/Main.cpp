// quarn-qemu-runner: boots the test application and the driver on QEMU (q35,
// or the i440fx machine pc) with OVMF, runs the given cases in one boot and
// prints what happened.
// Exit status 0 when every check passed, 1 when one failed, 2 when the
// boot could not be set up.

#include <charconv>
#include <cstdio>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Judge.hpp"
#include "Parity.hpp"
#include "Qemu.hpp"
#include "Shell.hpp"
#include "Trace.hpp"

namespace {

using namespace quarn::qemu;

constexpr int kExitPassed = 0;
constexpr int kExitFailed = 1;
// Also what main returns for a bad command line and for any standard exception that leaves run, so
// a dry run that throws after QEMU has finished ends with this status and not with kExitFailed.
constexpr int kExitSetup = 2;

// The parsed command line. parseOptions fills it, and run takes it by non-const reference because
// resolving the setup replaces the QEMU and gdb program names by the paths where they were found.
struct Options {
  QemuSetup setup;
  std::vector<std::string> cases;
  std::filesystem::path workRoot;
  bool keep = false;
  bool list = false;
  bool help = false;
  bool shell = false;
  bool strictNx = false;
  // Both stay raw text until assertionSite reads them as a pair, since the two options may come in
  // either order.
  std::string assertionFile;
  std::string assertionLine;
};

// Goes to standard output for --help and to standard error after an invalid argument. The text is
// kept by hand, so an option added to parseOptions needs its line here too.
void usage(std::ostream& out) {
  out << "usage: quarn-qemu-runner --app FILE --driver FILE --model-image FILE [--fv FILE]\n"
         "                         --cases NAME[,NAME...] [--qemu PROGRAM] [--machine q35|pc]\n"
         "                         [--ovmf-code FILE]\n"
         "                         [--ovmf-vars FILE] [--smm] [--strict-nx] [--timeout SECONDS]\n"
         "                         [--work-root DIR] [--keep] [--dead-loop-driver FILE --dead-loop-map FILE\n"
         "                          --dead-loop-model-image FILE] [--gdb PROGRAM]\n"
         "                         [--assertion-file FILE --assertion-line N]\n"
         "       quarn-qemu-runner --shell --driver FILE [--qemu PROGRAM] [--machine q35|pc] [--ovmf-code FILE]\n"
         "                         [--ovmf-vars FILE] [--smm] [--timeout SECONDS] [--work-root DIR]\n"
         "                         [--keep] [--assertion-file FILE --assertion-line N]\n"
         "       quarn-qemu-runner --list\n"
         "       quarn-qemu-runner --help\n"
         "Runs the cases in one QEMU boot, in the order given, and holds the driver's\n"
         "accesses in QEMU's trace against the model's dry run of the host image\n"
         "--model-image. --fv is the driver's firmware volume, which the cases marked so\n"
         "in --list need. The work directory (serial logs, report, QEMU's trace) is made\n"
         "below --work-root (default: the temporary directory) and kept when a check\n"
         "failed, or always with --keep. The dead-loop case needs the driver built with\n"
         "property mask 0x2F, its link map and its host image, and gdb, which the runner\n"
         "attaches to QEMU's gdbstub to release the dead loop.\n"
         "The driver's assertion report must name FILE(N) with --assertion-file and\n"
         "--assertion-line (an EDK II build's absolute source path), else a relative file.\n"
         "--shell boots to the firmware's UEFI Shell instead, whose startup.nsh loads the\n"
         "driver, lists its handle with dh -p and loads it again.\n"
         "--machine picks QEMU's machine (default q35); the dry runs then start on the\n"
         "model's preset of that machine.\n"
         "--smm is for a firmware built to require SMM (OVMF's secure-boot builds, the\n"
         "strict-NX one among them): the machine gets SMM and a flash that only SMM writes.\n"
         "--strict-nx says the firmware enforces NX on image memory: the load and dispatch\n"
         "cases must find the memory attribute protocol, and the dispatched image no page\n"
         "both writable and executable.\n";
}

// Splits at commas and trims nothing. "a,,b" gives "a", "" and "b", a comma at the very end adds
// no empty name, and an empty text gives no names at all. Whether the names can run is checked
// later, by caseListProblems.
std::vector<std::string> splitCases(std::string_view text) {
  std::vector<std::string> names;
  std::istringstream in{std::string(text)};
  for (std::string name; std::getline(in, name, ',');) {
    names.push_back(name);
  }
  return names;
}

// Neither option gives nullopt, and the judges then get no site to compare with. One without the
// other throws, and so does a bad number. An option given with an empty value counts as not given.
std::optional<AssertionSite> assertionSite(const Options& options) {
  if (options.assertionFile.empty() && options.assertionLine.empty()) {
    return std::nullopt;
  }
  if (options.assertionFile.empty() || options.assertionLine.empty()) {
    throw std::invalid_argument("--assertion-file and --assertion-line go together");
  }
  AssertionSite site{.file = options.assertionFile, .line = 0};
  const auto& text = options.assertionLine;
  // from_chars takes no leading blank and, for an unsigned type, no sign. "12x" parses as 12 but
  // leaves ptr before the end, and "0" parses cleanly, so the test below needs all three of its
  // parts.
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), site.line);
  if (ec != std::errc{} || ptr != text.data() + text.size() || site.line == 0) {
    throw std::invalid_argument("--assertion-line needs a positive line number, not '" + text + "'");
  }
  return site;
}

// Whole seconds only: "90" is accepted, "1.5" stops at the dot and is refused, and "-5" parses as
// an int but fails the test for a positive value. A number too large for int comes back as an
// error in ec.
std::chrono::seconds parseSeconds(std::string_view text) {
  int value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || ptr != text.data() + text.size() || value <= 0) {
    throw std::invalid_argument("--timeout needs a positive number of seconds, not '" + std::string(text) + "'");
  }
  return std::chrono::seconds(value);
}

// Expects the arguments without the program name. Options without a value are handled first and
// continue, and whatever is left takes the next argument as its value. An option given twice keeps
// the last value, --cases included, which replaces its list and does not extend it.
Options parseOptions(std::span<char*> args) {
  Options options;
  for (std::size_t index = 0; index < args.size(); ++index) {
    const std::string_view arg = args[index];
    if (arg == "--keep") {
      options.keep = true;
      continue;
    }
    if (arg == "--list") {
      options.list = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      options.help = true;
      continue;
    }
    if (arg == "--shell") {
      options.shell = true;
      continue;
    }
    if (arg == "--smm") {
      options.setup.smm = true;
      continue;
    }
    if (arg == "--strict-nx") {
      options.strictNx = true;
      continue;
    }
    // The option names are not known yet at this point, so a last argument that is misspelt and
    // one that lacks its value look the same. The message therefore names both possibilities.
    // Without this test the next line would read past the end of args.
    if (index + 1 == args.size()) {
      throw std::invalid_argument("unknown option or missing value: " + std::string(arg));
    }
    // Moving index here consumes the value, so the loop does not look at it again as an option. It
    // is taken as it stands, even when it begins with dashes.
    const std::string_view value = args[++index];
    if (arg == "--app") {
      options.setup.app = value;
    } else if (arg == "--driver") {
      options.setup.driver = value;
    } else if (arg == "--fv") {
      options.setup.fv = value;
    } else if (arg == "--model-image") {
      options.setup.modelImage = value;
    } else if (arg == "--dead-loop-driver") {
      options.setup.deadLoopDriver = value;
    } else if (arg == "--dead-loop-map") {
      options.setup.deadLoopMap = value;
    } else if (arg == "--dead-loop-model-image") {
      options.setup.deadLoopModelImage = value;
    } else if (arg == "--gdb") {
      options.setup.gdb = value;
    } else if (arg == "--work-root") {
      options.workRoot = value;
    } else if (arg == "--cases") {
      options.cases = splitCases(value);
    } else if (arg == "--qemu") {
      options.setup.qemu = value;
    } else if (arg == "--machine") {
      const auto machine = machineFromName(value);
      // Refusing the name here makes it a usage error, before any file is looked for.
      if (!machine) {
        throw std::invalid_argument("--machine takes q35 or pc, not '" + std::string(value) + "'");
      }
      options.setup.machine = *machine;
    } else if (arg == "--ovmf-code") {
      options.setup.ovmfCode = value;
    } else if (arg == "--ovmf-vars") {
      options.setup.ovmfVars = value;
    } else if (arg == "--assertion-file") {
      options.assertionFile = value;
    } else if (arg == "--assertion-line") {
      options.assertionLine = value;
    } else if (arg == "--timeout") {
      options.setup.timeout = parseSeconds(value);
    } else {
      throw std::invalid_argument("unknown option: " + std::string(arg));
    }
  }
  return options;
}

// Puts the separator before each further name, so that "load" and "alive" become "load, alive"
// with nothing at the end.
std::string joined(std::span<const std::string> names) {
  std::string text;
  for (const auto& name : names) {
    text += (text.empty() ? "" : ", ") + name;
  }
  return text;
}

// The indent matches that of the info lines in printSummary. A failed parity check carries line
// breaks of its own, and compareWindow indents those further lines to sit below this text.
void printChecks(const std::vector<Check>& checks) {
  for (const auto& check : checks) {
    std::cout << "      " << (check.passed ? "ok    " : "FAIL  ") << check.text << '\n';
  }
}

void printSummary(const Options& options, const BootResult& result, const BootOutcome& outcome) {
  std::cout << "QEMU " << machineName(options.setup.machine) << " + OVMF boot of: "
            << (options.shell ? "the UEFI Shell running " + std::string(kShellScriptName) : joined(options.cases)) << '\n'
            << "  firmware " << options.setup.ovmfCode.string() << (options.setup.smm ? " (SMM on)" : "")
            << ", QEMU " << options.setup.qemu.string() << '\n';
  // Mixing printf with std::cout keeps the lines in order only while the two streams are
  // synchronized, which is the default. Dividing the milliseconds by 1000.0 keeps the fraction:
  // 12340 ms prints as 12.3 s.
  std::printf("  boot took %.1f s (time limit %lld s)\n", static_cast<double>(result.elapsed.count()) / 1000.0,
              static_cast<long long>(options.setup.timeout.count()));
  std::cout << "  boot checks:\n";
  printChecks(outcome.bootChecks);

  std::size_t passed = 0;
  for (const auto& caseOutcome : outcome.cases) {
    passed += caseOutcome.passed() ? 1 : 0;
    std::cout << (caseOutcome.passed() ? "[PASS] " : "[FAIL] ") << caseOutcome.name << '\n';
    for (const auto& info : caseOutcome.infos) {
      std::cout << "      " << info << '\n';
    }
    printChecks(caseOutcome.checks);
  }
  // The verdict is asked of the whole outcome and not worked out from the count beside it, which
  // covers the cases alone and not the boot checks.
  std::cout << "Result: " << (outcome.passed() ? "PASS" : "FAIL") << ", " << passed << " of "
            << outcome.cases.size() << " case(s) passed\n";
}

// Goes from the cheap to the costly: help and list return at once, then every problem with the
// setup is gathered and printed, and only then is a work directory made and QEMU booted. Judging,
// parity checks and the summary follow in that order.
int run(Options& options) {
  if (options.help) {
    usage(std::cout);
    return kExitPassed;
  }
  if (options.list) {
    for (const auto& info : knownCases()) {
      std::cout << info.name << (info.haltsFirmware ? "  (stops the firmware: last of its boot)" : "")
                << (info.readsFirmwareVolume ? "  (needs --fv)" : "") << '\n';
    }
    return kExitPassed;
  }
  // Read before anything is looked up on disk, so that a malformed pair ends in main as a usage
  // error.
  const auto site = assertionSite(options);
  std::vector<std::string> problems;
  if (options.shell) {
    // The shell boot uses neither the test application nor a model image nor a case list, so only
    // QEMU, the firmware and the driver are resolved.
    problems = resolvePlatform(options.setup);
    if (options.strictNx) {
      problems.emplace_back("--strict-nx judges the load and dispatch cases, which the shell boot does not run");
    }
  } else {
    // Problems of the case list and of the files are joined, so that one run shows them all.
    problems = caseListProblems(options.cases);
    const auto setupProblems = resolveSetup(options.setup, options.cases);
    problems.insert(problems.end(), setupProblems.begin(), setupProblems.end());
  }
  if (!problems.empty()) {
    for (const auto& problem : problems) {
      std::cerr << "quarn-qemu-runner: " << problem << '\n';
    }
    return kExitSetup;
  }

  // Has to live until the trace has been read and the summary printed, since its destructor
  // removes the directory unless it was told to keep it.
  WorkDir work(options.workRoot);
  const auto result = options.shell ? bootShell(options.setup, work) : boot(options.setup, options.cases, work);
  auto outcome = options.shell ? judgeShellBoot(result, site) : judgeBoot(options.cases, result, site);
  if (!options.shell) {
    // Appends to the outcome that judgeBoot made, so it must come before the summary and before
    // passed() decides the exit status. The trace is read from the work directory, after QEMU has
    // ended.
    addParityChecks(outcome, readTraceWindows(work.trace()),
                    {.shipped = options.setup.modelImage, .deadLoop = options.setup.deadLoopModelImage},
                    options.setup.machine);
    if (options.strictNx) {
      addStrictNxChecks(outcome);
    }
  }
  printSummary(options, result, outcome);
  if (!outcome.passed() || options.keep) {
    work.keep();
    std::cout << "Logs kept in " << work.root().string()
              << " (com1.log, com2.log, report.log, qemu.log, trace.log; gdb.log after the dead-loop case)\n";
  }
  return outcome.passed() ? kExitPassed : kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
  // The handler for std::invalid_argument has to stand before the one for std::exception, its base
  // class, or it would never be reached. It is the one that adds the usage text; other errors
  // print their message alone.
  try {
    auto options = parseOptions(std::span(argv + 1, static_cast<std::size_t>(argc - 1)));
    return run(options);
  } catch (const std::invalid_argument& error) {
    std::cerr << "quarn-qemu-runner: " << error.what() << '\n';
    usage(std::cerr);
    return kExitSetup;
  } catch (const std::exception& error) {
    std::cerr << "quarn-qemu-runner: " << error.what() << '\n';
    return kExitSetup;
  }
}
