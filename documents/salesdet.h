// TfrmSalesdet, the one entry form of every priced document: debtors' invoices, consignment
// deliveries, quotations, debtors' credit and debit notes, creditors' invoices, credit and debit
// notes, purchase orders, and the change or display of a warranty-claim bill. Its Tag is the
// kind's entry code (salesdetrules.h: DocTagOf gives kind and mode).
//
// The header is the current row of the kind's browse query (qrySales, qryApinv, ..., qryQuote
// for quotations and warranty-claim bills), positioned by the opener; the form copies that row
// into its own header values at show, never editing the live tables. Each header field is a row
// bound to its column: the rows load from the header values (a code or name shown for a record
// number through the row's map) and give their values back at Save; a field the kind does not
// show is a row of its own set, loaded but never laid out, so its value stays the document's. The lines live in
// the shared line buffer qrySalesdet, pointed at the kind's line table while the form is open and
// edited by the line dialog TfrmSalesd2; lines added since the form opened carry record -999.
// The totals follow every change of the lines or of the header discount (RecalcDocumentTotals).
//
// Field checks mark wrong fields (yellow, the message as hint) and keep Save disabled while any
// is marked; Save hands the typed header, lines and totals to SaveSalesDocument (salesdetsave.h). In add
// mode the form then starts the next document of the batch, keeping pay type, salesman, area and
// date; in change mode it closes.
//
// The form owns its controls; the buffers belong to the query modules. User-interface thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "app/forms/entryform.h"
#include "documents/salesdetrules.h"
#include "documents/salesdetsave.h"
#include "platform/db/datasource.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/labels.h"
#include "platform/ui/lists.h"

namespace tb {
class TTabraQuery;
}

namespace tb::documents {

// The header values of the document being entered, by column name: what the header GST and
// cash-debtor dialogs edit, what Save writes.
using THeaderValues = std::map<std::string, Variant>;

class TfrmSalesdet : public TEntryForm {
 public:
  TfrmSalesdet();
  ~TfrmSalesdet() override;

  TGroupBox grpHeader{this, "grpHeader"};
  TEdit edtArpcode{&grpHeader, "edtArpcode"};
  TEdit edtArpname{&grpHeader, "edtArpname"};
  TEdit edtInvno{&grpHeader, "edtInvno"};
  TLabel lblAuto{&grpHeader, "lblAuto"};
  TDateEdit datDate{&grpHeader, "datDate"};
  TEdit edtQuoteno{&grpHeader, "edtQuoteno"};  // quotation, or purchase order of a creditors' invoice
  TButton spdQuoteno{&grpHeader, "spdQuoteno"};
  TEdit edtPono{&grpHeader, "edtPono"};        // the customer's PO number
  TEdit edtOthrref{&grpHeader, "edtOthrref"};
  TComboBox cboPaytype{&grpHeader, "cboPaytype"};
  TEdit edtPayref{&grpHeader, "edtPayref"};
  TComboBox cboSprecno{&grpHeader, "cboSprecno"};
  TComboBox cboArearecno{&grpHeader, "cboArearecno"};  // ship-to
  TLabel lblShipdesc{&grpHeader, "lblShipdesc"};
  TEdit edtAttn{&grpHeader, "edtAttn"};
  TComboBox cboSigner{&grpHeader, "cboSigner"};
  TEdit edtSono{&grpHeader, "edtSono"};
  TCheckBox chkDo4supp{&grpHeader, "chkDo4supp"};
  TCheckBox chkCashsale{&grpHeader, "chkCashsale"};
  TButton cmdCsdata{&grpHeader, "cmdCsdata"};
  TButton cmdSo{&grpHeader, "cmdSo"};
  TLabel lblStatus{&grpHeader, "lblStatus"};
  TLabel lblNote{&grpHeader, "lblNote"};
  TGroupBox grpLines{this, "grpLines"};
  TDBGrid grdGrid{&grpLines, "grdGrid"};
  TButton cmdAdd{&grpLines, "cmdAdd"};
  TButton cmdChange{&grpLines, "cmdChange"};
  TButton cmdDisplay{&grpLines, "cmdDisplay"};
  TButton cmdDelete{&grpLines, "cmdDelete"};
  TLabel lblCode{&grpLines, "lblCode"};  // stock code of the focused line
  TGroupBox grpTotals{this, "grpTotals"};
  TEdit edtGrossamt{&grpTotals, "edtGrossamt"};
  TMoneyEdit edtDiscprct{&grpTotals, "edtDiscprct"};
  TLabel lblCdiscamt{&grpTotals, "lblCdiscamt"};
  TMoneyEdit edtDiscamt{&grpTotals, "edtDiscamt"};
  TButton lblTaxamt{&grpTotals, "lblTaxamt"};  // the "GST A&mount" link
  TEdit edtTaxamt{&grpTotals, "edtTaxamt"};
  TEdit edtSubtotal{&grpTotals, "edtSubtotal"};
  TEdit edtRoundamt{&grpTotals, "edtRoundamt"};
  TEdit edtNetamt{&grpTotals, "edtNetamt"};
  TGroupBox grpRemarks{this, "grpRemarks"};
  TMemo memRemarks{&grpRemarks, "memRemarks"};
  TCheckBox chkRemarks{&grpRemarks, "chkRemarks"};
  TPanel pnlStatus{this, "pnlStatus"};
  TLabel staStatus{&pnlStatus, "staStatus"};
  TDBNavigator dbNav{this, "dbNav"};  // display mode: the documents of the list
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TFieldSet fields;  // after the controls: its labels leave first

