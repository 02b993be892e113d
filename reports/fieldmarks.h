// The failed-check marks of the report windows' fields: a field that fails its check turns
// yellow and carries the message as its hint, and counts once however often it fails; passing
// again restores the window colour and stops the count. The window keeps its action button
// (Print, Update) enabled only while the count is zero.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/control.h"

namespace tb {

class TFieldMarks {
 public:
  // Marks the field by the message (empty: passed); returns the fields marked now.
  int Mark(TControl& field, const std::string& message) {
    const auto it = std::find(fields_.begin(), fields_.end(), &field);
    if (message.empty()) {
      if (it != fields_.end()) fields_.erase(it);
      field.SetColor(clWindow);
    } else {
      if (it == fields_.end()) fields_.push_back(&field);
      field.SetColor(clYellow);
    }
    field.SetHint(message);
    return Count();
  }
  int Count() const { return static_cast<int>(fields_.size()); }

 private:
  std::vector<TControl*> fields_;  // borrowed: the window's own fields
};

}  // namespace tb
