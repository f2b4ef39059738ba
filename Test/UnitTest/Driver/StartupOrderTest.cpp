// The start-up order of the image entry: the debug level constructor (the
// debug-mask protocol on the image handle and the TPL probe), then the
// debug library constructor (the chipset, Super I/O and UART programming),
// then the boot-services table constructor (gImageHandle, gST, gBS), and
// only then the driver's own entry.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "DriverTestSupport.h"

extern "C" {
#include <Guid/DebugMask.h>
}

namespace quarn::test {
namespace {

using model::Access;
using model::PortRead;
using model::PortWrite;

// Every firmware service a successful start calls, in order: the debug
// level constructor's, then the entry's.
const std::vector<std::string> kSuccessfulStartCalls = {
    "InstallMultipleProtocolInterfaces", "RaiseTPL", "RestoreTPL", "LocateProtocol", "AllocatePool",
    "InstallProtocolInterface"};

TEST(DriverStartup, ConstructorsRunInOrderThenTheEntry) {
  DriverHarness h;
  SetCmosMask(h, 0x80000040);
  ASSERT_EQ(h.Start(), EFI_SUCCESS);

  const std::vector<Access> trace = h.Trace().Entries();
  ASSERT_EQ(h.Trace().CallNames(), kSuccessfulStartCalls);

  // First constructor: the debug-mask protocol onto the image handle, the
  // TPL probe, and, at TPL_APPLICATION with no level HOB, the level from
  // CMOS. Nothing of the serial console comes before it.
  ASSERT_GE(trace.size(), 11u);
  EXPECT_TRUE(IsBootService(trace[0], "InstallMultipleProtocolInterfaces")) << trace[0];
  EXPECT_EQ(trace[0].call.handle, h.ImageHandle());
  EXPECT_EQ(trace[0].call.guids, std::vector<model::Guid>{model::kDebugMaskProtocolGuid});
  EXPECT_EQ(trace[0].call.interfaces,
            std::vector<const void*>{h.Symbol<EFI_DEBUG_MASK_PROTOCOL*>("mDebugMaskProtocol")});
  EXPECT_TRUE(IsBootService(trace[1], "RaiseTPL")) << trace[1];
  EXPECT_EQ(trace[1].call.tpl, static_cast<EFI_TPL>(TPL_HIGH_LEVEL));
  EXPECT_TRUE(IsBootService(trace[2], "RestoreTPL")) << trace[2];
  EXPECT_EQ(trace[2].call.tpl, static_cast<EFI_TPL>(TPL_APPLICATION));
  EXPECT_EQ(std::vector<Access>(trace.begin() + 3, trace.begin() + 11),
            (std::vector<Access>{PortWrite(0x70, 1, 0x7A), PortRead(0x71, 1, 0x40),
                                 PortWrite(0x70, 1, 0x7B), PortRead(0x71, 1, 0x00),
                                 PortWrite(0x70, 1, 0x7C), PortRead(0x71, 1, 0x00),
                                 PortWrite(0x70, 1, 0x7D), PortRead(0x71, 1, 0x80)}));

  // Second constructor: everything up to the entry's first call is the
  // serial console, which opens the LPC decode first, places the Super I/O
  // UARTs before touching a UART, and programs both UARTs.
  const std::size_t entry =
      FirstIndex(trace, [](const Access& a) { return IsBootService(a, "LocateProtocol"); });
  const std::vector<Access> serial(trace.begin() + 11,
                                   trace.begin() + static_cast<std::ptrdiff_t>(entry));
  ASSERT_FALSE(serial.empty());
  EXPECT_TRUE(IsSerialConsoleStart(serial.front())) << serial.front();
  const auto isUart = [](const Access& a) {
    return IsPortAccess(a, model::board::kCom1, model::board::kCom1 + 7) ||
           IsPortAccess(a, model::board::kCom2, model::board::kCom2 + 7);
  };
  const auto isSuperIo = [](const Access& a) { return IsPortAccess(a, 0x4E, 0x4F); };
  const std::size_t firstUart = FirstIndex(serial, isUart);
  ASSERT_LT(firstUart, serial.size()) << "no UART access before the entry";
  EXPECT_LT(LastIndex(serial, isSuperIo), firstUart);
  for (const std::uint16_t lcr : {model::board::kCom1 + 3, model::board::kCom2 + 3}) {
    EXPECT_LT(FirstIndex(serial, [lcr](const Access& a) { return IsPortWrite(a, lcr); }),
              serial.size())
        << "line control " << model::Hex(lcr) << " never written";
  }
  EXPECT_LT(FirstIndex(serial, [](const Access& a) { return a == PortWrite(0x70, 1, 0x6F); }),
            serial.size())
      << "baud selector never read";

  // The entry does its work through the firmware alone and then returns.
  EXPECT_TRUE(IsBootService(trace.back(), "InstallProtocolInterface")) << trace.back();
  EXPECT_EQ(h.Platform().Cpu().Breakpoints(), 0u);
}

// ---- The image-wide globals at each step of start-up

// gBS, gST and gImageHandle as the image held them when something happened.
struct GlobalsSample {
  std::string event;
  const void* bootServices = nullptr;
  const void* systemTable = nullptr;
  EFI_HANDLE imageHandle = nullptr;
  friend bool operator==(const GlobalsSample&, const GlobalsSample&) = default;
};

std::ostream& operator<<(std::ostream& out, const GlobalsSample& sample) {
  return out << sample.event << " {gBS " << sample.bootServices << ", gST " << sample.systemTable
             << ", gImageHandle " << sample.imageHandle << "}";
}

// A service name usable as a template argument.
template <std::size_t N>
struct EventName {
  char text[N];
  constexpr EventName(const char (&name)[N]) { std::copy_n(name, N, text); }
};

// Samples the image's globals at every call of the services start-up uses
// and at every access to the Super I/O ports, which only the debug library
// constructor touches. The firmware's boot-services entries are replaced
// for the probe's lifetime and forward to the originals. Needs a platform
// without a Super I/O (its ports are claimed here and answer all ones, as
// where none is fitted).
class GlobalsProbe {
 public:
  explicit GlobalsProbe(DriverHarness& harness)
      : table_(*harness.SystemTable()->BootServices),
        original_(table_),
        bootServices_(harness.Symbol<EFI_BOOT_SERVICES**>("gBS")),
        systemTable_(harness.Symbol<EFI_SYSTEM_TABLE**>("gST")),
        imageHandle_(harness.Symbol<EFI_HANDLE*>("gImageHandle")) {
    active_ = this;
    table_.InstallMultipleProtocolInterfaces = &InstallMultiple;
    table_.RaiseTPL = &Forward<&EFI_BOOT_SERVICES::RaiseTPL, "RaiseTPL">;
    table_.RestoreTPL = &Forward<&EFI_BOOT_SERVICES::RestoreTPL, "RestoreTPL">;
    table_.LocateProtocol = &Forward<&EFI_BOOT_SERVICES::LocateProtocol, "LocateProtocol">;
    table_.AllocatePool = &Forward<&EFI_BOOT_SERVICES::AllocatePool, "AllocatePool">;
    table_.InstallProtocolInterface =
        &Forward<&EFI_BOOT_SERVICES::InstallProtocolInterface, "InstallProtocolInterface">;
    harness.Platform().Io().Claim(
        0x4E, 0x4F,
        {[this](std::uint16_t, std::uint8_t) {
           Sample("Super I/O");
           return 0xFFu;
         },
         [this](std::uint16_t, std::uint8_t, std::uint32_t) { Sample("Super I/O"); }});
  }
  ~GlobalsProbe() {
    table_ = original_;
    active_ = nullptr;
  }
  GlobalsProbe(const GlobalsProbe&) = delete;
  GlobalsProbe& operator=(const GlobalsProbe&) = delete;

