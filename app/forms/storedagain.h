// ShowStoredAgain of an entry form that reads its record itself (TEntryForm::ShowStoredAgain):
// the record read again when it is still stored, with nothing counted as changed; otherwise the
// form treats it as deleted.
//
//   void TfrmWcdet::ShowStoredAgain() { LoadStoredAgain(*this, "wclaims", record_, [this] { LoadRecord(); }); }
//
// User-interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/forms/entryform.h"
#include "app/forms/loadedrows.h"

namespace tb {

// load reads the record again (and keeps its rows in the form's LoadedRows).
inline void LoadStoredAgain(TEntryForm& form, const std::string& table, int32_t record,
                            const std::function<void()>& load) {
  if (StoredRowOf(table, record).empty()) {
    form.StoredRowsChanged(true);
    return;
  }
  load();
  form.SetFieldsChanged(false);
}

}  // namespace tb
