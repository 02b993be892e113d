// TfrmPrefer: "Change Preferences", the one screen on which a user changes the company's
// preferences row (table prefer): identity, entry dates, fiscal start, ageing, decimals, default
// GL codes, the numbering of every source document, the e-mail settings with their SMTP test,
// control switches, e-invoicing identity and miscellaneous settings.
//
// The window loads the row once, at its first showing, into two copies: the row as loaded and
// the row as edited. The controls show the edited copy; nothing reaches the table until Save,
// which writes in one transaction only the columns whose edited value differs from the loaded
// one (preferchk.h), so what other workstations changed meanwhile survives; when another
// workstation changed one of those very columns since the window loaded the row, the save is
// refused and the window shows the row as stored. The settings block is brought in step only
// after the commit. A failed save leaves the window open with its edits, and the next Save
// writes again.
//
// Field checks run when a field is left (GL codes on every keystroke); a wrong field turns
// yellow with its message as hint, and Save stays disabled while any field is marked
// (TEntryForm). The e-invoicing fields are judged under the box's new state as soon as it is
// clicked: disabled fields are right.
//
// Created by the preferences command (module code 5000000) without owner, shown modally and
// freed; on a successful save FormSaved is set.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/forms/entryform.h"
#include "app/helpers/modulecodes.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/labels.h"
#include "platform/ui/lists.h"
#include "shell/preferchk.h"

namespace tb::shell {

inline constexpr int32_t kPreferModuleCode = code::PreferencesChange;

// One numbering row of "Source Docs": next number, prefix, suffix and zero padding of a stem.
struct TNumberRow {
  std::string Stem;
  TLabel* Caption = nullptr;
  TSpinEdit* Next = nullptr;
  TEdit* Prefix = nullptr;
  TEdit* Suffix = nullptr;
  TSpinEdit* Pad = nullptr;
};

// A default GL code edit with the name beside it.
struct TGlCodeRow {
  std::string Column;
  TGlCodeRole Role = TGlCodeRole::Other;
  TEdit* Edit = nullptr;
  TLabel* Name = nullptr;
};

class TfrmPrefer : public TEntryForm {
 public:
  TfrmPrefer();
  ~TfrmPrefer() override;

  // --- Pages, in tab order
  TPageControl pgcPrefer;
  TTabSheet tabCompany;
  TTabSheet tabGlcodes;
  TTabSheet tabSourcedocs;
  TTabSheet tabEmail;
  TTabSheet tabStockbal;  // never shown
  TTabSheet tabControl;
  TTabSheet tabEinvoice;
  TTabSheet tabMisc;

  // "Company"
  TGroupBox grpDetails;
  TEdit edtConumber, edtCocode, edtCoadd1, edtCoadd2, edtCoadd3, edtCotel1, edtCotel2, edtCofax,
      edtCocontact, edtCodesignate, edtCoemail, edtCowebsite;
  TDateEdit datEntrydate1, datEntrydate2;
  TCheckBox chkChgafterprint, chkAsk4date, chkBatches;
  TSpinEdit spnFiscalmonth1, spnCurrentyear, spnDecplaces, spnQtydecplaces;
  TSpinEdit spnAge1, spnAge2, spnAge3, spnAge4, spnAge5;
  TCheckBox chkAgefollowmonth;

  // "GL Codes"
  TGroupBox grpGlcodes;
  TEdit edtDefsales, edtDefsalesretn, edtDefcashsale, edtDefroundingadj, edtDefdrctrl,
      edtDefpurchases, edtDefpurchasesretn, edtDefcashpur, edtDefcrctrl;

  // "Source Docs"
  TPageControl pgcSourcedocs;
  TTabSheet tabGl, tabDl, tabCl, tabSl;

  // "Email"
  TGroupBox grpEmail;
  TEdit edtEmailsvr;
  TCheckBox chkEmailsecure;
  TEdit edtEmailsmtpport, edtEmailname, edtEmailpass, edtEmailfrom;
  TSpinEdit spnEmailpausecnt, spnEmailpausetime;
  TButton cmdTest;

  // "Control"
  TGroupBox grpSalesinv, grpPurinv, grpGeneral;
  TCheckBox chkValidqt4inv, chkOne2oneqt4inv, chkValidpo4apinv, chkOne2onepo4apinv,
      chkAutoassignonly, chkRounding, chkAllowprevyrupd, chkPostnetsales, chkShowreset;

