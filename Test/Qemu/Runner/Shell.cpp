/*
 * Boots the firmware shell with a generated startup script and judges what the shell printed. The
 * list from shellScriptCommands is used twice: bootShell writes it to the boot volume, and
 * judgeShellBoot expects to see the same commands on COM1. For the judgement the COM1 log loses
 * its escape sequences, is cut into commands with their output, and is then searched for the first
 * load, the handle listing and the second load. Missing output becomes a failed check.
 */
#include "Shell.hpp"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <fstream>
#include <optional>

#include "SerialLog.hpp"

extern "C" {
#include <QuarnQemuReport.h>
}

namespace quarn::qemu {
namespace fs = std::filesystem;

namespace {

constexpr char kEscape = '\x1b';
constexpr std::string_view kMainPrompt = "Shell> ";
constexpr std::string_view kMapPromptEnd = "\\> ";
// The shell's countdown before it runs startup.nsh; any key but ESC ends it.
constexpr Keystroke kSkipCountdown{.cue = " seconds to skip ", .key = "spc"};

constexpr std::string_view kLoadCommand = "load " QRX_DRIVER_FILE_NAME;
constexpr std::string_view kLoadedImage = "Image 'FS0:\\" QRX_DRIVER_FILE_NAME "' loaded at ";
constexpr std::string_view kSuccess = " - Success";
constexpr std::string_view kHandleDump = "Handle dump by protocol '";

std::string dhCommand() { return "dh -p " + std::string(kProtocolGuidText); }

void check(CaseOutcome& outcome, bool passed, std::string text) {
  outcome.checks.push_back(Check{.passed = passed, .text = std::move(text)});
}

// The command after a prompt: "Shell> " or a mapping's "FS0:\> " (with
// the current directory before the '>').
std::optional<std::string_view> commandAfterPrompt(std::string_view line) {
  if (line.starts_with(kMainPrompt)) {
    return line.substr(kMainPrompt.size());
  }
  // In "FS0:\> dh" the colon is at 3 and the prompt's end at 4, so the command starts at 7. The
  // name must be alphanumeric and a backslash must follow the colon, which keeps ordinary output
  // that contains a colon from passing as a prompt.
  const auto colon = line.find(':');
  const auto end = line.find(kMapPromptEnd);
  if (colon == std::string_view::npos || colon == 0 || end == std::string_view::npos || end < colon ||
      line.substr(colon + 1, 1) != "\\" ||
      !std::ranges::all_of(line.substr(0, colon), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); })) {
    return std::nullopt;
  }
  return line.substr(end + kMapPromptEnd.size());
}

