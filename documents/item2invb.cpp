/*
 * Shows the items waiting to be billed and runs the commands that turn them into invoices, take
 * those invoices away again or open the manager on them. The five list commands first test that
 * there is something to work on and then the user's module access; Create and Remove also ask
 * before they write. The writing itself is left to CreateInvoicesFromItems and
 * RemoveCreatedInvoices: the form keeps an exception from them, reloads the list and only then
 * reports it. Change and Delete depend on the list's current row, whose date is compared with the
 * GST lock date in the shared settings.
 */
#include "documents/item2invb.h"

#include <exception>

#include "app/data/settings.h"
#include "app/forms/busy.h"
#include "app/forms/handoff.h"
#include "app/forms/savetx.h"
#include "app/forms/screens.h"
#include "app/helpers/modulecodes.h"
#include "app/services/moduleaccess.h"
#include "documents/item2invbrules.h"
#include "documents/rctbrow.h"
#include "documents/salesdetrules.h"
#include "documents/spbrow.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/cleanup.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/frontend.h"

namespace tb::documents {

namespace {

// The test file holds its own copy of this text, so the two have to be changed together.
inline constexpr const char* SCreateQuestion =
    "WARNING! Previously created invoices WITHOUT invoice numbers will be removed first. Are you sure you want "
    "to CREATE invoices from items to invoice?";

// Both lock settings are read at each use, not kept in the form, so a lock switched on or off
// while the list is open counts from the next command.
bool GstLockOn() { return SettingsBlock[slot::GstLockOn].AsBoolean(); }
TDateTime GstLockDate() { return SettingsBlock[slot::GstLockDate].AsDouble(); }

}  // namespace

TfrmItem2invb::TfrmItem2invb()
    : TBrowseForm("frmItem2invb", "Manage Items To Invoice",
                  {.Add = code::ItemsToInvoiceAdd, .Change = code::ItemsToInvoiceChange,
                   .Display = code::ItemsToInvoiceDisplay, .Delete = code::ItemsToInvoiceDelete},
                  TBrowseList::Shared("item2inv", "qryItem2inv")) {
  const TFieldGrid g;
  SetListColumns({
      {.FieldName = "date", .Caption = "Date", .Width = g.DateWidth, .DisplayFormat = "dd/mm/yyyy",
       .Alignment = taCenter},
      {.FieldName = "maindesc", .Caption = "Description", .Width = g.FieldWidth},
      {.FieldName = "arpname", .Caption = "Debtor's Name", .Width = g.FieldWidth},
      {.FieldName = "total", .Caption = "Amount", .Width = g.AmountWidth, .DisplayFormat = "#,0.00;-#,0.00",
       .Alignment = taRightJustify},
      {.FieldName = "recurring", .Caption = "R", .Width = g.ShortWidth / 2, .Alignment = taCenter,
       .EditKind = TGridEditKind::CheckBox},
      {.FieldName = "invoiced", .Caption = "I", .Width = g.ShortWidth / 2, .Alignment = taCenter,
       .EditKind = TGridEditKind::CheckBox},
      {.FieldName = "dnote", .Caption = "D", .Width = g.ShortWidth / 2, .Alignment = taCenter,
       .EditKind = TGridEditKind::CheckBox},
  });
  // The item's ref is what the user log keeps in its remarks, under the module name given here.
  SetDeleteRule({.Table = "item2inv",
                 .Question = "Are you sure you want to DELETE this item?",
                 .Refusal = SRecordNotDeleted,
                 .LogModule = "Delete Item To Invoice",
                 .LogField = "ref"});
  AddListButton(cmdList, "L&ist");
  AddListButton(cmdPrint, "&Print");
  AddListButton(cmdCreate, "C&reate");
  AddListButton(cmdRemove, "&Remove");
  AddListButton(cmdInvoice, "In&voices");
  cmdList.OnClick = [this](TUiComponent&) { cmdListClick(); };
  cmdPrint.OnClick = [this](TUiComponent&) { cmdPrintClick(); };
  cmdCreate.OnClick = [this](TUiComponent&) { cmdCreateClick(); };
  cmdRemove.OnClick = [this](TUiComponent&) { cmdRemoveClick(); };
  cmdInvoice.OnClick = [this](TUiComponent&) { cmdInvoiceClick(); };
  staStatus.SetCaption("Ready");
  prgGauge.SetRange(0, 100);
  // Comes after the list buttons have been added, since the layout starts from the finished list.
  PlaceStatus();
}

TfrmItem2invb::~TfrmItem2invb() = default;

// Puts the status text and the gauge in one row under the grid. LayOutList has to run first
// because the row's top is taken from the grid's bounds. The window is widened if the row needs it
// but not made narrower.
void TfrmItem2invb::PlaceStatus() {
  LayOutList();
  const TFieldGrid g;
  TFieldGrid below = g;
  below.Top = grdList.Top() + grdList.Height() + g.BlockGap;
  const TFieldPlace status{.Row = 0, .Caption = TCaptionPlace::Own};
  const TFieldPlace gauge{.Row = 0, .Column = 1, .Caption = TCaptionPlace::Own};
  const TClientSize need = GridClientSize(below, {status, gauge});
  SetClientSize(std::max(ClientWidth(), need.Width), need.Height);
  const TBounds s = FieldBounds(below, status), p = FieldBounds(below, gauge);
  staStatus.SetBounds(s.Left, s.Top + g.LabelDrop, s.Width, g.LabelHeight);
  prgGauge.SetBounds(p.Left, p.Top, p.Width, p.Height);
}

// MayOpenDetail returns false on every path and runs the dialog itself, so there is no form to
// make here.
std::unique_ptr<TForm> TfrmItem2invb::NewDetailForm(TEntryMode, int32_t) { return nullptr; }

// Looks at the row the list stands on, so a caller has to locate the right item first. The lock
// date itself is locked: with a lock date of 28/02/2026 an item of 28/02 is locked and one of
// 01/03 is not. An item without a date is not locked.
bool TfrmItem2invb::CurrentGstLocked() {
  if (!GstLockOn()) return false;
  TField* date = ListQuery().FieldByName("date");
  return !date->IsNull() && date->AsDateTime() <= GstLockDate();
}

// The line dialog is another screen: it runs here by name and the base opens nothing.
bool TfrmItem2invb::MayOpenDetail(TEntryMode mode, int64_t code) {
  // Only Change is stopped by the lock here; Add and Display go on to the dialog.
  if (mode == TEntryMode::Change && CurrentGstLocked()) {
    ShowWarning("Changes not allowed for GST locked transactions");
    return false;
  }
  // The line dialog edits an item only once it knows the item codes as line codes of its own.
  if (LineTagOf(static_cast<int32_t>(code)).Kind == nullptr) {
    ShowInformation(SNotAvailable);
    return false;
  }
  const int32_t saved = RunDetail(kLineDialogScreen, static_cast<int32_t>(code));
  // A positive result is taken as the key of the item to stand on; otherwise the list returns to
  // the row it was on. It is read again in both cases.
  ReloadAndLocate(saved > 0 ? saved : CurrentKey());
  return false;
}

std::string TfrmItem2invb::DeleteRefusal(int32_t key) {
  // Reading the list again first means the lock is tested on the item as stored, and an item that
  // is gone is refused. An empty result lets the deletion go on.
  if (!ReloadAndLocate(key)) return SRecordNotDeleted;
  return CurrentGstLocked() ? "Deletions not allowed for GST locked transactions" : "";
}

void TfrmItem2invb::ListOrPrint(bool print) {
  // The local variable does not hide the namespace of the same name: before a :: only namespaces,
  // types and templates are looked up.
  const int32_t code = print ? code::DeliveryNoteForItemsToInvoicePrint : code::ListOfItemsToInvoicePrint;
  if (CurrentKey() <= 0) return;
  if (!CheckModuleAccess(code, false, "")) return;
  RunScreen(kReportsScreen, code);
}

void TfrmItem2invb::cmdCreateClick() {
  if (!ListOpen() || ListQuery().IsEmpty()) return;
  // Tested before the question, so the user is not asked to confirm a run that has nothing to
  // create.
  if (!HasItemsToInvoice(GstLockOn(), GstLockDate())) {
    ShowWarning(SNoItemsToInvoice);
    return;
  }
  if (!CheckModuleAccess(code::CreateInvoicesFromItemsToInvoice, false, "")) return;
  if (!ConfirmNo(SCreateQuestion)) return;
  int32_t created = 0;
  // The exception is carried out of the block so that its message appears after the busy state has
  // ended and the list has been reloaded.
  std::exception_ptr failure;
  {
    TBusyScope busy(this);
    staStatus.SetCaption("Preparing...");
    prgGauge.SetPosition(0);
    // Puts the gauge back to 0 after a failure too. Being declared after busy, it runs before the
    // busy state ends.
    auto reset = ScopeExit([this] { prgGauge.SetPosition(0); });
    try {
      created = CreateInvoicesFromItems([this](int32_t done, int32_t total) {
        // A percentage rounded down: 1 of 3 gives 33. The product is formed in 64 bits because
        // done * 100 would overflow 32 bits from 21,474,837 on; a total of 0 shows 100 and avoids
        // dividing by zero.
        prgGauge.SetPosition(total > 0 ? int64_t{done} * 100 / total : 100);
      });
    } catch (const std::exception&) {
      failure = std::current_exception();
    }
    staStatus.SetCaption(failure ? "Ready" : "Completed");
  }
  ReloadAndLocate(CurrentKey());
  if (failure) {
    ShowFailure(failure, ERefusal(SProcessNotCarriedOut, {}, TMsgDlgType::Error));
    return;
  }
  ShowInformation(InvoicesCreatedMessage(created));
}

void TfrmItem2invb::cmdRemoveClick() {
  if (CreatedInvoiceCount() < 1) {
    ShowWarning(SNoInvoicesCreated);
    return;
  }
  if (!CheckModuleAccess(code::RemoveUnpostedInvoicesCreatedFromItemsToInvoice, false, "")) return;
  if (!ConfirmNo("Are you sure you want to REMOVE all created and unposted invoices?")) return;
  // As in Create, the failure is held until the form is usable and the list is current.
  std::exception_ptr failure;
  {
    TBusyScope busy(this);
    try {
      RemoveCreatedInvoices(GstLockOn(), GstLockDate());
    } catch (const std::exception&) {
      failure = std::current_exception();
    }
  }
  ReloadAndLocate(CurrentKey());
  if (failure) {
    ShowFailure(failure, ERefusal(SProcessNotCarriedOut, {}, TMsgDlgType::Error));
    return;
  }
  ShowInformation("Created and unposted invoices removed successfully");
}

void TfrmItem2invb::cmdInvoiceClick() {
  if (CreatedInvoiceCount() < 1) {
    ShowWarning(SNoInvoicesCreated);
    return;
  }
  const int32_t code = code::DebtorsInvoicesCreatedFromItemsToInvoiceManage;
  if (!CheckModuleAccess(code, false, "")) return;
  // The slot holds this value only while the manager runs; left behind, it would still be there
  // for the next screen that reads it.
  SettingsBlock[slot::DocSourceKind] = Variant(std::string("ITEM2INV"));
  {
    // Also when the manager ends with an exception.
    auto reset = ScopeExit([] { SettingsBlock[slot::DocSourceKind] = Variant(std::string()); });
    RunScreen(kManagerScreen, code);
  }
  // Posting in the manager can take items off the list, so it is read again after the manager
  // closes.
  ReloadAndLocate(CurrentKey());
}

}  // namespace tb::documents
