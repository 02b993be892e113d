/*
 * Builds the window and runs the import from it. The constructor makes one row of controls per
 * entry of EinvoiceLists(), and the three control vectors share that list's index. FormShow ticks
 * the files found and enables Start only when none is missing. cmdOKClick then asks, takes the
 * company, imports the files in one call and ends in a failure, a refusal or ticked rows, followed
 * by the closing count.
 */
#include "company/impeinv.h"

#include <exception>
#include <string>
#include <vector>

#include "app/data/settings.h"
#include "app/forms/busy.h"
#include "app/forms/savetx.h"
#include "company/backup.h"
#include "company/codeimport.h"
#include "engine/components/tabrasession.h"
#include "platform/os/osfile.h"
#include "platform/ui/application.h"
#include "platform/ui/frontend.h"

namespace tb {

namespace {

// Component names as the window's rows call them: chkClassify, chkClassify2, ...
std::string RowName(const TEinvoiceList& list) {
  // The label up to its first dot, or all of it without one. A trailing 2 marks a row's second
  // box, so Currency2 is shortened to give chkCurrency and chkCurrency2.
  std::string stem = list.Label;
  stem = stem.substr(0, stem.find('.'));
  if (stem == "Currency2") stem = "Currency";
  return stem;
}

std::string FilePath(const TEinvoiceList& list) { return DataPath + "/" + list.File; }

}  // namespace

TfrmImpeinv::TfrmImpeinv()
    : TForm("frmImpeinv"),
      lblCaution(this, "lblCaution"),
      grpList(this, "grpList"),
      lblPresent(&grpList, "lblPresent"),
      lblImported(&grpList, "lblImported"),
      cmdOK(this, "cmdOK"),
      cmdCancel(this, "cmdCancel"),
      staBar(this, "staBar") {
  SetCaption("Import E-Invoice Text Files");
  SetBorderStyle(TBorderStyle::Single);
  SetPosition(TFormPosition::ScreenCenter);
  SetClientSize(470, 380);
  SetKeyPreview(true);

  lblCaution.SetBounds(8, 8, 454, 34);
  lblCaution.SetWordWrap(true);
  lblCaution.SetCaption("<B><FONT color=\"#FF0000\">CAUTION</FONT></B>: Exclusive use of this program is required. "
                        "Data in the tables will be overwritten!");
  grpList.SetBounds(8, 46, 454, 270);
  grpList.SetCaption("File List");
  grpList.SetEnabled(false);
  lblPresent.SetBounds(150, 18, 90, 16);
  lblPresent.SetCaption("File Present");
  lblImported.SetBounds(250, 18, 190, 16);
  lblImported.SetCaption("Imported");
  int y = 40;
  // Nine rows 25 apart starting at 40 put the last at 240, and its box ends at 260, inside the
  // group's height of 270. More lists need a taller group.
  for (const TEinvoiceList& list : EinvoiceLists()) {
    const std::string row = RowName(list);
    auto label = std::make_unique<TLabel>(&grpList, "lbl" + row);
    label->SetBounds(12, y + 2, 130, 16);
    label->SetCaption(list.Label);
    auto present = std::make_unique<TCheckBox>(&grpList, "chk" + row);
    present->SetBounds(170, y, 20, 20);
    auto imported = std::make_unique<TCheckBox>(&grpList, "chk" + row + "2");
    imported->SetBounds(250, y, 200, 20);
    // The vectors hold pointers, so a control keeps its address when a vector grows.
    lblFiles.push_back(std::move(label));
    chkPresent.push_back(std::move(present));
    chkImported.push_back(std::move(imported));
    y += 25;
  }
  cmdOK.SetBounds(294, 322, 80, 26);
  cmdOK.SetCaption("&Start");
  cmdCancel.SetBounds(382, 322, 80, 26);
  cmdCancel.SetCaption("Cancel");
  cmdCancel.SetCancel(true);
  staBar.SetBounds(0, 356, 470, 24);
  staBar.SetPanels({{.Text = "Ready", .Width = 470, .Alignment = taCenter, .Bold = true}});

  OnShow = [this](TUiComponent&) { FormShow(); };
  OnKeyPress = [this](TUiComponent&, char& key) { FormKeyPress(key); };
  cmdOK.OnClick = [this](TUiComponent&) { cmdOKClick(); };
  cmdCancel.OnClick = [this](TUiComponent&) { cmdCancelClick(); };
}

void TfrmImpeinv::FormShow() {
  // The files are looked for once per window; a file added later is noticed only by a new window.
  if (!firstShow_) return;
  bool all = true;
  for (size_t i = 0; i < EinvoiceLists().size(); ++i) {
    const bool present = OSFileExists(OSPath(FilePath(EinvoiceLists()[i])));
    chkPresent[i]->SetChecked(present);
    // Does not leave the loop at the first missing file, so each box shows the state of its own
    // file.
    all = all && present;
  }
  cmdOK.SetEnabled(all);
  if (!all) {
    staBar.SetPanelText(0, SEinvoiceFilesMissing);
    cmdCancel.SetFocus();
  }
  firstShow_ = false;
  Application().SetCursor(TCursor::Default);
}

void TfrmImpeinv::FormKeyPress(char& key) {
  if (key != '\r') return;
  // Enter moves to the next control; zeroing the key, passed by reference, marks it as used.
  key = 0;
  SelectNext(true);
}

void TfrmImpeinv::cmdCancelClick() { SetModalResult(TModalResult::Cancel); }

void TfrmImpeinv::cmdOKClick() {
  // Any answer but Yes leaves before a button is disabled, so Start can be clicked again.
  if (MessageBox(SOnlyPersonQuestion, "Confirm", TMsgDlgType::Confirmation, mbYes | mbNo, TModalResult::No) !=
      TModalResult::Yes)
    return;
  // The question is backed by a check: another workstation with the company open is refused.
  if (!TakeCompanyForExclusiveUse()) return;
  // Start is not enabled again below: one window makes one run, whatever its outcome.
  cmdOK.SetEnabled(false);
  cmdCancel.SetEnabled(false);
  std::vector<TEinvoiceFile> files;
  std::vector<size_t> rows;  // the window's row of each file
  for (size_t i = 0; i < EinvoiceLists().size(); ++i) {
    const TEinvoiceList& list = EinvoiceLists()[i];
    // The disk is asked again, as a file may have gone since FormShow. If the file of list 2 is
    // gone, files[2] belongs to list 3 and rows[2] is 3.
    if (!OSFileExists(OSPath(FilePath(list)))) continue;
    files.push_back({&list, OSPath(FilePath(list))});
    rows.push_back(i);
  }
  staBar.SetPanelText(0, "Importing...");
  TEinvoiceImportResult result;
  // The exception is carried out of the block so that the busy scope has ended before a message is
  // shown.
  std::exception_ptr failure;
  {
    const TBusyScope busy(this);
    try {
      result = ImportEinvoiceLists(files);
    } catch (const std::exception&) {
      failure = std::current_exception();
    }
  }
  staBar.SetPanelText(0, "Ready");
  // Tested before result, which still holds its initial value when the import threw.
  if (failure) {
    // The transaction left every table as it was.
    ShowFailure(failure, ERefusal(SListsNotImported), this);
  } else if (!result.Imported()) {
    const size_t n = result.Refused.size();
    ShowWarning(std::to_string(n) + (n == 1 ? " line cannot" : " lines cannot") + " be imported as written:\r\n\r\n" +
                RefusedRowsText(result.Refused, kRefusedShown) + "\r\n\r\n" + SCorrectListsAndImportAgain);
  } else {
    // Counts runs parallel to files, and rows leads from there back to the window's row.
    for (size_t k = 0; k < files.size(); ++k) {
      chkImported[rows[k]]->SetChecked(true);
      chkImported[rows[k]]->SetCaption(ImportedCountText(result.Counts[k]));
    }
  }
  // The lists go in together or not at all, so the count is either 0 or the number of files.
  const size_t processed = result.Imported() && !failure ? files.size() : 0;
  MessageDlg(std::to_string(processed) + (processed == 1 ? " file" : " files") + " out of 9 processed",
             TMsgDlgType::Information, mbOK);
  cmdCancel.SetCaption("Close");
  cmdCancel.SetEnabled(true);
  cmdCancel.SetFocus();
}

}  // namespace tb
