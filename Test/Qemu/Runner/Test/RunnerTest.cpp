// The runner's judgement of a boot: report grammar, serial-log reading, the
// checks that turn report and logs into a verdict, and the inputs a boot
// needs.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Judge.hpp"
#include "Qemu.hpp"
#include "Report.hpp"
#include "SerialLog.hpp"

extern "C" {
#include <QuarnQemuReport.h>
}

namespace quarn::qemu {
namespace {

// ---------------------------------------------------------------- report

TEST(ReportParser, ReadsEveryKindOfLine) {
  // Each record repeats the name of the running case, and the last line ends in CR LF while the
  // others end in LF. The error is still expected as "something broke", so the parser has to drop
  // the CR too.
  const auto report = parseReport(
      "QRX begin 2\n"
      "QRX case load\n"
      "QRX info load handle: 0x000000000E537D18\n"
      "QRX check load ok StartImage returns EFI_SUCCESS\n"
      "QRX check load FAIL exactly one new handle (found 2)\n"
      "QRX verdict load FAIL\n"
      "QRX case double-load\n"
      "QRX halt double-load the second start must stop\n"
      "QRX error something broke\r\n");

  EXPECT_EQ(report.begunWith, 2u);
  // The text has no end line, and that alone is no grammar problem: the parser only leaves ended
  // false, and the judgement turns it into a failed check.
  EXPECT_FALSE(report.ended);
  EXPECT_TRUE(report.problems.empty());
  EXPECT_EQ(report.errors, std::vector<std::string>{"something broke"});
  ASSERT_EQ(report.cases.size(), 2u);
  const auto& load = report.cases[0];
  EXPECT_EQ(load.name, "load");
  EXPECT_EQ(load.infos, std::vector<std::string>{"handle: 0x000000000E537D18"});
  EXPECT_EQ(load.checks, (std::vector<Check>{{true, "StartImage returns EFI_SUCCESS"},
                                             {false, "exactly one new handle (found 2)"}}));
  // Comparing the optional with false holds only when a verdict was read and it was FAIL. A case
  // without a verdict line has an empty optional, which is unequal to false, so the two states
  // can't be mixed up here.
  EXPECT_EQ(load.verdictPassed, false);
  EXPECT_FALSE(load.halt.has_value());
  EXPECT_EQ(report.cases[1].halt, "the second start must stop");
  EXPECT_FALSE(report.cases[1].verdictPassed.has_value());
}

TEST(ReportParser, EachLineThatBreaksTheGrammarIsAProblem) {
  struct Row {
    const char* text;
    const char* problem;
  };
  // Each text breaks exactly one rule. The rows that open a case without a begin line also count
  // on the parser accepting that, because an extra problem would break the count of one below.
  const Row rows[] = {
      {"QRX case load\nnoise from somewhere\n", "not a report line"},
      {"QRX case load\nQRX shout load hello\n", "unknown kind"},
      {"QRX case load\nQRX info other label: x\n", "not the running case"},
      {"QRX info load label: x\n", "not the running case"},
      {"QRX case load\nQRX check load maybe fine\n", "neither ok nor FAIL"},
      {"QRX case load\nQRX verdict load GOOD\n", "neither PASS nor FAIL"},
      {"QRX case load\nQRX verdict load PASS\nQRX check load ok late\n", "after the case's verdict"},
      {"QRX begin two\n", "begin without a case count"},
      {"QRX begin 1\nQRX begin 1\n", "second begin line"},
      {"QRX end\nQRX case load\n", "after the end line"},
  };
  for (const auto& row : rows) {
    const auto report = parseReport(row.text);
    // The assertion leaves the test at once when the count is wrong, which also keeps problems[0]
    // from being read in an empty vector.
    ASSERT_EQ(report.problems.size(), 1u) << row.text;
    EXPECT_NE(report.problems[0].find(row.problem), std::string::npos) << report.problems[0];
  }
}

TEST(ReportParser, ProblemNamesTheLineNumber) {
  const auto report = parseReport("QRX begin 1\nQRX case load\ngarbage\n");
  ASSERT_EQ(report.problems.size(), 1u);
  EXPECT_NE(report.problems[0].find("report line 3"), std::string::npos) << report.problems[0];
}

// ---------------------------------------------------------------- serial logs

TEST(SerialLog, FindsWholeAndCutOffLines) {
  // The "x " in front puts the first assertion at offset 2, so a report counts even when other
  // output precedes it on its line. The log needs a variable of its own because the lines found
  // are views into it.
  const std::string log = "x ASSERT [QuarnRuxelInterface] a.c(1): one\r\nmore\r\nASSERT [QuarnRuxelInterface] b.c(2): cut";
  const auto lines = linesStartingWith(log, kDriverAssertionStart);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].offset, 2u);
  EXPECT_TRUE(lines[0].terminated());
  EXPECT_EQ(lines[0].body(), "ASSERT [QuarnRuxelInterface] a.c(1): one");
  // The second report runs to the end of the log without CR LF. Its body is then the whole text,
  // with nothing cut off the end.
  EXPECT_FALSE(lines[1].terminated());
  EXPECT_EQ(lines[1].body(), "ASSERT [QuarnRuxelInterface] b.c(2): cut");
}

