// quarn-ffs: packages a DXE driver image as an FFS file and as a firmware
// volume holding that file.
#include "FfsTool/Tool.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "FfsTool/Bytes.hpp"
#include "FfsTool/Depex.hpp"
#include "FfsTool/Ffs.hpp"
#include "FfsTool/Fv.hpp"
#include "FfsTool/ModuleFiles.hpp"
#include "FfsTool/PeImage.hpp"

namespace quarn::ffs {

namespace {

// Runs the tool from its arguments to the written files. RunTool parses the options, prints the
// help or calls Package, and turns the outcome into an exit code. A UsageError marks a bad command
// line and brings the usage text with it; failures derived from std::exception print their message
// alone. Package gathers and checks the inputs, then builds both outputs before it writes the
// requested ones.
constexpr std::string_view kUsage =
    "usage: quarn-ffs --inf MODULE.inf --image DRIVER.efi [--dec PACKAGE.dec]...\n"
    "                 [--ffs OUT.ffs] [--fv OUT.fv] [--erase-polarity 0|1]\n"
    "\n"
    "Packages a DXE driver image as a firmware file (FFS2, type DRIVER) named\n"
    "by the module's FILE_GUID, with DXE_DEPEX, PE32, USER_INTERFACE and\n"
    "VERSION sections, and as a firmware volume holding that one file.\n"
    "The [Depex] section may be TRUE or protocol GUID names joined by AND;\n"
    "the names are looked up in the [Protocols] of the --dec files.\n"
    "At least one of --ffs and --fv is required.\n"
    "\n"
    "The .ffs carries the state bits of a complete file (0x07), as it stands\n"
    "alone; it fits a volume of either erase polarity, and a volume tool\n"
    "stores the bits for its own volume. --erase-polarity applies to the\n"
    "volume written by --fv alone (default 1): in a polarity-1 volume the\n"
    "file's state byte is stored inverted (0xF8). It needs --fv.\n";

struct Options {
  std::filesystem::path inf;
  std::filesystem::path image;
  std::vector<std::filesystem::path> decs;
  // An unset output path means that this output is not written. Unless help was asked for,
  // ParseOptions returns with at least one of the two set.
  std::optional<std::filesystem::path> ffs;
  std::optional<std::filesystem::path> fv;
  ErasePolarity polarity = ErasePolarity::One;
  bool help = false;
};

// Not derived from std::exception, so the general handler in RunTool would not catch it; it needs
// its own.
struct UsageError {
  std::string message;
};

// Options may come in any order. The argument after a value option is taken as its value whatever
// it looks like, so in "--inf --help" the second word is a path.
Options ParseOptions(std::span<const std::string_view> args) {
  Options options;
  bool haveInf = false;
  bool haveImage = false;
  bool havePolarity = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view option = args[i];
    if (option == "--help" || option == "-h") {
      // Parsing goes on after a help request, so a bad argument later in the line is still
      // reported as an error.
      options.help = true;
      continue;
    }
    // Tested before the option is recognized, so an unknown option in last place is reported as
    // needing a value.
    if (i + 1 == args.size()) {
      throw UsageError{option.starts_with("--") ? "option " + std::string(option) + " needs a value"
                                                : "unexpected argument '" + std::string(option) + "'"};
    }
    const std::string_view value = args[++i];
    const auto once = [&](bool& seen) {
      if (seen) {
        throw UsageError{"option " + std::string(option) + " given twice"};
      }
      seen = true;
    };
    if (option == "--inf") {
      once(haveInf);
      options.inf = value;
    } else if (option == "--image") {
      once(haveImage);
      options.image = value;
    } else if (option == "--dec") {
      options.decs.emplace_back(value);
    } else if (option == "--ffs" || option == "--fv") {
      auto& target = option == "--ffs" ? options.ffs : options.fv;
      // The optional itself records whether the option was given. `seen` is a throwaway copy for
      // the check, and the assignment below is what marks the option as used.
      bool seen = target.has_value();
      once(seen);
      target = std::filesystem::path(value);
    } else if (option == "--erase-polarity") {
      once(havePolarity);
      if (value != "0" && value != "1") {
        throw UsageError{"--erase-polarity must be 0 or 1, not '" + std::string(value) + "'"};
      }
      options.polarity = value == "1" ? ErasePolarity::One : ErasePolarity::Zero;
    } else {
      throw UsageError{"unknown option '" + std::string(option) + "'"};
    }
  }
  // Help is exempt from the required options, so the paths may be empty in what is returned here.
  if (options.help) {
    return options;
  }
  if (!haveInf) {
    throw UsageError{"--inf is required"};
  }
  if (!haveImage) {
    throw UsageError{"--image is required"};
  }
  if (!options.ffs && !options.fv) {
    throw UsageError{"nothing to write: give --ffs, --fv or both"};
  }
  // A separate flag is needed because an explicit "1" leaves the same polarity as the default.
  if (havePolarity && !options.fv) {
    throw UsageError{"--erase-polarity applies to the volume alone and needs --fv; "
                     "the .ffs is the same for every volume"};
  }
  return options;
}

void Package(const Options& options) {
  const ModuleDescription module = LoadInf(options.inf);
  ProtocolGuids protocols;
  for (const std::filesystem::path& dec : options.decs) {
    LoadDecProtocols(dec, protocols);
  }
  Bytes depex;
  // The compiler sees only the expression, so the .inf path is put in front of its errors here.
  try {
    depex = CompileDxeDepex(module.depex, protocols);
  } catch (const FfsError& error) {
    throw FfsError(options.inf.string() + ": [Depex]: " + error.what());
  }
  const Bytes image = ReadBinaryFile(options.image, "driver image");
  try {
    CheckDriverImage(image);
  } catch (const FfsError& error) {
    throw FfsError(options.image.string() + ": " + error.what());
  }
  const DriverFile driver{module.fileGuid, depex, image, module.baseName, module.versionString};
  // Build everything before writing anything. The volume is made from the
  // file's bytes, as a volume tool makes it from the shipped .ffs.
  const Bytes file = BuildDriverFile(driver);
  // Built even when only --ffs was given, so a failure at this point leaves no output written.
  const Bytes volume = BuildVolume(file, options.polarity);
  if (options.ffs) {
    WriteBinaryFile(*options.ffs, file);
  }
  if (options.fv) {
    WriteBinaryFile(*options.fv, volume);
  }
}

}  // namespace

int RunTool(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  try {
    const Options options = ParseOptions(args);
    if (options.help) {
      out << kUsage;
      return kExitSuccess;
    }
    Package(options);
    return kExitSuccess;
  } catch (const UsageError& error) {
    err << "quarn-ffs: error: " << error.message << "\n" << kUsage;
    return kExitUsage;
  } catch (const std::exception& error) {
    err << "quarn-ffs: error: " << error.what() << "\n";
    return kExitFailure;
  }
}

}  // namespace quarn::ffs
