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

// One image this build tree makes: its name in the report (release,
// toolchain tag, target and edit), its file, and what makes it.
struct BuiltImage {
  const char* name;
  const char* path;
  const char* madeBy;
};

// The images of the build (Cmake/Images.cmake) and those the CTest tests
// edk2.build.<name> build into Test/Edk2/<name>/ (Test/Edk2/CMakeLists.txt).
constexpr BuiltImage kImages[] = {QUARN_BENCHMARK_IMAGES};

// One image's bytes and LZMA bytes; an image that is not there fails the
// line with what makes it.
void ImageSize(benchmark::State& state, const BuiltImage& image) {
  if (!std::filesystem::exists(image.path)) {
    const std::string reason = std::string(image.path) + " is missing: " + image.madeBy + " makes it";
    state.SkipWithError(reason.c_str());
    return;
  }
  std::variant<ImageFigures, std::string> measured;
  for (auto _ : state) {
    measured = MeasureImage(image.path);
  }
  if (const auto* problem = std::get_if<std::string>(&measured)) {
    state.SkipWithError(problem->c_str());
    return;
  }
  const auto& figures = std::get<ImageFigures>(measured);
  state.counters["bytes"] = static_cast<double>(figures.bytes);
  state.counters["lzma_bytes"] = static_cast<double>(figures.lzmaBytes);
}

// ImageSize/<release>/<image> for each image, in the order of kImages.
const bool kImageSizesRegistered = [] {
  for (const BuiltImage& image : kImages) {
    benchmark::RegisterBenchmark(("ImageSize/" + std::string(image.name)).c_str(), ImageSize, image)
        ->Iterations(1);
  }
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