TEST(SerialLog, ParsesAssertionLines) {
  // Both the file name and the description hold parentheses. The split belongs at the first "): "
  // of the text, which follows 74: the earlier "(x)" has no colon after it, and "a(b): " comes
  // later and stays in the description.
  const auto parsed = parseAssertion("ASSERT [QuarnRuxelInterface] Dir/File (x).c(74): a(b): c");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->file, "Dir/File (x).c");
  EXPECT_EQ(parsed->line, 74u);
  EXPECT_EQ(parsed->description, "a(b): c");

  // In turn: another module's tag, no line number, an empty one, one with a letter in it, and an
  // empty file name. A number that is only partly digits must not be read as 7.
  for (const char* bad : {"ASSERT [Other] f.c(1): x", "ASSERT [QuarnRuxelInterface] f.c: x",
                          "ASSERT [QuarnRuxelInterface] f.c(): x", "ASSERT [QuarnRuxelInterface] f.c(7a): x",
                          "ASSERT [QuarnRuxelInterface] (5): x"}) {
    EXPECT_FALSE(parseAssertion(bad).has_value()) << bad;
  }
}

// ---------------------------------------------------------------- judgement

const std::string kAssertion =
    "ASSERT [QuarnRuxelInterface] Feature/QuarnRuxelInterfaceDxe/QuarnRuxelInterfaceDxe.c(74): "
    "&gQuarnRuxelInterfaceProtocolGuid already installed in database\r\n";
const std::string kBootText = "BdsDxe: starting Boot0002 \"UEFI QEMU HARDDISK\"\r\n";
const std::string kMarkers =
    "QuarnRuxel alive: firmware console before driver start\r\n"
    "QuarnRuxel alive: firmware console after driver start\r\n";
// The text begins with what kBreakpointException looks for and goes on with processor number and
// register line, as a real exception report does, so the checks must match by the start of the
// line.
const std::string kBreakpoint =
    "!!!! X64 Exception Type - 03(#BP - Breakpoint)  CPU Apic ID - 00000000 !!!!\r\nRIP  - 0\r\n";

// Writes the report of a boot without failures. At double-load it stops right after the halt line,
// with neither verdict nor end line, since the firmware doesn't return from that case. Names after
// double-load would be left out although the begin line counts them, so it has to come last.
std::string passingReport(const std::vector<std::string>& cases) {
  std::string text = "QRX begin " + std::to_string(cases.size()) + "\n";
  for (const auto& name : cases) {
    text += "QRX case " + name + "\nQRX check " + name + " ok something held\n";
    if (name == "double-load") {
      text += "QRX halt double-load the second start must stop\n";
      return text;
    }
    text += "QRX verdict " + name + " PASS\n";
  }
  return text + "QRX end\n";
}

// A boot in which everything went right for the cases asked for.
class JudgeBoot : public ::testing::Test {
 protected:
  // The list must not be empty, because its last name decides whether the boot halts. Tests call
  // this first and then spoil single fields of result_, so whatever fails afterwards comes from
  // the field they changed.
  void prepareBoot(const std::vector<std::string>& cases) {
    cases_ = cases;
    const bool halts = cases.back() == "double-load";
    const bool deadLoop = std::ranges::find(cases, "dead-loop") != cases.end();
    result_.end = halts ? BootEnd::StoppedAtException : BootEnd::PoweredOff;
    result_.report = passingReport(cases);
    // COM1 gets the assertion and the breakpoint in a halting boot, the assertion alone in a
    // dead-loop boot, and neither otherwise. COM2 gets the same assertion but no exception text,
    // which the checks look for on COM1.
    result_.com1 = kBootText + kMarkers + (halts ? kAssertion + kBreakpoint : deadLoop ? kAssertion : "");
    result_.com2 = kBootText + kMarkers + (halts || deadLoop ? kAssertion : "");
    // One test may prepare several boots in a row. Without the reset, the release of a dead-loop
    // boot would still be there in a later boot that has none.
    result_.release.reset();
    if (deadLoop) {
      // The address is the image base plus the index's offset in the image: 0xDE73000 + 0x4098 =
      // 0xDE77098. Status 0, 0 before and 1 after describe a release in which gdb did everything
      // asked of it.
      result_.release = DeadLoopRelease{.imageBase = 0xDE73000, .address = 0xDE77098, .gdbStatus = 0,
                                        .before = 0, .after = 1, .problem = ""};
    }
  }

