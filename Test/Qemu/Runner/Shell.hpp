// The UEFI Shell as a client of the driver. The boot volume holds the
// driver image and a startup script but no boot application, so the boot
// manager falls through to the firmware's built-in shell, which runs the
// script: load the driver, list the handles with its protocol, load it
// again. The shell's console reaches both serial ports through the
// firmware's terminal, beside the driver's own reports.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Judge.hpp"
#include "Qemu.hpp"

namespace quarn::qemu {

// The driver's protocol, in the registry form the shell's dh takes.
inline constexpr std::string_view kProtocolGuidText = "98C694AF-5A49-4D60-A95B-E00FF1EEE853";
inline constexpr std::string_view kShellScriptName = "startup.nsh";

// The commands of the startup script, in order.
std::vector<std::string> shellScriptCommands();

// What the firmware's terminal drew, without its escape sequences (ESC '['
// parameters and one final byte: colours, cursor moves, screen clears).
std::string consoleText(std::string_view log);

// One command the shell echoed after its prompt, and the lines up to the
// next prompt (or to the end of the log), without their CR LF.
struct ShellCommand {
  std::string command;
  std::vector<std::string> output;
};

// The commands in console text, in order; text before the first prompt is
// not part of any.
std::vector<ShellCommand> parseShellSession(std::string_view text);

// Fills the boot volume (driver image, startup script, nothing in
// \EFI\BOOT) and supervises the boot. The runner presses a key at the
// shell's startup countdown, which would wait 5 s otherwise.
BootResult bootShell(const QemuSetup& setup, const WorkDir& work);

// One case, "shell": the first load reports Success, dh lists exactly one
// handle with the protocol, and the second load answers with the
// assertion report on both UARTs (at the site when one is given) and then
// the breakpoint.
BootOutcome judgeShellBoot(const BootResult& boot, const std::optional<AssertionSite>& site = std::nullopt);

}  // namespace quarn::qemu
