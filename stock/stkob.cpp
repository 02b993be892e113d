/*
 * Shows the opening stock balances in a grid and saves the whole list in one transaction.
 * LoadLines notes the stored rows, opens the shared query and binds the grid to it; adding,
 * changing and deleting then work on that loaded copy. DetailModified is shared with code outside
 * the form object and marks unsaved edits: it decides whether closing asks a question, and
 * loading, saving and closing reset it. Saving copies every row into plain line records and hands
 * them to WriteOpeningStock, so the stored balances are written from the list as a whole.
 */
#include "stock/stkob.h"

#include <stdexcept>

#include "app/data/opentables.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/forms/browseform.h"
#include "app/forms/runlayout.h"
#include "app/forms/savetx.h"
#include "app/forms/screens.h"
#include "app/helpers/modulecodes.h"
#include "app/services/moduleaccess.h"
#include "engine/components/tabraquery.h"
#include "platform/ui/datasetwalk.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/frontend.h"
#include "stock/stkobdet.h"
#include "stock/stkobrules.h"
#include "stock/stkobsave.h"

namespace tb::stock {

TfrmStkob::TfrmStkob() : TEntryForm("frmStkob") {
  SetTag(code::StockOpeningBalancesManage);
  SetDialogFrame(SStkobCaption);
  const TFieldGrid g;
  const std::string money = "#,0.00;-#,0.00";
  grdGrid.SetColumns({{.FieldName = "code", .Caption = "Code", .Width = g.CodeWidth},
                      {.FieldName = "name", .Caption = "Name", .Width = 2 * g.FieldWidth},
                      {.FieldName = "ref", .Caption = "Ref. No.", .Width = g.CodeWidth},
                      {.FieldName = "qty", .Caption = "Quantity", .Width = g.AmountWidth, .DisplayFormat = money,
                       .Alignment = taRightJustify},
                      {.FieldName = "unitamt", .Caption = "Unit Amt.", .Width = g.AmountWidth, .DisplayFormat = money,
                       .Alignment = taRightJustify},
                      {.FieldName = "netamt", .Caption = "Net. Amt.", .Width = g.AmountWidth, .DisplayFormat = money,
                       .Alignment = taRightJustify, .Footer = TFooterKind::Sum, .FooterFormat = money}});
  grdGrid.SetShowFooter(true);
  grdGrid.SetShowGroupFooters(true);  // grouped by a column, each group's net amount under it
  grdGrid.SetIncSearch(true);         // typing finds a line by its code (or the sorted column)
  // The width is the sum of the columns: two code-wide (Code, Ref. No.), one name of two field
  // widths and three amounts, with two units to spare.
  grdGrid.SetBounds(0, 0, 2 * g.CodeWidth + 2 * g.FieldWidth + 3 * g.AmountWidth + 2 * g.Unit, 15 * g.RowHeight);
  const std::pair<TButton*, const char*> captions[] = {{&cmdAdd, "&Add"},       {&cmdChange, "C&hange"},
                                                        {&cmdDisplay, "&Display"}, {&cmdDelete, "De&lete"},
                                                        {&cmdOK, "Sa&ve"},         {&cmdCancel, "Close"}};
  for (const auto& [button, caption] : captions) button->SetCaption(caption);
  cmdCancel.SetCancel(true);
  const std::vector<TButton*> buttons{&cmdAdd, &cmdChange, &cmdDisplay, &cmdDelete, &cmdOK, &cmdCancel};
  LayoutDialog(*this, g, {&grdGrid}, std::vector<TControl*>(buttons.begin(), buttons.end()));
  AddStatusBarUnder(*this, g, buttons, staMsg, "");

  cmdAdd.OnClick = [this](TUiComponent&) { OpenLine(code::StockOpeningBalancesAdd); };
  cmdChange.OnClick = [this](TUiComponent&) { OpenLine(code::StockOpeningBalancesChange); };
  cmdDisplay.OnClick = [this](TUiComponent&) { OpenLine(code::StockOpeningBalancesDisplay); };
  cmdDelete.OnClick = [this](TUiComponent&) { cmdDeleteClick(); };
  cmdOK.OnClick = [this](TUiComponent&) { cmdOKClick(); };
  cmdCancel.OnClick = [this](TUiComponent&) { Close(); };
  grdGrid.OnDblClick = [this](TUiComponent&) { OpenLine(code::StockOpeningBalancesChange); };
  grdGrid.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    HandleListKey(
        key, [this] { OpenLine(code::StockOpeningBalancesChange); }, [this] { Close(); }, [this] { cmdDeleteClick(); });
  };
  // Closing goes ahead at once when nothing is unsaved; otherwise the user has to agree to drop
  // the edits.
  AddCloseQuery([] { return !DetailModified || ConfirmNo(SStkobDiscardQuestion); });
  AddCloseHandler([this] {
    // The grid lets go of the query before it is closed, so it never draws from a closed dataset.
    grdGrid.SetDataSource(nullptr);
    OpenQueries("stokob", false);
    DetailModified = false;
  });
}

// Covers a form destroyed without having been closed, when the close handler has not detached the
// grid.
TfrmStkob::~TfrmStkob() { grdGrid.SetDataSource(nullptr); }

void TfrmStkob::FirstShow() {
  LoadLines();
  if (grdGrid.CanFocus()) grdGrid.SetFocus();
}