  BootOutcome judge() const { return judgeBoot(cases_, result_); }

  // The text of every failed check, boot and case alike.
  std::vector<std::string> failures() const {
    // The boot is judged anew on each call, so edits to result_ count at once. Boot-wide checks
    // come before those of the cases, and the tests that look at texts[0] depend on this order.
    const auto outcome = judge();
    std::vector<std::string> texts;
    auto collect = [&texts](const std::vector<Check>& checks) {
      for (const auto& check : checks) {
        if (!check.passed) {
          texts.push_back(check.text);
        }
      }
    };
    collect(outcome.bootChecks);
    for (const auto& result : outcome.cases) {
      collect(result.checks);
    }
    return texts;
  }

  // Demands exactly one failed check, so a test also shows that its change trips nothing else. The
  // assertion inside returns from this helper only; the calling test carries on after it.
  void expectOnlyFailure(const std::string& fragment) const {
    const auto texts = failures();
    ASSERT_EQ(texts.size(), 1u) << ::testing::PrintToString(texts);
    EXPECT_NE(texts[0].find(fragment), std::string::npos) << texts[0];
  }

  std::vector<std::string> cases_;
  BootResult result_;
};

TEST_F(JudgeBoot, GoodBootsPass) {
  // The lists cover the three shapes prepareBoot makes: boots that power off, one that stops at
  // the breakpoint and one whose dead loop is released. In the third list double-load is last, as
  // it has to be.
  for (const auto& cases : std::vector<std::vector<std::string>>{
           {"load"}, {"level-cmos", "alive"}, {"install-fails", "double-load"}, {"load", "dead-loop"}}) {
    prepareBoot(cases);
    const auto outcome = judge();
    EXPECT_TRUE(outcome.passed()) << ::testing::PrintToString(failures());
    EXPECT_EQ(outcome.cases.size(), cases.size());
  }
}

TEST_F(JudgeBoot, ApplicationVerdictAndChecksCount) {
  prepareBoot({"load", "baud-04"});
  // The case baud-04 claims PASS although one of its checks failed, and the failed check must win.
  // The case load has a verdict and no checks at all, which is enough for it to pass.
  result_.report = "QRX begin 2\nQRX case load\nQRX verdict load PASS\nQRX case baud-04\n"
                   "QRX check baud-04 FAIL uart 0x3f8 divisor is 6 (1)\nQRX verdict baud-04 PASS\nQRX end\n";
  const auto outcome = judge();
  EXPECT_FALSE(outcome.passed());
  EXPECT_TRUE(outcome.cases[0].passed());
  EXPECT_FALSE(outcome.cases[1].passed());
  expectOnlyFailure("divisor is 6");
}

TEST_F(JudgeBoot, CaseWithoutPassVerdictFails) {
  prepareBoot({"load"});
  // The reverse situation: no check failed, yet the application's own verdict is FAIL, so the
  // verdict has to count by itself.
  result_.report = "QRX begin 1\nQRX case load\nQRX verdict load FAIL\nQRX end\n";
  expectOnlyFailure("verdict is PASS");
}

TEST_F(JudgeBoot, CaseTheApplicationNeverRanFails) {
  prepareBoot({"load", "pool-fails"});
  // The begin line still counts both cases and the end line is present, so the one failure can
  // only be that pool-fails has no record of its own.
  result_.report = "QRX begin 2\nQRX case load\nQRX verdict load PASS\nQRX end\n";
  expectOnlyFailure("the application ran this case");
}

TEST_F(JudgeBoot, HowTheBootEndedMatters) {
  struct Row {
    BootEnd end;
    const char* seen;
  };
  for (const auto& row : {Row{BootEnd::TimedOut, "did not finish within the time limit"},
                          Row{BootEnd::ExitedWithError, "exited with status 3"}}) {
    prepareBoot({"load"});
    result_.end = row.end;
    // Set for both rows, but only the text for ExitedWithError quotes it. Report and logs stay
    // those of a good boot, so the way the boot ended is the only thing left to fail.
    result_.exitStatus = 3;
    expectOnlyFailure(row.seen);
  }
}

TEST_F(JudgeBoot, MissingEndAndApplicationErrorsFail) {
  prepareBoot({"load"});
  result_.report = "QRX begin 1\nQRX case load\nQRX verdict load PASS\n";
  expectOnlyFailure("end of its cases");

  // This report also lacks its begin line and the case load, so several checks can fail together.
  // The test therefore searches all the failures instead of expecting a single one.
  result_.report = "QRX error cannot read \\QuarnRuxelInterface.efi\nQRX end\n";
  const auto texts = failures();
  EXPECT_TRUE(std::ranges::any_of(texts, [](const auto& t) { return t.find("cannot read") != std::string::npos; }));
}

