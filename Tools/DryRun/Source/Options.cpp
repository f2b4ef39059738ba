// The command line of the dry run.
#include "DryRun/Options.h"

#include <array>
#include <charconv>
#include <functional>
#include <set>
#include <sstream>

namespace quarn::dryrun {

namespace {

// One row ties the name ParseFault accepts to the boot service that fails and the status it then
// returns. A new FaultTarget needs a row here, and its name must also go into the --fault form and
// help texts, which are written out by hand.
struct FaultEntry {
  FaultTarget target;
  std::string_view name;
  model::Service service;
  EFI_STATUS status;
  std::string_view what;
};

// Statuses the UEFI specification lists for each service.
constexpr std::array<FaultEntry, 5> kFaults = {{
    {FaultTarget::Allocate, "allocate", model::Service::AllocatePool, EFI_OUT_OF_RESOURCES,
     "AllocatePool returns EFI_OUT_OF_RESOURCES"},
    {FaultTarget::Install, "install", model::Service::InstallProtocolInterface,
     EFI_OUT_OF_RESOURCES, "InstallProtocolInterface returns EFI_OUT_OF_RESOURCES"},
    {FaultTarget::InstallMask, "install-mask", model::Service::InstallMultipleProtocolInterfaces,
     EFI_OUT_OF_RESOURCES, "InstallMultipleProtocolInterfaces returns EFI_OUT_OF_RESOURCES"},
    {FaultTarget::Uninstall, "uninstall", model::Service::UninstallMultipleProtocolInterfaces,
     EFI_NOT_FOUND, "UninstallMultipleProtocolInterfaces returns EFI_NOT_FOUND"},
    {FaultTarget::Free, "free", model::Service::FreePool, EFI_INVALID_PARAMETER,
     "FreePool returns EFI_INVALID_PARAMETER"},
}};

// Linear search that hands back a reference into the constant table, so it stays valid for the
// life of the program. It is the single lookup behind FaultName, FaultService and FaultStatus, and
// a target without a row throws rather than getting a default.
const FaultEntry& FaultOf(FaultTarget target) {
  for (const FaultEntry& entry : kFaults) {
    if (entry.target == target) {
      return entry;
    }
  }
  throw std::invalid_argument("unknown fault target");
}

// Each level has two spellings: option is what ParseTpl matches on the command line, name is what
// TplName returns for output.
struct TplEntry {
  EFI_TPL tpl;
  std::string_view name;
  std::string_view option;
};

constexpr std::array<TplEntry, 4> kTpls = {{
    {TPL_APPLICATION, "TPL_APPLICATION", "application"},
    {TPL_CALLBACK, "TPL_CALLBACK", "callback"},
    {TPL_NOTIFY, "TPL_NOTIFY", "notify"},
    {TPL_HIGH_LEVEL, "TPL_HIGH_LEVEL", "high"},
}};

// A number in decimal or, with 0x, in hexadecimal; at most `max`.
struct Number {
  std::optional<std::uint64_t> value;
  std::string problem;  // set when value is empty
};

// Works on any text without throwing. A sign, a space or a trailing character makes the text no
// number, since from_chars skips nothing and the whole text has to be consumed: "12x" stops at x
// and is refused.
Number ParseNumber(std::string_view text, std::uint64_t max) {
  int base = 10;
  std::string_view digits = text;
  if (digits.starts_with("0x") || digits.starts_with("0X")) {
    base = 16;
    digits.remove_prefix(2);
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  // A bare "0x" has no digits left after the prefix is removed and counts as no number. Digits
  // followed by other characters end here too, even when the digits alone would overflow.
  if (digits.empty() || error == std::errc::invalid_argument || end != digits.data() + digits.size()) {
    return {std::nullopt, "\"" + std::string(text) + "\" is not a number"};
  }
  // On overflow from_chars leaves value at 0, so the range error has to be tested beside the
  // limit. Without it 99999999999999999999 would be taken as 0.
  if (error == std::errc::result_out_of_range || value > max) {
    // The limit is printed in the base the user wrote, so 300 against a limit of 255 is reported
    // in decimal and 0x12C in hexadecimal.
    return {std::nullopt, "\"" + std::string(text) + "\" is above " +
                              (base == 16 ? model::Hex(max) : std::to_string(max))};
  }
  return {value, {}};
}

// What an option handler gets and gives: the argument, and a problem text
// when the argument does not fit.
using Handler = std::function<std::string(Options&, std::string_view)>;

struct OptionDefinition {
  std::string_view name;      // "--cmos"
  std::string_view argument;  // "INDEX=VALUE", empty for a flag
  std::string_view form;      // the accepted form, for messages and --help
  std::string_view help;
  bool repeatable;
  Handler handle;
};

// Returns an empty string on success and the problem text otherwise, the convention all handlers
// share. The target is written on success only.
std::string ParseInto(std::string_view text, std::uint64_t max, auto& target) {
  const Number number = ParseNumber(text, max);
  if (!number.value) {
    return number.problem;
  }
  using Target = std::remove_reference_t<decltype(target)>;
  // The cast narrows without a check of its own, so the caller must pass a max that fits the
  // target type, as ParseTpl does with 31 for a byte.
  target = static_cast<Target>(*number.value);
  return {};
}

// Parses into a plain value first, so a refused text leaves the optional as it was. An engaged
// optional means the option was given, even with 0, and CheckAgainstPreset relies on that
// difference.
std::string ParseOptional(std::string_view text, std::uint64_t max, auto& target) {
  typename std::remove_reference_t<decltype(target)>::value_type value{};
  std::string problem = ParseInto(text, max, value);
  if (problem.empty()) {
    target = value;
  }
  return problem;
}

// "KEY=VALUE" into a map, KEY at most keyMax, VALUE a byte.
std::string ParsePair(std::string_view text, std::uint64_t keyMax, std::string_view keyName,
                      std::map<std::uint8_t, std::uint8_t>& target) {
  // Splits at the first '='. With --cmos=0x6F=3 ParseCommandLine has already cut at its own first
  // '=', so 0x6F=3 arrives here; a second '=' in the value makes that value no number.
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) {
    return "\"" + std::string(text) + "\" has no '='";
  }
  // The key is first held to a byte and then to keyMax, so the cast to the map's key type below
  // loses nothing and a key such as 0x80 for --cmos gets a message that names the index.
  const Number key = ParseNumber(text.substr(0, equals), 0xFF);
  if (!key.value) {
    return std::string(keyName) + ' ' + key.problem;
  }
  if (*key.value > keyMax) {
    return std::string(keyName) + ' ' + model::Hex(*key.value) + " is above " + model::Hex(keyMax);
  }
  const Number value = ParseNumber(text.substr(equals + 1), 0xFF);
  if (!value.value) {
    return "value " + value.problem;
  }
  const auto index = static_cast<std::uint8_t>(*key.value);
  // Duplicates are compared as numbers, not as text: 0x10=1 followed by 16=2 is refused. This is
  // the duplicate check for the repeatable pair options, which ParseCommandLine lets through.
  if (target.contains(index)) {
    return std::string(keyName) + ' ' + model::Hex(index) + " is given twice";
  }
  target[index] = static_cast<std::uint8_t>(*value.value);
  return {};
}

// The handler of a flag: it sets the option's member.
Handler SetsFlag(bool Options::*member) {
  return [member](Options& options, std::string_view) {
    options.*member = true;
    return std::string();
  };
}

std::string ParsePreset(Options& options, std::string_view text) {
  const auto preset = model::PresetFromName(text);
  if (!preset) {
    return "\"" + std::string(text) + "\" is not a preset";
  }
  options.preset = *preset;
  return {};
}

// Names are tried first and anything else is read as a number. Levels between the named ones are
// accepted, so 5 is valid, while 32 exceeds TPL_HIGH_LEVEL (31).
std::string ParseTpl(Options& options, std::string_view text) {
  for (const TplEntry& entry : kTpls) {
    if (text == entry.option) {
      options.tpl = entry.tpl;
      return {};
    }
  }
  std::uint8_t tpl = 0;
  std::string problem = ParseInto(text, TPL_HIGH_LEVEL, tpl);
  if (!problem.empty()) {
    return problem;
  }
  // ParseInto has an upper limit but no lower one, so 0 has to be refused separately.
  if (tpl == 0) {
    return "TPL 0 is below TPL 1";
  }
  options.tpl = tpl;
  return {};
}

std::string ParseFault(Options& options, std::string_view text) {
  const std::size_t at = text.find('@');
  // Without an '@' the position is npos and substr yields the whole text, so "free" and "free@2"
  // both give the name free.
  const std::string_view name = text.substr(0, at);
  Fault fault{};
  bool known = false;
  for (const FaultEntry& entry : kFaults) {
    if (name == entry.name) {
      fault.target = entry.target;
      known = true;
    }
  }
  if (!known) {
    return "\"" + std::string(name) + "\" is not a fault";
  }
  // Without @N the fault keeps the call number that Fault's own initialisation gives it. With
  // "allocate@3" nth becomes 3; "allocate@" fails because nothing after the '@' is a number.
  if (at != std::string_view::npos) {
    std::string problem = ParseInto(text.substr(at + 1), 1000, fault.nth);
    if (!problem.empty()) {
      return "call number " + problem;
    }
    if (fault.nth == 0) {
      return "call number 0: calls count from 1";
    }
  }
  // One fault per target, whatever the call number: allocate@1 together with allocate@2 is
  // refused.
  for (const Fault& armed : options.faults) {
    if (armed.target == fault.target) {
      return "\"" + std::string(name) + "\" is given twice";
    }
  }
  options.faults.push_back(fault);
  return {};
}

std::string ParseFormat(Options& options, std::string_view text) {
  if (text == "text") {
    options.format = Format::Text;
  } else if (text == "json") {
    options.format = Format::Json;
  } else {
    return "\"" + std::string(text) + "\" is not a format";
  }
  return {};
}

std::string ParseImage(Options& options, std::string_view text) {
  const std::filesystem::path path(text);
  std::error_code error;
  // The error_code overload turns a failed file query into a usage message. The throwing overload
  // would raise an exception that main does not catch, since it parses the command line before its
  // try block.
  if (!std::filesystem::is_regular_file(path, error)) {
    return "\"" + std::string(text) + "\" is not a file";
  }
  options.image = path;
  return {};
}

const std::vector<OptionDefinition>& Definitions() {
  static const std::vector<OptionDefinition> definitions = {
      {"--preset", "NAME", "--preset board|q35|pc|bare",
       "the platform: board (both UARTs, the Super I/O, the register window), q35 (what "
       "QEMU's q35 machine offers under OVMF), pc (QEMU's i440fx machine under OVMF: as q35, "
       "but nothing at PCI 0:31.0) or bare (nothing answers). Default: board.",
       false, ParsePreset},
      {"--cmos", "INDEX=VALUE", "--cmos INDEX=VALUE with INDEX 0x00..0x7F and VALUE 0x00..0xFF",
       "sets a CMOS byte before start-up (0x6F baud selector, 0x7A..0x7D debug level); "
       "repeatable. Default: the preset's bytes, all 0.",
       true,
       [](Options& options, std::string_view text) {
         return ParsePair(text, 0x7F, "index", options.cmos);
       }},
      {"--level-hob", "MASK", "--level-hob MASK with MASK 0x0..0xFFFFFFFF",
       "puts a level HOB (gEfiGenericVariableGuid) whose data starts with MASK, little "
       "endian, in the HOB list. Default: a HOB list holding only its end.",
       false,
       [](Options& options, std::string_view text) {
         return ParseOptional(text, 0xFFFFFFFF, options.levelHob);
       }},
      {"--level-hob-data", "BYTES", "--level-hob-data BYTES with BYTES 0..8",
       "how many data bytes the level HOB carries: the mask's four, then zeros. The HOB is "
       "padded to a multiple of 8 bytes, as EDK II's HobLib builds it, so 0 gives a HOB of its "
       "header and name alone (24 bytes), too short for a mask. Needs --level-hob. Default: 8.",
       false,
       [](Options& options, std::string_view text) {
         return ParseOptional(text, 8, options.levelHobData);
       }},
      {"--no-hob-list", "", "--no-hob-list",
       "gives the firmware no configuration table, so no HOB list. Default: the preset's.", false,
       SetsFlag(&Options::noHobList)},
      {"--uarts-at-reset", "", "--uarts-at-reset",
       "both UARTs as QEMU's machines leave them at reset (LCR 0x00, divisor 12, FIFO off), as "
       "OVMF's DXE dispatcher finds them before any console driver ran. Default: the preset's "
       "(q35 and pc: as OVMF's consoles set them).",
       false,
       SetsFlag(&Options::uartsAtReset)},
      {"--tpl", "TPL", "--tpl application|callback|notify|high or a number 1..31",
       "the TPL the image is started at. Default: application (4).", false, ParseTpl},
      {"--host-bridge-fc", "VALUE", "--host-bridge-fc VALUE with VALUE 0x00..0xFF",
       "the host bridge's byte 0xFC (4 switches the strict FIFO check on). Default: 0.", false,
       [](Options& options, std::string_view text) {
         return ParseOptional(text, 0xFF, options.hostBridgeFc);
       }},
      {"--sio-activate", "LDN=VALUE", "--sio-activate LDN=VALUE with LDN 2 or 3 and VALUE 0x00..0xFF",
       "the activate byte (register 0x30) of a Super I/O logical device; repeatable. Default: 0.",
       true,
       [](Options& options, std::string_view text) {
         return ParsePair(text, 0xFF, "logical device", options.sioActivate);
       }},
      {"--window", "VALUE", "--window VALUE with VALUE 0x0..0xFFFFFFFF",
       "the register window base register (0:31.1 register 0x10); the mirrors move with it. "
       "Default: 0xFD000000.",
       false,
       [](Options& options, std::string_view text) {
         return ParseOptional(text, 0xFFFFFFFF, options.window);
       }},
      {"--fault", "NAME[@N]",
       "--fault allocate|install|install-mask|uninstall|free, optionally @N with N 1..1000",
       "makes the Nth call (default the first, counted over all loads) of a boot service fail: "
       "allocate (AllocatePool, EFI_OUT_OF_RESOURCES), install (InstallProtocolInterface, "
       "EFI_OUT_OF_RESOURCES), install-mask (InstallMultipleProtocolInterfaces, "
       "EFI_OUT_OF_RESOURCES), uninstall (UninstallMultipleProtocolInterfaces, EFI_NOT_FOUND), "
       "free (FreePool, EFI_INVALID_PARAMETER); repeatable, once per name. Default: none.",
       true, ParseFault},
      {"--second-load", "", "--second-load",
       "loads and starts a second copy of the driver after the first, on a new image handle. "
       "Default: one load.",
       false,
       SetsFlag(&Options::secondLoad)},
      {"--format", "FORMAT", "--format text|json",
       "text for reading, json for diffing two boards or two versions. Default: text.", false,
       ParseFormat},
      {"--image", "PATH", "--image PATH of a host image file",
       "the host image to run. Default: the build's QuarnRuxelInterface-default.so.", false,
       ParseImage},
  };
  return definitions;
}

// Matches the full name exactly, with no abbreviations. Returns null for an unknown name, which
// the caller must test before use.
const OptionDefinition* FindOption(std::string_view name) {
  for (const OptionDefinition& definition : Definitions()) {
    if (definition.name == name) {
      return &definition;
    }
  }
  return nullptr;
}

// Builds one message from the option, the given value if there is one, the problem and the
// accepted form. For --tpl 40 it starts with: --tpl 40: "40" is above 31, followed by the form in
// parentheses.
std::string Usage(const OptionDefinition& definition, std::string_view given, const std::string& problem) {
  std::string text(definition.name);
  if (!given.empty()) {
    text += ' ';
    text += given;
  }
  return text + ": " + problem + " (accepted: " + std::string(definition.form) + ")";
}

// The settings the preset's devices cannot take.
std::optional<std::string> CheckAgainstPreset(const Options& options) {
  const auto platform = model::MakePlatform(options.preset);
  const std::string preset(model::PresetName(options.preset));
  if (!options.cmos.empty() && !platform->HasCmos()) {
    return "--cmos: the " + preset + " preset has no CMOS (accepted with --preset board, q35 or pc)";
  }
  if (options.hostBridgeFc &&
      !(platform->HasPci() && platform->Pci().HasFunction(model::board::kHostBridge))) {
    return "--host-bridge-fc: the " + preset +
           " preset has no host bridge (accepted with --preset board, q35 or pc)";
  }
  if (!options.sioActivate.empty()) {
    if (!platform->HasSuperIo()) {
      return "--sio-activate: the " + preset + " preset has no Super I/O (accepted with --preset board)";
    }
    for (const auto& [ldn, value] : options.sioActivate) {
      if (!platform->SuperIo().HasDevice(ldn)) {
        return "--sio-activate: the Super I/O has no logical device " + std::to_string(ldn) +
               " (accepted: --sio-activate LDN=VALUE with LDN 2 or 3)";
      }
    }
  }
  if (options.window && !(platform->HasPci() &&
                          platform->Pci().HasFunction(model::board::kRegisterWindowFunction))) {
    return "--window: the " + preset +
           " preset has no register window function 0:31.1 (accepted with --preset board)";
  }
  if (options.levelHobData && !options.levelHob) {
    return "--level-hob-data: sizes the level HOB, and no --level-hob puts one in the list (accepted: "
           "with --level-hob)";
  }
  if (options.uartsAtReset && !(platform->HasUart(model::board::kCom1) && platform->HasUart(model::board::kCom2))) {
    return "--uarts-at-reset: the " + preset + " preset has no UARTs (accepted with --preset board, q35 or pc)";
  }
  if (options.levelHob && options.noHobList) {
    return "--level-hob: a level HOB needs a HOB list, and --no-hob-list removes it (accepted: one "
           "of the two)";
  }
  return std::nullopt;
}

// `text` broken into lines of at most `width` characters, each indented.
std::string Wrapped(std::string_view text, std::size_t indent, std::size_t width) {
  std::string out;
  std::string line;
  std::size_t start = 0;
  // Greedy filling, word by word, splitting at spaces. The last word has no space after it, so its
  // end is the text size and start then moves past it, which ends the loop.
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    const std::string_view word = text.substr(start, end - start);
    // The 1 is the space before the word. With indent 6, width 80 and a line of 70 characters, a
    // 3-letter word gives exactly 80 and stays; a 4-letter word starts a new line. Words are not
    // cut, and the empty-line test keeps an overlong word from producing a blank line first.
    if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
      out += std::string(indent, ' ') + line + '\n';
      line.clear();
    }
    line += (line.empty() ? "" : " ") + std::string(word);
    start = end + 1;
  }
  // The loop writes a line only when the next word does not fit, so the last one is still pending
  // here. Empty text gives an empty result.
  if (!line.empty()) {
    out += std::string(indent, ' ') + line + '\n';
  }
  return out;
}

}  // namespace

