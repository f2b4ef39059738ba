// Entry of the quarn-ffs command-line tool.
#include <iostream>
#include <string_view>
#include <vector>

#include "FfsTool/Tool.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  return quarn::ffs::RunTool(args, std::cout, std::cerr);
}
