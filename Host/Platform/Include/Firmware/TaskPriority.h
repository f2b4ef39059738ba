// The task priority level in force, with the RaiseTPL and RestoreTPL
// services. Real firmware does not check their arguments; the model refuses
// a raise to a lower TPL or past TPL_HIGH_LEVEL, and a restore to a higher
// one, leaves the TPL alone and records EFI_INVALID_PARAMETER, so that the
// caller's error shows in the trace.
//
// Copyright (c) 2026, Quarn Firmware. All rights reserved.
// SPDX-License-Identifier: BSD-2-Clause-Patent
#pragma once

#include "Firmware/ServiceCalls.h"

namespace quarn::model {

class TaskPriority {
 public:
  explicit TaskPriority(ServiceCalls& calls) : calls_(calls) {}
  TaskPriority(const TaskPriority&) = delete;
  TaskPriority& operator=(const TaskPriority&) = delete;

  EFI_TPL Current() const { return tpl_; }
  // Sets the TPL in force, as if the image were called at it; not traced.
  // Throws std::invalid_argument above TPL_HIGH_LEVEL.
  void Set(EFI_TPL tpl);

  EFI_TPL RaiseTpl(EFI_TPL newTpl);
  void RestoreTpl(EFI_TPL oldTpl);

 private:
  ServiceCalls& calls_;
  EFI_TPL tpl_ = TPL_APPLICATION;
};

}  // namespace quarn::model
