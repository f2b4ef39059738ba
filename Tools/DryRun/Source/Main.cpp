// quarn-dryrun: the driver's start-up on a modelled platform, every access
// decoded. Exit status 0 after a dry run (whatever the entry returned), 1
// when the dry run could not be carried out, 2 for bad input.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "DryRun/Options.h"
#include "DryRun/Render.h"
#include "DryRun/Run.h"

int main(int argc, char** argv) {
  using namespace quarn::dryrun;
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const Command command = ParseCommandLine(arguments);
  if (std::holds_alternative<HelpRequest>(command)) {
    std::cout << HelpText();
    return 0;
  }
  if (const auto* error = std::get_if<UsageError>(&command)) {
    std::cerr << "quarn-dryrun: " << error->message << "\nRun quarn-dryrun --help for every option.\n";
    return 2;
  }
  const Options& options = std::get<Options>(command);
  try {
    const Report report = RunDryRun(options, QUARN_DRYRUN_DEFAULT_IMAGE);
    std::cout << (options.format == Format::Json ? RenderJson(report) : RenderText(report));
  } catch (const std::exception& error) {
    std::cerr << "quarn-dryrun: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
