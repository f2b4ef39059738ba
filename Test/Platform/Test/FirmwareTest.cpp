// The firmware model, called through its boot-services table in the
// firmware calling convention, as an image calls it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <vector>

#include "Platform.h"

namespace quarn::model {
namespace {

// Drives a firmware model through its boot-services function table and compares what the calls
// return with what the model and its trace hold afterwards. The fixture gives each test its own
// platform; tests act through bs, read state back through firmware and read the recorded calls
// through trace. Direct calls on firmware, such as CreateHandle, prepare state that a test then
// looks up or removes. Two parameterised suites run tables of lambdas, one for lookups that are
// refused and one for injected faults. Those lambdas cannot see the fixture's members, so they use
// the global GUIDs and dummy objects declared beside the tables.
constexpr EFI_GUID kGuidA = {0x1B2C3D4E, 0x0001, 0x4000, {0x80, 1, 2, 3, 4, 5, 6, 7}};
constexpr EFI_GUID kGuidB = {0x1B2C3D4E, 0x0002, 0x4000, {0x80, 1, 2, 3, 4, 5, 6, 7}};

class FirmwareTest : public ::testing::Test {
 protected:
  // Declaration order matters: members are built from top to bottom, so platform must exist before
  // scope takes it and before firmware, trace and bs are derived from it. Destruction runs the
  // other way, so scope ends while platform is still alive.
  Platform platform;
  PlatformScope scope{platform};
  Firmware& firmware = platform.Firmware();
  Trace& trace = platform.Trace();
  EFI_BOOT_SERVICES* bs = firmware.BootServices();
  // Writable copies, because the services take a plain EFI_GUID pointer and the constants above
  // are const.
  EFI_GUID guidA = kGuidA;
  EFI_GUID guidB = kGuidB;
  // The tests compare the addresses of these two, not their values; distinct objects are enough to
  // tell one interface from another.
  int interfaceA = 0xA;
  int interfaceB = 0xB;
};

// The checksum covers the whole table, with its own CRC32 field counted as zero. The work is done
// on a copy so that the live table is not changed, and the stored value is read before the field
// is cleared. The size must be at least that of the header, since the header is copied out of the
// buffer and back.
bool HeaderCrcHolds(const void* table, std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  std::memcpy(bytes.data(), table, size);
  EFI_TABLE_HEADER header;
  std::memcpy(&header, bytes.data(), sizeof header);
  const std::uint32_t stored = header.CRC32;
  header.CRC32 = 0;
  std::memcpy(bytes.data(), &header, sizeof header);
  return Crc32(bytes) == stored;
}

TEST_F(FirmwareTest, EveryTableMemberIsSetAndTheUnimplementedOnesAnswerUnsupported) {
  // Treats everything after the header as an array of pointers, which holds as long as each member
  // there is pointer-sized.
  std::array<void*, (sizeof(EFI_BOOT_SERVICES) - sizeof(EFI_TABLE_HEADER)) / sizeof(void*)> slots;
  std::memcpy(slots.data(), reinterpret_cast<const std::uint8_t*>(bs) + sizeof(EFI_TABLE_HEADER),
              sizeof slots);
  // Index of the one member that must stay null. With a 24-byte header and 8-byte pointers,
  // Reserved lies at offset 160, so its slot is (160 - 24) / 8 = 17.
  const std::size_t reserved = (OFFSET_OF(EFI_BOOT_SERVICES, Reserved) - sizeof(EFI_TABLE_HEADER)) / sizeof(void*);
  for (std::size_t i = 0; i < slots.size(); ++i) {
    // Comparing the two conditions checks both directions at once: the reserved slot must be null,
    // and a null in another slot fails too.
    EXPECT_EQ(slots[i] == nullptr, i == reserved) << "boot-services slot " << i;
  }
  EXPECT_EQ(bs->Hdr.Signature, EFI_BOOT_SERVICES_SIGNATURE);
  EXPECT_TRUE(HeaderCrcHolds(bs, sizeof *bs));

  EFI_HANDLE image = nullptr;
  EFI_EVENT event = nullptr;
  EXPECT_EQ(bs->LoadImage(FALSE, nullptr, nullptr, nullptr, 0, &image), EFI_UNSUPPORTED);
  EXPECT_EQ(bs->CreateEvent(EVT_TIMER, TPL_CALLBACK, nullptr, nullptr, &event), EFI_UNSUPPORTED);
  EXPECT_EQ(bs->Stall(10), EFI_UNSUPPORTED);
  // An unsupported service is still traced, in call order. The exact list also shows that building
  // the fixture and reading the table leave no calls behind.
  EXPECT_EQ(trace.CallNames(), (std::vector<std::string>{"LoadImage", "CreateEvent", "Stall"}));
  EXPECT_EQ(trace.Calls("Stall")[0].status, EFI_UNSUPPORTED);
}

TEST_F(FirmwareTest, RaiseReturnsTheTplBeforeAndRestoreGoesBack) {
  firmware.SetTpl(TPL_CALLBACK);
  EXPECT_EQ(bs->RaiseTPL(TPL_HIGH_LEVEL), static_cast<EFI_TPL>(TPL_CALLBACK));
  EXPECT_EQ(firmware.Tpl(), static_cast<EFI_TPL>(TPL_HIGH_LEVEL));
  bs->RestoreTPL(TPL_CALLBACK);
  EXPECT_EQ(firmware.Tpl(), static_cast<EFI_TPL>(TPL_CALLBACK));

  // Lowering through RaiseTPL or raising through RestoreTPL is refused.
  EXPECT_EQ(bs->RaiseTPL(TPL_APPLICATION), static_cast<EFI_TPL>(TPL_CALLBACK));
  // RestoreTPL returns nothing, so a refusal shows only in the unchanged level and in the status
  // that the trace holds.
  bs->RestoreTPL(TPL_NOTIFY);
  EXPECT_EQ(firmware.Tpl(), static_cast<EFI_TPL>(TPL_CALLBACK));

  const std::vector<Access> calls = trace.OfKind(AccessKind::BootService);
  // Two accepted and two refused calls. SetTpl and Tpl act on the model directly and add no
  // boot-service entry.
  ASSERT_EQ(calls.size(), 4u);
  // 31 is TPL_HIGH_LEVEL and 8 is TPL_CALLBACK; previousTpl is the level in force before the call.
  // Members not named here are compared at their defaults.
  EXPECT_EQ(calls[0].call, (ServiceCall{.name = "RaiseTPL", .tpl = 31, .previousTpl = 8}));
  EXPECT_EQ(calls[1].call, (ServiceCall{.name = "RestoreTPL", .tpl = 8, .previousTpl = 31}));
  EXPECT_EQ(calls[2].call.status, EFI_INVALID_PARAMETER);
  EXPECT_EQ(calls[3].call.status, EFI_INVALID_PARAMETER);
  // 32 is one above TPL_HIGH_LEVEL, the highest level.
  EXPECT_THROW(firmware.SetTpl(32), std::invalid_argument);
}

TEST_F(FirmwareTest, PoolFillsNewBuffersAndAccountsForWhatIsOutstanding) {
  VOID* first = nullptr;
  VOID* second = nullptr;
  ASSERT_EQ(bs->AllocatePool(EfiBootServicesData, 56, &first), EFI_SUCCESS);
  ASSERT_EQ(bs->AllocatePool(EfiRuntimeServicesData, 8, &second), EFI_SUCCESS);
  const auto* bytes = static_cast<const std::uint8_t*>(first);
  EXPECT_TRUE(std::all_of(bytes, bytes + 56, [](std::uint8_t b) { return b == Firmware::kPoolFill; }));
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) % 8, 0u);
  // Allocations are listed in the order they were made, with the size the caller asked for, so the
  // outstanding total is 56 + 8 = 64 bytes.
  EXPECT_EQ(firmware.Allocations(),
            (std::vector<PoolAllocation>{{first, 56, EfiBootServicesData},
                                         {second, 8, EfiRuntimeServicesData}}));
  EXPECT_EQ(firmware.OutstandingBytes(), 64u);