TEST_F(JudgeBoot, StrayAssertionOrExceptionInAResumingBootFails) {
  prepareBoot({"load"});
  // One stray report on COM2 alone must be enough, so each port has to be checked by itself.
  result_.com2 += kAssertion;
  expectOnlyFailure("no assertion report of the driver on COM2");

  // Preparing the boot again drops the assertion added to COM2 above. Otherwise two checks would
  // fail below and expectOnlyFailure would reject the result.
  prepareBoot({"load"});
  result_.com1 += kBreakpoint;
  expectOnlyFailure("no processor exception on COM1: !!!! X64 Exception Type - 03");
}

TEST_F(JudgeBoot, AliveNeedsBothMarkersInOrderOnBothPorts) {
  struct Row {
    std::string com1;
    std::string com2;
    const char* failure;
  };
  const std::string before = "QuarnRuxel alive: firmware console before driver start\r\n";
  const std::string after = "QuarnRuxel alive: firmware console after driver start\r\n";
  // The second row holds both markers, but the search for the later one starts behind the earlier
  // one and finds nothing. In the last row the first marker has no CR LF and runs into the second,
  // so neither forms the complete line that is asked for.
  const Row rows[] = {
      {kBootText + kMarkers, kBootText + before, "COM2 carries then the console marker from after"},
      {kBootText + after + before, kBootText + kMarkers, "COM1 carries then the console marker from after"},
      {kMarkers, kBootText + kMarkers, "COM1 carries the boot manager's"},
      {kBootText + kMarkers, kBootText + "QuarnRuxel alive: firmware console before driver start" + after,
       "COM2 carries then the console marker from before"},
  };
  for (const auto& row : rows) {
    prepareBoot({"alive"});
    result_.com1 = row.com1;
    result_.com2 = row.com2;
    const auto texts = failures();
    ASSERT_FALSE(texts.empty());
    // Only the first failure is compared, since one spoiled log can make later checks fail as
    // well.
    EXPECT_NE(texts[0].find(row.failure), std::string::npos) << texts[0];
  }
}

TEST_F(JudgeBoot, DoubleLoadNeedsTheSameAssertionOnBothPortsThenTheBreakpoint) {
  struct Row {
    std::string com1;
    std::string com2;
    const char* failure;
  };
  std::string otherLine = kAssertion;
  // "(75)" is as long as "(74)", so COM2 still carries a well-formed report of equal length. Only
  // a comparison of the bytes tells the two ports apart.
  otherLine.replace(otherLine.find("(74)"), 4, "(75)");
  std::string absolute = kAssertion;
  // Makes the path "/work/Feature/...". Both ports get this line, so they agree with each other
  // and only the rule that the file is relative, which holds when no site is given, can reject it.
  absolute.insert(absolute.find("Feature/"), "/work/");
  // The breakpoint counts only behind the assertion, so the row with the two swapped fails like
  // the one without a breakpoint. Cutting the last two characters removes the CR LF, and the
  // exception text then continues the assertion's own line.
  const Row rows[] = {
      {kAssertion + kBreakpoint, otherLine, "byte for byte"},
      {kAssertion + kBreakpoint, "", "COM2 carries exactly one assertion report"},
      {kAssertion + kAssertion + kBreakpoint, kAssertion, "COM1 carries exactly one assertion report"},
      {kAssertion, kAssertion, "then carries '!!!! X64 Exception Type - 03(#BP"},
      {kBreakpoint + kAssertion, kAssertion, "then carries '!!!! X64 Exception Type - 03(#BP"},
      {kAssertion + "!!!! X64 Exception Type - 0D(#GP - General Protection)\r\n", kAssertion,
       "then carries '!!!! X64 Exception Type - 03(#BP"},
      {kAssertion.substr(0, kAssertion.size() - 2) + kBreakpoint, kAssertion, "ends in CR LF"},
      {absolute + kBreakpoint, absolute, "<relative file>"},
  };
  for (const auto& row : rows) {
    prepareBoot({"double-load"});
    result_.com1 = row.com1;
    result_.com2 = row.com2;
    const auto texts = failures();
    EXPECT_TRUE(std::ranges::any_of(texts, [&](const auto& t) { return t.find(row.failure) != std::string::npos; }))
        << row.failure << " not in " << ::testing::PrintToString(texts);
  }
}

