/*
 * One browse form serves many code tables. The module code picks a TCodeList, and that description
 * decides the columns, buttons, delete rule, error bar, entry form and companion queries. The
 * constructor builds the screen from it, FirstShow opens the companions before the base shows the
 * list, and the close handler undoes this in turn. Entry forms of this area are created by
 * NewDetailForm, while others are run by MayOpenDetail through the registry. Deletions and the
 * DataChanged slot are remembered until closing, when the cached GL type codes may need
 * refreshing.
 */
#include "documents/spbrow.h"

#include <stdexcept>
#include <string>

#include "app/data/opentables.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/forms/handoff.h"
#include "app/helpers/modulecodes.h"
#include "app/posting/glpost.h"
#include "app/services/moduleaccess.h"
#include "app/services/sqlrun.h"
#include "documents/arpcode.h"
#include "documents/areadet.h"
#include "documents/arpcoderules.h"
#include "documents/classdet.h"
#include "documents/einvready.h"
#include "documents/spdet.h"
#include "documents/srchbcode.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/frontend.h"

namespace tb::documents {

namespace {

// The list of a code. A code the browse does not know is the opener's fault: showing another
// list under it would let the user work on rows the command does not mean.
TCodeList ListOf(int32_t tag) {
  // The list is returned as a copy, so the form keeps its own description in list_.
  if (const TCodeList* list = CodeListFor(tag)) return *list;
  throw std::invalid_argument("The code-table browse does not know the module code " + std::to_string(tag));
}

std::vector<TGridColumn> GridColumns(const TCodeList& l) {
  std::vector<TGridColumn> columns;
  for (const TBrowseColumn& c : l.Columns) {
    // The first rule that fits sets the width: a name or description column gets 300 even if it is
    // filterable, another filterable one 70, a centred one 50 and the rest 100.
    const bool wide = c.Field == "name" || c.Field == "arpname" || c.Field == "desc" || c.Field == "doctype";
    columns.push_back({.FieldName = c.Field,
                       .Caption = c.Caption,
                       // A filtered column's header also says its filter ("Hide=Yes").
                       .Width = wide ? 300 : (c.Filterable ? 70 : c.Centred ? 50 : 100),
                       .Alignment = c.Centred ? taCenter : taLeftJustify,
                       .EditKind = c.CheckBox ? TGridEditKind::CheckBox : TGridEditKind::None,
                       .Filterable = c.Filterable});
  }
  // Read by the row style and the error bar, not shown.
  if (l.ErrorBar) columns.push_back({.FieldName = "valerror", .Caption = "", .Width = 0, .Visible = false});
  // The bold rule reads its value from the grid's record, so the column must exist there. It is
  // added hidden unless it is already the first visible column.
  if (!l.BoldColumn.empty() && l.BoldColumn != l.Columns.front().Field)
    columns.push_back({.FieldName = l.BoldColumn, .Caption = "", .Width = 0, .Visible = false});
  return columns;
}

// The entry forms that live in this area (the others open through the registry).
bool OwnForm(const std::string& name) {
  // MayOpenDetail and NewDetailForm both depend on this set: a name added here needs its own
  // branch in NewDetailForm, or it would open TfrmSpdet.
  return name == "TfrmArpcode" || name == "TfrmSpdet" || name == "TfrmClassdet";
}

}  // namespace

// The base is constructed before list_, so its arguments look the list up again by tag instead of
// reading the member. An unknown code throws here, before any part of the form is built.
TfrmSpbrow::TfrmSpbrow(int32_t tag)
    : TBrowseForm("frmSpbrow", ListOf(tag).Caption,
                  {.Add = ListOf(tag).Add, .Change = ListOf(tag).Change, .Display = ListOf(tag).Display,
                   .Delete = ListOf(tag).Delete},
                  TBrowseList::Shared(ListOf(tag).Table, ListOf(tag).Query)),
      list_(ListOf(tag)) {
  SetTag(tag);
  SetListColumns(GridColumns(list_));
  if (list_.AddFrom != 0) AddListButton(cmdAddFrom, "Add &From");
  if (list_.Search != 0) AddListButton(cmdSearch, "&Search");
  if (list_.Einvoice != 0) AddListButton(cmdEinvoice, "E-in&voice");
  // All three start hidden and only those with a module code are shown, so a button that was not
  // added to the list's row cannot appear.
  for (TButton* b : {&cmdAddFrom, &cmdSearch, &cmdEinvoice}) b->SetVisible(false);
  if (list_.AddFrom != 0) cmdAddFrom.SetVisible(true);
  if (list_.Search != 0) cmdSearch.SetVisible(true);
  if (list_.Einvoice != 0) cmdEinvoice.SetVisible(true);
  // A list without a kind gets no delete rule, as the messages and the log module are all derived
  // from the kind.
  if (!list_.Kind.empty()) {
    TBrowseDelete rule;
    rule.Table = list_.Table;
    rule.InUseKind = list_.Table;
    rule.InUseMessage = InUseMessage(list_.Kind);
    rule.Question = DeleteQuestion(list_.Kind);
    rule.Refusal = SRecordNotDeleted;
    rule.LogModule = DeleteLogModule(list_.Kind);
    rule.LogField = list_.CodeColumn;
    if (list_.Table == "ardata") rule.MoreTables = {"arship"};
    SetDeleteRule(rule);
  }
  // The order matters: the error bar is cut out of the grid's height, which is known only after
  // the layout.
  LayOutList();
  PlaceErrorBar();
  grdList.OnGetRowStyle = [this](TDBGrid& grid, int record) {
    // Status and error are read only when the list has those columns; otherwise the style rule
    // gets an empty text.
    return CodeListRowStyle(list_.StatusColumn.empty() ? "" : grid.RecordValue(record, list_.StatusColumn),
                            list_.ErrorBar ? grid.RecordValue(record, "valerror") : "");
  };
  if (!list_.BoldColumn.empty())
    grdList.OnGetRowBold = [this](TDBGrid& grid, int record) {
      return CodeListRowBold(grid.RecordValue(record, list_.BoldColumn));
    };
  grdList.OnFocusedRowChanged = [this](TUiComponent&) { ShowRowError(); };
  cmdAddFrom.OnClick = [this](TUiComponent&) { cmdAddFromClick(); };
  cmdSearch.OnClick = [this](TUiComponent&) { cmdSearchClick(); };
  cmdEinvoice.OnClick = [this](TUiComponent&) { cmdEinvoiceClick(); };
  AddCloseHandler([this] {
    // The slot must be read before the next line resets it. The cache is rebuilt only for gltype,
    // and only if a row was deleted here or the slot says that data changed.
    if (list_.Table == "gltype" && (deleted_ || SettingsBlock[slot::DataChanged].AsBoolean())) CacheGlTypeCodes();
    SettingsBlock[slot::DataChanged] = Variant(false);
    OpenCompanions(false);
  });
}

TfrmSpbrow::~TfrmSpbrow() {
  // The base lets the list go after this form's part is gone: nothing may call back into it.
  grdList.OnFocusedRowChanged = nullptr;
  grdList.OnGetRowStyle = nullptr;
  grdList.OnGetRowBold = nullptr;
}

void TfrmSpbrow::FirstShow() {
  // Companions are opened before the base shows the list, so they are ready when its first rows
  // are drawn.
  OpenCompanions(true);
  // Clears a flag left by an earlier screen, so that the close handler sees only changes made
  // since this form was shown.
  SettingsBlock[slot::DataChanged] = Variant(false);
  TBrowseForm::FirstShow();
  ShowRowError();
}

// The bar takes a line off the bottom of the grid, as wide as the grid.
void TfrmSpbrow::PlaceErrorBar() {
  pnlValerror.SetVisible(list_.ErrorBar);
  if (!list_.ErrorBar) return;
  const TFieldGrid g;
  // The grid gives up the bar's height and the gap above it, and the bar ends where the grid used
  // to. With a grid 400 high, a control height of 24 and a gap of 8, the grid becomes 368 and the
  // bar runs from 376 to 400.
  const int height = grdList.Height() - g.ControlHeight - g.ButtonGap;
  grdList.SetBounds(grdList.Left(), grdList.Top(), grdList.Width(), height);
  pnlValerror.SetBounds(grdList.Left(), grdList.Top() + height + g.ButtonGap, grdList.Width(), g.ControlHeight);
  pnlValerror.SetAnchors(akLeft | akRight | akBottom);
  pnlValerror.SetBevelOuter(TBevelKind::Lowered);
  pnlValerror.SetAlignment(taLeftJustify);
  TFont font = pnlValerror.Font();
  font.Color = clRed;
  pnlValerror.SetFont(font);
  pnlValerror.SetCaption("");
}

void TfrmSpbrow::ShowRowError() {
  if (!list_.ErrorBar) return;
  // Starts empty, so moving to a row without an error, or to no row at all, clears the previous
  // row's message.
  std::string text;
  if (ListOpen() && CurrentKey() > 0) {
    if (TField* f = ListQuery().FindField("valerror"); f != nullptr && !f->IsNull()) text = Trim(f->AsString());
  }
  pnlValerror.SetCaption(text);
}

void TfrmSpbrow::OpenCompanions(bool open) {
  if (open) {
    // Only names for which OpenQueries returned true are remembered, so closing leaves the other
    // companions alone.
    for (const std::string& name : list_.Companions)
      if (OpenQueries(name, true)) opened_.push_back(name);
  } else {
    // Closed in the reverse of the order they were opened in; clearing the names makes a second
    // close do nothing.
    for (auto it = opened_.rbegin(); it != opened_.rend(); ++it) OpenQueries(*it, false);
    opened_.clear();
  }
}

// Only TfrmArpcode takes the module code in its constructor. MayOpenDetail lets through just the
// names in OwnForm, so the last line stands for TfrmSpdet.
std::unique_ptr<TForm> TfrmSpbrow::NewDetailForm(TEntryMode mode, int32_t /*key*/) {
  const int64_t code = Codes().For(mode);
  if (list_.EntryForm == "TfrmArpcode") return TForm::Create<TfrmArpcode>(static_cast<int32_t>(code));
  if (list_.EntryForm == "TfrmClassdet") return TForm::Create<TfrmClassdet>();
  return TForm::Create<TfrmSpdet>();
}

// False means either that access was refused or that the form has already been run here; in both
// cases the base has nothing left to open.
bool TfrmSpbrow::MayOpenDetail(TEntryMode /*mode*/, int64_t code) {
  if (list_.AccessChecked && !CheckModuleAccess(static_cast<int32_t>(code), false, "")) return false;
  if (OwnForm(list_.EntryForm)) return true;
  // A form of another area: through the registry, then back on what it saved (or where we were).
  const int32_t current = CurrentKey();
  // A positive result is the record saved, and the list moves to it. Otherwise it returns to the
  // row noted before the form ran, because the reload loses the position.
  const int32_t saved = RunDetail(list_.EntryForm, static_cast<int32_t>(code));
  ReloadAndLocate(saved > 0 ? saved : current);
  return false;
}

void TfrmSpbrow::DeleteRecord(int32_t key) {
  // The base deletes first: if it throws, the debtor's shipping addresses stay and deleted_ is not
  // set.
  TBrowseForm::DeleteRecord(key);
  if (list_.Table == "ardata") RunSql("delete from arship where arprecno=:nRecord", {{"nRecord", Variant(key)}});
  deleted_ = true;
}

void TfrmSpbrow::cmdEinvoiceClick() {
  if (list_.Einvoice == 0 || CurrentKey() <= 0) return;
  if (!CheckModuleAccess(list_.Einvoice, false, "")) return;
  const int32_t current = CurrentKey();
  // The run reports its progress through this object, which is declared outside the try so that
  // the counts can still be read after a failure.
  TReadiness done;
  try {
    RunEinvoiceReadiness(list_.Table, &done);
  } catch (...) {
    // The rows already done keep their status: say so, show them, then let the failure pass on.
    ShowInformation(ReadinessMessage(done.Complete, done.Incomplete, done.Total));
    ReloadAndLocate(current);
    throw;
  }
  ShowInformation(ReadinessMessage(done.Complete, done.Incomplete, done.Total));
  ReloadAndLocate(current);
  grdList.SetFocus();
}

void TfrmSpbrow::cmdSearchClick() {
  if (list_.Search == 0 || CurrentKey() <= 0) return;
  if (!CheckModuleAccess(list_.Search, false, "")) return;
  {
    // The inner block destroys the search form before its answer is read from the settings slot.
    auto search = TForm::Create<TfrmSrchbcode>();
    search->ShowModal();
  }
  const std::string code = SettingsBlock[slot::BarcodeSearchCode].AsString();
  // An empty code means there is nothing to go to, and the list stays on its row.
  if (!code.empty()) ListQuery().Locate("code", Variant(code), {});
  grdList.SetFocus();
}

void TfrmSpbrow::cmdAddFromClick() {
  if (list_.AddFrom == 0 || CurrentKey() <= 0) return;
  if (!CheckModuleAccess(list_.AddFrom, false, "")) return;
  // Noted before the form runs, because the refresh may move the list; it is used only when the
  // form returns 0, which leaves the list on a newly saved row otherwise.
  const int32_t current = CurrentKey();
  // The stock form refreshes the shared stock list itself; back on the row we stood on.
  if (RunDetail(list_.EntryForm, list_.AddFrom) == 0) ListQuery().Locate("record", Variant(current), {});
  grdList.SetFocus();
}

}  // namespace tb::documents
