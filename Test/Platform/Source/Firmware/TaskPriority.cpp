// The TPL and its two services.
#include "Firmware/TaskPriority.h"

#include <stdexcept>
#include <string>

namespace quarn::model {

void TaskPriority::Set(EFI_TPL tpl) {
  if (tpl > TPL_HIGH_LEVEL) {
    throw std::invalid_argument("TPL " + std::to_string(tpl) + " is above TPL_HIGH_LEVEL");
  }
  tpl_ = tpl;
}

EFI_TPL TaskPriority::RaiseTpl(EFI_TPL newTpl) {
  // Saved before the body changes tpl_. The service returns a TPL and no status, so the caller
  // gets the old level even when the raise is refused and the refusal is not returned.
  const EFI_TPL old = tpl_;
  calls_.Serve({.name = "RaiseTPL", .tpl = newTpl, .previousTpl = old}, [&](ServiceCall&) {
    if (newTpl < old || newTpl > TPL_HIGH_LEVEL) {
      return EFI_INVALID_PARAMETER;
    }
    tpl_ = newTpl;
    return EFI_SUCCESS;
  });
  return old;
}

void TaskPriority::RestoreTpl(EFI_TPL oldTpl) {
  calls_.Serve({.name = "RestoreTPL", .tpl = oldTpl, .previousTpl = tpl_}, [&](ServiceCall&) {
    // Restoring to the current level is allowed; only going up is refused, and tpl_ then stays as
    // it was.
    if (oldTpl > tpl_) {
      return EFI_INVALID_PARAMETER;
    }
    tpl_ = oldTpl;
    return EFI_SUCCESS;
  });
}

}  // namespace quarn::model
