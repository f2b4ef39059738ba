// The quarn-ffs command line: options, inputs, outputs and exit status.
#pragma once

#include <ostream>
#include <span>
#include <string_view>

namespace quarn::ffs {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;  // bad input or failed output
inline constexpr int kExitUsage = 2;    // bad command line

// Runs the tool on `args` (without the program name). Errors go to `err`
// as "quarn-ffs: error: ..." and give a non-zero result.
int RunTool(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);

}  // namespace quarn::ffs
