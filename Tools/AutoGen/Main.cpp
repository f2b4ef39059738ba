// quarn-autogen: writes a module's AutoGen.h (build-time values and GUID
// declarations) and AutoGen data source (caller base name and GUID
// definitions) from the package's .dsc, .dec files and the module's .inf,
// the way an EDK II build generates them.
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "PackageFiles/BuildValues.hpp"
#include "PackageFiles/Text.hpp"
#include "Render.hpp"

namespace {

constexpr const char* kUsage =
    "usage: quarn-autogen --dsc FILE --inf FILE --dec FILE [--dec FILE...]\n"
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
  std::vector<std::filesystem::path> decs;
  std::map<std::string, std::string> overrides;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (i + 1 >= argc) Fail("option " + arg + " needs a value");
    std::string value = argv[++i];
    if (arg == "--dsc") {
      dsc = value;
    } else if (arg == "--inf") {
      inf = value;
    } else if (arg == "--dec") {
      decs.push_back(value);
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
  if (dsc.empty() || inf.empty() || decs.empty() || header.empty() || source.empty()) {
    Fail("--dsc, --inf, --dec, --header and --source are required");
  }
  try {
    Declarations declarations;
    for (const auto& dec : decs) declarations = ReadDec(dec, std::move(declarations));
    auto pcds = ReadDscPcds(dsc, declarations, overrides);
    auto baseName = ReadInfDefine(inf, "BASE_NAME");
    if (!baseName || baseName->empty()) Fail(inf.string() + ": [Defines] has no BASE_NAME");
    WriteIfChanged(header, RenderAutoGenHeader(declarations, pcds));
    WriteIfChanged(source, RenderAutoGenSource(declarations, pcds, *baseName));
  } catch (const InputError& e) {
    std::cerr << "quarn-autogen: " << e.what() << "\n";
    return 2;
  }
  return 0;
}