  // The samples, with runs of equal ones kept once.
  std::vector<GlobalsSample> Samples() const {
    std::vector<GlobalsSample> samples = samples_;
    samples.erase(std::unique(samples.begin(), samples.end()), samples.end());
    return samples;
  }

 private:
  void Sample(std::string event) {
    samples_.push_back({std::move(event), *bootServices_, *systemTable_, *imageHandle_});
  }

  template <auto Member, EventName Name, typename Result, typename... Parameters>
  static Result EFIAPI Forward(Parameters... parameters) {
    active_->Sample(Name.text);
    return (active_->original_.*Member)(parameters...);
  }

  // The variadic service: its pairs go to the firmware the original entry
  // serves.
  static EFI_STATUS EFIAPI InstallMultiple(EFI_HANDLE* handle, ...) {
    active_->Sample("InstallMultipleProtocolInterfaces");
    VA_LIST args;
    VA_START(args, handle);
    const std::vector<model::ProtocolPair> pairs = model::CollectProtocolPairs(args);
    VA_END(args);
    return model::RequireCurrentPlatform("GlobalsProbe")
        .Firmware()
        .InstallMultipleProtocolInterfaces(handle, pairs);
  }

  static inline GlobalsProbe* active_ = nullptr;
  EFI_BOOT_SERVICES& table_;
  const EFI_BOOT_SERVICES original_;
  EFI_BOOT_SERVICES** bootServices_;
  EFI_SYSTEM_TABLE** systemTable_;
  EFI_HANDLE* imageHandle_;
  std::vector<GlobalsSample> samples_;
};

TEST(DriverStartup, BootServicesTableIsSetAfterTheSerialConsoleAndBeforeTheEntry) {
  DriverHarness h("default", model::Preset::Q35);  // no Super I/O: the probe takes its ports
  GlobalsProbe probe(h);
  ASSERT_EQ(h.Start(), EFI_SUCCESS);

  const auto before = [](const char* event) { return GlobalsSample{event}; };
  const auto after = [&](const char* event) {
    return GlobalsSample{event, h.SystemTable()->BootServices, h.SystemTable(), h.ImageHandle()};
  };
  EXPECT_EQ(probe.Samples(), (std::vector<GlobalsSample>{
                                 before("InstallMultipleProtocolInterfaces"), before("RaiseTPL"),
                                 before("RestoreTPL"), before("Super I/O"), after("LocateProtocol"),
                                 after("AllocatePool"), after("InstallProtocolInterface")}));
  // The first constructor installed through the table it was handed.
  EXPECT_TRUE(h.Firmware().InterfaceOn(h.ImageHandle(), model::kDebugMaskProtocolGuid).has_value());
}

TEST(DriverStartup, StartsWhateverRevisionTheSystemTableCarries) {
  DriverHarness h;
  h.SystemTable()->Hdr.Revision = 0;
  ASSERT_EQ(h.Start(), EFI_SUCCESS);

  // No revision test and no loaded-image lookup: the usual calls, the
  // record published.
  EXPECT_EQ(h.Trace().CallNames(), kSuccessfulStartCalls);
  EXPECT_EQ(h.Firmware().HandlesWith(kRuxelGuid).size(), 1u);
  EXPECT_EQ(h.Com1Text(), "");
}

}  // namespace
}  // namespace quarn::test