// An EDK II build's report carries the source's absolute path in the
// workspace; given that site, the line must name it exactly.
TEST_F(JudgeBoot, AGivenAssertionSiteMustBeNamedExactly) {
  const std::string file = "/w/Edk2/GCC5-DEBUG/pkgs/QuarnRuxelPkg/Feature/QuarnRuxelInterfaceDxe/QuarnRuxelInterfaceDxe.c";
  const AssertionSite site{.file = file, .line = 74};
  std::string edk2 = kAssertion;
  // Puts the workspace path in place of "Feature/", after which the path in the line equals the
  // site's file character for character.
  edk2.replace(edk2.find("Feature/"), std::string_view("Feature/").size(),
               "/w/Edk2/GCC5-DEBUG/pkgs/QuarnRuxelPkg/Feature/");
  // Each call changes a fresh copy of the good line, so the rows don't affect each other. The text
  // to replace must occur in it: for a missing one find gives npos, and replace would throw.
  auto other = [&](std::string_view from, std::string_view to) {
    std::string line = edk2;
    return line.replace(line.find(from), from.size(), to);
  };
  struct Row {
    std::string line;
    bool passes;
  };
  // The site is compared as text. "/w//Edk2" would lead to the same file on disk as "/w/Edk2", but
  // it isn't what the build was given and must fail.
  const Row rows[] = {
      {edk2, true},
      {kAssertion, false},                                   // the CLANGPDB build's bare file name
      {other("(74)", "(75)"), false},                        // another line
      {other("/w/Edk2/GCC5-DEBUG/", "/w/Edk2/GCC5-DEBUG-props-2F/"), false},  // another workspace
      {other("/w/", "/w//"), false},
  };
  for (const auto& cases : std::vector<std::vector<std::string>>{{"double-load"}, {"load", "dead-loop"}}) {
    for (const auto& row : rows) {
      prepareBoot(cases);
      // Both logs get the same new line. If only one did, the check that the ports agree would
      // fail too and hide whether the site was compared.
      for (auto* log : {&result_.com1, &result_.com2}) {
        log->replace(log->find(kAssertion), kAssertion.size(), row.line);
      }
      const auto outcome = judgeBoot(cases_, result_, site);
      EXPECT_EQ(outcome.passed(), row.passes) << row.line;
      if (!row.passes) {
        const auto& checks = outcome.cases.back().checks;
        // The failed check quotes the line that was expected, with the site's file and 74,
        // whatever the log held. That is why one search text serves all the failing rows.
        EXPECT_TRUE(std::ranges::any_of(checks, [&](const Check& c) {
          return !c.passed && c.text.find("reads 'ASSERT [QuarnRuxelInterface] " + file + "(74): ") != std::string::npos;
        })) << row.line;
      }
    }
  }
}

TEST_F(JudgeBoot, DeadLoopNeedsTheAssertionTheReleaseAndNoBreakpoint) {
  struct Row {
    // A plain function pointer is enough because the lambdas capture nothing. Those that reach
    // through release rely on prepareBoot having filled it for the dead-loop case.
    void (*spoil)(BootResult&);
    const char* failure;
  };
  const Row rows[] = {
      {[](BootResult& boot) { boot.release.reset(); }, "attached gdb"},
      {[](BootResult& boot) { boot.release->gdbStatus = 1; }, "detached (exit status 1)"},
      {[](BootResult& boot) {
         // Status 1 with the stub gone is excused only when the machine then ran on to its
         // power-off. With a boot that timed out there is no sign that the detach took effect, so
         // the check must fail.
         boot.release->gdbStatus = 1;
         boot.release->stubGoneInDetach = true;
         boot.end = BootEnd::TimedOut;   // the machine did not run on to its power-off
       },
       "wrote the index and detached (exit status 1)"},
      {[](BootResult& boot) {
         // The excuse covers status 1 alone. Here the boot did power off and the stub is gone, yet
         // status 2 still fails.
         boot.release->gdbStatus = 2;
         boot.release->stubGoneInDetach = true;
       },
       "detached (exit status 2)"},
      {[](BootResult& boot) { boot.release->gdbStatus.reset(); }, "detached (exit status none)"},
      {[](BootResult& boot) { boot.release->before = 1; }, "found the index at 0"},
      {[](BootResult& boot) { boot.release->before.reset(); }, "found the index at 0"},
      {[](BootResult& boot) { boot.release->after = 0; }, "read the index back as 1"},
      {[](BootResult& boot) { boot.com1 += kBreakpoint; }, "no breakpoint or other exception report on COM1"},
      {[](BootResult& boot) { boot.com2.clear(); }, "COM2 carries exactly one assertion report"},
  };
  for (const auto& row : rows) {
    prepareBoot({"load", "dead-loop"});
    row.spoil(result_);
    const auto texts = failures();
    EXPECT_TRUE(std::ranges::any_of(texts, [&](const auto& t) { return t.find(row.failure) != std::string::npos; }))
        << row.failure << " not in " << ::testing::PrintToString(texts);
  }
}