// A line of dh's handle list: the handle's index in hex, a colon, and what
// is on it.
bool isHandleLine(std::string_view line) {
  const auto colon = line.find(": ");
  return colon != std::string_view::npos && colon > 0 &&
         std::ranges::all_of(line.substr(0, colon), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// Occurrences count from 0, so 1 asks for the second run. The result points into session, which
// must stay alive and unchanged while it is used.
const ShellCommand* findCommand(const std::vector<ShellCommand>& session, std::string_view command,
                                std::size_t occurrence) {
  for (const auto& entry : session) {
    // The counter goes down only on a match, because && skips the right side otherwise.
    if (entry.command == command && occurrence-- == 0) {
      return &entry;
    }
  }
  return nullptr;
}

void addFirstLoadChecks(const ShellCommand* load, CaseOutcome& outcome) {
  const std::string* loaded = nullptr;
  // A load that never ran and a load without the image line both leave loaded null, and the check
  // below then fails.
  if (load != nullptr) {
    const auto found =
        std::ranges::find_if(load->output, [](const std::string& line) { return line.starts_with(kLoadedImage); });
    loaded = found == load->output.end() ? nullptr : &*found;
  }
  if (loaded != nullptr) {
    outcome.infos.push_back("first load: " + *loaded);
  }
  check(outcome, loaded != nullptr && loaded->ends_with(kSuccess),
        "the first '" + std::string(kLoadCommand) + "' reports '" + std::string(kLoadedImage) + "<address>" +
            std::string(kSuccess) + "'");
}

void addHandleChecks(const ShellCommand* dh, CaseOutcome& outcome) {
  const std::string header = std::string(kHandleDump) + std::string(kProtocolGuidText) + "'";
  // The header has to be the first line of the output and match exactly. Without it the handle
  // lines mean nothing, so the second check is left out.
  const bool listed = dh != nullptr && !dh->output.empty() && dh->output.front() == header;
  check(outcome, listed, "'" + dhCommand() + "' prints '" + header + "'");
  if (!listed) {
    return;
  }
  std::vector<std::string> handles;
  std::ranges::copy_if(dh->output, std::back_inserter(handles), isHandleLine);
  for (const auto& handle : handles) {
    outcome.infos.push_back("handle: " + handle);
  }
  check(outcome, handles.size() == 1 && handles.front().find(kProtocolGuidText) != std::string::npos,
        "it lists exactly one handle, with the protocol on it (" + std::to_string(handles.size()) + ")");
}

}  // namespace

// The load command stands here twice on purpose: the second run is the one that must hit the
// driver's assertion. "fs0:" comes first so that the file name resolves on the boot volume, as the
// 'FS0:\' in the expected output shows.
std::vector<std::string> shellScriptCommands() {
  return {"fs0:", std::string(kLoadCommand), dhCommand(), std::string(kLoadCommand)};
}

std::string consoleText(std::string_view log) {
  std::string text;
  text.reserve(log.size());
  for (std::size_t at = 0; at < log.size(); ++at) {
    // An ESC that ends the log or is not followed by '[' is kept as ordinary text.
    if (log[at] != kEscape || at + 1 == log.size() || log[at + 1] != '[') {
      text += log[at];
      continue;
    }
    // Parameter and intermediate bytes (0x20-0x3F), then the final byte.
    at += 2;
    // This stops on the final byte, which the for loop's own ++at then skips: for ESC "[2J" it
    // passes '2', stops at 'J', and copying resumes after it.
    while (at < log.size() && log[at] >= 0x20 && log[at] <= 0x3F) {
      ++at;
    }
  }
  return text;
}

std::vector<ShellCommand> parseShellSession(std::string_view text) {
  std::vector<ShellCommand> session;
  for (std::size_t start = 0; start < text.size();) {
    const auto newline = text.find('\n', start);
    auto line = text.substr(start, newline == std::string_view::npos ? text.size() - start : newline - start);
    start = newline == std::string_view::npos ? text.size() : newline + 1;
    if (line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    if (const auto command = commandAfterPrompt(line)) {
      // A bare prompt is stored with an empty command, because it still ends the output of the
      // command before it.
      session.push_back(ShellCommand{.command = std::string(*command), .output = {}});
    } else if (!session.empty()) {
      session.back().output.emplace_back(line);
    }
  }
  return session;
}

BootResult bootShell(const QemuSetup& setup, const WorkDir& work) {
  fs::create_directories(work.volume());
  // copy_file throws when the target exists, so each boot needs a fresh volume.
  fs::copy_file(setup.driver, work.volume() / QRX_DRIVER_FILE_NAME);
  std::ofstream script(work.volume() / kShellScriptName, std::ios::binary);
  for (const auto& command : shellScriptCommands()) {
    script << command << kLineEnd;
  }
  // Closing flushes the script to disk before the machine starts and reads the volume.
  script.close();
  return supervise(setup, work, kSkipCountdown);
}

BootOutcome judgeShellBoot(const BootResult& boot, const std::optional<AssertionSite>& site) {
  BootOutcome result;
  result.bootChecks.push_back(
      Check{.passed = boot.end == BootEnd::StoppedAtException,
            .text = "expected: " + endText(BootEnd::StoppedAtException, 0) + "; seen: " +
                    endText(boot.end, boot.exitStatus)});

  CaseOutcome outcome;
  outcome.name = "shell";
  const auto session = parseShellSession(consoleText(boot.com1));
  std::vector<std::string> commands;
  for (const auto& entry : session) {
    // Bare prompts are not commands of the script and would break the comparison below.
    if (!entry.command.empty()) {
      commands.push_back(entry.command);
    }
  }
  // Comparing the whole list catches a missing, repeated, reordered or additional command.
  check(outcome, commands == shellScriptCommands(),
        "COM1 shows the shell running " + std::string(kShellScriptName) + "'s commands, each once, in order");

  addFirstLoadChecks(findCommand(session, kLoadCommand, 0), outcome);
  addHandleChecks(findCommand(session, dhCommand(), 0), outcome);
  // The second load is looked up among the commands here, while addSecondLoadChecks receives the
  // whole boot with its raw logs.
  const auto* second = findCommand(session, kLoadCommand, 1);
  check(outcome,
        second != nullptr && !second->output.empty() && second->output.front().starts_with(kDriverAssertionStart),
        "the second '" + std::string(kLoadCommand) + "' answers with the driver's assertion report");
  addSecondLoadChecks(boot, outcome, site);
  result.cases.push_back(std::move(outcome));
  return result;
}

}  // namespace quarn::qemu