// Drops the loaded copy, unsaved edits included and without asking, and reads the stored balances
// again. The grid is detached first because the query under it closes and reopens.
void TfrmStkob::ShowStoredAgain() {
  grdGrid.SetDataSource(nullptr);
  OpenQueries("stokob", false);
  LoadLines();
}

void TfrmStkob::LoadLines() {
  // Kept before the copy is read: a change between the two refuses the save rather than being missed.
  LoadedRows().Clear();
  LoadedRows().KeepTable("stokob", OpeningStockColumns());
  if (!OpenQueries("stokob", true)) throw std::runtime_error("The opening stock balances could not be opened");
  stokob_ = FindSharedQuery("qryStokob");
  // The other methods use stokob_ without a null check, so a missing query has to stop the load
  // here.
  if (stokob_ == nullptr) throw std::logic_error("No shared query qryStokob");
  dtsStokob_.SetDataSet(stokob_);
  grdGrid.SetDataSource(&dtsStokob_);
  // A freshly read copy has no unsaved edits, whatever an earlier load left in the flag.
  DetailModified = false;
}

void TfrmStkob::OpenLine(int32_t code) {
  // The parameter shares its name with the namespace, but a name before :: is looked up only among
  // namespaces and types, so code::StockOpeningBalancesAdd still resolves.
  const bool adding = code == code::StockOpeningBalancesAdd;
  // Changing or displaying needs a current line with a positive stock record number. Adding skips
  // the test, so it works on an empty list.
  if (!adding && (stokob_->IsEmpty() || stokob_->FieldByName("stkrecno")->AsInteger() <= 0)) return;
  if (!CheckModuleAccess(code, false, "")) return;
  auto line = TForm::Create<TfrmStkobdet>();
  // The tag is all that is handed over here, so it must be set before the line form is shown.
  line->SetTag(code);
  line->ShowModal();
  if (grdGrid.CanFocus()) grdGrid.SetFocus();
}

void TfrmStkob::cmdDeleteClick() {
  if (stokob_->IsEmpty() || stokob_->FieldByName("stkrecno")->AsInteger() <= 0) return;
  if (!CheckModuleAccess(code::StockOpeningBalancesDelete, false, "")) return;
  if (!ConfirmNo(SStkobDeleteQuestion)) return;
  // Only the loaded copy loses the line. The stored balance changes at the next save, which passes
  // a list without it, and until then closing asks about the edit.
  stokob_->Delete();
  DetailModified = true;
}

void TfrmStkob::cmdOKClick() {
  std::vector<TStockObLine> lines;
  {
    // The inner block ends the walk over the query before the save begins.
    TDataSetWalk walk(*stokob_);
    for (stokob_->First(); !stokob_->Eof(); stokob_->Next()) {
      // An empty expiry date travels as 0, so the line record needs no separate null mark.
      TField* exp = stokob_->FieldByName("expdate");
      lines.push_back({.Stkrecno = stokob_->FieldByName("stkrecno")->AsInteger(),
                       .Trandate = stokob_->FieldByName("trandate")->AsDateTime(),
                       .Ref = Trim(stokob_->FieldByName("ref")->AsString()),
                       .Desc = Trim(stokob_->FieldByName("desc")->AsString()),
                       .Qty = stokob_->FieldByName("qty")->AsCurrency(),
                       .Unitamt = stokob_->FieldByName("unitamt")->AsCurrency(),
                       .Netamt = stokob_->FieldByName("netamt")->AsCurrency(),
                       .Expdate = exp->IsNull() ? 0 : exp->AsDateTime()});
    }
    walk.Finish();
  }
  TProgressSink progress;
  progress.Status = [this](const std::string& text) { staMsg.SetPanelText(0, text); };
  progress.Gauge = [this](int percent) { staMsg.SetGauge(percent, 100); };
  // Neither a second save nor the Close button can cut in while this one is reporting its
  // progress.
  for (TButton* b : {&cmdOK, &cmdCancel}) b->SetEnabled(false);
  // The lines are read in full beforehand, so the transaction covers the writing and not the walk
  // through the grid's query.
  const bool saved = SaveInTransaction(
      OpeningStockTables(), [&] { WriteOpeningStock(lines, SStkobCaption, &progress); }, SStkobNotSaved, this);
  for (TButton* b : {&cmdOK, &cmdCancel}) b->SetEnabled(true);
  staMsg.SetPanelText(0, "");
  staMsg.SetGauge(0, 100);
  // After a failed save the form stays open with its edits and DetailModified as they were, so the
  // user can try again.
  if (!saved) return;
  // Has to come before Close, or the close query would ask whether to discard what was just saved.
  DetailModified = false;
  SetModalResult(TModalResult::OK);
  Close();
}

void RegisterStkobScreens() {
  RegisterScreen("TfrmStkob", [](int32_t tag) {
    // What the fixed-asset modes list and which form edits their lines is not settled yet.
    if (tag == code::AssetsManage || tag == code::FixedAssetOpeningBalancesManage) {
      ShowInformation(SNotAvailable);
      return;
    }
    // The requested tag is not passed on, so the form keeps the managing tag its constructor set.
    // ShowModal returns once the form is closed, and the form is destroyed when this handler ends.
    auto form = TForm::Create<TfrmStkob>();
    form->ShowModal();
  });
}

}  // namespace tb::stock
