// Releasing the driver's dead loop with a real debugger: Debian's gdb,
// attached to QEMU's gdbstub, sets the loop's index to 1 and detaches,
// which lets the firmware run on. The index's address is the load address
// the test application reports plus the symbol's offset from the image's
// link map (lld-link's, or GNU ld's from an EDK II build).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::qemu {

inline constexpr std::string_view kDeadLoopIndexSymbol = "mCpuDeadLoopIndex";

// The symbol's offset from the image base, from the image's link map;
// nullopt when the map does not give it. Three kinds of map are read:
// - lld-link's /lldmap output of an EDK II CLANGPDB build (a column header
//   "Address Size Align Out In Symbol", the symbol's row with its address;
//   the image is linked at base 0, so the address is the offset);
// - lld-link's /map output ("Preferred load address is ..." and a "Publics
//   by Value" row with the symbol and its Rva+Base);
// - GNU ld's -Map output of an EDK II GCC build, which links the ELF image
//   at address 0 and converts it with GenFw, keeping every section's address
//   as its RVA: in the memory map, the symbol's own line (a global symbol)
//   or its input section of -fdata-sections/-ffunction-sections
//   (".bss.<symbol>", a static one), of nonzero size.
std::optional<std::uint64_t> symbolOffset(std::string_view linkMap, std::string_view symbol);

// The dead-loop case's report of the second image's load address
// (QuarnQemuReport.h); nullopt until the report holds it.
std::optional<std::uint64_t> secondImageBase(std::string_view report);

// What the runner did with gdb, for the judgement.
struct DeadLoopRelease {
  std::uint64_t imageBase = 0;
  std::uint64_t address = 0;            // of the index
  std::optional<int> gdbStatus;         // gdb's exit status; empty when it did not run
  std::optional<std::uint64_t> before;  // the index as gdb found it
  std::optional<std::uint64_t> after;   // as gdb read it back after the write
  std::string problem;                  // why gdb did not run or did not finish
  // QEMU's gdbstub went away after the read-back, so during the detach: it
  // answers the detach and resumes the machine, which may run to its power-off
  // before gdb acknowledges the answer (this QEMU knows no no-ack mode), and
  // gdb then exits with status 1.
  bool stubGoneInDetach = false;
};

// The gdb command line: batch mode, no init files, attach to the gdbstub
// on `socket`, print the index, write 1 to it, print it again, detach.
std::vector<std::string> gdbArguments(const std::filesystem::path& gdb, const std::filesystem::path& socket,
                                      std::uint64_t address);

// Reads the two printed values from gdb's output, and whether the stub
// went away after them.
void readGdbOutput(std::string_view output, DeadLoopRelease& release);

// Runs gdb against the gdbstub, its output in `log`, and waits for it
// within `limit`.
DeadLoopRelease releaseDeadLoop(const std::filesystem::path& gdb, const std::filesystem::path& socket,
                                std::uint64_t imageBase, std::uint64_t indexOffset,
                                const std::filesystem::path& log, std::chrono::seconds limit);

}  // namespace quarn::qemu
