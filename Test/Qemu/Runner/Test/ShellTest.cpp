// The UEFI Shell case: reading the terminal's console text, splitting it
// into the shell's commands, and judging a boot from captured-looking logs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Shell.hpp"

namespace quarn::qemu {
namespace {

// How OVMF's terminal draws the shell: attributes around prompts and names.
const std::string kBold = "\x1b[1m\x1b[37m\x1b[40m";
const std::string kYellow = "\x1b[1m\x1b[33m\x1b[40m";
const std::string kNormal = "\x1b[0m\x1b[37m\x1b[40m";

// Puts colour sequences before the map name and between "> " and the command, so the prompt reads
// as plain text once consoleText has stripped them: prompt("FS0:\\", "dh") turns into "FS0:\> dh".
std::string prompt(const std::string& map, const std::string& command) {
  return kYellow + map + "> " + kNormal + command + "\r\n";
}

// Strings at namespace scope in one source file are initialised from top to bottom, so kGuid has
// to stay above kHandleHeader and kHandle, which are built from it.
const std::string kGuid(kProtocolGuidText);
const std::string kLoaded = "Image 'FS0:\\QuarnRuxelInterface.efi' loaded at DE30000 - Success\r\n";
const std::string kHandleHeader = "Handle dump by protocol '" + kGuid + "'\r\n";
const std::string kHandle = kBold + "BB" + kNormal + ": " + kBold + kGuid + kNormal + " \r\n";
// Later tests search for pieces of this text, "(74)" and "Feature/", and edit them in place. If a
// piece is reworded here, find returns npos and replace throws std::out_of_range.
const std::string kAssertion =
    "ASSERT [QuarnRuxelInterface] Feature/QuarnRuxelInterfaceDxe/QuarnRuxelInterfaceDxe.c(74): "
    "&gQuarnRuxelInterfaceProtocolGuid already installed in database\r\n";
const std::string kBreakpoint =
    "!!!! X64 Exception Type - 03(#BP - Breakpoint)  CPU Apic ID - 00000000 !!!!\r\nRIP  - 000000000DE013BA\r\n";

// The sequences cover different final letters (J, H, h) and a parameter starting with '='. In the
// lone ESC case the literal is split because b is a hex digit and would otherwise be read as part
// of \x1b.
TEST(ShellConsole, DropsTheTerminalsEscapeSequencesOnly) {
  EXPECT_EQ(consoleText("\x1b[2J\x1b[01;01H\x1b[=3hUEFI Interactive Shell v2.2\r\n"), "UEFI Interactive Shell v2.2\r\n");
  EXPECT_EQ(consoleText(prompt("FS0:\\", "dh")), "FS0:\\> dh\r\n");
  // An ESC that starts no sequence stays; a sequence cut off by the end of
  // the log goes.
  EXPECT_EQ(consoleText("a\x1b" "b"), "a\x1b" "b");
  EXPECT_EQ(consoleText("ab\x1b[1;3"), "ab");
}

// Text before the first prompt belongs to no command. The map and directory in front of "> " may
// vary, as "Shell", "FS0:\" and "FS0:\EFI\BOOT\" do here.
TEST(ShellConsole, SplitsTheSessionAtEachPrompt) {
  const auto session = parseShellSession(
      "Press ESC in 1 seconds to skip startup.nsh or any other key to continue.\r\n"
      "Shell> fs0:\r\n"
      "FS0:\\> load x.efi\r\n"
      "Image 'FS0:\\x.efi' loaded at 1000 - Success\r\n"
      "FS0:\\EFI\\BOOT\\> dh -p 1\r\n"
      "Handle dump by protocol '1'\r\n"
      "BB: 1 \r\n"
      "FS0:\\> ");
  ASSERT_EQ(session.size(), 4u);
  EXPECT_EQ(session[0].command, "fs0:");
  EXPECT_TRUE(session[0].output.empty());
  EXPECT_EQ(session[1].command, "load x.efi");
  EXPECT_EQ(session[1].output, std::vector<std::string>{"Image 'FS0:\\x.efi' loaded at 1000 - Success"});
  EXPECT_EQ(session[2].command, "dh -p 1");
  // Line endings are removed from the output but other blanks are kept, hence the trailing space
  // in "BB: 1 ".
  EXPECT_EQ(session[2].output, (std::vector<std::string>{"Handle dump by protocol '1'", "BB: 1 "}));
  // The closing prompt has no command and no line ending, yet it still yields an entry, which
  // makes four.
  EXPECT_EQ(session[3].command, "");
}

// The registry form (8-4-4-4-12 hex digits) of the GUID that `dec`
// declares for `name` as a C initializer, { 0x..., 0x..., 0x..., { 0x.. x8 } };
// empty when it declares none.
std::string declaredGuid(const std::string& dec, const std::string& name) {
  // A file that cannot be opened leaves the text empty, so nothing matches and the result is "". A
  // wrong path therefore shows up as a GUID mismatch in the caller.
  std::ifstream in(dec);
  std::stringstream text;
  text << in.rdbuf();
  const std::string hex = "\\s*0x([0-9A-Fa-f]+)\\s*";
  // The name goes into the pattern unescaped, so it must not contain characters special to a
  // regex.
  std::string pattern = name + "\\s*=\\s*\\{" + hex + "," + hex + "," + hex + ",\\s*\\{";
  for (int i = 0; i < 8; ++i) {
    pattern += hex + (i < 7 ? "," : "\\}");
  }
  std::smatch match;
  // The match holds iterators into this string, so it has to be a named object that outlives the
  // reads of match below.
  const std::string content = text.str();
  if (!std::regex_search(content, match, std::regex(pattern))) {
    return "";
  }
  std::vector<unsigned long> fields;
  // Group 0 is the whole match, so the fields start at 1: three leading numbers and eight bytes,
  // eleven in all.
  for (std::size_t i = 1; i < match.size(); ++i) {
    fields.push_back(std::stoul(match[i].str(), nullptr, 16));
  }
  // Room for 32 digits, 4 hyphens and the terminating NUL. The format restores leading zeros the
  // initializer may omit: { 0x1, 0x2, 0x3, { 0x4, 0x5, ... 0xB } } gives
  // 00000001-0002-0003-0405-060708090A0B.
  char out[37];
  std::snprintf(out, sizeof out, "%08lX-%04lX-%04lX-%02lX%02lX-%02lX%02lX%02lX%02lX%02lX%02lX", fields[0], fields[1],
                fields[2], fields[3], fields[4], fields[5], fields[6], fields[7], fields[8], fields[9], fields[10]);
  return out;
}

TEST(ShellScript, NamesTheProtocolThePackageDeclares) {
  EXPECT_EQ(declaredGuid(QUARN_PACKAGE_DEC, "gQuarnRuxelInterfaceProtocolGuid"), kGuid);
  EXPECT_EQ(shellScriptCommands(),
            (std::vector<std::string>{"fs0:", "load QuarnRuxelInterface.efi", "dh -p " + kGuid,
                                      "load QuarnRuxelInterface.efi"}));
}

TEST(ShellScript, NeedsTheFirmwareAndTheDriverButNoApplication) {
  const WorkDir files;
  const auto present = files.root() / "present";
  std::ofstream(present) << "x";
  QemuSetup setup;
  // One file holding a single character stands in for all four paths, so resolvePlatform has to
  // accept it without regard to its contents.
  setup.qemu = setup.ovmfCode = setup.ovmfVars = setup.driver = present;
  EXPECT_TRUE(resolvePlatform(setup).empty()) << ::testing::PrintToString(resolvePlatform(setup));
  setup.driver = files.root() / "missing";
  const auto problems = resolvePlatform(setup);
  ASSERT_EQ(problems.size(), 1u) << ::testing::PrintToString(problems);
  EXPECT_NE(problems[0].find("build the target QuarnRuxelInterfaceImage"), std::string::npos) << problems[0];
}

// A shell boot in which everything went right; each test changes one part.
struct ShellLogs {
  std::string firstLoad = kLoaded;
  std::string handles = kHandle;
  std::string secondLoad = kAssertion;
  std::string breakpoint = kBreakpoint;
  BootEnd end = BootEnd::StoppedAtException;

