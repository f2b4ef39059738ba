// Figures of the driver, as Google Benchmark counters: the firmware image's
// size; the port accesses and boot-service calls its start-up makes on the
// board and on the q35 preset; and the port accesses per byte of one
// 255-byte SerialPortWrite, beside the floor the algorithm allows; and the
// driver accesses QEMU's trace recorded for the plain load on q35 under
// OVMF, beside the model's number.
//
// The counts come from the platform model's trace of the host image, the
// same module sources the firmware image is built from; the times are those
// of the host build on the model (with the sanitizers, unless the build was
// configured with -DQUARN_SANITIZE=OFF).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <lzma.h>

#include "HostImage.h"
#include "Platform.h"
#include "Qemu.hpp"
#include "Trace.hpp"

namespace {

using quarn::model::Access;
using quarn::model::AccessKind;
using quarn::model::Preset;

constexpr std::size_t kWriteLength = 255;
constexpr std::size_t kFifoDepth = 16;

// The floor of one SerialPortWrite of n bytes with the strict-FIFO switch
// read through the PCI library: two data writes per byte (one per UART);
// per FIFO-depth chunk, the IIR read and one LSR read on each UART; and the
// four port accesses of the PCI read (0xCF8 read, 0xCF8 write, 0xCFC read,
// 0xCF8 write).
constexpr std::size_t WriteFloor(std::size_t bytes) {
  const std::size_t chunks = (bytes + kFifoDepth - 1) / kFifoDepth;
  return 2 * bytes + 3 * chunks + 4;
}

std::size_t PortAccesses(const std::vector<Access>& trace) {
  return static_cast<std::size_t>(std::ranges::count_if(trace, [](const Access& access) {
    return access.kind == AccessKind::IoRead || access.kind == AccessKind::IoWrite;
  }));
}

std::size_t PortAndMemoryAccesses(const std::vector<Access>& trace) {
  return static_cast<std::size_t>(std::ranges::count_if(trace, [](const Access& access) {
    return access.kind == AccessKind::IoRead || access.kind == AccessKind::IoWrite ||
           access.kind == AccessKind::MmioRead || access.kind == AccessKind::MmioWrite;
  }));
}

std::size_t ServiceCalls(const std::vector<Access>& trace) {
  return static_cast<std::size_t>(
      std::ranges::count_if(trace, [](const Access& access) { return access.kind == AccessKind::BootService; }));
}

// A preset platform, current while it lives, with the default host image
// loaded and a handle for it.
struct LoadedDriver {
  explicit LoadedDriver(Preset preset)
      : platform(quarn::model::MakePlatform(preset)),
        scope(*platform),
        image(QUARN_HOST_IMAGE),
        handle(platform->Firmware().CreateImageHandle()) {}

  EFI_STATUS Start() { return image.EntryPoint()(handle, platform->Firmware().SystemTable()); }

  std::unique_ptr<quarn::model::Platform> platform;
  quarn::model::PlatformScope scope;
  quarn::model::HostImage image;
  EFI_HANDLE handle;
};

// A firmware image's size as a platform pays for it: its bytes, and its
// bytes once LZMA-compressed with the settings of `xz --format=lzma -9`, as
// in a compressed firmware volume.
struct ImageFigures {
  std::uintmax_t bytes = 0;
  std::size_t lzmaBytes = 0;
};

// The figures of the image at path, or the reason there are none.
std::variant<ImageFigures, std::string> MeasureImage(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return "cannot read " + path.string();
  }
  const std::vector<std::uint8_t> image{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  lzma_options_lzma options{};
  if (lzma_lzma_preset(&options, 9) != 0) {
    return std::string("liblzma has no preset 9");
  }
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_alone_encoder(&stream, &options) != LZMA_OK) {
    return std::string("liblzma's .lzma encoder does not start");
  }
  std::vector<std::uint8_t> compressed(lzma_stream_buffer_bound(image.size()) + 64);
  stream.next_in = image.data();
  stream.avail_in = image.size();
  stream.next_out = compressed.data();
  stream.avail_out = compressed.size();
  const lzma_ret result = lzma_code(&stream, LZMA_FINISH);
  const std::size_t written = compressed.size() - stream.avail_out;
  lzma_end(&stream);
  if (result != LZMA_STREAM_END) {
    return "liblzma failed on " + path.string();
  }
  return ImageFigures{.bytes = image.size(), .lzmaBytes = written};
}

// The EDK II images of this build tree: the CTest test edk2.build.<name>
// builds each into Test/Edk2/<name>/ (Test/Edk2/CMakeLists.txt).
constexpr std::array<const char*, 4> kEdk2Images = {"GCC5-DEBUG", "GCC5-RELEASE", "CLANGPDB-DEBUG",
                                                     "CLANGDWARF-DEBUG"};

