// The dry run: platform set-up, the loads, the phase marks, the decoded
// trace and the final state.
#include "DryRun/Run.h"

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "DryRun/Decode.h"
#include "HostImage.h"

extern "C" {
#include <Protocol/QuarnRuxelInterface.h>
}

namespace quarn::dryrun {

namespace {

// The functions the entry glue calls, in the order it calls them; the
// destructor runs only when the driver entry fails.
struct PhaseFunction {
  std::string_view function;
  std::string_view title;
  // When true, CheckMarks demands a mark from this function on every load. When false, the
  // function is expected only if its mark was in fact seen.
  bool always;
};

// The order is significant: CheckMarks walks the array from front to back to build the call
// sequence it expects. The names must equal the strings that the phase marks below pass to Marked,
// because both CheckMarks and TitleOf match on them.
constexpr std::array<PhaseFunction, 5> kPhaseFunctions = {{
    {"DebugLevelConstructor", "debug level constructor", true},
    {"QuarnDebugLibConstructor",
     "debug library constructor: serial console (chipset, Super I/O, UARTs)", true},
    {"UefiBootServicesTableLibConstructor", "boot-services table constructor", true},
    {"QuarnRuxelInterfaceEntry", "driver entry", true},
    {"DebugLevelDestructor", "debug level destructor", false},
}};

std::string_view TitleOf(std::string_view function) {
  for (const PhaseFunction& phase : kPhaseFunctions) {
    if (phase.function == function) {
      return phase.title;
    }
  }
  // A name outside the table is its own title, so the view returned then lives only as long as the
  // characters behind the argument.
  return function;
}

// One call of a phase function: the trace positions around it and its
// status.
struct Mark {
  std::string_view function;
  // Trace sizes taken just before and just after the call, giving a half-open range: begin 40 and
  // end 43 cover entries 40, 41 and 42, and equal values mean that the call recorded nothing.
  std::size_t begin = 0;
  std::size_t end = 0;
  EFI_STATUS status = EFI_SUCCESS;
};

// A load of the image whose start-up is running.
struct Load {
  model::HostImage image;
  unsigned number = 1;
  EFI_HANDLE handle = nullptr;
  // Trace bounds of the whole image entry. They enclose the ranges of all its marks, and whatever
  // lies between the marks is reported by Phases as entry glue.
  std::size_t begin = 0;
  std::size_t end = 0;
  EFI_STATUS status = EFI_SUCCESS;
  // Appended to by Marked on the entry thread, and read by CheckMarks and Phases once StartImage
  // has joined that thread.
  std::vector<Mark> marks{};
};

// The load whose start-up is running: the one global of the tool, set for
// the duration of one image entry by LoadScope.
std::atomic<Load*> gRunningLoad{nullptr};

// The pointer is atomic because the scope is created on the calling thread while the image reads
// it from the entry thread. The destructor stores null, not the earlier value, so two scopes must
// not overlap. Once it has run, a late call from the image stops in RunningLoad instead of adding
// a mark to a finished load.
class LoadScope {
 public:
  explicit LoadScope(Load& load) { gRunningLoad.store(&load); }
  ~LoadScope() { gRunningLoad.store(nullptr); }
  LoadScope(const LoadScope&) = delete;
  LoadScope& operator=(const LoadScope&) = delete;
};

// Without a running load there is neither an image in which to find the real function nor a list
// to hold the mark, so the call cannot be forwarded and the process ends.
Load& RunningLoad(std::string_view function) {
  Load* load = gRunningLoad.load();
  if (load == nullptr) {
    std::fprintf(stderr,
                 "quarn-dryrun: the image called %.*s outside a dry-run load; only the dry run "
                 "may start an image in this process\n",
                 static_cast<int>(function.size()), function.data());
    std::abort();
  }
  return *load;
}

// Calls the image's own `function` and marks the trace around it.
template <typename Function, typename... Arguments>
EFI_STATUS Marked(std::string_view function, Arguments... arguments) {
  Load& load = RunningLoad(function);
  // data() drops the length, so `function` must view a terminated string. The callers pass
  // literals, which also outlive the Mark that stores the view.
  model::Trace& trace = model::RequireCurrentPlatform(function.data()).Trace();
  // The definition is looked up in this load's image. Calling the function by its plain name would
  // reach the phase mark of the same name and recurse into Marked without end.
  const auto real = load.image.Symbol<Function>(std::string(function));
  Mark mark{.function = function, .begin = trace.Size()};
  mark.status = real(arguments...);
  mark.end = trace.Size();
  // The mark is added after the real function returns, so the list is in order of return. A phase
  // function called from inside another would come before its caller and fail the order check.
  load.marks.push_back(mark);
  return mark.status;
}

}  // namespace
}  // namespace quarn::dryrun

