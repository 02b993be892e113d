/*
 * Sets up the browse in the constructor and binds it to data in FirstShow, because the side
 * depends on Tag, which is set after construction. The buttons, the double click and the grid's
 * keys lead to OpenItem or cmdDeleteClick, which act on the current row of the shared working set
 * and check module access first. Both finish by calling CheckControl, which sums the set again for
 * the status bar. On closing, the grid is unbound first, and the set is closed if this form opened
 * it.
 */
#include "documents/arpob.h"

#include <stdexcept>

#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/services/moduleaccess.h"
#include "documents/arpobdet.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/ui/datasetwalk.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/frontend.h"

namespace tb::documents {

TfrmArpob::TfrmArpob() : TScreenForm("frmArpob") {
  // Tag is not known yet, so the debtors' title stands here until FirstShow sets the side's own
  // caption.
  SetDialogFrame(DebtorsSide().Title);
  const TFieldGrid g;
  // Read once: a later change of the setting does not alter the columns of a form already built.
  const bool gst = SettingsBlock[slot::GstOn].AsBoolean();
  // The code must stay the first column, since FirstShow groups by column 0. Without GST the last
  // column is hidden, not left out, so the column positions are the same either way.
  grdGrid.SetColumns({{.FieldName = "arpcode", .Caption = "Code", .Width = g.CodeWidth},
                      {.FieldName = "arpname", .Caption = "Name", .Width = 2 * g.FieldWidth},
                      {.FieldName = "invref", .Caption = "Invoice No.", .Width = g.CodeWidth},
                      {.FieldName = "debit", .Caption = gst ? "Amt. (inc. GST)" : "Amount", .Width = g.CodeWidth,
                       .DisplayFormat = "#,0.00;-#,0.00", .Alignment = taRightJustify, .Footer = TFooterKind::Sum,
                       .FooterFormat = "#,0.00;-#,0.00", .GroupFooterFormat = "'Total: '#,0.00;'Total: '-#,0.00"},
                      {.FieldName = "taxdebit", .Caption = "GST", .Width = g.AmountWidth,
                       .DisplayFormat = "#,0.00;-#,0.00", .Alignment = taRightJustify, .Visible = gst}});
  grdGrid.SetShowFooter(true);
  grdGrid.SetShowGroupFooters(true);  // each party's total under its items
  mnuExpand = &popGrid.Items().Add("mnuExpand", "&Expand All");
  mnuCollapse = &popGrid.Items().Add("mnuCollapse", "&Collapse All");
  mnuExpand->OnClick = [this](TUiComponent&) { grdGrid.ExpandAll(); };
  mnuCollapse->OnClick = [this](TUiComponent&) { grdGrid.CollapseAll(); };
  // Decided at each pop-up, since the grouping can change while the form is open; a negative
  // column means not grouped.
  popGrid.OnPopup = [this](TUiComponent&) {
    mnuExpand->SetVisible(grdGrid.GroupColumn() >= 0);
    mnuCollapse->SetVisible(grdGrid.GroupColumn() >= 0);
  };
  grdGrid.SetPopupMenu(&popGrid);
  const std::pair<TButton*, const char*> captions[] = {{&cmdAdd, "&Add"},       {&cmdChange, "C&hange"},
                                                       {&cmdDisplay, "&Display"}, {&cmdDelete, "De&lete"},
                                                       {&cmdClose, "Close"}};
  for (const auto& [button, caption] : captions) button->SetCaption(caption);
  cmdClose.SetCancel(true);
  cmdClose.SetModalResult(TModalResult::Cancel);
  // The list shows its columns and fifteen rows; the buttons stand at its right, the status bar
  // under both.
  int listWidth = 0;
  // The hidden GST column is counted too, so the form's width does not depend on the setting.
  for (const TGridColumn& c : grdGrid.Columns()) listWidth += c.Width;
  SetClientSize(listWidth + g.ButtonWidth + 3 * g.BlockGap + g.Unit, 15 * g.RowHeight + 2 * g.BlockGap);
  LayoutBrowse(*this, g, grdGrid, {&cmdAdd, &cmdChange, &cmdDisplay, &cmdDelete, &cmdClose});
  // The list and the buttons keep their places while the status bar is added under them.
  grdGrid.SetAnchors(akLeft | akTop);
  for (TButton* b : {&cmdAdd, &cmdChange, &cmdDisplay, &cmdDelete, &cmdClose}) b->SetAnchors(akRight | akTop);
  const int top = ClientHeight();
  SetClientSize(ClientWidth(), top + g.ControlHeight);
  staBar.SetBounds(0, top, ClientWidth(), g.ControlHeight);
  staBar.SetPanels({{.Width = ClientWidth(), .Alignment = taCenter}});

  // The handlers read side_ when they run, not here: FirstShow points it at the right side after
  // they are made.
  cmdAdd.OnClick = [this](TUiComponent&) { OpenItem(side_->Add); };
  cmdChange.OnClick = [this](TUiComponent&) { OpenItem(side_->Change); };
  cmdDisplay.OnClick = [this](TUiComponent&) { OpenItem(side_->Display); };
  cmdDelete.OnClick = [this](TUiComponent&) { cmdDeleteClick(); };
  grdGrid.OnDblClick = [this](TUiComponent&) { OpenItem(side_->Change); };
  grdGrid.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key == VK_RETURN) {
      key = 0;
      OpenItem(side_->Change);
    } else if (key == VK_DELETE) {
      key = 0;
      cmdDeleteClick();
    } else if (key == VK_ESCAPE) {
      key = 0;
      Close();
    }
  };
  // The grid lets go of the set before it is closed. A set the opener holds must stay open,
  // because it carries the unsaved items. Clearing ownsItems_ keeps a second run from closing the
  // set again.
  AddCloseHandler([this] {
    grdGrid.SetDataSource(nullptr);
    if (ownsItems_ && items_ != nullptr) items_->Close();
    ownsItems_ = false;
  });
}

