// TfrmArpcode: adds, changes and displays a debtor (ardata) or a creditor (apdata) on five tabs:
// Details, E-Invoicing, Control, Shipping (debtors) and Remarks. The side and the mode come from
// the module code it is opened with (debtors 1000605/10/15, creditors 2000010/15/20).
//
//  - Change and display edit the current row of the shared party list (qryArdata / qryApdata);
//    add starts from the new-party defaults ("NEW CODE", "New Name", state "14", "MYS", "MYR",
//    statement and reminder flags on) and stays open for the next party after each save.
//  - Field checks (arpcoderules.h) mark a wrong field yellow with its message as hint and keep
//    Save disabled; they run on leaving a field and once on showing for the fields a new party
//    must fill. A code beginning with "!" disables the E-Invoicing, Control and Shipping tabs.
//  - The debtor's shipping addresses live in the form's list (shiplist.h), edited through
//    TfrmShipdet and shown on the Shipping tab as a grid of code and name; the save writes the
//    party, its user-log row and the addresses in one transaction (arpsave.h), and puts the
//    saved record into SelectedRecord.
//  - Enter moves to the next control, except in the remarks while they are being changed.
//
// Ownership: the form owns its controls and the shipping list; the shared lists it opened are
// closed again when it closes. User-interface thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/forms/entryform.h"
#include "app/forms/savetx.h"
#include "documents/arpsave.h"
#include "documents/shiplist.h"
#include "platform/db/datasource.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/labels.h"
#include "platform/ui/lists.h"

namespace tb {
class TTabraQuery;
}

namespace tb::documents {

inline constexpr const char* SPartyNotSaved = SRecordNotSaved;
inline constexpr const char* SPartyDiscard =
    "One or more fields have been updated. Are you sure you want to discard these changes?";
inline constexpr const char* SDeleteShipQuestion = "Are you sure you want to delete this shipping address?";

class TfrmArpcode : public TEntryForm {
 public:
  // tag: the module code; it fixes the side, the mode and the layout.
  explicit TfrmArpcode(int32_t tag);
  ~TfrmArpcode() override;

  TPageControl pgcArpcode{this, "pgcArpcode"};
  TTabSheet tabDetails{&pgcArpcode, "tabDetails"};
  TTabSheet tabEinvoice{&pgcArpcode, "tabEinvoice"};
  TTabSheet tabControl{&pgcArpcode, "tabControl"};
  TTabSheet tabShipping{&pgcArpcode, "tabShipping"};
  TTabSheet tabRemarks{&pgcArpcode, "tabRemarks"};

  // Details
  TEdit edtArpcode{&tabDetails, "edtArpcode"};
  TEdit edtArpname{&tabDetails, "edtArpname"};
  TEdit edtArpbrnno{&tabDetails, "edtArpbrnno"};
  TEdit edtArpgstno{&tabDetails, "edtArpgstno"};
  TDateEdit datArpgstdate{&tabDetails, "datArpgstdate"};
  TEdit edtArpsbappno{&tabDetails, "edtArpsbappno"};
  TDateEdit datArpsbappdate{&tabDetails, "datArpsbappdate"};
  TEdit edtArpadd1{&tabDetails, "edtArpadd1"};
  TEdit edtArpadd2{&tabDetails, "edtArpadd2"};
  TEdit edtArpadd3{&tabDetails, "edtArpadd3"};
  TEdit edtArppostcode{&tabDetails, "edtArppostcode"};
  TDBLookupComboBox cboArparearecno{&tabDetails, "cboArparearecno"};
  TDBLookupComboBox cboArpcountryrecno{&tabDetails, "cboArpcountryrecno"};
  TEdit edtArptel1{&tabDetails, "edtArptel1"};
  TEdit edtArptel2{&tabDetails, "edtArptel2"};
  TEdit edtArpfax{&tabDetails, "edtArpfax"};
  TEdit edtArpcp{&tabDetails, "edtArpcp"};
  TEdit edtArphp{&tabDetails, "edtArphp"};
  TEdit edtArpterms{&tabDetails, "edtArpterms"};
  TEdit edtArpcredit{&tabDetails, "edtArpcredit"};
  TEdit edtArpemail{&tabDetails, "edtArpemail"};
  TEdit edtArpwebsite{&tabDetails, "edtArpwebsite"};
  TSpinEdit spnArppriceno{&tabDetails, "spnArppriceno"};
  TDBLookupComboBox cboArpcurrencyrecno{&tabDetails, "cboArpcurrencyrecno"};
  TDBLookupComboBox cboArpmsicrecno{&tabDetails, "cboArpmsicrecno"};
  TButton cmdMsic{&tabDetails, "cmdMsic"};
  TDBLookupComboBox cboArpsprecno{&tabDetails, "cboArpsprecno"};