// ---- The phase marks, bound by the dynamic linker ahead of the image's own
// definitions (see Run.h).

using ImageFunction = EFI_STATUS(EFIAPI*)(EFI_HANDLE, EFI_SYSTEM_TABLE*);
using VoidFunction = RETURN_STATUS(EFIAPI*)(VOID);

// The name, parameters and calling convention must stay those of the image's function, because the
// image's own call lands here. The arguments go through unchanged and the real status comes back,
// so the entry glue branches as it would without the mark.
extern "C" EFI_STATUS EFIAPI DebugLevelConstructor(EFI_HANDLE imageHandle, EFI_SYSTEM_TABLE* systemTable) {
  return quarn::dryrun::Marked<ImageFunction>("DebugLevelConstructor", imageHandle, systemTable);
}

// This constructor takes no arguments, hence the separate function type. RETURN_STATUS and
// EFI_STATUS are the same type in EDK II, so Marked can store and return its result like the
// others.
extern "C" RETURN_STATUS EFIAPI QuarnDebugLibConstructor(VOID) {
  return quarn::dryrun::Marked<VoidFunction>("QuarnDebugLibConstructor");
}

extern "C" EFI_STATUS EFIAPI UefiBootServicesTableLibConstructor(EFI_HANDLE imageHandle,
                                                                 EFI_SYSTEM_TABLE* systemTable) {
  return quarn::dryrun::Marked<ImageFunction>("UefiBootServicesTableLibConstructor", imageHandle, systemTable);
}

extern "C" EFI_STATUS EFIAPI QuarnRuxelInterfaceEntry(EFI_HANDLE imageHandle, EFI_SYSTEM_TABLE* systemTable) {
  return quarn::dryrun::Marked<ImageFunction>("QuarnRuxelInterfaceEntry", imageHandle, systemTable);
}

extern "C" EFI_STATUS EFIAPI DebugLevelDestructor(EFI_HANDLE imageHandle, EFI_SYSTEM_TABLE* systemTable) {
  return quarn::dryrun::Marked<ImageFunction>("DebugLevelDestructor", imageHandle, systemTable);
}