  EXPECT_EQ(bs->FreePool(first), EFI_SUCCESS);
  // The first free removed the record, so the same pointer is now as unknown to the pool as the
  // address of a local variable.
  EXPECT_EQ(bs->FreePool(first), EFI_INVALID_PARAMETER);
  int notFromThePool = 0;
  EXPECT_EQ(bs->FreePool(&notFromThePool), EFI_INVALID_PARAMETER);
  EXPECT_EQ(bs->FreePool(nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(firmware.OutstandingAllocations(), 1u);
  EXPECT_EQ(firmware.FindAllocation(second)->size, 8u);

  // Starts at a known address so that a refused call writing to its output would be noticed.
  VOID* untouched = &notFromThePool;
  EXPECT_EQ(bs->AllocatePool(EfiConventionalMemory, 8, &untouched), EFI_INVALID_PARAMETER);
  EXPECT_EQ(bs->AllocatePool(EfiBootServicesData, 8, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(untouched, &notFromThePool);
  EXPECT_EQ(firmware.OutstandingAllocations(), 1u);
  // The trace entry holds the buffer that was handed out, not just the arguments passed in.
  EXPECT_EQ(trace.Calls("AllocatePool")[0],
            (ServiceCall{.name = "AllocatePool", .pointer = first, .size = 56,
                         .memoryType = EfiBootServicesData}));
}

TEST_F(FirmwareTest, InstallCreatesHandlesRefusesDuplicatesAndLastUninstallRemovesTheHandle) {
  // A null handle asks the service to create one and write it back; the later installs pass the
  // same handle and add to it.
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(bs->InstallProtocolInterface(&handle, &guidA, EFI_NATIVE_INTERFACE, &interfaceA),
            EFI_SUCCESS);
  ASSERT_NE(handle, nullptr);
  // A different interface does not help: a handle carries a given GUID at most once.
  EXPECT_EQ(bs->InstallProtocolInterface(&handle, &guidA, EFI_NATIVE_INTERFACE, &interfaceB),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(bs->InstallProtocolInterface(&handle, &guidB, EFI_NATIVE_INTERFACE, &interfaceB),
            EFI_SUCCESS);
  EXPECT_EQ(firmware.ProtocolsOn(handle), (std::vector<Guid>{kGuidA, kGuidB}));
  EXPECT_EQ(firmware.InterfaceOn(handle, kGuidA), std::optional<void*>{&interfaceA});

  // A non-null value that is not a known handle is refused, not adopted as a new one.
  EFI_HANDLE stranger = &interfaceA;
  EXPECT_EQ(bs->InstallProtocolInterface(&stranger, &guidA, EFI_NATIVE_INTERFACE, nullptr),
            EFI_INVALID_PARAMETER);
  // The interface must match as well as the GUID. A mismatch is reported as not found and leaves
  // the protocol in place for the next call to remove.
  EXPECT_EQ(bs->UninstallProtocolInterface(handle, &guidA, &interfaceB), EFI_NOT_FOUND);
  EXPECT_EQ(bs->UninstallProtocolInterface(handle, &guidA, &interfaceA), EFI_SUCCESS);
  EXPECT_TRUE(firmware.HandleExists(handle));
  EXPECT_EQ(bs->UninstallProtocolInterface(handle, &guidB, &interfaceB), EFI_SUCCESS);
  EXPECT_FALSE(firmware.HandleExists(handle));
  // The local variable still holds the old value, but the handle went away with its last protocol,
  // so the answer is now an invalid parameter instead of not found.
  EXPECT_EQ(bs->UninstallProtocolInterface(handle, &guidB, &interfaceB), EFI_INVALID_PARAMETER);
  EXPECT_TRUE(firmware.Handles().empty());

  const ServiceCall first = trace.Calls("InstallProtocolInterface")[0];
  EXPECT_EQ(first.guids, std::vector<Guid>{kGuidA});
  // The handle was null on entry, so this shows that the trace records the value written back.
  EXPECT_EQ(first.handle, handle);
}

TEST_F(FirmwareTest, LookupsFindHandlesInCreationOrderAndHandOutPoolBuffers) {
  const EFI_HANDLE image = firmware.CreateImageHandle();
  const EFI_HANDLE first = firmware.CreateHandle(kGuidA, &interfaceA);
  const EFI_HANDLE second = firmware.CreateHandle(kGuidA, &interfaceB);
  // The image handle carries a GUID of its own, which is why the searches for guidA below skip it
  // although it was created first.
  EXPECT_EQ(firmware.ProtocolsOn(image), std::vector<Guid>{Firmware::kImageHandleGuid});

  VOID* found = nullptr;
  EXPECT_EQ(bs->LocateProtocol(&guidA, nullptr, &found), EFI_SUCCESS);
  EXPECT_EQ(found, &interfaceA);
  // A failed LocateProtocol clears its output; found still held interfaceA from the call before.
  EXPECT_EQ(bs->LocateProtocol(&guidB, nullptr, &found), EFI_NOT_FOUND);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(bs->HandleProtocol(second, &guidA, &found), EFI_SUCCESS);
  EXPECT_EQ(found, &interfaceB);
  // A known handle without the protocol answers unsupported, whereas an address that is no handle
  // is an invalid parameter, as the refused lookups below check.
  EXPECT_EQ(bs->HandleProtocol(image, &guidA, &found), EFI_UNSUPPORTED);

  // Room for one handle where two match. The refused call writes the needed size back, 2 * 8 = 16
  // bytes with 8-byte handles, so the same variable makes the repeated call succeed.
  UINTN size = sizeof(EFI_HANDLE);
  std::array<EFI_HANDLE, 2> handles{};
  EXPECT_EQ(bs->LocateHandle(ByProtocol, &guidA, nullptr, &size, handles.data()),
            EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 2 * sizeof(EFI_HANDLE));
  EXPECT_EQ(bs->LocateHandle(ByProtocol, &guidA, nullptr, &size, handles.data()), EFI_SUCCESS);
  EXPECT_EQ(handles, (std::array<EFI_HANDLE, 2>{first, second}));
  EXPECT_EQ(bs->LocateHandle(ByProtocol, &guidB, nullptr, &size, handles.data()), EFI_NOT_FOUND);

  UINTN count = 0;
  EFI_HANDLE* buffer = nullptr;
  ASSERT_EQ(bs->LocateHandleBuffer(AllHandles, nullptr, nullptr, &count, &buffer), EFI_SUCCESS);
  EXPECT_EQ(std::vector<EFI_HANDLE>(buffer, buffer + count),
            (std::vector<EFI_HANDLE>{image, first, second}));
  // The buffer comes from the model's pool and belongs to the caller, who must free it with
  // FreePool.
  EXPECT_TRUE(firmware.FindAllocation(buffer).has_value());
  EXPECT_EQ(bs->FreePool(buffer), EFI_SUCCESS);

  EFI_GUID** guids = nullptr;
  ASSERT_EQ(bs->ProtocolsPerHandle(first, &guids, &count), EFI_SUCCESS);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(Guid{*guids[0]}, Guid{kGuidA});
  // Freeing the pointer array is enough: the count of zero that follows shows that the GUIDs it
  // points to are not pool allocations of their own.
  EXPECT_EQ(bs->FreePool(guids), EFI_SUCCESS);
  EXPECT_EQ(firmware.OutstandingAllocations(), 0u);
  EXPECT_EQ(bs->ProtocolsPerHandle(&count, &guids, &count), EFI_INVALID_PARAMETER);
}

TEST_F(FirmwareTest, MultipleInstallAndUninstallAreAllOrNothing) {
  EFI_HANDLE handle = firmware.CreateHandle(kGuidA, &interfaceA);

  // The second pair is already on the handle: the first is not added either.
  EXPECT_EQ(bs->InstallMultipleProtocolInterfaces(&handle, &guidB, &interfaceB, &guidA,
                                                  &interfaceA, nullptr),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(firmware.ProtocolsOn(handle), std::vector<Guid>{kGuidA});

  // A GUID twice in one call: no new handle.
  EFI_HANDLE fresh = nullptr;
  EXPECT_EQ(bs->InstallMultipleProtocolInterfaces(&fresh, &guidB, &interfaceB, &guidB,
                                                  &interfaceA, nullptr),
            EFI_INVALID_PARAMETER);
  // Neither the output nor the handle list changes; the one handle left is the one made at the
  // start of the test.
  EXPECT_EQ(fresh, nullptr);
  EXPECT_EQ(firmware.Handles().size(), 1u);

  ASSERT_EQ(bs->InstallMultipleProtocolInterfaces(&fresh, &guidA, &interfaceA, &guidB,
                                                  &interfaceB, nullptr),
            EFI_SUCCESS);
  EXPECT_EQ(firmware.ProtocolsOn(fresh), (std::vector<Guid>{kGuidA, kGuidB}));

  // The second pair names the wrong interface: nothing is removed.
  EXPECT_EQ(bs->UninstallMultipleProtocolInterfaces(fresh, &guidA, &interfaceA, &guidB,
                                                    &interfaceA, nullptr),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(firmware.ProtocolsOn(fresh), (std::vector<Guid>{kGuidA, kGuidB}));
  EXPECT_EQ(bs->UninstallMultipleProtocolInterfaces(fresh, &guidA, &interfaceA, &guidB,
                                                    &interfaceB, nullptr),
            EFI_SUCCESS);
  EXPECT_FALSE(firmware.HandleExists(fresh));

  // The trace splits the variable argument list into GUIDs and interfaces, in argument order and
  // without the closing null. The last entry is the successful call, since the refused one before
  // it named interfaceA twice.
  const ServiceCall last = trace.Calls("UninstallMultipleProtocolInterfaces").back();
  EXPECT_EQ(last.guids, (std::vector<Guid>{kGuidA, kGuidB}));
  EXPECT_EQ(last.interfaces, (std::vector<const void*>{&interfaceA, &interfaceB}));
}

// ---- Refused lookups

// What a refused lookup leaves behind: its status, and whether it left its
// outputs as that status promises.
struct Refusal {
  EFI_STATUS status;
  bool outputs;
};

// The name becomes the test's name, and service is the name under which the trace files the call.
// The lambda must call that service exactly once, because the test expects a single entry.
struct RefusedLookup {
  const char* name;
  const char* service;
  EFI_STATUS expected;
  std::function<Refusal(EFI_BOOT_SERVICES*)> call;
};

EFI_GUID gPresentGuid = kGuidA;  // on the one handle of the fixture below
EFI_GUID gAbsentGuid = kGuidB;
// Its address serves as a registration key, as a handle nobody created and as a recognisable
// starting value for outputs.
int gSearchKey = 0;

// Each lambda gives its outputs known starting values, makes the call and then inspects them. Both
// steps sit in one braced initializer, which C++ evaluates from left to right; the check would not
// reliably come after the call if they were passed as ordinary function arguments.
const RefusedLookup kRefusedLookups[] = {
    {"LocateHandleWithoutSize", "LocateHandle", EFI_INVALID_PARAMETER,
     [](EFI_BOOT_SERVICES* bs) {
       std::array<EFI_HANDLE, 2> buffer{};
       return Refusal{bs->LocateHandle(ByProtocol, &gPresentGuid, nullptr, nullptr, buffer.data()),
                      buffer == std::array<EFI_HANDLE, 2>{}};
     }},
    {"LocateHandleWithoutBuffer", "LocateHandle", EFI_INVALID_PARAMETER,
     [](EFI_BOOT_SERVICES* bs) {
       // The size has room for two handles while one matches, so it is the null buffer that is
       // refused and not a lack of space.
       UINTN size = 2 * sizeof(EFI_HANDLE);
       return Refusal{bs->LocateHandle(ByProtocol, &gPresentGuid, nullptr, &size, nullptr),
                      size == 2 * sizeof(EFI_HANDLE)};
     }},
    {"LocateHandleByNoProtocol", "LocateHandle", EFI_INVALID_PARAMETER,
     [](EFI_BOOT_SERVICES* bs) {
       // A size of zero with a null buffer is an ordinary query for the needed size, which leaves
       // the missing GUID as the reason for the refusal.
       UINTN size = 0;
       return Refusal{bs->LocateHandle(ByProtocol, nullptr, nullptr, &size, nullptr), size == 0};
     }},
    {"LocateHandleOfAnotherSearchType", "LocateHandle", EFI_INVALID_PARAMETER,
     [](EFI_BOOT_SERVICES* bs) {
       UINTN size = 0;
       // The search types run from 0 to 2, so 3 is the first value outside them.
       return Refusal{bs->LocateHandle(static_cast<EFI_LOCATE_SEARCH_TYPE>(3), &gPresentGuid,
                                       nullptr, &size, nullptr),
                      size == 0};
     }},
    {"LocateHandleByNotifyWithoutKey", "LocateHandle", EFI_INVALID_PARAMETER,
     [](EFI_BOOT_SERVICES* bs) {
       UINTN size = 0;
       return Refusal{bs->LocateHandle(ByRegisterNotify, nullptr, nullptr, &size, nullptr),
                      size == 0};
     }},
    {"LocateHandleByNotifyKey", "LocateHandle", EFI_NOT_FOUND,
     [](EFI_BOOT_SERVICES* bs) {
       UINTN size = 0;
       // The arguments are well formed here, but no registration belongs to the key, so the search
       // finds nothing instead of being invalid.
       return Refusal{bs->LocateHandle(ByRegisterNotify, nullptr, &gSearchKey, &size, nullptr),
                      size == 0};
     }},
    {"LocateHandleBufferFindingNothing", "LocateHandleBuffer", EFI_NOT_FOUND,
     [](EFI_BOOT_SERVICES* bs) {
       // Starts at nonzero values because this service, unlike LocateHandle, resets both outputs
       // when it finds nothing.
       UINTN count = 7;
       EFI_HANDLE* buffer = reinterpret_cast<EFI_HANDLE*>(&gSearchKey);
       return Refusal{bs->LocateHandleBuffer(ByProtocol, &gAbsentGuid, nullptr, &count, &buffer),
                      count == 0 && buffer == nullptr};
     }},
    {"HandleProtocolOnAStranger", "HandleProtocol", EFI_INVALID_PARAMETER,
     [](EFI_BOOT_SERVICES* bs) {
       VOID* found = &gSearchKey;
       // HandleProtocol leaves its output alone for an unknown handle, while LocateProtocol in the
       // next case sets it to null.
       return Refusal{bs->HandleProtocol(&gSearchKey, &gPresentGuid, &found), found == &gSearchKey};
     }},
    {"LocateProtocolByRegistration", "LocateProtocol", EFI_NOT_FOUND,
     [](EFI_BOOT_SERVICES* bs) {
       VOID* found = &gSearchKey;
       // The protocol is installed, so the search would succeed without the key; a registration
       // key narrows it to nothing.
       return Refusal{bs->LocateProtocol(&gPresentGuid, &gSearchKey, &found), found == nullptr};
     }},
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in place
// of its raw bytes.
void PrintTo(const RefusedLookup& c, std::ostream* out) { *out << c.name; }

class RefusedLookupTest : public FirmwareTest,
                          public ::testing::WithParamInterface<RefusedLookup> {};

TEST_P(RefusedLookupTest, IsTracedWithItsStatusAndHandsOutNothing) {
  const RefusedLookup& c = GetParam();
  // One handle carries the present GUID, so a search for it cannot fail merely because the model
  // holds no handles.
  firmware.CreateHandle(gPresentGuid, &interfaceA);
  const Refusal refusal = c.call(bs);
  EXPECT_EQ(refusal.status, c.expected);
  EXPECT_TRUE(refusal.outputs);
  // A refused lookup must not leave a pool buffer behind that the caller never received.
  EXPECT_EQ(firmware.OutstandingAllocations(), 0u);
  const std::vector<ServiceCall> calls = trace.Calls(c.service);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].status, c.expected);
  // The refusal must come from the service's own checks, not from an armed fault.
  EXPECT_FALSE(calls[0].injected);
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them to be
// unique, which binds the name fields of the table.
INSTANTIATE_TEST_SUITE_P(Lookups, RefusedLookupTest, ::testing::ValuesIn(kRefusedLookups),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Fault injection

struct Outcome {
  EFI_STATUS status;
  bool effect;  // what the service does on success is visible
};

// The service selects which fault to arm, while name is used both to look up the trace and to name
// the test. The lambda runs four times in one test, so it must bring its own starting state each
// time and call the service under test once.
struct FaultCase {
  Service service;
  const char* name;
  std::function<Outcome(Firmware&, EFI_BOOT_SERVICES*)> call;
};

int gInterface = 0;  // only its address matters
EFI_GUID gGuid = kGuidA;

const FaultCase kFaultCases[] = {
    {Service::AllocatePool, "AllocatePool",
     [](Firmware& firmware, EFI_BOOT_SERVICES* bs) {
       VOID* buffer = &gInterface;
       const EFI_STATUS status = bs->AllocatePool(EfiBootServicesData, 16, &buffer);
       // The effect counts only if the output was changed and names a live allocation.
       return Outcome{status, buffer != &gInterface && firmware.FindAllocation(buffer)};
     }},
    {Service::FreePool, "FreePool",
     [](Firmware& firmware, EFI_BOOT_SERVICES* bs) {
       VOID* buffer = nullptr;
       // The buffer to free is taken from the model directly, leaving FreePool as the one call
       // made through the table. When the free is made to fail, the allocation is still there and
       // the effect is false.
       firmware.AllocatePool(EfiBootServicesData, 16, &buffer);
       const EFI_STATUS status = bs->FreePool(buffer);
       return Outcome{status, !firmware.FindAllocation(buffer)};
     }},
    {Service::InstallProtocolInterface, "InstallProtocolInterface",
     [](Firmware& firmware, EFI_BOOT_SERVICES* bs) {
       // Starting from null makes each run create its own handle, so handles left by earlier runs
       // do not turn it into a refused duplicate.
       EFI_HANDLE handle = nullptr;
       const EFI_STATUS status =
           bs->InstallProtocolInterface(&handle, &gGuid, EFI_NATIVE_INTERFACE, &gInterface);
       return Outcome{status, handle != nullptr && firmware.HandleExists(handle)};
     }},
    {Service::UninstallProtocolInterface, "UninstallProtocolInterface",
     [](Firmware& firmware, EFI_BOOT_SERVICES* bs) {
       // A fresh handle with a single protocol: a successful uninstall removes the last protocol
       // and with it the handle, which makes the effect visible.
       EFI_HANDLE handle = firmware.CreateHandle(gGuid, &gInterface);
       const EFI_STATUS status = bs->UninstallProtocolInterface(handle, &gGuid, &gInterface);
       return Outcome{status, !firmware.HandleExists(handle)};
     }},
    {Service::InstallMultipleProtocolInterfaces, "InstallMultipleProtocolInterfaces",
     [](Firmware& firmware, EFI_BOOT_SERVICES* bs) {
       EFI_HANDLE handle = nullptr;
       const EFI_STATUS status =
           bs->InstallMultipleProtocolInterfaces(&handle, &gGuid, &gInterface, nullptr);
       return Outcome{status, handle != nullptr && firmware.HandleExists(handle)};
     }},
    {Service::UninstallMultipleProtocolInterfaces, "UninstallMultipleProtocolInterfaces",
     [](Firmware& firmware, EFI_BOOT_SERVICES* bs) {
       EFI_HANDLE handle = firmware.CreateHandle(gGuid, &gInterface);
       const EFI_STATUS status =
           bs->UninstallMultipleProtocolInterfaces(handle, &gGuid, &gInterface, nullptr);
       return Outcome{status, !firmware.HandleExists(handle)};
     }},
    {Service::LocateProtocol, "LocateProtocol",
     [](Firmware& firmware, EFI_BOOT_SERVICES* bs) {
       // The handle is created on the first run and reused later, since a lookup does not consume
       // it.
       if (firmware.HandlesWith(gGuid).empty()) {
         firmware.CreateHandle(gGuid, &gInterface);
       }
       // Set to an address other than the interface, so the effect is false whether a failing call
       // clears the output or leaves it.
       VOID* found = &gGuid;
       const EFI_STATUS status = bs->LocateProtocol(&gGuid, nullptr, &found);
       return Outcome{status, found == &gInterface};
     }},
};

class FaultTest : public FirmwareTest, public ::testing::WithParamInterface<FaultCase> {};

// With a count of 2, the call made before arming is not counted, the first call after it passes as
// number 1, the second fails as number 2, and the third passes because the fault is spent.
TEST_P(FaultTest, TheNthCallAfterArmingFailsAndDoesNothingElse) {
  const FaultCase& c = GetParam();
  const Outcome before = c.call(firmware, bs);
  firmware.FailCall(c.service, 2, EFI_DEVICE_ERROR);
  const Outcome first = c.call(firmware, bs);
  const Outcome second = c.call(firmware, bs);
  const Outcome third = c.call(firmware, bs);

  EXPECT_EQ(before.status, EFI_SUCCESS);
  EXPECT_TRUE(before.effect);
  EXPECT_EQ(first.status, EFI_SUCCESS);
  EXPECT_TRUE(first.effect);
  EXPECT_EQ(second.status, EFI_DEVICE_ERROR);
  EXPECT_FALSE(second.effect);
  EXPECT_EQ(third.status, EFI_SUCCESS);
  EXPECT_TRUE(third.effect);
  EXPECT_FALSE(firmware.FaultArmed(c.service));

  std::vector<bool> injected;
  for (const ServiceCall& call : trace.Calls(c.name)) {
    injected.push_back(call.injected);
  }
  // The four entries are the calls in order, so the fault sits at index 2, the second call after
  // arming. Setup that traced a call under the same name would shift this list.
  EXPECT_EQ(injected, (std::vector<bool>{false, false, true, false}));
}

INSTANTIATE_TEST_SUITE_P(Services, FaultTest, ::testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A count of 1 means the very next call. Zero has no call to stand for and is rejected when the
// fault is armed.
TEST_F(FirmwareTest, FaultCountingStartsAtOne) {
  EXPECT_THROW(firmware.FailCall(Service::AllocatePool, 0, EFI_OUT_OF_RESOURCES),
               std::invalid_argument);
  firmware.FailCall(Service::AllocatePool, 1, EFI_OUT_OF_RESOURCES);
  VOID* buffer = nullptr;
  EXPECT_EQ(bs->AllocatePool(EfiBootServicesData, 56, &buffer), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(firmware.OutstandingAllocations(), 0u);
}

// ---- System table

TEST_F(FirmwareTest, ConfigurationTableStaysInStepWithTheSystemTable) {
  EFI_SYSTEM_TABLE* st = firmware.SystemTable();
  EXPECT_EQ(st->BootServices, bs);
  EXPECT_EQ(st->Hdr.Signature, EFI_SYSTEM_TABLE_SIGNATURE);
  EXPECT_EQ(st->NumberOfTableEntries, 0u);
  EXPECT_EQ(st->ConfigurationTable, nullptr);

  int table = 0;
  firmware.AddConfigurationTable(kGuidA, &table);
  firmware.PublishHobList();
  // Both entries are read through st again after the change, because the table pointer was null
  // before the first entry was added.
  ASSERT_EQ(st->NumberOfTableEntries, 2u);
  EXPECT_EQ(Guid{st->ConfigurationTable[0].VendorGuid}, Guid{kGuidA});
  EXPECT_EQ(st->ConfigurationTable[0].VendorTable, &table);
  EXPECT_EQ(Guid{st->ConfigurationTable[1].VendorGuid}, Guid{kHobListGuid});
  EXPECT_EQ(st->ConfigurationTable[1].VendorTable, firmware.HobList().Data());
  // The system table's checksum covers the entry count and the table pointer, so it must be
  // recomputed whenever entries are added or cleared.
  EXPECT_TRUE(HeaderCrcHolds(st, sizeof *st));

  firmware.ClearConfigurationTable();
  EXPECT_EQ(st->NumberOfTableEntries, 0u);
  EXPECT_EQ(st->ConfigurationTable, nullptr);
  EXPECT_TRUE(HeaderCrcHolds(st, sizeof *st));
}

TEST_F(FirmwareTest, MemoryServicesCopyFillAndChecksum) {
  // An array and not a pointer to a literal, because the copy and fill below write into it.
  char text[] = "123456789";
  UINT32 crc = 0;
  EXPECT_EQ(bs->CalculateCrc32(text, 9, &crc), EFI_SUCCESS);
  // The well-known check value of CRC-32 for the nine digits; the length of 9 leaves out the
  // terminating zero.
  EXPECT_EQ(crc, 0xCBF43926u);
  EXPECT_EQ(bs->CalculateCrc32(text, 0, &crc), EFI_INVALID_PARAMETER);

  bs->CopyMem(text + 2, text, 4);  // overlapping, as CopyMem allows
  // The original "1234" lands at index 2, giving "12" + "1234" + "789". A plain byte-by-byte
  // forward copy would reread bytes it had already overwritten and give "121212789".
  EXPECT_STREQ(text, "121234789");
  // SetMem takes the length before the value, the reverse of memset.
  bs->SetMem(text, 3, 'z');
  EXPECT_STREQ(text, "zzz234789");
  EXPECT_EQ(trace.Calls("CopyMem")[0].size, 4u);
}

}  // namespace
}  // namespace quarn::model
