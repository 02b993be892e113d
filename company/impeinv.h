// TfrmImpeinv: loads the nine e-invoicing code lists of the tax authority from text files in the
// company's data directory into the company's code tables. The file work is codeimport.h (codes
// updated or added, records kept); the window checks that all nine files are there, asks for and
// checks exclusive use, and reports each list's count.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/form.h"
#include "platform/ui/labels.h"

namespace tb {

inline constexpr const char* SEinvoiceFilesMissing = "Error! One or more files not found";
// A run that failed part-way: the transaction leaves every table as it was.
inline constexpr const char* SListsNotImported =
    "The code lists could not be imported at this time. None of the lists was imported. Please try again later.";
// After the list of the lines refused.
inline constexpr const char* SCorrectListsAndImportAgain =
    "None of the lists was imported. Correct these lines and import the lists again.";
inline constexpr const char* SOnlyPersonQuestion = "Are you sure you are the only person using this program?";

class TfrmImpeinv : public TForm {
 public:
  TfrmImpeinv();

  THtmlLabel lblCaution;
  TGroupBox grpList;
  TLabel lblPresent, lblImported;
  // One row per list, in processing order: its label, "File Present" and "Imported" boxes.
  std::vector<std::unique_ptr<TLabel>> lblFiles;
  std::vector<std::unique_ptr<TCheckBox>> chkPresent;
  std::vector<std::unique_ptr<TCheckBox>> chkImported;
  TButton cmdOK, cmdCancel;
  TStatusBar staBar;

  void FormShow();
  void FormKeyPress(char& key);
  void cmdOKClick();
  void cmdCancelClick();

  // The refused lines the message lists.
  static constexpr size_t kRefusedShown = 20;

 private:
  bool firstShow_ = true;
};

}  // namespace tb