  // Both UARTs get the same console text, and the exception dump is appended to COM1 alone. The
  // prompts repeat the commands of shellScriptCommands in order, so a change to the script has to
  // be made here too.
  BootResult result() const {
    const std::string console = "BdsDxe: starting Boot0003 \"EFI Internal Shell\"\r\n\x1b[2J\x1b[01;01H" +
                                prompt("Shell", "fs0:") + prompt("FS0:\\", "load QuarnRuxelInterface.efi") +
                                firstLoad + prompt("FS0:\\", "dh -p " + kGuid) + kHandleHeader + handles +
                                prompt("FS0:\\", "load QuarnRuxelInterface.efi") + secondLoad;
    BootResult boot;
    boot.end = end;
    boot.com1 = console + breakpoint;
    boot.com2 = console;
    return boot;
  }
};

// Collects the failed texts of the boot checks first, then those of the first case; at(0) throws
// if the outcome has no case.
std::vector<std::string> failures(const BootOutcome& outcome) {
  std::vector<std::string> texts;
  for (const auto* checks : {&outcome.bootChecks, &outcome.cases.at(0).checks}) {
    for (const auto& check : *checks) {
      if (!check.passed) {
        texts.push_back(check.text);
      }
    }
  }
  return texts;
}

TEST(ShellBoot, GoodBootPasses) {
  const auto outcome = judgeShellBoot(ShellLogs{}.result());
  EXPECT_TRUE(outcome.passed()) << ::testing::PrintToString(failures(outcome));
  ASSERT_EQ(outcome.cases.size(), 1u);
  EXPECT_EQ(outcome.cases[0].name, "shell");
  // A lower bound on the number of checks, so that a judge which silently skips most of them
  // cannot pass.
  EXPECT_GE(outcome.cases[0].checks.size(), 10u);
}

TEST(ShellBoot, OnlyHandleIndexLinesCountAsHandles) {
  ShellLogs logs;
  // The detail line has no handle index in front, so the count must remain one.
  logs.handles = kHandle + "   Image Name: QuarnRuxelInterface\r\n";
  const auto outcome = judgeShellBoot(logs.result());
  EXPECT_TRUE(outcome.passed()) << ::testing::PrintToString(failures(outcome));
}

TEST(ShellBoot, EachFaultFailsItsCheck) {
  struct Row {
    const char* what;
    ShellLogs logs;
    // A fragment of the text of the check expected to fail; a number in parentheses is the count
    // of handles found.
    const char* failure;
  };
  ShellLogs otherStatus;
  otherStatus.firstLoad = "Image 'FS0:\\QuarnRuxelInterface.efi' loaded at DE30000 - Out of Resources\r\n";
  ShellLogs notFound;
  notFound.firstLoad = "load: File not found - 'QuarnRuxelInterface.efi'\r\n";
  ShellLogs noHandle;
  noHandle.handles.clear();
  ShellLogs twoHandles;
  twoHandles.handles = kHandle + "C1: " + kGuid + " \r\n";
  ShellLogs otherProtocolOnHandle;
  // The count is still one here, so the check has to fail on the missing GUID rather than on the
  // number.
  otherProtocolOnHandle.handles = "BB: ImageDevicePath \r\n";
  ShellLogs assertionEarly;
  // The log still holds exactly one assertion, but under the first load, so this fails on its
  // position and not on its count.
  assertionEarly.firstLoad = kAssertion + kLoaded;
  assertionEarly.secondLoad.clear();
  ShellLogs cameBack;
  // The second load succeeds and an empty prompt follows, with no exception and a power-off as the
  // end. That breaks more than one check, which is why the table lists this case twice.
  cameBack.secondLoad = kLoaded + prompt("FS0:\\", "");
  cameBack.breakpoint.clear();
  cameBack.end = BootEnd::PoweredOff;
  ShellLogs otherException;
  otherException.breakpoint = "!!!! X64 Exception Type - 0D(#GP - General Protection)\r\n";

  const Row rows[] = {
      {"first load fails", otherStatus, "the first 'load QuarnRuxelInterface.efi' reports"},
      {"driver not on the volume", notFound, "the first 'load QuarnRuxelInterface.efi' reports"},
      {"no handle", noHandle, "exactly one handle, with the protocol on it (0)"},
      {"two handles", twoHandles, "exactly one handle, with the protocol on it (2)"},
      {"handle without the protocol", otherProtocolOnHandle, "exactly one handle, with the protocol on it (1)"},
      {"assertion in the first load", assertionEarly, "the second 'load QuarnRuxelInterface.efi' answers"},
      {"second load came back", cameBack, "seen: QEMU powered off"},
      {"second load came back", cameBack, "COM1 then carries '!!!! X64 Exception Type - 03(#BP"},
      {"another exception", otherException, "COM1 then carries '!!!! X64 Exception Type - 03(#BP"},
  };
  for (const auto& row : rows) {
    const auto texts = failures(judgeShellBoot(row.logs.result()));
    // One fault may fail several checks, so it is enough that the expected one is among them.
    EXPECT_TRUE(std::ranges::any_of(texts, [&](const auto& t) { return t.find(row.failure) != std::string::npos; }))
        << row.what << ": '" << row.failure << "' not in " << ::testing::PrintToString(texts);
  }
}

TEST(ShellBoot, TheReportMustReachBothUartsAlike) {
  auto boot = ShellLogs{}.result();
  // The assertion is the last thing on COM2, so erasing from there to the end removes nothing
  // else. The exact comparison below also demands that the byte-for-byte check stays quiet when
  // one side has no report.
  boot.com2.erase(boot.com2.find(kAssertion));
  auto texts = failures(judgeShellBoot(boot));
  EXPECT_EQ(texts, std::vector<std::string>{"COM2 carries exactly one assertion report of the driver (0)"});

  boot = ShellLogs{}.result();
  // Only the line number differs, so COM2 still counts one report and the comparison between the
  // UARTs is the sole failure.
  boot.com2.replace(boot.com2.find("(74)"), 4, "(75)");
  texts = failures(judgeShellBoot(boot));
  EXPECT_EQ(texts, std::vector<std::string>{"the assertion line is byte for byte the same on COM1 and COM2"});
}

TEST(ShellBoot, AGivenAssertionSiteMustBeNamedExactly) {
  const AssertionSite site{.file = "/w/pkgs/QuarnRuxelPkg/Feature/QuarnRuxelInterfaceDxe/QuarnRuxelInterfaceDxe.c",
                           .line = 74};
  auto boot = ShellLogs{}.result();
  // The log names the file from "Feature/" on, while the site gives the full path, and such a
  // partial match must not pass.
  EXPECT_FALSE(judgeShellBoot(boot, site).passed());
  // Both logs are edited alike; otherwise the comparison between the UARTs would fail as well.
  for (auto* log : {&boot.com1, &boot.com2}) {
    log->replace(log->find("Feature/"), std::string_view("Feature/").size(), "/w/pkgs/QuarnRuxelPkg/Feature/");
  }
  EXPECT_TRUE(judgeShellBoot(boot, site).passed()) << ::testing::PrintToString(failures(judgeShellBoot(boot, site)));
  // Without a site the judge expects the short form in kAssertion, so the same log with the full
  // path now fails.
  EXPECT_FALSE(judgeShellBoot(boot).passed());
}

TEST(ShellBoot, ScriptThatStoppedShortFails) {
  ShellLogs logs;
  auto boot = logs.result();
  // Cuts COM1 right after the prompt that would have taken the dh command. COM2 stays complete and
  // must not make up for what COM1 lacks.
  boot.com1 = boot.com1.substr(0, boot.com1.find("dh -p"));
  const auto texts = failures(judgeShellBoot(boot));
  for (const char* failure : {"each once, in order", "prints 'Handle dump by protocol", "the second 'load"}) {
    EXPECT_TRUE(std::ranges::any_of(texts, [&](const auto& t) { return t.find(failure) != std::string::npos; }))
        << failure << " not in " << ::testing::PrintToString(texts);
  }
}

}  // namespace
}  // namespace quarn::qemu