TEST_F(JudgeBoot, ADetachQemuRanOnFromBeforeGdbsAcknowledgementIsADetach) {
  prepareBoot({"load", "dead-loop"});
  // prepareBoot left the end at PoweredOff, so all three conditions meet: status 1, the stub gone
  // during the detach, and a machine that ran on. This is the counterpart of the rows above that
  // must fail.
  result_.release->gdbStatus = 1;
  result_.release->stubGoneInDetach = true;
  EXPECT_TRUE(judge().passed()) << ::testing::PrintToString(failures());
}

TEST_F(JudgeBoot, DoubleLoadThatCameBackFails) {
  prepareBoot({"double-load"});
  result_.end = BootEnd::PoweredOff;
  // The prepared report stops after the halt line with the case still open, so these lines
  // continue it as valid records: the application came back from a start that should have stopped
  // the firmware.
  result_.report += "QRX check double-load FAIL the firmware stops in the second start\n"
                    "QRX verdict double-load FAIL\nQRX end\n";
  const auto texts = failures();
  EXPECT_TRUE(std::ranges::any_of(texts, [](const auto& t) { return t.find("never came back") != std::string::npos; }));
  EXPECT_TRUE(std::ranges::any_of(texts, [](const auto& t) { return t.find("seen: QEMU powered off") != std::string::npos; }));
}

// ---------------------------------------------------------------- case lists

TEST(CaseList, EveryApplicationCaseIsKnownAndOnlyDoubleLoadHalts) {
  std::vector<std::string> names;
  for (const auto& info : knownCases()) {
    names.emplace_back(info.name);
    EXPECT_EQ(info.haltsFirmware, info.name == "double-load") << info.name;
    EXPECT_EQ(info.readsFirmwareVolume, info.name == "dispatch") << info.name;
    EXPECT_EQ(info.needsDebugger, info.name == "dead-loop") << info.name;
  }
  // A case added to or removed from knownCases has to be counted here as well.
  EXPECT_EQ(names.size(), 13u);
  // Turns the list so that double-load comes last: a, double-load, b, c becomes b, c, a,
  // double-load. This needs double-load to be in the list, because otherwise find gives the end
  // and the + 1 steps past it.
  std::ranges::rotate(names, std::ranges::find(names, "double-load") + 1);
  EXPECT_TRUE(caseListProblems(names).empty()) << ::testing::PrintToString(caseListProblems(names));
}

TEST(CaseList, RejectsWhatCannotRunInOneBoot) {
  struct Row {
    std::vector<std::string> names;
    const char* problem;
  };
  // Each list has one thing wrong with it. In the last row both names are known, so only the order
  // can be the problem: nothing after double-load would ever run.
  const Row rows[] = {
      {{}, "no case given"},
      {{"load", "lode"}, "unknown case 'lode'"},
      {{"double-load", "load"}, "must be the last of its boot"},
  };
  for (const auto& row : rows) {
    const auto problems = caseListProblems(row.names);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find(row.problem), std::string::npos) << problems[0];
  }
}

// ---------------------------------------------------------------- boot inputs

class BootInputs : public ::testing::Test {
 protected:
  // The members are initialised before this body runs, so the directory and the path exist by now.
  // The stream is a temporary and closes at the end of the statement, which leaves the file
  // complete for the tests.
  BootInputs() { std::ofstream(present_) << "x"; }

  // A setup in which every file exists.
  QemuSetup completeSetup() const {
    return QemuSetup{.qemu = present_, .ovmfCode = present_, .ovmfVars = present_,
                     .app = present_, .driver = present_, .fv = present_, .modelImage = present_,
                     .deadLoopDriver = present_, .deadLoopMap = present_, .deadLoopModelImage = present_,
                     .gdb = present_};
  }

  // Has to stay declared before the two paths, which are built from its root in declaration order.
  // The directory goes away with the fixture, and nothing creates a file at missing_.
  const WorkDir files_;
  const std::filesystem::path present_ = files_.root() / "present";
  const std::filesystem::path missing_ = files_.root() / "missing";
};

