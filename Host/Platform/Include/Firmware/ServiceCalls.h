// The one path every boot-service call of the model takes. The call is
// recorded in the trace with its arguments and its result; for the services
// listed in Service, a fault armed by a test can answer in place of the
// service, which then does nothing else.
//
// A service hands Serve the call as its arguments fill it and a function
// for its own work. That function fills in what the service hands out and
// returns the status; Serve records the call with it and returns it.
//
// Copyright (c) 2026, Quarn Firmware. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#pragma once

#include <map>
#include <optional>
#include <utility>

#include "Trace.h"

namespace quarn::model {

// The services fault injection can make fail.
enum class Service {
  AllocatePool,
  FreePool,
  InstallProtocolInterface,
  UninstallProtocolInterface,
  InstallMultipleProtocolInterfaces,
  UninstallMultipleProtocolInterfaces,
  LocateProtocol,
};

class ServiceCalls {
 public:
  explicit ServiceCalls(Trace& trace) : trace_(trace) {}
  ServiceCalls(const ServiceCalls&) = delete;
  ServiceCalls& operator=(const ServiceCalls&) = delete;

  // The nth call (1-based) of `service` from now returns `status`. Throws
  // std::invalid_argument for nth 0. Replaces a fault armed before.
  void FailCall(Service service, unsigned nth, EFI_STATUS status);
  bool FaultArmed(Service service) const { return faults_.contains(service); }

  // A service no fault can be injected into.
  template <typename Work>
  EFI_STATUS Serve(ServiceCall call, Work&& work) {
    call.status = std::forward<Work>(work)(call);
    return Record(std::move(call));
  }

  // A service fault injection can make fail: when its armed fault comes due,
  // `work` does not run and the call carries the fault's status.
  template <typename Work>
  EFI_STATUS Serve(Service service, ServiceCall call, Work&& work) {
    if (const std::optional<EFI_STATUS> fault = TakeFault(service)) {
      call.status = *fault;
      call.injected = true;
      return Record(std::move(call));
    }
    return Serve(std::move(call), std::forward<Work>(work));
  }

 private:
  struct Fault {
    unsigned remaining;
    EFI_STATUS status;
  };

  // Counts one call of `service`; the status of its fault when this call is
  // the one it was armed for.
  std::optional<EFI_STATUS> TakeFault(Service service);
  // Records the call and returns its status.
  EFI_STATUS Record(ServiceCall call);

  Trace& trace_;
  std::map<Service, Fault> faults_;
};

}  // namespace quarn::model
