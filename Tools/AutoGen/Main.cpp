// quarn-autogen: writes a module's AutoGen.h (build-time values and GUID
// declarations) and AutoGen data source (caller base name and GUID
// definitions) from the platform's .dsc, the packages' .dec files and the
// .inf files of the module and its library instances, the way an EDK II
// build generates them, and refuses the platform where EDK II's build would.
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "PackageFiles/ModuleBuild.hpp"
#include "PackageFiles/Platform.hpp"
#include "PackageFiles/Text.hpp"
#include "Render.hpp"

namespace {

constexpr const char* kUsage =
    "usage: quarn-autogen --dsc FILE --inf FILE --package NAME=FOLDER [--package NAME=FOLDER...]\n"
    "                     [--override PcdName=Value...] --header OUT.h --source OUT.c\n";

[[noreturn]] void Fail(const std::string& message) {
  std::cerr << "quarn-autogen: " << message << "\n" << kUsage;
  std::exit(2);
}

void WriteIfChanged(const std::filesystem::path& path, const std::string& text) {
  {
    std::ifstream in(path, std::ios::binary);
    std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in && old == text) return;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) Fail("cannot write " + path.string());
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quarn::package;
  using quarn::autogen::RenderAutoGenHeader;
  using quarn::autogen::RenderAutoGenSource;
  std::filesystem::path dsc, inf, header, source;
  PackageMap packages;
  bool anyPackage = false;
  std::map<std::string, std::string> overrides;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (i + 1 >= argc) Fail("option " + arg + " needs a value");
    std::string value = argv[++i];
    if (arg == "--dsc") {
      dsc = value;
    } else if (arg == "--inf") {
      inf = value;
    } else if (arg == "--package") {
      try {
        packages.AddOption(value);
      } catch (const InputError& e) {
        Fail(e.what());
      }
      anyPackage = true;
    } else if (arg == "--header") {
      header = value;
    } else if (arg == "--source") {
      source = value;
    } else if (arg == "--override") {
      auto eq = value.find('=');
      if (eq == std::string::npos || eq == 0) Fail("--override takes PcdName=Value, not '" + value + "'");
      overrides[value.substr(0, eq)] = value.substr(eq + 1);
    } else {
      Fail("unknown option " + arg);
    }
  }
  if (dsc.empty() || inf.empty() || !anyPackage || header.empty() || source.empty()) {
    Fail("--dsc, --inf, --package, --header and --source are required");
  }
  try {
    const ModuleBuild build = BuildModule(ReadDsc(dsc, packages), packages, inf, overrides);
    WriteIfChanged(header, RenderAutoGenHeader(build));
    WriteIfChanged(source, RenderAutoGenSource(build));
  } catch (const InputError& e) {
    std::cerr << "quarn-autogen: " << e.what() << "\n";
    return 2;
  }
  return 0;
}
