// quarn-clear-dos-stub: copies a linked PE image with its MS-DOS header and
// stub program cleared, keeping only what a UEFI loader reads there (the
// "MZ" signature and the offset of the PE header), as EDK II's images
// carry them. The image build runs it after lld-link, which always writes
// its own DOS stub program.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "DosStub.hpp"

namespace {

constexpr const char* kUsage = "usage: quarn-clear-dos-stub --in LINKED.efi --out IMAGE.efi\n";

int Fail(const std::string& message, int status) {
  std::cerr << "quarn-clear-dos-stub: " << message << '\n';
  if (status == 2) {
    std::cerr << kUsage;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path in;
  std::filesystem::path out;
  for (int i = 1; i < argc; i += 2) {
    const std::string option = argv[i];
    if (i + 1 >= argc) {
      return Fail("option " + option + " needs a value", 2);
    }
    if (option == "--in") {
      in = argv[i + 1];
    } else if (option == "--out") {
      out = argv[i + 1];
    } else {
      return Fail("unknown option " + option, 2);
    }
  }
  if (in.empty() || out.empty()) {
    return Fail("--in and --out are required", 2);
  }

  std::ifstream input(in, std::ios::binary);
  if (!input) {
    return Fail("cannot read " + in.string(), 1);
  }
  std::vector<std::uint8_t> image{std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
  try {
    quarn::dosstub::ClearDosStub(image);
  } catch (const quarn::dosstub::DosStubError& error) {
    return Fail(in.string() + ": " + error.what(), 1);
  }

  std::ofstream output(out, std::ios::binary | std::ios::trunc);
  output.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  output.close();
  if (!output) {
    std::filesystem::remove(out);
    return Fail("cannot write " + out.string(), 1);
  }
  // The image keeps the permissions the linker gave it.
  std::error_code error;
  std::filesystem::permissions(out, std::filesystem::status(in).permissions(), error);
  if (error) {
    return Fail("cannot set the permissions of " + out.string() + ": " + error.message(), 1);
  }
  return 0;
}