// Members are destroyed in reverse order, so the data source and the pop-up go before the grid; it
// must drop both here.
TfrmArpob::~TfrmArpob() {
  grdGrid.SetPopupMenu(nullptr);
  grdGrid.SetDataSource(nullptr);
}

// Needs Tag and the slot ControlOpeningBalance set beforehand. A side whose working set is not
// registered is a programming error and throws.
void TfrmArpob::FirstShow() {
  side_ = &ArpobSideOf(Tag());
  items_ = FindSharedQuery(side_->WorkingSet);
  if (items_ == nullptr) throw std::logic_error(std::string("No shared query ") + side_->WorkingSet);
  if (!items_->Active()) {
    items_->Open();
    ownsItems_ = true;
  }
  dtsItems_.SetDataSet(items_);
  grdGrid.SetDataSource(&dtsItems_);
  grdGrid.SetGroupColumn(0);
  SetCaption(ArpobCaption(*side_, SettingsBlock[slot::ControlOpeningBalance].AsCurrency()));
  CheckControl();
  if (grdGrid.CanFocus()) grdGrid.SetFocus();
}

// Adds up debit over the whole set, so the cursor travels through all rows. The text is the
// control amount less the total: 10,000.00 against items of 9,999.99 shows 0.01 on yellow. An
// empty set totals zero.
void TfrmArpob::CheckControl() {
  Currency total;
  {
    TDataSetWalk walk(*items_);
    for (items_->First(); !items_->Eof(); items_->Next()) total += items_->FieldByName("debit")->AsCurrency();
    walk.Finish();
  }
  const TArpobStatus status = ArpobControlStatus(SettingsBlock[slot::ControlOpeningBalance].AsCurrency(), total);
  staBar.SetPanelText(0, status.Text);
  staBar.SetPanelColors(0, status.Equal ? clLime : clYellow, clBlack);
}

void TfrmArpob::OpenItem(int32_t code) {
  const bool adding = code == side_->Add;
  // A row added in this run has no ledger record yet; it is changed like any other.
  if (!adding && (items_->IsEmpty() || items_->FieldByName("arprecno")->AsInteger() <= 0)) return;
  if (!CheckModuleAccess(code, false, "")) return;
  {
    auto item = TForm::Create<TfrmArpobdet>();
    item->SetTag(code);
    item->ShowModal();
  }
  // Needed even when the dialog ends with Cancel: while adding, several items may have been saved
  // before it.
  CheckControl();
  if (grdGrid.CanFocus()) grdGrid.SetFocus();
}

// The question comes last, so the user is not asked about a row that is missing or a deletion that
// is not allowed.
void TfrmArpob::cmdDeleteClick() {
  if (items_->IsEmpty() || items_->FieldByName("arprecno")->AsInteger() <= 0) return;
  if (!CheckModuleAccess(side_->Delete, false, "")) return;
  if (!ConfirmNo(SArpobDeleteQuestion)) return;
  items_->Delete();
  DetailModified = true;
  LineModified = true;
  CheckControl();
}

}  // namespace tb::documents
