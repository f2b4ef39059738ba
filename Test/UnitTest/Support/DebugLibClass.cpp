#include "DebugLibClass.h"

#include "DriverReports.h"

namespace quarn::test {

DebugLibClass::DebugLibClass(const DriverHarness& harness)
    : Print(harness.Symbol<decltype(Print)>("DebugPrint")),
      VPrint(harness.Symbol<decltype(VPrint)>("DebugVPrint")),
      BPrint(harness.Symbol<decltype(BPrint)>("DebugBPrint")),
      Assert(harness.Symbol<decltype(Assert)>("DebugAssert")),
      ClearMemory(harness.Symbol<decltype(ClearMemory)>("DebugClearMemory")),
      AssertEnabled(harness.Symbol<decltype(AssertEnabled)>("DebugAssertEnabled")),
      PrintEnabled(harness.Symbol<decltype(PrintEnabled)>("DebugPrintEnabled")),
      CodeEnabled(harness.Symbol<decltype(CodeEnabled)>("DebugCodeEnabled")),
      ClearMemoryEnabled(harness.Symbol<decltype(ClearMemoryEnabled)>("DebugClearMemoryEnabled")),
      PrintLevelEnabled(harness.Symbol<decltype(PrintLevelEnabled)>("DebugPrintLevelEnabled")) {}

void AssertEfiError(const DebugLibClass& api, EFI_STATUS status, const char* file, UINTN line) {
  if (!api.AssertEnabled() || !EFI_ERROR(status)) {
    return;
  }
  if (api.PrintEnabled() && api.PrintLevelEnabled(kErrorLevel)) {
    api.Print(kErrorLevel, "\nASSERT_EFI_ERROR (Status = %r)\n", status);
  }
  api.Assert(file, line, ErrorStatusDescription().c_str());
}

VOID EFIAPI PrintThroughVaList(const DebugLibClass* api, UINTN level, const CHAR8* format, ...) {
  VA_LIST marker;
  VA_START(marker, format);
  api->VPrint(level, format, marker);
  VA_END(marker);
}

}  // namespace quarn::test