TEST_F(BootInputs, EachMissingFileIsNamedWithItsRemedy) {
  struct Row {
    std::filesystem::path QemuSetup::*input;
    std::string problem;
  };
  // The firmware volume is in this table although the case load doesn't read it: a path that is
  // given must exist, whichever cases run.
  const Row rows[] = {
      {&QemuSetup::qemu, "QEMU not found at"},
      {&QemuSetup::ovmfCode, "OVMF firmware code not found at"},
      {&QemuSetup::ovmfVars, "OVMF variable store template not found at"},
      {&QemuSetup::app, "build the target QuarnQemuTestApp, or pass --app"},
      {&QemuSetup::driver, "build the target QuarnRuxelInterfaceImage, or pass --driver"},
      {&QemuSetup::fv, "the driver firmware volume not found at " + missing_.string() +
                           " (build the target QuarnRuxelInterfaceFv, or pass --fv)"},
      {&QemuSetup::modelImage, "build the target QuarnRuxelInterface-default, or pass --model-image"},
  };
  const std::vector<std::string> cases = {"load"};
  for (const auto& row : rows) {
    // Every row starts from a new setup, because resolveSetup may change the one it gets and the
    // previous row's missing path would otherwise remain. The check that follows shows that the
    // setup has no problem before its one path is replaced.
    auto setup = completeSetup();
    EXPECT_TRUE(resolveSetup(setup, cases).empty()) << ::testing::PrintToString(resolveSetup(setup, cases));
    setup.*row.input = missing_;
    const auto problems = resolveSetup(setup, cases);
    ASSERT_EQ(problems.size(), 1u) << row.problem << ": " << ::testing::PrintToString(problems);
    EXPECT_NE(problems[0].find(row.problem), std::string::npos) << problems[0];
  }
}

TEST_F(BootInputs, TheDeadLoopCaseNeedsGdbAndTheVariantFiles) {
  struct Row {
    std::filesystem::path QemuSetup::*input;
    std::string problem;
  };
  const Row rows[] = {
      {&QemuSetup::gdb, "gdb not found at"},
      {&QemuSetup::deadLoopDriver, "the dead-loop driver image not found at"},
      {&QemuSetup::deadLoopMap, "the dead-loop driver's link map not found at"},
      {&QemuSetup::deadLoopModelImage, "the dead-loop driver's host image not found at"},
  };
  for (const auto& row : rows) {
    auto setup = completeSetup();
    setup.*row.input = missing_;
    // The same incomplete setup must do for a boot without dead-loop, so that nobody needs gdb or
    // the variant driver just to run the other cases.
    EXPECT_TRUE(resolveSetup(setup, std::vector<std::string>{"load"}).empty()) << row.problem;
    const auto problems = resolveSetup(setup, std::vector<std::string>{"load", "dead-loop"});
    ASSERT_EQ(problems.size(), 1u) << row.problem << ": " << ::testing::PrintToString(problems);
    EXPECT_NE(problems[0].find(row.problem), std::string::npos) << problems[0];
  }
}

TEST_F(BootInputs, OnlyCasesThatReadTheFirmwareVolumeNeedIt) {
  auto setup = completeSetup();
  // An empty path means that no volume was given, which differs from a path that doesn't exist.
  // It's accepted until a case such as dispatch reads the volume.
  setup.fv.clear();
  EXPECT_TRUE(resolveSetup(setup, std::vector<std::string>{"load", "double-load"}).empty());

  const auto problems = resolveSetup(setup, std::vector<std::string>{"load", "dispatch"});
  ASSERT_EQ(problems.size(), 1u) << ::testing::PrintToString(problems);
  EXPECT_NE(problems[0].find("the driver firmware volume not given"), std::string::npos) << problems[0];
}

// ---------------------------------------------------------------- strict NX

TEST(StrictNx, TheDispatchedImageMustBeProtectedAndTheProtocolPresent) {
  // The counts add up to all the pages, 2 + 4 = 6, and none is writable and executable or
  // unreadable. In openPages all 6 are writable and executable.
  const std::string protectedPages =
      "image memory: 6 pages: 2 read-only, 4 no-execute, 0 writable and executable, 0 unreadable";
  const std::string openPages =
      "image memory: 6 pages: 0 read-only, 0 no-execute, 6 writable and executable, 0 unreadable";
  struct Row {
    std::string caseName;
    std::vector<std::string> infos;
    bool passes;
    std::string failure;  // the failing check's text contains it
  };
  // For dispatch both kinds of protection must be present, so 6 read-only pages with 0 no-execute
  // ones still fail, and so does a single unreadable page. A missing or malformed record fails too
  // instead of being passed over.
  const Row rows[] = {
      {"dispatch", {"image: 20480 bytes", protectedPages}, true, ""},
      {"dispatch", {openPages}, false, "6 writable and executable"},
      {"dispatch", {"image memory: 6 pages: 6 read-only, 0 no-execute, 0 writable and executable, 0 unreadable"},
       false, "0 no-execute"},
      {"dispatch", {"image memory: 6 pages: 2 read-only, 3 no-execute, 0 writable and executable, 1 unreadable"},
       false, "1 unreadable"},
      {"dispatch", {"image memory: " QRX_IMAGE_MEMORY_ABSENT}, false, "memory attribute protocol"},
      {"dispatch", {}, false, "reported no 'image memory'"},
      {"dispatch", {"image memory: 6 pages"}, false, "unreadable 'image memory': 6 pages"},
      // LoadImage from a buffer is protected as the firmware's policy says:
      // only the protocol counts.
      {"load", {openPages}, true, ""},
      {"load", {"image memory: " QRX_IMAGE_MEMORY_ABSENT}, false, "memory attribute protocol"},
      {"load", {}, false, "reported no 'image memory'"},
  };
  for (const auto& row : rows) {
    BootOutcome outcome;
    outcome.cases.push_back({.name = row.caseName, .infos = row.infos, .checks = {{true, "the application's"}}});
    // A case neither load nor dispatch is left alone.
    outcome.cases.push_back({.name = "baud-04", .infos = {}, .checks = {{true, "the application's"}}});
    // The checks are added to an outcome already made, beside the application's own. The one
    // passing check put into each case shows whether any were added: the count for baud-04 must
    // stay at 1.
    addStrictNxChecks(outcome);
    EXPECT_EQ(outcome.cases[0].passed(), row.passes) << row.caseName << ": " << ::testing::PrintToString(row.infos);
    EXPECT_EQ(outcome.cases[1].checks.size(), 1u);
    if (!row.passes) {
      const auto failed = std::ranges::find_if(outcome.cases[0].checks, [](const Check& c) { return !c.passed; });
      ASSERT_NE(failed, outcome.cases[0].checks.end());
      EXPECT_NE(failed->text.find(row.failure), std::string::npos) << failed->text;
    }
  }
}

