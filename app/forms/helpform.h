// TfrmHelpform: the code look-up dialog every code or number field opens on F2. The kind in the
// form's Tag (lookupkinds.h) decides the rows, columns, title, the value handed back and whether
// Add may create a missing code. The dialog never writes data.
//
// The callers' protocol: put the field's text into LookupChosenCode, call ShowCodeLookup, and
// when LookupChosenCode is then not empty write it back into the field. Select sets it (and
// DialogResult 1); Close leaves it as the caller set it (DialogResult 2).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/forms/lookupkinds.h"
#include "platform/db/datasource.h"
#include "platform/ui/buttons.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/form.h"

namespace tb {

class TTabraQuery;

// Opens the dialog for a kind, modally, and frees it.
void ShowCodeLookup(int32_t kind);

// What Add runs: the detail form of the add code (the program's registry of screens registers
// it; without it Add stays hidden).
using TLookupAddRunner = std::function<void(int32_t addCode)>;
void SetLookupAddRunner(TLookupAddRunner runner);

class TfrmHelpform : public TForm {
 public:
  TfrmHelpform();
  ~TfrmHelpform() override;

  TDBGrid grdGrid;
  TButton cmdAdd;
  TButton cmdOK;
  TButton cmdCancel;

  void FormShow();
  void FormClose();
  void grdGridKeyDown(uint16_t& key);
  void cmdOKClick();
  void cmdCancelClick();
  void cmdAddClick();

  const TLookupSpec& Spec() const { return spec_; }
  TTabraQuery* List() const { return list_; }

 private:
  void Position(const std::string& value);
  std::string KeyOfCurrentRow() const;

  TLookupSpec spec_;
  TTabraQuery* list_ = nullptr;
  std::unique_ptr<TDataSource> source_;
  std::string savedSql_;
  bool replacedSql_ = false;
  bool wasOpen_ = false;
  bool closed_ = false;
};

}  // namespace tb
