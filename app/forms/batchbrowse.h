#pragma once

// The layout the batch managers share: a batch row (caption, batch box, batch description) above
// the list when batches are chosen, and below the list the rows of the validation text, the
// transfer target with its Start button, and the status text with its gauge.

#include "app/forms/browseform.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/edits.h"
#include "platform/ui/labels.h"
#include "platform/ui/lists.h"

namespace tb {

// The manager's own controls the shared layout places.
struct TBatchManagerControls {
  TLabel& BatchCaption;
  TComboBox& BatchBox;
  TLabel& BatchDesc;
  TLabel& Valerror;
  TLabel& TargetCaption;
  TEdit& Target;
  TButton& Start;
  TLabel& Status;
  TProgressBar& Gauge;
};

// Lays the list out (the base's placement), then moves the list and its buttons down by a row
// when a batch is chosen, places the batch row above them and the rows below, and grows the form.
void PlaceBatchManagerControls(TBrowseForm& form, bool choosesBatch, const TBatchManagerControls& c);

}  // namespace tb