// ---------------------------------------------------------------- QEMU command line

// The value after each occurrence of `option`.
std::vector<std::string> valuesOf(const std::vector<std::string>& arguments, std::string_view option) {
  std::vector<std::string> values;
  // Stops one before the end because a last argument has no value after it. Writing index + 1 on
  // the left also keeps an empty list from wrapping the unsigned size below zero.
  for (std::size_t index = 0; index + 1 < arguments.size(); ++index) {
    if (arguments[index] == option) {
      values.push_back(arguments[index + 1]);
    }
  }
  return values;
}

TEST_F(BootInputs, OnlyAFirmwareThatRequiresSmmGetsSmmAndASecureFlash) {
  auto setup = completeSetup();
  const auto plain = qemuArguments(setup, files_);
  EXPECT_EQ(valuesOf(plain, "-machine"), std::vector<std::string>{"q35"});
  EXPECT_TRUE(valuesOf(plain, "-global").empty());

  setup.smm = true;
  const auto smm = qemuArguments(setup, files_);
  EXPECT_EQ(valuesOf(smm, "-machine"), std::vector<std::string>{"q35,smm=on"});
  EXPECT_EQ(valuesOf(smm, "-global"), std::vector<std::string>{"driver=cfi.pflash01,property=secure,value=on"});
  // Nothing else of the machine changes: the same firmware, drives, serial
  // ports and trace.
  auto rest = [](std::vector<std::string> arguments) {
    // Takes out what may differ: the machine's value in both lists, and the -global option with
    // its value. The word -machine stays in both, and the lambda works on a copy, so both lists
    // remain whole.
    std::erase_if(arguments, [](const std::string& argument) {
      return argument.starts_with("q35") || argument == "-global" || argument.starts_with("driver=cfi");
    });
    return arguments;
  };
  EXPECT_EQ(rest(smm), rest(plain));
}

// QEMU refuses a gdbstub socket whose path does not fit sockaddr_un (107
// bytes): a work directory below a deep build tree keeps its socket in a
// short folder of the temporary directory, and removes it with itself; a
// shallow one keeps the socket among its own files.
TEST(WorkDirectory, GdbSocketPathFitsAUnixSocketBelowADeepRoot) {
  const WorkDir scratch;
  // The folder name alone has 120 characters, more than the 107 a socket path may have, so the
  // test doesn't depend on how long the temporary directory's path is.
  const auto deep = scratch.root() / std::string(120, 'd');
  std::filesystem::path socketFolder;
  {
    // The inner block ends this object's life before the check that the socket folder is gone. The
    // folder's path is copied to a variable outside, as the object can't be asked afterwards.
    const WorkDir work(deep);
    // Below 108 means at most 107 bytes, which leaves room for the closing NUL in sun_path.
    EXPECT_LT(work.gdbSocket().string().size(), 108u) << work.gdbSocket();
    socketFolder = work.gdbSocket().parent_path();
    EXPECT_NE(socketFolder, work.root());
    EXPECT_TRUE(std::filesystem::is_directory(socketFolder));
  }
  EXPECT_FALSE(std::filesystem::exists(socketFolder));

  // Lives inside scratch and is declared after it, so it's destroyed first, while its parent
  // directory still exists.
  const WorkDir shallow(scratch.root());
  EXPECT_EQ(shallow.gdbSocket(), shallow.root() / "gdb.socket");
}

}  // namespace
}  // namespace quarn::qemu