std::string_view FaultName(FaultTarget target) { return FaultOf(target).name; }
model::Service FaultService(FaultTarget target) { return FaultOf(target).service; }
EFI_STATUS FaultStatus(FaultTarget target) { return FaultOf(target).status; }

// Takes any level: 8 gives TPL_CALLBACK, while 5 has no row and gives "TPL 5".
std::string TplName(EFI_TPL tpl) {
  for (const TplEntry& entry : kTpls) {
    if (entry.tpl == tpl) {
      return std::string(entry.name);
    }
  }
  return "TPL " + std::to_string(tpl);
}

// Reads left to right and stops at the first problem, so the options collected so far are dropped
// with it. Checks that involve several options wait until the loop is done, which makes the order
// of options irrelevant to them.
Command ParseCommandLine(const std::vector<std::string>& arguments) {
  Options options;
  std::set<std::string_view> seen;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // Help wins over whatever follows it, but an error further left is reported first. An argument
    // consumed as a value does not reach this test: in --tpl --help the second word goes to
    // ParseTpl and is refused.
    if (argument == "--help" || argument == "-h") {
      return HelpRequest{};
    }
    const std::size_t equals = argument.find('=');
    const std::string_view name = argument.substr(0, equals);
    const OptionDefinition* definition = FindOption(name);
    if (definition == nullptr || !argument.starts_with("--")) {
      return UsageError{"\"" + std::string(argument) + "\" is not an option (accepted: " +
                        "the options --help lists)"};
    }
    // The short circuit keeps repeatable options out of the set; their handlers refuse a repeated
    // key or fault name themselves.
    if (!definition->repeatable && !seen.insert(definition->name).second) {
      return UsageError{Usage(*definition, {}, "given twice")};
    }
    std::string_view value;
    if (definition->argument.empty()) {
      // A flag written with '=' is refused, not ignored, so --second-load=0 cannot silently turn
      // the second load on.
      if (equals != std::string_view::npos) {
        return UsageError{Usage(*definition, argument.substr(equals + 1), "takes no value")};
      }
    } else if (equals != std::string_view::npos) {
      value = argument.substr(equals + 1);
    } else if (i + 1 < arguments.size()) {
      // Advances i so the value is not read again as an option. The next argument is taken
      // whatever it looks like, even when it starts with dashes.
      value = arguments[++i];
    } else {
      return UsageError{Usage(*definition, {}, "needs " + std::string(definition->argument))};
    }
    // An empty result means the handler accepted the value and stored it in options. Flags pass an
    // empty value that their handlers ignore.
    if (std::string problem = definition->handle(options, value); !problem.empty()) {
      return UsageError{Usage(*definition, value, problem)};
    }
  }
  // Must come after the loop, since --preset may follow the options it is checked against.
  if (const auto problem = CheckAgainstPreset(options)) {
    return UsageError{*problem};
  }
  return options;
}

