// The dry run's command line: what each option sets, and the message bad
// input gets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DryRun/Options.h"

namespace quarn::dryrun {
namespace {

// Checks ParseCommandLine() from both sides: accepted arguments go through Parsed(), which hands
// back the Options, and refused ones through ErrorOf() and ExpectMessages(), which compare the
// start of the usage message. Both helpers unpack the variant the parser returns, and a wrong
// alternative becomes a test failure instead of an exception. The remaining tests cover the help
// text and the functions that turn faults and task priority levels into names, services and
// statuses.
Options Parsed(const std::vector<std::string>& arguments) {
  const Command command = ParseCommandLine(arguments);
  if (const auto* error = std::get_if<UsageError>(&command)) {
    ADD_FAILURE() << "unexpected usage error: " << error->message;
    return {};
  }
  // A help request is neither an error nor Options. It fails here, and the next line falls back to
  // default Options because std::get would throw.
  EXPECT_TRUE(std::holds_alternative<Options>(command));
  return std::holds_alternative<Options>(command) ? std::get<Options>(command) : Options{};
}

std::string ErrorOf(const std::vector<std::string>& arguments) {
  const Command command = ParseCommandLine(arguments);
  const auto* error = std::get_if<UsageError>(&command);
  // The placeholder makes an input that was wrongly accepted show up as "(no error)" in the
  // failure output of ExpectMessages().
  return error != nullptr ? error->message : "(no error)";
}

// One refused command line. The message may stop early, which lets a row leave out the accepted
// form when another row already spells it out.
struct ErrorCase {
  std::vector<std::string> arguments;
  std::string message;  // what the message starts with
};

void ExpectMessages(const std::vector<ErrorCase>& cases) {
  // EXPECT rather than ASSERT, so one wrong message does not hide the rows after it.
  for (const ErrorCase& c : cases) {
    const std::string message = ErrorOf(c.arguments);
    EXPECT_TRUE(message.starts_with(c.message)) << "got:      " << message << "\nexpected: " << c.message;
  }
}

TEST(Options, NoArgumentsRunTheBoardWithOneLoadAtApplicationTpl) {
  const Options options = Parsed({});
  EXPECT_EQ(options.preset, model::Preset::Board);
  EXPECT_TRUE(options.cmos.empty());
  EXPECT_FALSE(options.levelHob);
  EXPECT_FALSE(options.noHobList);
  // The braces give the constant the type EFI_TPL, so both sides of the comparison have the same
  // type and signedness.
  EXPECT_EQ(options.tpl, EFI_TPL{TPL_APPLICATION});
  EXPECT_TRUE(options.faults.empty());
  EXPECT_FALSE(options.secondLoad);
  EXPECT_EQ(options.format, Format::Text);
  EXPECT_TRUE(options.image.empty());
}

TEST(Options, EachOptionSetsItsValueInBothSpellings) {
  // The same list is parsed twice, first as "--cmos" "0x6F=0x04" and then as "--cmos=0x6F=0x04".
  // The joined form holds two equals signs, so the option name has to end at the first one.
  for (const bool joined : {false, true}) {
    const auto arg = [joined](std::vector<std::string>& out, const std::string& name, const std::string& value) {
      if (joined) {
        out.push_back(name + "=" + value);
      } else {
        out.push_back(name);
        out.push_back(value);
      }
    };
    std::vector<std::string> arguments;
    // Board is also the default, but the list depends on it: q35 refuses --sio-activate and
    // --window. --no-hob-list is left out because it cannot stand beside --level-hob.
    arg(arguments, "--preset", "board");
    arg(arguments, "--cmos", "0x6F=0x04");
    arg(arguments, "--cmos", "122=64");
    arg(arguments, "--level-hob", "0x80000046");
    arg(arguments, "--tpl", "callback");
    arg(arguments, "--host-bridge-fc", "4");
    arg(arguments, "--sio-activate", "3=0x01");
    arg(arguments, "--window", "0xFE00000C");
    arg(arguments, "--fault", "install@2");
    arg(arguments, "--fault", "free");
    arg(arguments, "--format", "json");
    arguments.push_back("--second-load");
    // Both passes run the same assertions, so the trace tells which spelling failed.
    SCOPED_TRACE(joined ? "--option=value" : "--option value");
    const Options options = Parsed(arguments);
    // The second pair was given in decimal: 122 is 0x7A and 64 is 0x40. Repeating --cmos adds an
    // entry as long as the index differs.
    EXPECT_EQ(options.cmos, (std::map<std::uint8_t, std::uint8_t>{{0x6F, 0x04}, {0x7A, 0x40}}));
    EXPECT_EQ(options.levelHob, 0x80000046u);
    EXPECT_EQ(options.tpl, EFI_TPL{TPL_CALLBACK});
    EXPECT_EQ(options.hostBridgeFc, 4);
    EXPECT_EQ(options.sioActivate, (std::map<std::uint8_t, std::uint8_t>{{3, 1}}));
    EXPECT_EQ(options.window, 0xFE00000Cu);
    // The faults keep their command-line order. "install@2" means the second call, and "free"
    // without a number means the first.
    EXPECT_EQ(options.faults, (std::vector<Fault>{{FaultTarget::Install, 2}, {FaultTarget::Free, 1}}));
    EXPECT_EQ(options.format, Format::Json);
    EXPECT_TRUE(options.secondLoad);
  }
}

TEST(Options, TplTakesNamesAndNumbersUpToHighLevel) {
  struct Case {
    std::string text;
    EFI_TPL tpl;
  };
  // 1 and 0x1F are the two ends of the accepted range. "16" must be read as decimal, since as
  // hexadecimal it would give 22.
  for (const Case& c : {Case{"application", TPL_APPLICATION}, Case{"callback", TPL_CALLBACK},
                        Case{"notify", TPL_NOTIFY}, Case{"high", TPL_HIGH_LEVEL}, Case{"1", 1},
                        Case{"0x1F", 31}, Case{"16", 16}}) {
    EXPECT_EQ(Parsed({"--tpl", c.text}).tpl, c.tpl) << c.text;
  }
}

TEST(Options, FaultsMapToTheirServiceAndAStatusTheServiceCanReturn) {
  struct Case {
    std::string name;
    FaultTarget target;
    model::Service service;
    EFI_STATUS status;
  };
  // Each row ties an option name to its enumerator, the service that fails and the status it fails
  // with. A new fault needs a row here and its name in the --fault form that the help test
  // expects.
  for (const Case& c : {
           Case{"allocate", FaultTarget::Allocate, model::Service::AllocatePool, EFI_OUT_OF_RESOURCES},
           Case{"install", FaultTarget::Install, model::Service::InstallProtocolInterface, EFI_OUT_OF_RESOURCES},
           Case{"install-mask", FaultTarget::InstallMask, model::Service::InstallMultipleProtocolInterfaces,
                EFI_OUT_OF_RESOURCES},
           Case{"uninstall", FaultTarget::Uninstall, model::Service::UninstallMultipleProtocolInterfaces,
                EFI_NOT_FOUND},
           Case{"free", FaultTarget::Free, model::Service::FreePool, EFI_INVALID_PARAMETER},
       }) {
    const Options options = Parsed({"--fault", c.name});
    // ASSERT, because the next lines index the first element. A failure ends the whole test, so
    // the later rows are not tried.
    ASSERT_EQ(options.faults.size(), 1u) << c.name;
    EXPECT_EQ(options.faults[0].target, c.target) << c.name;
    EXPECT_EQ(options.faults[0].nth, 1u) << c.name;
    // The reverse direction: the enumerator must give back the name the command line accepts.
    EXPECT_EQ(FaultName(c.target), c.name);
    EXPECT_EQ(FaultService(c.target), c.service) << c.name;
    EXPECT_EQ(FaultStatus(c.target), c.status) << c.name;
  }
}

TEST(Options, HelpWinsWhereverItStands) {
  EXPECT_TRUE(std::holds_alternative<HelpRequest>(ParseCommandLine({"--help"})));
  // The short form comes after another option, so the parser may not settle on Options before it
  // has seen the last argument.
  EXPECT_TRUE(std::holds_alternative<HelpRequest>(ParseCommandLine({"--preset", "q35", "-h"})));
}

TEST(Options, HelpListsEveryOptionWithItsForm) {
  const std::string help = HelpText();
  for (const char* form :
       {"--preset board|q35|pc|bare", "--cmos INDEX=VALUE with INDEX 0x00..0x7F", "--level-hob MASK",
        "--level-hob-data BYTES with BYTES 0..8", "--uarts-at-reset", "--no-hob-list",
        "--tpl application|callback|notify|high", "--host-bridge-fc VALUE",
        "--sio-activate LDN=VALUE", "--window VALUE", "--fault allocate|install|install-mask|uninstall|free",
        "--second-load", "--format text|json", "--image PATH", "--help"}) {
    EXPECT_NE(help.find(form), std::string::npos) << form;
  }
}

// Every message names the option as given and the accepted form.
TEST(Options, BadInputNamesTheOptionAndTheAcceptedForm) {
  ExpectMessages({
      {{"--bogus"}, "\"--bogus\" is not an option (accepted: the options --help lists)"},
      {{"board"}, "\"board\" is not an option"},
      {{"--preset", "q36"}, "--preset q36: \"q36\" is not a preset (accepted: --preset board|q35|pc|bare)"},
      {{"--cmos", "0x80=0x01"},
       "--cmos 0x80=0x01: index 0x80 is above 0x7F (accepted: --cmos INDEX=VALUE with INDEX 0x00..0x7F and "
       "VALUE 0x00..0xFF)"},
      {{"--cmos", "0x6F=0x100"}, "--cmos 0x6F=0x100: value \"0x100\" is above 0xFF (accepted: --cmos INDEX=VALUE"},
      {{"--cmos", "0x6F"}, "--cmos 0x6F: \"0x6F\" has no '=' (accepted: --cmos INDEX=VALUE"},
      {{"--cmos", "0x6F=4", "--cmos", "111=5"}, "--cmos 111=5: index 0x6F is given twice"},
      {{"--cmos", "x=1"}, "--cmos x=1: index \"x\" is not a number"},
      {{"--cmos"}, "--cmos: needs INDEX=VALUE (accepted: --cmos INDEX=VALUE"},
      {{"--level-hob", "0x100000000"},
       "--level-hob 0x100000000: \"0x100000000\" is above 0xFFFFFFFF (accepted: --level-hob MASK"},
      {{"--level-hob", "-1"}, "--level-hob -1: \"-1\" is not a number"},
      {{"--level-hob", "1", "--level-hob-data", "9"},
       "--level-hob-data 9: \"9\" is above 8 (accepted: --level-hob-data BYTES with BYTES 0..8)"},
      {{"--tpl", "32"}, "--tpl 32: \"32\" is above 31 (accepted: --tpl application|callback|notify|high or a number 1..31)"},
      {{"--tpl", "0"}, "--tpl 0: TPL 0 is below TPL 1"},
      {{"--tpl", "4", "--tpl", "8"}, "--tpl: given twice (accepted: --tpl"},
      {{"--host-bridge-fc", "0x"}, "--host-bridge-fc 0x: \"0x\" is not a number (accepted: --host-bridge-fc VALUE"},
      {{"--host-bridge-fc", "4x"}, "--host-bridge-fc 4x: \"4x\" is not a number"},
      {{"--sio-activate", "3=0x1FF"}, "--sio-activate 3=0x1FF: value \"0x1FF\" is above 0xFF"},
      {{"--window", "99999999999999999999"}, "--window 99999999999999999999: \"99999999999999999999\" is above 4294967295"},
      {{"--fault", "reboot"}, "--fault reboot: \"reboot\" is not a fault (accepted: --fault allocate|install"},
      {{"--fault", "free@0"}, "--fault free@0: call number 0: calls count from 1"},
      {{"--fault", "free@x"}, "--fault free@x: call number \"x\" is not a number"},
      {{"--fault", "free", "--fault", "free@2"}, "--fault free@2: \"free\" is given twice"},
      {{"--format", "xml"}, "--format xml: \"xml\" is not a format (accepted: --format text|json)"},
      {{"--second-load=yes"}, "--second-load yes: takes no value (accepted: --second-load)"},
      {{"--image", "/nonexistent/QuarnRuxelInterface.so"},
       "--image /nonexistent/QuarnRuxelInterface.so: \"/nonexistent/QuarnRuxelInterface.so\" is not a file"},
  });
}

// Settings the preset has no device for are refused, not silently dropped.
TEST(Options, SettingsForDevicesThePresetLacksAreRefused) {
  ExpectMessages({
      {{"--preset", "bare", "--cmos", "0x6F=4"}, "--cmos: the bare preset has no CMOS"},
      {{"--host-bridge-fc", "4", "--preset", "bare"}, "--host-bridge-fc: the bare preset has no host bridge"},
      {{"--preset", "q35", "--sio-activate", "3=1"}, "--sio-activate: the q35 preset has no Super I/O"},
      {{"--sio-activate", "4=1"}, "--sio-activate: the Super I/O has no logical device 4"},
      {{"--preset", "q35", "--window", "0xFE000000"},
       "--window: the q35 preset has no register window function 0:31.1"},
      {{"--level-hob", "1", "--no-hob-list"}, "--level-hob: a level HOB needs a HOB list"},
      {{"--level-hob-data", "0"}, "--level-hob-data: sizes the level HOB, and no --level-hob puts one in the list"},
      {{"--preset", "bare", "--uarts-at-reset"}, "--uarts-at-reset: the bare preset has no UARTs"},
  });
  EXPECT_EQ(Parsed({"--preset", "q35", "--cmos", "0x6F=4", "--host-bridge-fc", "4"}).preset, model::Preset::Q35);
  EXPECT_EQ(Parsed({"--preset", "bare", "--level-hob", "0x46"}).levelHob, 0x46u);
  EXPECT_EQ(Parsed({"--preset", "pc", "--level-hob", "0x46", "--level-hob-data", "0"}).levelHobData, 0u);
  EXPECT_TRUE(Parsed({"--preset", "pc", "--uarts-at-reset", "--cmos", "0x6F=4"}).uartsAtReset);
}

TEST(Options, TplNamesTheFourLevelsAndNumbersTheRest) {
  EXPECT_EQ(TplName(TPL_APPLICATION), "TPL_APPLICATION");
  EXPECT_EQ(TplName(TPL_CALLBACK), "TPL_CALLBACK");
  EXPECT_EQ(TplName(TPL_NOTIFY), "TPL_NOTIFY");
  EXPECT_EQ(TplName(TPL_HIGH_LEVEL), "TPL_HIGH_LEVEL");
  // A level without a name of its own falls back to its decimal number.
  EXPECT_EQ(TplName(5), "TPL 5");
}

}  // namespace
}  // namespace quarn::dryrun
