// ShowStoredAgain of an entry form (TEntryForm::ShowStoredAgain) that reads its record itself:
// the record read again when it is still stored, with nothing counted as changed; otherwise the
// form treats it as deleted. Of a form that loads its record from a shared list: the list read
// again and standing on the record, then loaded; when the list no longer holds it, as deleted.
//
//   void TfrmWcdet::ShowStoredAgain() { LoadStoredAgain(*this, "wclaims", record_, [this] { LoadRecord(); }); }
//   void TfrmGlcode::ShowStoredAgain() { LoadFromListAgain(*this, "qryGlac", record_, [this] { LoadFromList(); }); }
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

// load shows the list's current row (and keeps its rows in the form's LoadedRows). False when the
// record is gone (the form then treats it as deleted).
inline bool LoadFromListAgain(TEntryForm& form, const std::string& list, int32_t record,
                              const std::function<void()>& load) {
  if (!ReopenListAt(list, record)) {
    form.StoredRowsChanged(true);
    return false;
  }
  load();
  return true;
}

}  // namespace tb