namespace quarn::dryrun {

namespace {

// A copy of the image file in a directory of its own, removed again: a
// second load must be a fresh image, and the loader hands out the loaded
// one again for the same file.
class ImageCopy {
 public:
  explicit ImageCopy(const std::filesystem::path& image) {
    // mkdtemp replaces the six X characters in place, so it needs a writable string, and
    // afterwards `pattern` holds the name of the directory it made.
    std::string pattern = (std::filesystem::temp_directory_path() / "quarn-dryrun-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("cannot make a directory for the second load's copy of " + image.string() + ": " +
                               std::strerror(errno));
    }
    directory_ = pattern;
    // The copy keeps the original file name and differs only in its directory, so messages that
    // print the path still show which image it is.
    path_ = directory_ / image.filename();
    std::filesystem::copy_file(image, path_);
  }
  ~ImageCopy() {
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would terminate the process. A directory that cannot be removed is left behind.
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
  ImageCopy(const ImageCopy&) = delete;
  ImageCopy& operator=(const ImageCopy&) = delete;

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path directory_;
  std::filesystem::path path_;
};

// A 16550 of QEMU's machines after reset: line control 0, divisor 12 (9600
// baud), FIFO off.
constexpr std::uint8_t kUartResetLcr = 0x00;
constexpr std::uint16_t kUartResetDivisor = 12;
constexpr std::uint8_t kUartResetFcr = 0x00;

// Runs before the first image starts. An option that was not given leaves the preset's value in
// place, except for the TPL, which is set in every case.
void ApplyOptions(model::Platform& platform, const Options& options) {
  model::Firmware& firmware = platform.Firmware();
  for (const auto& [index, value] : options.cmos) {
    platform.Cmos().SetByte(index, value);
  }
  if (options.levelHob) {
    std::array<std::uint8_t, 8> data{};
    for (int i = 0; i < 4; ++i) {
      // Stores the mask with its lowest byte first and leaves the upper four bytes zero:
      // 0x80000042 becomes 42 00 00 80 00 00 00 00.
      data[i] = static_cast<std::uint8_t>(*options.levelHob >> (8 * i));
    }
    // If the configuration table already has a HOB list entry, the list is just refilled.
    // Publishing again is left for a table that has none.
    const bool published = std::ranges::any_of(firmware.ConfigurationTable(), [](const EFI_CONFIGURATION_TABLE& entry) {
      return model::Guid{entry.VendorGuid} == model::Guid{model::kHobListGuid};
    });
    firmware.HobList().Clear();
    // levelHobData shortens the payload, so a value of 2 hands over only the two lowest bytes of
    // the mask. std::span::first requires the count to be no more than the 8 bytes of `data`.
    firmware.HobList().AddGuidHob(model::kGenericVariableGuid,
                                  std::span(data).first(options.levelHobData.value_or(data.size())));
    firmware.HobList().AddEndHob();
    if (!published) {
      firmware.PublishHobList();
    }
  }
  // Comes after the level HOB is built, so when both options are given the configuration table
  // ends up empty.
  if (options.noHobList) {
    firmware.ClearConfigurationTable();
  }
  if (options.uartsAtReset) {
    for (const std::uint16_t base : {model::board::kCom1, model::board::kCom2}) {
      model::Uart16550& uart = platform.Uart(base);
      uart.SetLcr(kUartResetLcr);
      uart.SetDivisor(kUartResetDivisor);
      uart.SetFifoControl(kUartResetFcr);
    }
  }
  firmware.SetTpl(options.tpl);
  if (options.hostBridgeFc) {
    platform.Pci().Write8(model::board::kHostBridge, model::board::kStrictFifoRegister, *options.hostBridgeFc);
  }
  for (const auto& [ldn, value] : options.sioActivate) {
    platform.SuperIo().SetActivate(ldn, value);
  }
  if (options.window) {
    model::PlaceRegisterWindow(platform, *options.window);
  }
  for (const Fault& fault : options.faults) {
    firmware.FailCall(FaultService(fault.target), fault.nth, FaultStatus(fault.target));
  }
}

// Scans the whole trace, which runs on across loads, so the count includes signals from an earlier
// load as well as the running one.
std::size_t CountPortWrites(const model::Trace& trace, std::uint32_t value) {
  const auto writes = trace.PortWrites(model::PortSink::kDefaultPort);
  return static_cast<std::size_t>(std::ranges::count(writes, value));
}

// Runs the image entry on a thread of its own. When the image signals a
// dead loop on port 0xE8, the loop index is set, as a debugger would, until
// the image signals that it left the loop.
EFI_STATUS StartImage(Load& load, model::Platform& platform) {
  // Tells the polling loop below to stop. It is set after `status` has been written.
  std::atomic<bool> done{false};
  EFI_STATUS status = EFI_SUCCESS;
  // Must be declared before the thread. Locals are destroyed in reverse order and jthread joins in
  // its destructor, so the running load stays set until the image has finished, even if the symbol
  // lookup below throws.
  const LoadScope scope(load);
  std::jthread entry([&] {
    status = load.image.EntryPoint()(load.handle, platform.Firmware().SystemTable());
    done.store(true);
  });
  // The image spins reading this index; only a debugger (here, this loop)
  // writes it.
  UINTN* index = load.image.Has("mCpuDeadLoopIndex") ? load.image.Symbol<UINTN*>("mCpuDeadLoopIndex") : nullptr;
  while (!done.load()) {
    // One more entry than releases means that the image is in a dead loop now. With 1 entered and
    // 0 released the index is set; once the image signals its release, 1 is not greater than 1 and
    // the writes stop. A second loop makes it 2 against 1. Comparing the two counts keeps this
    // right on a second load, whose trace already holds the first one's signals.
    if (index != nullptr && CountPortWrites(platform.Trace(), model::PortSink::kLoopEntered) >
                                CountPortWrites(platform.Trace(), model::PortSink::kLoopReleased)) {
      // The image reads this plain variable on the entry thread while this thread writes it, hence
      // the atomic access. The store may repeat on several polls before the release signal shows
      // up, which does no harm as the value is the same.
      std::atomic_ref<UINTN>(*index).store(1);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  // Joining makes the status written by the entry thread visible here before it is returned.
  entry.join();
  return status;
}

// Checks that every phase function left its mark, in the glue's order.
void CheckMarks(const Load& load) {
  std::vector<std::string_view> seen;
  for (const Mark& mark : load.marks) {
    seen.push_back(mark.function);
  }
  std::vector<std::string_view> expected;
  // Builds the sequence that should have been seen: the four functions marked `always`, plus the
  // destructor if it ran. A successful start therefore expects four names and one that ran the
  // destructor expects five.
  for (const PhaseFunction& phase : kPhaseFunctions) {
    if (phase.always || std::ranges::find(seen, phase.function) != seen.end()) {
      expected.push_back(phase.function);
    }
  }
  // The two lists are compared as whole sequences, so a missing function, a repeated one and a
  // wrong order are all caught here.
  if (seen != expected) {
    std::string text;
    for (const std::string_view function : seen) {
      text += (text.empty() ? "" : ", ") + std::string(function);
    }
    throw std::runtime_error(
        "load " + std::to_string(load.number) + " of " + load.image.File().string() +
        ": the start-up cannot be split into phases: the marks seen were [" + text +
        "], not each constructor and the driver entry in order. The image must call them "
        "through its procedure linkage table (a host image built without -Bsymbolic or hidden "
        "visibility), and its entry glue must call each of them once.");
  }
}

std::vector<TraceLine> Lines(const std::vector<model::Access>& trace, std::size_t begin, std::size_t end,
                             Decoder& decoder) {
  std::vector<TraceLine> lines;
  for (std::size_t i = begin; i < end; ++i) {
    lines.push_back({.number = i + 1, .access = trace[i], .raw = Decoder::Raw(trace[i]),
                     .meaning = decoder.Meaning(trace[i])});
  }
  return lines;
}

// Splits the load's trace range into consecutive phases with no gap. For a load covering 0 to 50
// with marks 0 to 10 and 14 to 50, the result is the first function, glue for 10 to 14, then the
// second function. CheckMarks must have passed first, since the split relies on marks that follow
// one another.
std::vector<Phase> Phases(const Load& load, const std::vector<model::Access>& trace, Decoder& decoder) {
  std::vector<Phase> phases;
  std::size_t position = load.begin;
  const Mark* previous = nullptr;
  // Emits the stretch from `position` up to `until`, if it holds anything. Both `position` and
  // `previous` are captured by reference, so each call sees where the last mark ended and which
  // function it was.
  const auto glue = [&](std::size_t until) {
    if (until > position) {
      const std::string title = previous == nullptr ? std::string("entry glue before the first constructor")
                                                    : "entry glue after " + std::string(previous->function) +
                                                          " returned " + StatusName(previous->status);
      phases.push_back({.load = load.number, .title = title, .lines = Lines(trace, position, until, decoder)});
    }
  };
  for (const Mark& mark : load.marks) {
    glue(mark.begin);
    // A marked function gets a phase even when its range is empty, because its status is still
    // part of the report; empty glue is dropped.
    phases.push_back({.load = load.number,
                      .title = std::string(TitleOf(mark.function)),
                      .function = std::string(mark.function),
                      .status = mark.status,
                      .lines = Lines(trace, mark.begin, mark.end, decoder)});
    position = mark.end;
    previous = &mark;
  }
  // Covers what the glue did after the last marked function returned.
  glue(load.end);
  return phases;
}

// ---- Settings

std::vector<Setting> Settings(const Options& options, model::Platform& platform, const Report& report) {
  // Most values are read back from the platform, not from the options, so the preset's defaults
  // appear too. It has to run after ApplyOptions and before the first image starts, or it would
  // show what the image changed.
  std::vector<Setting> settings;
  settings.push_back({"image", report.image});
  settings.push_back({"preset", std::string(model::PresetName(options.preset))});
  if (platform.HasCmos()) {
    const model::Cmos& cmos = platform.Cmos();
    settings.push_back({"CMOS 0x6F (baud selector)", Hex2(cmos.Byte(0x6F))});
    std::string level;
    for (std::uint8_t index = 0x7A; index <= 0x7D; ++index) {
      level += (level.empty() ? "" : " ") + Hex2(cmos.Byte(index));
    }
    settings.push_back({"CMOS 0x7A..0x7D (debug level)", level});
    std::string others;
    for (const auto& [index, value] : options.cmos) {
      // Leaves out the bytes that the two entries above already show, so an option that set 0x6F
      // or 0x7B is not listed twice.
      if (index != 0x6F && (index < 0x7A || index > 0x7D)) {
        others += (others.empty() ? "" : ", ") + Hex2(index) + " = " + Hex2(value);
      }
    }
    settings.push_back({"CMOS bytes also set", others.empty() ? "none" : others});
  } else {
    settings.push_back({"CMOS", "absent"});
  }
  std::string hobs = "none (no configuration table)";
  // The table is tested before the level option, so a run that sets a level HOB and also clears
  // the table is reported as having none.
  if (!platform.Firmware().ConfigurationTable().empty()) {
    // The default of 8 has to match the size of the data array in ApplyOptions, which is what gets
    // published when no length is given.
    hobs = options.levelHob ? "published, with a level HOB of mask " + Hex8(*options.levelHob) + ", " +
                                  std::to_string(options.levelHobData.value_or(8)) + " data bytes"
                            : "published, holding only its end";
  }
  settings.push_back({"HOB list", hobs});
  if (options.uartsAtReset) {
    settings.push_back({"UARTs at start", "as at QEMU's reset: LCR 0x00, divisor 12, FIFO off"});
  }
  settings.push_back({"start-up TPL", TplName(options.tpl) + " (" + std::to_string(options.tpl) + ")"});
  // The && operators here and below keep Pci() from being asked for on a platform that has no PCI.
  const bool hostBridge = platform.HasPci() && platform.Pci().HasFunction(model::board::kHostBridge);
  settings.push_back({"host bridge 0:0.0 byte 0xFC",
                      hostBridge ? Hex2(platform.Pci().Read8(model::board::kHostBridge, model::board::kStrictFifoRegister))
                                 : "absent"});
  std::string activate = "absent";
  if (platform.HasSuperIo()) {
    activate.clear();
    // The counter is wider than the device number on purpose: a std::uint8_t would wrap from 255
    // to 0 and the loop would never end.
    for (unsigned ldn = 0; ldn < 256; ++ldn) {
      if (platform.SuperIo().HasDevice(static_cast<std::uint8_t>(ldn))) {
        activate += (activate.empty() ? "" : ", ") + std::string("LDN ") + std::to_string(ldn) + " " +
                    Hex2(platform.SuperIo().Activate(static_cast<std::uint8_t>(ldn)));
      }
    }
  }
  settings.push_back({"Super I/O activate bytes", activate});
  const bool window = platform.HasPci() && platform.Pci().HasFunction(model::board::kRegisterWindowFunction);
  settings.push_back({"register window 0:31.1 reg 0x10",
                      window ? Hex8(platform.Pci().Read32(model::board::kRegisterWindowFunction,
                                                          model::board::kRegisterWindowBar))
                             : "absent"});
  std::string faults;
  for (const Fault& fault : options.faults) {
    faults += (faults.empty() ? "" : ", ") + std::string(FaultName(fault.target)) + " (call " +
              std::to_string(fault.nth) + " returns " + StatusName(FaultStatus(fault.target)) + ")";
  }
  settings.push_back({"injected faults", faults.empty() ? "none" : faults});
  settings.push_back({"loads", options.secondLoad ? "2 (a second load after the first)" : "1"});
  return settings;
}

// ---- Final state

UartState UartOf(const model::Uart16550& uart) {
  UartState state{.base = uart.Base(),
                  .divisor = uart.Divisor(),
                  .lcr = uart.Lcr(),
                  .fcr = uart.Fcr(),
                  .fifoEnabled = uart.FifoEnabled(),
                  .mcr = uart.Mcr(),
                  .ier = uart.Ier()};
  std::string fifo = uart.FifoEnabled() ? "FIFO on" : "FIFO off";
  // Both the FIFO state and the last FCR value are shown, as the UART model reports them
  // separately. On a 16550, while the divisor latch bit of LCR is set the first two ports reach
  // the divisor and not the data and interrupt-enable registers, so leaving it on is worth a
  // remark: LCR 0x83 gets it, 0x03 does not.
  state.summary = BaudText(state.divisor) + ", " + LineSettings(state.lcr) + " (LCR " + Hex2(state.lcr) +
                  ((state.lcr & model::Uart16550::kLcrDlab) != 0 ? ", divisor latch access still on" : "") +
                  "), " + fifo + " (last FCR " + Hex2(state.fcr) + "), MCR " + Hex2(state.mcr) + ", IER " +
                  Hex2(state.ier);
  return state;
}

std::vector<SioDeviceState> SuperIoOf(model::Platform& platform) {
  std::vector<SioDeviceState> devices;
  if (!platform.HasSuperIo()) {
    return devices;
  }
  const model::SuperIo& sio = platform.SuperIo();
  for (unsigned number = 0; number < 256; ++number) {
    const auto ldn = static_cast<std::uint8_t>(number);
    if (!sio.HasDevice(ldn)) {
      continue;
    }
    SioDeviceState state{.ldn = ldn, .activate = sio.Activate(ldn), .ioBase = sio.IoBase(ldn), .irq = sio.Irq(ldn)};
    // Only the exact value 0x01 counts as active. A byte such as 0x03 is called not active, and
    // the raw value printed beside it shows why.
    state.summary = std::string(state.activate == 0x01 ? "active" : "not active") + " (0x30 = " +
                    Hex2(state.activate) + "), I/O base " + model::Hex(state.ioBase) + ", IRQ " +
                    std::to_string(state.irq);
    devices.push_back(state);
  }
  return devices;
}

std::vector<RegisterState> ChipsetOf(model::Platform& platform) {
  std::vector<RegisterState> registers;
  if (!platform.HasPci()) {
    return registers;
  }
  model::PciConfig& pci = platform.Pci();
  // The latch is read ahead of the configuration reads below, before this function has touched any
  // configuration register.
  registers.push_back({.name = "PCI address latch 0xCF8",
                       .address = model::PciConfig::kAddressPort,
                       .value = pci.AddressLatch(),
                       .summary = "left as the last configuration access set it"});
  if (pci.HasFunction(model::board::kLpcBridge)) {
    const std::uint32_t value = pci.Read32(model::board::kLpcBridge, model::board::kLpcDecodeRegister);
    // One 32-bit read covers two 16-bit registers, decode in the low half and enable in the high
    // half: 0x3F0F0010 splits into decode 0x0010 and enable 0x3F0F.
    registers.push_back({.name = "LPC bridge 0:31.0 reg 0x80",
                         .address = model::PciConfig::ConfigAddress(model::board::kLpcBridge,
                                                                    model::board::kLpcDecodeRegister),
                         .value = value,
                         .summary = "decode " + model::Hex(value & 0xFFFF) + ": " + LpcDecodeText(value & 0xFFFF) +
                                    "; enable " + model::Hex(value >> 16) + ": " + LpcEnableText(value >> 16)});
  }
  if (pci.HasFunction(model::board::kRegisterWindowFunction)) {
    const std::uint32_t window = pci.Read32(model::board::kRegisterWindowFunction, model::board::kRegisterWindowBar);
    registers.push_back({.name = "register window 0:31.1 reg 0x10",
                         .address = model::PciConfig::ConfigAddress(model::board::kRegisterWindowFunction,
                                                                    model::board::kRegisterWindowBar),
                         .value = window,
                         .summary = "window base " + Hex8(window & 0xFFFFFF00u)});
    // The low eight bits are not part of the address, so a register value of 0xFED00004 gives the
    // base 0xFED00000.
    const std::uint64_t base = window & 0xFFFFFF00u;
    // `decode` picks the text function for the mirror's low 16 bits: LpcDecodeText when true,
    // LpcEnableText when false.
    struct Mirror {
      std::uint64_t offset;
      const char* name;
      bool decode;
    };
    for (const Mirror& mirror : {Mirror{model::board::kDecodeMirrorOffset, "LPC decode mirror", true},
                                 Mirror{model::board::kEnableMirrorOffset, "LPC enable mirror", false}}) {
      const std::uint64_t address = base + mirror.offset;
      // A mirror whose address is not mapped gets no row, so a window that was never placed yields
      // just its base register.
      if (!platform.Mmio().Mapped(address)) {
        continue;
      }
      const std::uint32_t value = platform.Mmio().Register(address);
      registers.push_back({.name = std::string(mirror.name) + " window +" + model::Hex(mirror.offset),
                           .address = address,
                           .value = value,
                           .summary = mirror.decode ? LpcDecodeText(value & 0xFFFF) : LpcEnableText(value & 0xFFFF)});
    }
  }
  return registers;
}

// Copies a T out of the pool only if all its bytes lie within one listed block; otherwise the
// pointer is not read at all. With a block of 0x40 bytes at 0x1000 and a 16-byte T, 0x1030 is
// accepted because it ends exactly at 0x1040, and 0x1031 is refused.
template <typename T>
std::optional<T> ReadPool(const model::Firmware& firmware, const void* pointer) {
  for (const model::PoolAllocation& block : firmware.Allocations()) {
    const auto* start = static_cast<const std::uint8_t*>(block.pointer);
    const auto* at = static_cast<const std::uint8_t*>(pointer);
    if (at >= start && at + sizeof(T) <= start + block.size) {
      T value;
      // A byte copy needs no particular alignment of the source, but T must be trivially copyable.
      std::memcpy(&value, at, sizeof value);
      return value;
    }
  }
  return std::nullopt;
}

void DescribeRuxel(ProtocolState& state, const model::Firmware& firmware, const void* interface, Names& names) {
  const auto record = ReadPool<QUARN_RUXEL_INTERFACE_PROTOCOL>(firmware, interface);
  if (!record) {
    state.fields.push_back("the interface lies outside the boot-services pool: not read");
    return;
  }
  // The two fields that sit directly before the interface in the image's private record, 16 bytes
  // with 64-bit UINTN and pointers. If the interface is at the very start of its block, the
  // address 16 bytes lower fails the range test in ReadPool and the other text is used.
  struct Header {
    UINTN signature;
    EFI_HANDLE handle;
  };
  const auto header = ReadPool<Header>(firmware, static_cast<const std::uint8_t*>(interface) - sizeof(Header));
  if (header) {
    std::string letters;
    // Takes the signature's lowest byte first, the order in which it lies in memory: 0x44434241 is
    // spelled from 0x41, 0x42, 0x43 and 0x44, or ABCD.
    for (int i = 0; i < 4; ++i) {
      letters += EscapeByte(static_cast<std::uint8_t>(header->signature >> (8 * i)));
    }
    state.fields.push_back("private record: Signature " + Hex8(header->signature) + " '" + letters +
                           "', Handle " + names.Handle(header->handle));
  } else {
    state.fields.push_back("private record: the 16 bytes before the interface lie outside its pool block");
  }
  char text[256];
  std::snprintf(text, sizeof text,
                "Revision %llu, Word0 0x%04X, Byte0 0x%02X, Byte1 0x%02X, Byte2 0x%02X, Byte3 0x%02X, "
                "Word1 0x%04X, Word2 0x%04X, Word3 0x%04X, Pair {%u, %u}, Byte4 0x%02X, Byte5 0x%02X, "
                "Byte6 0x%02X, Word4 0x%04X",
                static_cast<unsigned long long>(record->Revision), record->Word0, record->Byte0, record->Byte1,
                record->Byte2, record->Byte3, record->Word1, record->Word2, record->Word3, record->Pair.First,
                record->Pair.Second, record->Byte4, record->Byte5, record->Byte6, record->Word4);
  state.fields.emplace_back(text);
  // Keeps the raw bytes of the record next to the text. An interface outside the pool returned
  // earlier, so its `record` is not filled.
  state.record.resize(sizeof *record);
  std::memcpy(state.record.data(), &*record, sizeof *record);
}

// Copies straight from `interface` with no range test, so the caller must first have shown that
// the pointer is a loaded image's own variable.
void DescribeDebugMask(ProtocolState& state, const void* interface, Names& names) {
  EFI_DEBUG_MASK_PROTOCOL protocol;
  std::memcpy(&protocol, interface, sizeof protocol);
  state.fields.push_back("Revision " + Hex8(static_cast<std::uint64_t>(protocol.Revision)) + ", GetDebugMask = " +
                         names.Pointer(reinterpret_cast<const void*>(protocol.GetDebugMask)) + ", SetDebugMask = " +
                         names.Pointer(reinterpret_cast<const void*>(protocol.SetDebugMask)));
}

std::vector<ProtocolState> ProtocolsOf(model::Firmware& firmware, Names& names, const std::vector<Load*>& loads) {
  static constexpr EFI_GUID kRuxel = QUARN_RUXEL_INTERFACE_PROTOCOL_GUID;
  std::vector<ProtocolState> protocols;
  for (EFI_HANDLE handle : firmware.Handles()) {
    for (const model::Guid& guid : firmware.ProtocolsOn(handle)) {
      // A missing interface and a null one are treated alike: the protocol is still listed, but
      // neither description below tries to read it.
      void* interface = firmware.InterfaceOn(handle, guid.value).value_or(nullptr);
      ProtocolState state{.handle = names.Handle(handle), .guid = GuidName(guid), .interface = names.Pointer(interface)};
      if (guid == model::Guid{kRuxel} && interface != nullptr) {
        DescribeRuxel(state, firmware, interface, names);
      } else if (guid == model::Guid{model::kDebugMaskProtocolGuid} && interface != nullptr) {
        // This interface is a variable inside the image, not a pool block, so ReadPool cannot
        // vouch for it. Its address is compared with the symbol in each load instead, and a match
        // means that it is readable as long as that load is kept.
        const bool inImage = std::ranges::any_of(loads, [interface](const Load* load) {
          return load->image.Has("mDebugMaskProtocol") &&
                 load->image.Symbol<void*>("mDebugMaskProtocol") == interface;
        });
        if (inImage) {
          DescribeDebugMask(state, interface, names);
        } else {
          state.fields.push_back("the interface is not a loaded image's mDebugMaskProtocol: not read");
        }
      }
      protocols.push_back(std::move(state));
    }
  }
  return protocols;
}

std::vector<Setting> FirmwareOf(model::Platform& platform, Names& names) {
  std::vector<Setting> items;
  const model::Firmware& firmware = platform.Firmware();
  std::string pool;
  for (const model::PoolAllocation& block : firmware.Allocations()) {
    pool += (pool.empty() ? "" : ", ") + names.Pointer(block.pointer) + " (" + std::to_string(block.size) + " bytes)";
  }
  items.push_back({"pool blocks outstanding",
                   std::to_string(firmware.OutstandingAllocations()) + (pool.empty() ? "" : ": " + pool)});
  items.push_back({"TPL", TplName(firmware.Tpl())});
  items.push_back({"interrupts", platform.Cpu().InterruptsEnabled() ? "enabled" : "disabled"});
  items.push_back({"breakpoints taken", std::to_string(platform.Cpu().Breakpoints())});
  std::string signals;
  for (const std::uint32_t value : platform.Trace().PortWrites(model::PortSink::kDefaultPort)) {
    signals += (signals.empty() ? "" : ", ") + Hex8(value);
  }
  items.push_back({"port 0xE8 writes", signals.empty() ? "none" : signals});
  // Counts the image's own release signals and not the writes to the loop index, which StartImage
  // may repeat several times for a single loop.
  items.push_back({"dead loops the dry run released",
                   std::to_string(CountPortWrites(platform.Trace(), model::PortSink::kLoopReleased))});
  return items;
}

}  // namespace

Report RunDryRun(const Options& options, const std::filesystem::path& defaultImage) {
  const std::filesystem::path imagePath = options.image.empty() ? defaultImage : options.image;
  auto platform = model::MakePlatform(options.preset);
  ApplyOptions(*platform, options);
  // Makes this platform the current one, which Marked asks for on every phase call, so the scope
  // has to last through all the loads.
  const model::PlatformScope scope(*platform);

  Report report;
  report.image = imagePath.filename().string();
  report.settings = Settings(options, *platform, report);

  // Declared before `loads` so that it is destroyed after them: the second image's Load goes
  // first, then the directory holding its file.
  std::unique_ptr<ImageCopy> copy;
  // Held by pointer so that a Load keeps its address when the vector grows. All loads stay alive
  // to the end, as their symbols are read again for the report.
  std::vector<std::unique_ptr<Load>> loads;
  const unsigned count = options.secondLoad ? 2 : 1;
  // Both loads run on the same platform, so the second one starts with the firmware state,
  // hardware registers and trace that the first one left.
  for (unsigned number = 1; number <= count; ++number) {
    if (number > 1) {
      copy = std::make_unique<ImageCopy>(imagePath);
    }
    auto load = std::make_unique<Load>(Load{.image = model::HostImage(number > 1 ? copy->Path() : imagePath),
                                            .number = number,
                                            .handle = platform->Firmware().CreateImageHandle()});
    // Sampled after the image is loaded and its handle made, so the load's range starts with the
    // image entry itself.
    load->begin = platform->Trace().Size();
    load->status = StartImage(*load, *platform);
    load->end = platform->Trace().Size();
    // Checked at once, so a first load that cannot be split into phases ends the run before a
    // second one starts.
    CheckMarks(*load);
    loads.push_back(std::move(load));
  }

  // The handles and image addresses are named before the decoder is built, so that decoded lines
  // and the state below can refer to them by name. The suffix for later loads tells apart two
  // images with the same symbols.
  Names names;
  std::vector<Load*> loaded;
  for (const auto& load : loads) {
    names.NameHandle(load->handle, load->number == 1 ? "image handle" : "image handle " + std::to_string(load->number));
    names.AddImage(load->image.Symbol<void*>("_ModuleEntryPoint"),
                   load->number == 1 ? "" : " [load " + std::to_string(load->number) + "]");
    loaded.push_back(load.get());
  }
  // One decoder serves all loads, and the loop below feeds it their entries in trace order.
  Decoder decoder(ViewOf(*platform), names);
  const std::vector<model::Access> trace = platform->Trace().Entries();
  for (const auto& load : loads) {
    for (Phase& phase : Phases(*load, trace, decoder)) {
      report.phases.push_back(std::move(phase));
    }
  }

  for (const std::uint16_t base : kUartBases) {
    if (platform->HasUart(base)) {
      report.uarts.push_back(UartOf(platform->Uart(base)));
      report.transmitted.push_back({"UART " + model::Hex(base), platform->Uart(base).Transmitted()});
    }
  }
  report.superIo = SuperIoOf(*platform);
  report.chipset = ChipsetOf(*platform);
  report.protocols = ProtocolsOf(platform->Firmware(), names, loaded);
  report.firmware = FirmwareOf(*platform, names);
  for (const auto& load : loads) {
    // The mask and its settled flag are read from the image's own variables, so they show the
    // values after all loads have run and need the Load to be still in place.
    report.loads.push_back({.load = load->number,
                            .imageHandle = names.Handle(load->handle),
                            .status = load->status,
                            .debugMask = *load->image.Symbol<const UINT32*>("mDebugPrintErrorLevel"),
                            .maskSettled = *load->image.Symbol<const BOOLEAN*>("mLevelSettled") != 0});
  }
  return report;
}

}  // namespace quarn::dryrun