  // "E-Invoicing"
  TCheckBox chkCoeinv;
  TEdit edtCotin, edtCoicno, edtCopassportno, edtCosstno, edtCotourtaxregnno;
  TComboBox cboComsicrecno;
  TButton spdSrchmsic;  // "...": the MSIC search
  TEdit edtCobusidesc;

  // "Miscellaneous"
  TEdit edtBackupdir;
  TCheckBox chkBackuponexit;
  TGroupBox grpStocks;
  TComboBox cboStkcostmethod;
  TCheckBox chkAllownegstkqty;
  TGroupBox grpGst;  // never shown
  TEdit edtDefpurtaxcode, edtDefsaletaxcode;
  TGroupBox grpReports;
  TSpinEdit spnKey4rep;
  TGroupBox grpUserlog;
  TCheckBox chkLoguser;
  TSpinEdit spnLoglines, spnClearlog;
  TGroupBox grpOthers;
  TEdit edtRmdrefresh;
  TRadioButton radEan13, radCode39, radCode128;

  // Foot
  TLabel lblStatus;
  TButton cmdNext;
  TButton cmdOK;
  TButton cmdCancel;

  // --- Handlers
  void FormShow();
  void FormClose();
  void cmdNextClick();
  void cmdOKClick();
  void cmdCancelClick();
  void cmdTestClick();
  void chkCoeinvClick();
  void spdSrchmsicClick();
  void chkBatchesClick();
  void chkLoguserClick();
  void pgcPreferChange();

  // --- State seen by the main window and the tests
  bool EmailVerified() const { return emailVerified_; }
  const TNumberRow* NumberRow(const std::string& stem) const;
  const std::vector<TGlCodeRow>& GlCodeRows() const { return glRows_; }
  TLabel* GlNameLabel(const TControl& edit) const;
  // The rows as loaded and as the controls now show them.
  const TPreferRow& LoadedRow() const { return loaded_; }
  TPreferRow EditedRow() const;

  // Runs before each UPDATE of the save with its number (1..4); a throw fails the save.
  // Tests inject failures through it.
  static std::function<void(int statement)> BeforeStatement;

 protected:
  void ShowStoredAgain() override;

 private:
  struct TBinding;
  void BuildCompanyPage();
  void BuildGlPage();
  void BuildSourceDocsPage();
  void BuildEmailPage();
  void BuildControlPage();
  void BuildEinvoicePage();
  void BuildMiscPage();
  void Bind(TControl& control, std::string column);
  void WireChecks();
  void LoadRow();
  void FillControls();
  void LayoutHiddenRows();
  void ApplyEinvoiceEnable();
  void CheckGlCode(TGlCodeRow& row);
  std::string CheckTaxCode(bool purchase);
  std::string CheckEinvoiceIdentity();
  std::string CheckAgeing();
  std::string CheckLogLines(bool maxLeft);
  void FocusFirstField(TTabSheet* page);
  bool SaveRow(TPreferRow edited);
  void EmailParamChanged();

  TFieldSet companyFields_;  // the "Company" page, one row per field (after its controls)
  std::vector<TBinding> bindings_;
  std::vector<TNumberRow> numberRows_;
  std::vector<TGlCodeRow> glRows_;
  std::vector<TLabel*> einvoiceLabels_;  // captions enabled with the e-invoicing fields
  std::vector<int32_t> msicRecords_;  // indcode.record of each item of cboComsicrecno
  TPreferRow loaded_;
  TPreferRow stored_;  // the row as the table held it when loaded (GL records, the password as stored)
  bool passwordStoredPlain_ = false;  // the loaded password was not enciphered
  int passwordWidth_ = 0;             // the width of the table's emailpass column
  bool mailTestPassed_ = false;       // a test in this window succeeded (and none failed since)
  bool firstShow_ = true;
  bool closing_ = false;
  bool emailVerified_ = true;
};

// Program-wide reference to the open preferences window (null when none).
extern TfrmPrefer* frmPrefer;

// The preferences command: the access check of module 5000000, the window shown modally and
// freed; true when it saved (FormSaved is then left for the caller to clear).
bool RunPreferences();
// Registers the command under the main window's menu item and ribbon button.
void RegisterPreferCommand();

}  // namespace tb::shell
