/*
 * Reads the form's enabled state in the initializers, before the body disables it; the destructor
 * writes that reading back.
 */
#include "app/forms/busy.h"

#include "platform/ui/control.h"

namespace tb {

TBusyScope::TBusyScope(TControl* form)
    : hourglass_(TCursor::HourGlass), form_(form), wasEnabled_(form != nullptr && form->Enabled()) {
  if (form_ != nullptr) form_->SetEnabled(false);
}

TBusyScope::~TBusyScope() {
  if (form_ != nullptr) form_->SetEnabled(wasEnabled_);
}

}  // namespace tb
