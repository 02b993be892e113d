// TfrmCoseled, "Company Names": adds company names one after another (Tag 5000205) or changes
// the current name of the shared company-names list (Tag 5000210). A name must not repeat
// another; an empty name becomes "NAME REQUIRED". A changed name is carried over to every
// company list entry filed under it. Leaves the saved name's record in SelectedRecord. A name
// another workstation changed or deleted since the form loaded it is not written over: the save
// is refused and the name shown as stored.
#pragma once

#include <cstdint>
#include <string>

#include "app/data/dtatemp.h"
#include "app/forms/entryform.h"
#include "app/helpers/modulecodes.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/edits.h"
#include "platform/ui/labels.h"

namespace tb {

inline constexpr int32_t kCompanyNameAdd = code::CompanyNamesAdd;
inline constexpr int32_t kCompanyNameChange = code::CompanyNamesChange;
inline constexpr const char* kNewCompanyName = "*CHANGE ME*";

class TfrmCoseled : public TEntryForm {
 public:
  TfrmCoseled();

  TGroupBox grpData;
  TLabel lblConame;
  TEdit edtConame;
  TButton cmdOK, cmdCancel;

  void FormShow();
  void cmdOKClick();
  std::string CheckName();

 protected:
  void ShowStoredAgain() override;

 private:
  // Writes the name (and, changed, every entry filed under it) with its log row; record: the
  // name's record (the new one when adding).
  void SaveName(int32_t& record);
  void StartNewName();
  // The current name of the company-names list, kept as loaded.
  void LoadName();
  int32_t record_ = 0;  // the name being changed (0 in Add)
  TLoadedRows named_{kProgramDatabase};  // the name as loaded (program directory's database)
  bool firstShow_ = true;
};

}  // namespace tb
