// Figures of the driver, as Google Benchmark counters: the firmware image's
// size; the port accesses and boot-service calls its start-up makes on the
// board and on the q35 preset; and the port accesses per byte of one
// 255-byte SerialPortWrite, beside the floor the algorithm allows.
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
#include <memory>
#include <string>
#include <vector>

#include "HostImage.h"
#include "Platform.h"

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

void ImageSize(benchmark::State& state) {
  std::uintmax_t size = 0;
  for (auto _ : state) {
    size = std::filesystem::file_size(QUARN_DRIVER_IMAGE);
    benchmark::DoNotOptimize(size);
  }
  state.counters["image_bytes"] = static_cast<double>(size);
}
BENCHMARK(ImageSize);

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

}  // namespace

BENCHMARK_MAIN();