std::filesystem::path Edk2Image(const std::string& name) {
  return std::filesystem::path(QUARN_EDK2_IMAGES) / name / "QuarnRuxelInterface.efi";
}

// Why an EDK II image of this tree is missing, and what builds it.
std::string MissingEdk2Image(const std::string& name) {
  return Edk2Image(name).string() + " is missing: the CTest test edk2.build." + name +
         " builds it (ctest --test-dir " QUARN_BUILD_DIR " -L edk2)";
}

// One image's bytes and LZMA bytes; an image that is not there fails the
// line with the reason given.
void ImageSize(benchmark::State& state, const std::filesystem::path& path, const std::string& missing) {
  if (!std::filesystem::exists(path)) {
    state.SkipWithError(missing.c_str());
    return;
  }
  std::variant<ImageFigures, std::string> measured;
  for (auto _ : state) {
    measured = MeasureImage(path);
  }
  if (const auto* problem = std::get_if<std::string>(&measured)) {
    state.SkipWithError(problem->c_str());
    return;
  }
  const auto& figures = std::get<ImageFigures>(measured);
  state.counters["bytes"] = static_cast<double>(figures.bytes);
  state.counters["lzma_bytes"] = static_cast<double>(figures.lzmaBytes);
}

// The build's DEBUG image's LZMA bytes over those of the smallest EDK II
// image that the edk2 tests build in the tree. Every EDK II image must be there: a ratio against
// whichever happened to be built would not be against the smallest.
void ImageLzmaRatio(benchmark::State& state) {
  std::string missing;
  for (const char* name : kEdk2Images) {
    if (!std::filesystem::exists(Edk2Image(name))) {
      missing += (missing.empty() ? "" : ", ") + std::string(name);
    }
  }
  if (!missing.empty()) {
    const std::string reason = "no EDK II image " + missing + " in " QUARN_EDK2_IMAGES
                               ": the CTest tests edk2.build.<name> build them (ctest --test-dir " QUARN_BUILD_DIR
                               " -L edk2)";
    state.SkipWithError(reason.c_str());
    return;
  }
  double ratio = 0;
  std::size_t smallest = 0;
  std::size_t buildLzma = 0;
  std::string smallestName;
  for (auto _ : state) {
    const auto built = MeasureImage(QUARN_DRIVER_IMAGE);
    if (const auto* problem = std::get_if<std::string>(&built)) {
      state.SkipWithError(problem->c_str());
      return;
    }
    buildLzma = std::get<ImageFigures>(built).lzmaBytes;
    smallest = 0;
    for (const char* name : kEdk2Images) {
      const auto edk2 = MeasureImage(Edk2Image(name));
      if (const auto* problem = std::get_if<std::string>(&edk2)) {
        state.SkipWithError(problem->c_str());
        return;
      }
      const std::size_t lzma = std::get<ImageFigures>(edk2).lzmaBytes;
      if (smallest == 0 || lzma < smallest) {
        smallest = lzma;
        smallestName = name;
      }
    }
    ratio = static_cast<double>(buildLzma) / static_cast<double>(smallest);
  }
  state.SetLabel("smallest EDK II image: " + smallestName);
  state.counters["build_lzma_bytes"] = static_cast<double>(buildLzma);
  state.counters["smallest_edk2_lzma_bytes"] = static_cast<double>(smallest);
  state.counters["ratio"] = ratio;
}

// The build's own images (Cmake/Images.cmake), by name and target.
constexpr std::array<std::array<const char*, 3>, 3> kBuildImages = {{
    {"build-DEBUG", QUARN_DRIVER_IMAGE, "QuarnRuxelInterfaceImage"},
    {"build-RELEASE", QUARN_DRIVER_RELEASE_IMAGE, "QuarnRuxelInterfaceImage-RELEASE"},
    {"build-props-2F", QUARN_DEAD_LOOP_DRIVER, "QuarnRuxelInterfaceImage-props-2F"},
}};

// ImageSize/build-<image>..., ImageSize/<EDK II image>..., then ImageLzmaRatio.
const bool kImageSizesRegistered = [] {
  for (const auto& [name, path, target] : kBuildImages) {
    benchmark::RegisterBenchmark(("ImageSize/" + std::string(name)).c_str(), ImageSize, std::filesystem::path(path),
                                 std::string(path) + " is missing: build the target " + target)
        ->Iterations(1);
  }
  for (const char* name : kEdk2Images) {
    benchmark::RegisterBenchmark(("ImageSize/" + std::string(name)).c_str(), ImageSize, Edk2Image(name),
                                 MissingEdk2Image(name))
        ->Iterations(1);
  }
  benchmark::RegisterBenchmark("ImageLzmaRatio", ImageLzmaRatio)->Iterations(1);
  return true;
}();