  // E-Invoicing
  TEdit edtNameE{&tabEinvoice, "edtNameE"};
  TGroupBox grpEinvoice{&tabEinvoice, "grpEinvoice"};
  TCheckBox chkArpeinv{&grpEinvoice, "chkArpeinv"};
  TEdit edtArptin{&grpEinvoice, "edtArptin"};
  TEdit edtArpicno{&grpEinvoice, "edtArpicno"};
  TEdit edtArppassportno{&grpEinvoice, "edtArppassportno"};
  TEdit edtArpexsstno{&grpEinvoice, "edtArpexsstno"};

  // Control
  TEdit edtNameC{&tabControl, "edtNameC"};
  TCheckBox chkArpstmt{&tabControl, "chkArpstmt"};
  TCheckBox chkArpreminder{&tabControl, "chkArpreminder"};
  TCheckBox chkArpinvoice{&tabControl, "chkArpinvoice"};
  TCheckBox chkArpodinv{&tabControl, "chkArpodinv"};
  TCheckBox chkArpocinv{&tabControl, "chkArpocinv"};
  TGroupBox grpEmail{&tabControl, "grpEmail"};
  TCheckBox chkArpemaildn{&grpEmail, "chkArpemaildn"};
  TCheckBox chkArpemailstmt{&grpEmail, "chkArpemailstmt"};
  TCheckBox chkArpemailinv{&grpEmail, "chkArpemailinv"};
  TCheckBox chkArpemailcn{&grpEmail, "chkArpemailcn"};
  TCheckBox chkArpemailrmd{&grpEmail, "chkArpemailrmd"};
  TCheckBox chkArpemailrct{&grpEmail, "chkArpemailrct"};
  TCheckBox chkArpemailqt{&grpEmail, "chkArpemailqt"};
  TCheckBox chkArpemailpayh{&grpEmail, "chkArpemailpayh"};

  // Shipping
  TEdit edtNameS{&tabShipping, "edtNameS"};
  TDBGrid grdShip{&tabShipping, "grdShip"};  // Code and Name of the addresses
  TButton cmdShipAdd{&tabShipping, "cmdShipAdd"};
  TButton cmdShipChange{&tabShipping, "cmdShipChange"};
  TButton cmdShipDisplay{&tabShipping, "cmdShipDisplay"};
  TButton cmdShipDelete{&tabShipping, "cmdShipDelete"};
  TLabel lblShipNote{&tabShipping, "lblShipNote"};

  // Remarks
  TEdit edtNameR{&tabRemarks, "edtNameR"};
  TMemo memArpremarks{&tabRemarks, "memArpremarks"};
  TButton cmdRemarks{&tabRemarks, "cmdRemarks"};
  TLabel lblRemarksHint{&tabRemarks, "lblRemarksHint"};

  TDBNavigator dbnArpcode{this, "dbnArpcode"};
  TButton cmdNext{this, "cmdNext"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TFieldSet fields;  // after the controls: its labels leave first

  TPartySide Side() const { return side_; }
  const TShipList& ShipList() const { return ships_; }

  // Handlers (also driven by tests).
  void cmdOKClick();
  void cmdNextClick();
  void ShipCommand(TEntryMode mode);
  void cmdShipDeleteClick();
  void cmdMsicClick();
  void cmdRemarksClick();

 protected:
  void FirstShow() override;
  void ShowStoredAgain() override;

 private:
  void DeclareRows();
  void LayOutForSide();
  void BindLists();
  TTabraQuery& PartyQuery() const;
  void LoadFromQuery();
  void KeepLoadedParty();
  void LoadNewParty();
  void LoadValues(const std::map<std::string, Variant>& values);
  void ShowNameOnTabs();  // the read-only name at the top of the other tabs
  void LoadShipList(int32_t record);
  void ShowShipList();
  TTabraQuery& ShipView();
  void ShipRowChanged();
  void RunShowingChecks();
  void RunRow(TControl& control);
  void CodeLeft();
  void SetTabsForCode();
  void EinvoiceClicked();
  void InvoicingClicked();
  std::string CodeCheck();
  std::string IdentityMessage() const;
  TParty PartyToSave() const;
  void SetCaptionForMode();
  void CloseLists();

  TPartySide side_;
  int32_t tag_;
  int32_t record_ = 0;                 // the party edited (0 while adding)
  std::map<std::string, Variant> row_;  // the row as loaded: columns the form does not show
  TShipList ships_;
  // The rows the Shipping grid shows: an in-memory result set mirroring ships_ (never written
  // to arship; the save does that).
  std::unique_ptr<TTabraQuery> shipView_;
  TDataSource dtsShip_{nullptr};
  bool fillingShips_ = false;
  TDataSource dtsArea_{nullptr}, dtsCountry_{nullptr}, dtsCurrency_{nullptr}, dtsMsic_{nullptr}, dtsSp_{nullptr},
      dtsParty_{nullptr};
  std::vector<std::string> openedLists_;  // the shared lists this form opened
};

}  // namespace tb::documents
