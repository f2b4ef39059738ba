// quarn-fv-check: runs UEFIExtract (from Debian's uefitool-cli) in report
// mode on a packaged firmware volume and checks what it found against the
// module's .inf: one DXE driver file named FILE_GUID / BASE_NAME with its
// four sections, and no parser complaints.
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "FfsTool/Bytes.hpp"
#include "FfsTool/ExtractReport.hpp"
#include "FfsTool/ModuleFiles.hpp"
#include "PackageFiles/Text.hpp"

// Runs an external parser on a copy of a firmware volume and turns its findings into an exit
// status. main passes the arguments through ParseOptions to Check, which loads the module
// description, prepares a fresh work directory, starts the parser through RunExtract and gives its
// report and captured messages to FindReportProblems. Failures travel as exceptions up to main,
// while problems found in the volume are listed by Check itself; both end in status 1, so only the
// text on stderr tells them apart.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using quarn::ffs::FfsError;

constexpr std::string_view kUsage = "usage: quarn-fv-check --fv VOLUME.fv --inf MODULE.inf --work-dir DIR\n";
constexpr const char* kExtract = "UEFIExtract";

struct Options {
  fs::path fv;
  fs::path inf;
  fs::path workDir;
};

Options ParseOptions(const std::vector<std::string_view>& args) {
  Options options;
  // Options come as name and value pairs. The bound leaves a trailing name without a value unread,
  // and the odd count is rejected after the loop; a repeated option keeps its last value.
  for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
    if (args[i] == "--fv") {
      options.fv = args[i + 1];
    } else if (args[i] == "--inf") {
      options.inf = args[i + 1];
    } else if (args[i] == "--work-dir") {
      options.workDir = args[i + 1];
    } else {
      throw FfsError("unknown option '" + std::string(args[i]) + "'\n" + std::string(kUsage));
    }
  }
  if (args.size() % 2 != 0 || options.fv.empty() || options.inf.empty() || options.workDir.empty()) {
    throw FfsError("--fv, --inf and --work-dir each need one value\n" + std::string(kUsage));
  }
  return options;
}

// Runs "UEFIExtract <image> report" with its output in `messages`; returns
// the exit status.
int RunExtract(const fs::path& image, const fs::path& messages) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, messages.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // File actions run in the order they were added: descriptor 1 is the messages file by now, so
  // descriptor 2 joins it there. The other way round, stderr would follow the parent's stdout.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // argv takes pointers to mutable characters, so the arguments live in local strings that outlast
  // the spawn call.
  std::string imageArg = image.string();
  std::string modeArg = "report";
  std::string program = kExtract;
  char* argv[] = {program.data(), imageArg.data(), modeArg.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, kExtract, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number instead of setting errno, hence strerror(spawned) below,
  // whereas waitpid reports through errno.
  if (spawned == ENOENT) {
    throw FfsError(std::string(kExtract) +
                   " was not found on PATH: it comes with Debian's uefitool-cli package; run "
                   "scripts/setup-debian.sh to install it");
  }
  if (spawned != 0) {
    throw FfsError(std::string("cannot start ") + kExtract + ": " + std::strerror(spawned));
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) {
    throw FfsError(std::string("lost track of ") + kExtract + ": " + std::strerror(errno));
  }
  // WEXITSTATUS has a meaning only after a normal exit; a child ended by a signal has no exit
  // status to return.
  if (!WIFEXITED(status)) {
    throw FfsError(std::string(kExtract) + " did not exit normally (status " + std::to_string(status) + ")");
  }
  return WEXITSTATUS(status);
}

int Check(const Options& options) {
  // The module description and the volume are both checked before the work directory is deleted,
  // so a wrong path to either leaves an earlier run's results in place.
  const quarn::ffs::ModuleDescription module = quarn::ffs::LoadInf(options.inf);
  std::error_code error;
  if (!fs::is_regular_file(options.fv, error)) {
    throw FfsError("firmware volume '" + options.fv.string() + "' does not exist; build it first");
  }
  // UEFIExtract writes its report next to the image: work on a copy.
  fs::remove_all(options.workDir);
  // The old directory is gone by now, so copy_file, which refuses to overwrite, finds no earlier
  // copy, and a report left by a previous run cannot pass for this one.
  fs::create_directories(options.workDir);
  const fs::path image = options.workDir / options.fv.filename();
  fs::copy_file(options.fv, image);
  const fs::path messages = options.workDir / "UEFIExtract.out";
  const int status = RunExtract(image, messages);
  if (status != 0) {
    // The parser's output went to the messages file and not to the terminal, so its text is put
    // into the error here.
    throw FfsError(std::string(kExtract) + " failed with exit status " + std::to_string(status) + ":\n" +
                   quarn::package::ReadWholeFile(messages, "UEFIExtract output"));
  }
  fs::path reportPath = image;
  // Appending keeps the volume's own extension: Demo.fv gives Demo.fv.report.txt.
  reportPath += ".report.txt";
  const std::string report = quarn::package::ReadWholeFile(reportPath, "UEFIExtract report");
  const std::vector<std::string> problems = quarn::ffs::FindReportProblems(
      report, quarn::package::ReadWholeFile(messages, "UEFIExtract output"), {module.fileGuid, module.baseName});
  if (!problems.empty()) {
    std::cerr << "quarn-fv-check: " << options.fv.string() << " failed the UEFIExtract check:\n";
    for (const std::string& problem : problems) {
      std::cerr << "  " << problem << "\n";
    }
    std::cerr << "report (" << reportPath.string() << "):\n" << report;
    return 1;
  }
  std::cout << "quarn-fv-check: " << options.fv.string() << ": UEFIExtract finds one DXE driver file "
            << module.fileGuid.ToString() << " (" << module.baseName
            << ") with DXE dependency, PE32 image, UI and Version sections, and no errors\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Catching std::exception covers FfsError as well as the filesystem errors that the throwing
  // calls in Check can raise.
  try {
    return Check(ParseOptions(std::vector<std::string_view>(argv + 1, argv + argc)));
  } catch (const std::exception& error) {
    std::cerr << "quarn-fv-check: error: " << error.what() << "\n";
    return 1;
  }
}
