// Recording boot-service calls and injecting faults into them.
#include "Firmware/ServiceCalls.h"

#include <stdexcept>

namespace quarn::model {

void ServiceCalls::FailCall(Service service, unsigned nth, EFI_STATUS status) {
  if (nth == 0) {
    throw std::invalid_argument("fault injection counts calls from 1");
  }
  // One fault is held per service, so a second FailCall for the same service replaces the first
  // and starts counting anew.
  faults_[service] = {nth, status};
}

std::optional<EFI_STATUS> ServiceCalls::TakeFault(Service service) {
  const auto found = faults_.find(service);
  // Each call counts down once. With nth 2, the first call leaves 1 and goes through, the second
  // reaches 0 and takes the fault, and the erase lets the third through.
  if (found == faults_.end() || --found->second.remaining != 0) {
    return std::nullopt;
  }
  const EFI_STATUS status = found->second.status;
  faults_.erase(found);
  return status;
}

EFI_STATUS ServiceCalls::Record(ServiceCall call) {
  // Copied out first, because call is moved into the trace.
  const EFI_STATUS status = call.status;
  trace_.Record({.kind = AccessKind::BootService, .call = std::move(call)});
  return status;
}

}  // namespace quarn::model
