/*
 * Shows warranty claim invoices or expense claim payments in one list and runs the commands on
 * them. The tag given to the constructor fixes the mode, and the mode picks the SQL, captions,
 * access codes, wording and tables from then on. Assign, Cancel and Lock go through their checks,
 * ask a question, write through the bill rules and then reload the list at the row they started
 * from. Change and Display bypass the list base's detail form and run a screen by name, which gets
 * its record through shared settings.
 */
#include "claims/wcbill.h"

#include <exception>

#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/forms/savetx.h"
#include "app/forms/screens.h"
#include "app/helpers/modulecodes.h"
#include "app/posting/document.h"
#include "app/posting/expaypost.h"
#include "app/services/moduleaccess.h"
#include "app/services/sqlrun.h"
#include "claims/genwcb.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/application.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/frontend.h"

namespace tb::claims {

namespace {

// Any tag but the one for expense claim payments gives the warranty mode, an unknown tag included.
TBillMode ModeOfTag(int32_t tag) {
  return tag == code::ExpenseClaimPaymentsManage ? TBillMode::Expense : TBillMode::Warranty;
}

TBrowseCodes CodesOf(TBillMode mode) {
  if (mode == TBillMode::Warranty) {
    return {.Change = code::WarrantyClaimInvoicesChange, .Display = code::WarrantyClaimInvoicesDisplay,
            .Delete = code::WarrantyClaimInvoicesDelete};
  }
  return {.Change = code::ExpenseClaimPaymentsChange, .Display = code::ExpenseClaimPaymentsDisplay,
          .Delete = code::ExpenseClaimPaymentsDelete};
}

// Both queries return the same column names, so the grid, the row colour and the delete log need
// no mode of their own: a payment's tranno, payee and amt arrive as invno, arpname and netamt. The
// left join keeps an invoice in the list even when its debtor is not found.
std::string ListSql(TBillMode mode) {
  if (mode == TBillMode::Warranty) {
    return "select a.record, a.date, a.invno, b.arpname, a.netamt, a.locked, a.cancelled, a.printed, a.valerror "
           "from wcbill a left join ardata b on (a.arprecno=b.record) order by a.record";
  }
  return "select record, trandate as date, tranno as invno, payee as arpname, amt as netamt, locked, cancelled, "
         "printed, valerror from expay order by record";
}

// Only two captions depend on the mode. The valerror column is hidden; its value serves the row
// colour set in the constructor.
std::vector<TGridColumn> ColumnsOf(TBillMode mode) {
  const TFieldGrid g;
  const bool w = mode == TBillMode::Warranty;
  auto flag = [&](const char* field, const char* caption) {
    return TGridColumn{.FieldName = field, .Caption = caption, .Width = g.ShortWidth, .Alignment = taCenter,
                       .EditKind = TGridEditKind::CheckBox};
  };
  return {{.FieldName = "date", .Caption = "Date", .Width = g.DateWidth, .DisplayFormat = "dd/mm/yyyy",
           .Alignment = taCenter},
          {.FieldName = "invno", .Caption = w ? "Invoice No." : "Tran. No.", .Width = g.CodeWidth},
          {.FieldName = "arpname", .Caption = w ? "Debtor's Name" : "Employee's Name", .Width = 2 * g.FieldWidth},
          {.FieldName = "netamt", .Caption = "Amount", .Width = g.AmountWidth, .DisplayFormat = "#,0.00",
           .Alignment = taRightJustify},
          flag("locked", "L"),
          flag("cancelled", "C"),
          flag("printed", "P"),
          {.FieldName = "valerror", .Caption = "Valerror", .Visible = false}};
}

// The posting tables depend on the mode, while the same four invoice and claim tables are added in
// both.
std::vector<std::string> DeleteTables(TBillMode mode) {
  std::vector<std::string> t = mode == TBillMode::Warranty ? DocumentPostingTables() : ExpensePaymentPostingTables();
  for (const char* name : {"wcbill", "wcbill2", "wclaims", "exclaim2"}) t.emplace_back(name);
  return t;
}

}  // namespace

// The base is built before mode_, so its arguments work the mode out from the tag again; reading
// mode_ there would use a member that has no value yet.
TfrmWcbill::TfrmWcbill(int32_t tag)
    : TBrowseForm("frmWcbill",
                  ModeOfTag(tag) == TBillMode::Warranty ? "Manage Warranty Claim Invoices"
                                                        : "Manage Expense Claim Payments",
                  CodesOf(ModeOfTag(tag)), TBrowseList::Own(ListSql(ModeOfTag(tag)))),
      mode_(ModeOfTag(tag)) {
  SetTag(tag);
  SetListColumns(ColumnsOf(mode_));
  const bool w = mode_ == TBillMode::Warranty;
  SetDeleteRule({.Table = w ? "wcbill" : "expay",
                 .Question = DeleteQuestion(mode_),
                 .Refusal = "This " + BillWord(mode_) + " could not be deleted at this time. Please try again later.",
                 .LogModule = w ? "Delete Warranty Claim Invoice" : "Delete Expense Claim Payment",
                 .LogField = "invno",
                 .MoreTables = DeleteTables(mode_)});
  // The ampersands give the six buttons different access keys: G, N, A, K, S and P. A new button
  // needs a letter that is still free.
  AddListButton(cmdGenerate, "&Generate");
  AddListButton(cmdCantran, "Ca&ncel");
  AddListButton(cmdAssign, "&Assign");
  AddListButton(cmdLock, "Loc&k");
  AddListButton(cmdList, "Li&st");
  AddListButton(cmdPrint, "&Print");
  cmdGenerate.OnClick = [this](TUiComponent&) { Generate(); };
  cmdCantran.OnClick = [this](TUiComponent&) { CancelDocument(); };
  cmdAssign.OnClick = [this](TUiComponent&) { Assign(); };
  cmdLock.OnClick = [this](TUiComponent&) { Lock(); };
  cmdList.OnClick = [this](TUiComponent&) { List(false); };
  cmdPrint.OnClick = [this](TUiComponent&) { List(true); };
  // A row is highlighted when its validation error holds more than blanks; an empty style leaves
  // the others as they are.
  grdList.OnGetRowStyle = [this](TDBGrid&, int rec) {
    return Trim(grdList.RecordValue(rec, "valerror")).empty() ? std::string() : std::string("YellowOnBlack");
  };
  cmdClose.SetCaption("Close");
  LayOutList();
}

// The warranty code comes first. Both parameters are plain integers, so a swapped pair would
// compile and check the wrong right.
int32_t TfrmWcbill::CodeOf(int32_t warrantyCode, int32_t expenseCode) const {
  return mode_ == TBillMode::Warranty ? warrantyCode : expenseCode;
}

// No form is needed here, since MayOpenDetail opens the screen itself and returns false on every
// path.
std::unique_ptr<TForm> TfrmWcbill::NewDetailForm(TEntryMode, int32_t) { return nullptr; }

// Does the whole work of Change and Display, then answers false so that the base opens nothing
// more. Only Change is held to the bill rules; Display also works on a document that may not be
// changed.
bool TfrmWcbill::MayOpenDetail(TEntryMode mode, int64_t code) {
  const int32_t key = CurrentKey();
  if (key <= 0) return false;
  if (mode == TEntryMode::Change) {
    if (const std::string refusal = ChangeRefusal(mode_, ReadBillState(mode_, key), ReadBillRules());
        !refusal.empty()) {
      ShowWarning(refusal);
      return false;
    }
  }
  if (!CheckModuleAccess(static_cast<int32_t>(code), false, "")) return false;
  // RunScreen takes just a name and a code, so the key has to be in the settings before the screen
  // starts. The changed flag is cleared so that a value left from earlier is not taken for this
  // run's.
  SettingsBlock[slot::SelectedRecord] = Variant(key);
  SettingsBlock[slot::DataChanged] = Variant(false);
  if (mode_ == TBillMode::Warranty) {
    // The document form takes its header from the shared quotation browse, standing on the bill.
    if (TTabraQuery* q = FindSharedQuery("qryQuote"); q != nullptr) {
      SetQuerySql(*q, "select * from wcbill where record=:nRecord", {{"nRecord", Variant(key)}});
      q->Open();
    }
    RunScreen("TfrmSalesdet", static_cast<int32_t>(code));
  } else {
    RunScreen("TfrmGltrand", static_cast<int32_t>(code));
  }
  ReloadAndLocate(key);
  return false;
}

std::string TfrmWcbill::DeleteRefusal(int32_t key) {
  // The namespace must be spelled out: inside the class the plain name finds this member, which
  // hides the free function.
  return claims::DeleteRefusal(mode_, ReadBillState(mode_, key), ReadBillRules());
}

void TfrmWcbill::DeleteRecord(int32_t key) { DeleteBill(mode_, key); }

void TfrmWcbill::Generate() {
  const int32_t code = CodeOf(code::GenerateWarrantyClaimInvoices, code::GenerateExpenseClaimPayments);
  if (!CheckModuleAccess(code, false, "")) return;
  {
    // The block destroys the generation form before the list is reloaded.
    auto form = TForm::Create<TfrmGenwcbill>(code);
    form->ShowModal();
  }
  ReloadAndLocate(CurrentKey());
}

void TfrmWcbill::Assign() {
  if (!CheckModuleAccess(CodeOf(code::AssignNumbersToWarrantyClaimInvoices, code::AssignNumbersToExpenseClaimPayments),
                         false, "")) {
    return;
  }
  if (UnassignedCount(mode_) == 0) {
    ShowWarning(NoneToAssignText(mode_));
    return;
  }
  // Payments are validated as a whole before numbers are given out: with one error among two
  // payments neither gets a number. The list is reloaded before the error is shown.
  if (mode_ == TBillMode::Expense) {
    int errors = 0;
    {
      TCursorGuard hourglass;
      errors = ValidateExpensePayments();
    }
    if (errors > 0) {
      ReloadAndLocate(CurrentKey());
      ShowError(ValidationErrorsText(errors));
      return;
    }
  }
  if (!ConfirmNo(AssignQuestion(mode_))) return;
  // The key is taken before the run so that the reload can return to the same row.
  const int32_t key = CurrentKey();
  int count = 0;
  // A failure is kept rather than shown in the handler, so that the hourglass is gone and the list
  // reloaded, on success and failure alike, before the user sees a message.
  std::exception_ptr failure;
  {
    TCursorGuard hourglass;
    try {
      count = AssignBills(mode_);
    } catch (const std::exception&) {
      failure = std::current_exception();
    }
  }
  ReloadAndLocate(key);
  if (failure) {
    ShowFailure(failure, ERefusal(SProcessNotCarriedOut, {}, TMsgDlgType::Error));
    return;
  }
  ShowInformation(AssignedText(mode_, count));
}

void TfrmWcbill::CancelDocument() {
  const int32_t key = CurrentKey();
  if (key <= 0) return;
  if (!CheckModuleAccess(CodeOf(code::WarrantyClaimInvoicesCancel, code::ExpenseClaimPaymentsCancel), false, "")) {
    return;
  }
  // One reading of the state serves both the refusal and the question, so the two cannot disagree.
  const TBillState s = ReadBillState(mode_, key);
  if (const std::string refusal = CancelRefusal(mode_, s); !refusal.empty()) {
    ShowWarning(refusal);
    return;
  }
  if (!ConfirmNo(CancelQuestion(mode_, s))) return;
  std::exception_ptr failure;
  {
    TCursorGuard hourglass;
    try {
      CancelBill(mode_, key);
    } catch (const std::exception&) {
      failure = std::current_exception();
    }
  }
  ReloadAndLocate(key);
  if (failure) ShowFailure(failure, ERefusal(SProcessNotCarriedOut, {}, TMsgDlgType::Error));
}

void TfrmWcbill::Lock() {
  const int32_t key = CurrentKey();
  if (key <= 0) return;
  const TBillState s = ReadBillState(mode_, key);
  // Here the refusal comes before the access check, the reverse of CancelDocument: a user without
  // the right still learns why the document cannot be locked.
  if (const std::string refusal = LockRefusal(mode_, s); !refusal.empty()) {
    ShowWarning(refusal);
    return;
  }
  if (!CheckModuleAccess(CodeOf(code::WarrantyClaimInvoicesLock, code::ExpenseClaimPaymentsLock), false, "")) return;
  if (!ConfirmNo(LockQuestion(mode_, s))) return;
  ToggleBillLock(mode_, key);
  ReloadAndLocate(key);
}

// Needs a current row even for the list report, so an empty list prints nothing. Printing in
// expense mode runs TfrmPvr; the other three cases share TfrmReports, which tells them apart by
// the code.
void TfrmWcbill::List(bool print) {
  if (CurrentKey() <= 0) return;
  const int32_t code = print ? CodeOf(code::WarrantyClaimInvoicesPrint, code::ExpenseClaimPaymentVouchersPrint)
                             : CodeOf(code::WarrantyClaimInvoiceListPrint, code::ExpenseClaimsPaymentListPrint);
  if (!CheckModuleAccess(code, false, "")) return;
  RunScreen(print && mode_ == TBillMode::Expense ? "TfrmPvr" : "TfrmReports", code);
}

// Has to run before these screens are opened by name. Each form lives for one modal run and is
// destroyed when the handler returns.
void RegisterWcbillScreens() {
  RegisterScreen("TfrmWcbill", [](int32_t tag) {
    auto form = TForm::Create<TfrmWcbill>(tag);
    form->ShowModal();
  });
  RegisterScreen("TfrmGenwcbill", [](int32_t tag) {
    auto form = TForm::Create<TfrmGenwcbill>(tag);
    form->ShowModal();
  });
}

}  // namespace tb::claims
