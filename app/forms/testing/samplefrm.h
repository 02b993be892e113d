// A small entry form of the tests' own, built on TEntryForm as every screen of the program is: a
// code that must not be blank, a name, "Sa&ve" and "Cancel". Saving counts the saves and, in Add
// mode, starts the next entry.
#pragma once

#include <string>

#include "app/forms/entryform.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/edits.h"
#include "platform/ui/labels.h"

namespace tb::formtest {

inline constexpr int64_t kAddCode = 9100005, kChangeCode = 9100010, kDisplayCode = 9100015;

class TfrmSample : public TEntryForm {
 public:
  TGroupBox grpData{this, "grpData"};
  TLabel lblCode{&grpData, "lblCode"};
  TEdit edtCode{&grpData, "edtCode"};
  TLabel lblName{&grpData, "lblName"};
  TEdit edtName{&grpData, "edtName"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  int saved = 0;

  TfrmSample() : TEntryForm("frmSample") {
    SetClientSize(360, 150);
    SetBorderStyle(TBorderStyle::Single);
    grpData.SetBounds(8, 8, 344, 90);
    grpData.SetCaption(" Sample ");
    lblCode.SetBounds(12, 22, 80, 16);
    lblCode.SetCaption("&Code:");
    lblCode.SetFocusControl(&edtCode);
    edtCode.SetBounds(100, 20, 120, 22);
    edtCode.SetCharCase(TEditCharCase::UpperCase);
    lblName.SetBounds(12, 54, 80, 16);
    lblName.SetCaption("&Name:");
    lblName.SetFocusControl(&edtName);
    edtName.SetBounds(100, 52, 230, 22);
    cmdOK.SetBounds(188, 110, 80, 28);
    cmdOK.SetCaption("Sa&ve");
    cmdCancel.SetBounds(272, 110, 80, 28);
    cmdCancel.SetCaption("Cancel");
    cmdCancel.SetCancel(true);
    cmdCancel.SetModalResult(TModalResult::Cancel);
    SetSaveButton(cmdOK);
    WatchField(edtCode);
    WatchField(edtName);
    AddFieldCheck(edtCode, [this] {
      return edtCode.Text().empty() ? std::string("Code cannot be blank") : std::string();
    });
    AddShowHandler([this] { FormShow(); });  // beside the screen's own show work
    cmdOK.OnClick = [this](TUiComponent&) { cmdOKClick(); };
  }

  void FormShow() {
    ModeFromTag({kAddCode, kChangeCode, kDisplayCode});
    TLoadScope load(*this);
    if (!Adding()) {
      edtCode.SetText("D1");
      edtName.SetText("AH CHONG'S TRADING");
    }
    SetEntryCaption("Sample Data");
    SetActiveControl(&edtCode);
  }

  void cmdOKClick() {
    if (!CheckAllFields()) return;
    RunBusy([this] {
      ++saved;
      if (Adding()) {
        StartNextEntry(
            [this] {
              edtCode.Clear();
              edtName.Clear();
            },
            edtCode);
        SetEntryCaption("Sample Data");
      } else {
        SetModalResult(TModalResult::OK);
      }
    });
  }
};

}  // namespace tb::formtest
