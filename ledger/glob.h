// TfrmGlob: the opening balances of the general ledger, and through it of the debtors and
// creditors ("Manage General Ledger, Debtors' and Creditors' Opening Balances").
//
// Opened from the main window (GlOpeningBalancesManage). It loads the three working sets, the
// shared in-memory result sets qryGlob (GL lines), qryArob and qryApob (debtors' and creditors'
// opening items), shows the GL lines with their debit and credit totals and keeps three status
// panels: the GL lines balance; the debtors' control account equals the debtors' items; the
// creditors' likewise. Add, Change and Display open TfrmGlobdet on a line; Delete removes a line
// from the working set (a control account's line takes its party items with it); "&DLOB" and
// "&CLOB" open the party browse (TfrmArpob of the documents area, through the screen registry);
// "&FAOB" the fixed assets' opening balances (the asset list of the maintenance area in its
// opening-balance mode, where an asset taken over gets its cost and depreciation brought forward).
// Nothing reaches the tables until Save, which replaces every GL, debtors' and creditors' opening
// row in one transaction (globsave.h) and closes the form; Save is enabled only while the panels
// allow it and the opening date is right. Opening rows another workstation changed since the
// working sets were read are not written over: the save is refused and the sets read again.
//
// User-interface thread only; the form owns its controls; the working sets belong to the query
// data module and are closed (their changes dropped) when the form closes.
#pragma once

#include <cstdint>
#include <string>

#include "app/forms/entryform.h"
#include "ledger/globrules.h"
#include "platform/db/datasource.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/fieldrows.h"

namespace tb {
class TTabraQuery;
}

namespace tb::ledger {

// The party browse's registered name (documents area).
inline constexpr const char* kPartyOpeningForm = "TfrmArpob";
// The asset list's registered name (maintenance area).
inline constexpr const char* kAssetOpeningForm = "TfrmAssetbrow";

class TfrmGlob : public TEntryForm {
 public:
  TfrmGlob();
  ~TfrmGlob() override;

  TPanel pnlTop{this, "pnlTop"};
  TDateEdit datObdate{&pnlTop, "datObdate"};
  TProgressBar gauPrg{&pnlTop, "gauPrg"};
  TDBGrid grdGrid{this, "grdGrid"};
  TButton cmdAdd{this, "cmdAdd"};
  TButton cmdChange{this, "cmdChange"};
  TButton cmdDisplay{this, "cmdDisplay"};
  TButton cmdDelete{this, "cmdDelete"};
  TButton cmdArob{this, "cmdArob"};
  TButton cmdApob{this, "cmdApob"};
  TButton cmdFaob{this, "cmdFaob"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TStatusBar staBar{this, "staBar"};
  TFieldSet fields;  // after the controls: its labels leave first

  // The buttons.
  void OpenLine(int32_t code);  // Add, Change or Display by module code
  void cmdDeleteClick();
  void OpenParties(bool debtors);
  void cmdFaobClick();
  void cmdOKClick();

  // The checks: the GL balance (panel 1) and the control panels (2 debtors, 3 creditors).
  void CheckGlBalance();
  void CheckControls(bool debtors, bool creditors);
  // The opening date on leaving it (marks the picker).
  void CheckObDate();

  // Lines or party items changed since the form opened (the program-wide DetailModified).
  bool FieldsChanged() const;
  const TObPanel& Panel(int index) const { return panels_[index - 1]; }
  TTabraQuery& Lines() const { return *glob_; }

 protected:
  void FirstShow() override;
  void ShowStoredAgain() override;

 private:
  // The stored opening rows kept as loaded (the save replaces them all), then the three working
  // sets read and judged.
  void LoadBooks();
  void PaintPanel(int index, const TObPanel& panel);
  void EnablePartyButtons();
  void UpdateSave();
  bool CloseQuery();
  // The signed amount of the first line of an account type ("DL", "CL"); 0 when none.
  Currency ControlAmount(const char* type);

  TTabraQuery* glob_ = nullptr;
  TTabraQuery* arob_ = nullptr;
  TTabraQuery* apob_ = nullptr;
  TDataSource dtsGlob_{nullptr};
  TObPanel panels_[3];
  std::string dateMessage_;
  TColor dateColor_ = clWindow;
};

}  // namespace tb::ledger