void StartUp(benchmark::State& state, Preset preset) {
  std::size_t ports = 0;
  std::size_t calls = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      LoadedDriver driver(preset);
      state.ResumeTiming();
      const EFI_STATUS status = driver.Start();
      state.PauseTiming();
      if (status != EFI_SUCCESS) {
        state.SkipWithError("the driver's start-up did not return EFI_SUCCESS");
      }
      const std::vector<Access> trace = driver.platform->Trace().Entries();
      ports = PortAccesses(trace);
      calls = ServiceCalls(trace);
    }
    state.ResumeTiming();
  }
  state.counters["port_accesses"] = static_cast<double>(ports);
  state.counters["boot_service_calls"] = static_cast<double>(calls);
}
BENCHMARK_CAPTURE(StartUp, board, Preset::Board);
BENCHMARK_CAPTURE(StartUp, q35, Preset::Q35);

void SerialPortWrite255(benchmark::State& state) {
  LoadedDriver driver(Preset::Board);
  if (driver.Start() != EFI_SUCCESS) {
    state.SkipWithError("the driver's start-up did not return EFI_SUCCESS");
    return;
  }
  const auto write = driver.image.Symbol<UINTN(EFIAPI*)(UINT8*, UINTN)>("SerialPortWrite");
  std::array<UINT8, kWriteLength> text{};
  text.fill('x');
  quarn::model::Trace& trace = driver.platform->Trace();
  std::size_t ports = 0;
  for (auto _ : state) {
    state.PauseTiming();
    trace.Clear();
    driver.platform->Uart(quarn::model::board::kCom1).ClearTransmitted();
    driver.platform->Uart(quarn::model::board::kCom2).ClearTransmitted();
    state.ResumeTiming();
    if (write(text.data(), text.size()) != text.size()) {
      state.SkipWithError("SerialPortWrite did not write all 255 bytes");
    }
    state.PauseTiming();
    ports = PortAccesses(trace.Entries());
    state.ResumeTiming();
  }
  state.counters["port_accesses"] = static_cast<double>(ports);
  state.counters["floor_accesses"] = static_cast<double>(WriteFloor(kWriteLength));
  state.counters["accesses_per_byte"] = static_cast<double>(ports) / kWriteLength;
  state.counters["floor_per_byte"] = static_cast<double>(WriteFloor(kWriteLength)) / kWriteLength;
}
BENCHMARK(SerialPortWrite255);

// One QEMU boot of the plain load case: the driver's port and MMIO
// accesses between the test application's trace marks, with OVMF's timer
// work taken out by the runner's rule, beside the model's for the q35
// preset. The time is that of the whole boot.
void QemuPlainLoad(benchmark::State& state) {
  namespace qemu = quarn::qemu;
  qemu::QemuSetup setup;
  setup.app = QUARN_QEMU_APP;
  setup.driver = QUARN_DRIVER_IMAGE;
  setup.modelImage = QUARN_HOST_IMAGE;
  const std::vector<std::string> cases = {"load"};
  if (const auto problems = qemu::resolveSetup(setup, cases); !problems.empty()) {
    state.SkipWithError(problems.front().c_str());
    return;
  }
  std::size_t traced = 0;
  std::size_t removed = 0;
  for (auto _ : state) {
    const qemu::WorkDir work;
    qemu::boot(setup, cases, work);
    const auto windows = qemu::readTraceWindows(work.trace());
    if (windows.size() != 1 || !windows.front().closed) {
      state.SkipWithError("QEMU's trace does not hold the one marked start of the load case");
      return;
    }
    const auto driver = qemu::driverAccesses(windows.front());
    traced = driver.accesses.size();
    removed = driver.firmwareRemoved;
  }
  LoadedDriver model(Preset::Q35);
  if (model.Start() != EFI_SUCCESS) {
    state.SkipWithError("the driver's start-up on the model did not return EFI_SUCCESS");
    return;
  }
  state.counters["qemu_driver_accesses"] = static_cast<double>(traced);
  state.counters["model_driver_accesses"] = static_cast<double>(PortAndMemoryAccesses(model.platform->Trace().Entries()));
  state.counters["ovmf_timer_accesses_removed"] = static_cast<double>(removed);
}
BENCHMARK(QemuPlainLoad)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