  const TSalesKind& DocKind() const { return *kind_; }
  TDocMode DocMode() const { return docMode_; }
  THeaderValues& Header() { return header_; }
  const TDocTotals& Totals() const { return totals_; }

  // --- Checks ("" when right)
  std::string CheckParty();
  std::string CheckNumber();
  std::string CheckDate();
  std::string CheckPaytype();
  std::string CheckSalesman();
  std::string CheckDiscount(TMoneyEdit& edit);
  std::string CheckRemarks();
  std::string CheckQuoteno();

  // --- Handlers
  void edtArpcodeExit();
  void PickParty();  // F2
  void RecalcDocumentTotals();
  void OpenLine(TEntryMode mode);
  void cmdDeleteClick();
  void lblTaxamtClick();
  void cmdCsdataClick();
  void spdQuotenoClick();  // replace the document by the linked quotation or purchase order
  void cmdSoClick();       // take over an open sales order
  // Fills header and lines from the sales order of that record; false when there is none.
  bool TakeOverSalesOrder(const std::string& orderRecord);
  void cmdOKClick();
  // Display mode: the navigator moved to another document of the list.
  void dbNavFirstRowChanged();
  // A pay type or salesman not in its list: offers to add it ("... not found. Do you wish to add?").
  void OfferToAdd(TComboBox& list);

 protected:
  void FirstShow() override;
  void ShowStoredAgain() override;

 private:
  TTabraQuery& Lines() const;
  void LayOutForKind();
  void OpenLines(int32_t salerecno, const std::string& lineTable = "");
  void KeepLoadedHeader();
  void CopyFromLink(int32_t source);
  void RestoreLines();
  void LoadHeader();
  void NewHeader();
  void ShowHeader();
  void LoadLists();
  void ShowShipDesc();
  void RenumberLines();
  void OpenRemarks(bool open);  // the remarks box takes typing (and Tab stops there)
  void ShowStatusOfLine();
  bool HasCurrentLine();
  // The row of a header field bound to its column: laid out when the kind shows the field,
  // otherwise hidden and kept in the set of fields not shown.
  TFieldRow& HeaderRow(bool shown, std::string caption, TControl& control, std::string column);
  // The value a header field's row gives, shown or not.
  Variant FieldValue(const TControl& control) const;
  // The document as Save writes it: the shown fields' values become the header values.
  TSalesHeader HeaderToSave();
  std::vector<TSalesLine> LinesToSave();
  // The document as the save takes it (its totals worked out again, its codes as records).
  TSalesdetSaveInput SaveInput();
  void StartNextDocument();
  void RunHeaderChecks();
  std::string CaptionText() const;

  const TSalesKind* kind_ = nullptr;
  TDocMode docMode_ = TDocMode::Display;
  bool itemsToInvoice_ = false;
  bool autoAssignOnly_ = false;
  int32_t record_ = 0;
  std::string enteredParty_;  // the party code as it was when the field was entered
  THeaderValues header_;
  TDocTotals totals_;
  std::string savedLineSql_;  // the line buffer's text before the form changed it
  TDataSource dtsLines_{nullptr};
  TDataSource dtsHeader_{nullptr};
  TFieldSet hidden_;  // the header fields the kind does not show: loaded and watched, not laid out
};

}  // namespace tb::documents
