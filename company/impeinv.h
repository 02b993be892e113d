// TfrmImpeinv: loads the nine e-invoicing code lists of the tax authority from text files in the
// company's data directory into the company's code tables. The file work is codeimport.h (codes
// updated or added, records kept); the window checks that all nine files are there, asks for and
// checks exclusive use, and reports each list's count.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/form.h"
#include "platform/ui/labels.h"

namespace tb {

inline constexpr const char* SEinvoiceFilesMissing = "Error! One or more files not found";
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

 private:
  bool firstShow_ = true;
};

}  // namespace tb