std::string HelpText() {
  std::ostringstream out;
  out << "Usage: quarn-dryrun [OPTION]...\n"
         "Runs the QuarnRuxelInterface driver's start-up (its library constructors in order, then\n"
         "the driver entry, and the destructor when the entry fails) on a modelled platform and\n"
         "prints every port, MMIO and PCI configuration access and every boot-service call,\n"
         "decoded and grouped by start-up phase; then the final state of the hardware and the\n"
         "installed protocols, what each UART transmitted, and the entry's status.\n"
         "\n"
         "Options:\n";
  // The text is generated from the same table the parser uses, so a new option shows up here
  // without further work.
  for (const OptionDefinition& definition : Definitions()) {
    out << "  " << definition.name;
    if (!definition.argument.empty()) {
      out << ' ' << definition.argument;
    }
    // Help and form are wrapped separately so that the form starts on its own line.
    out << '\n' << Wrapped(definition.help, 6, 80) << Wrapped("Form: " + std::string(definition.form), 6, 80);
  }
  // --help is appended by hand because it has no entry in the table; ParseCommandLine handles it
  // before the lookup.
  out << "  --help, -h\n      this text.\n"
         "\n"
         "Numbers are decimal or hexadecimal with 0x. Bad input exits with status 2 and runs\n"
         "nothing; a dry run that could not be carried out exits with status 1.\n";
  return out.str();
}

}  // namespace quarn::dryrun
