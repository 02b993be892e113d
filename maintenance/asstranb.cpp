/*
 * Browses asset transactions and hands the chosen one to the GL entry form. The list starts empty;
 * Extract checks the asset code, builds a filter from the two fields, loads the rows and keeps
 * that filter. Change and display then put the batch into SettingsBlock, place the shared
 * transaction table on the row and lend the shared list the same filter before they run the entry
 * screen, which reports back through the DataChanged slot. Whether the code is valid and an
 * extract was done decides which buttons are enabled, so a step that alters either is followed by
 * EnableCommands.
 */
#include "maintenance/asstranb.h"

#include "app/data/dtamod.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/forms/handoff.h"
#include "app/forms/lookupkinds.h"
#include "app/forms/savetx.h"
#include "app/forms/screens.h"
#include "app/helpers/modulecodes.h"
#include "app/services/moduleaccess.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "engine/components/tabratable.h"
#include "maintenance/asstranrules.h"
#include "platform/db/field.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/frontend.h"
#include "platform/ui/uitypes.h"

namespace tb::maintenance {
namespace {

// The report dialog, opened by name (the shell registers it with its report container).
constexpr const char* kReportsDialogScreen = "TfrmReports";

int32_t AssetRecordOf(const std::string& code) {
  auto q = NewQuery();
  SetQuerySql(*q, "select record from asset where code=:cCode", {{"cCode", Variant(Trim(code))}});
  q->Open();
  return q->Eof() ? 0 : q->FieldByName("record")->AsInteger();
}

}  // namespace

TfrmAsstranb::TfrmAsstranb()
    : TBrowseForm("frmAsstranb", SAsstranCaption,
                  {.Change = code::AssetTransactionsChange,
                   .Display = code::AssetTransactionsDisplay,
                   .Delete = code::AssetTransactionsDelete},
                  TBrowseList::Own(AsstranListSql({.Asset = -1}), AsstranListArgs({.Asset = -1}))) {
  const TFieldGrid g;
  AddListButton(cmdList, "Lis&t");
  SetListColumns({{.FieldName = "trandate", .Caption = "Date", .Width = g.DateWidth, .DisplayFormat = "dd/mm/yyyy",
                   .Alignment = taCenter},
                  {.FieldName = "trantypedesc", .Caption = "Type", .Width = g.ShortWidth / 2},
                  {.FieldName = "tranno", .Caption = "Tran. Ref.", .Width = g.CodeWidth},
                  {.FieldName = "addref", .Caption = "Add. Ref.", .Width = g.CodeWidth, .Visible = false},
                  {.FieldName = "desc", .Caption = "Description", .Width = 2 * g.FieldWidth},
                  {.FieldName = "amt", .Caption = "Amount", .Width = g.AmountWidth, .DisplayFormat = "#,##0.00",
                   .Alignment = taRightJustify},
                  {.FieldName = "locked", .Caption = "L", .Width = g.ShortWidth / 2, .Alignment = taCenter,
                   .EditKind = TGridEditKind::CheckBox},
                  {.FieldName = "cancelled", .Caption = "C", .Width = g.ShortWidth / 2, .Alignment = taCenter,
                   .EditKind = TGridEditKind::CheckBox},
                  {.FieldName = "printed", .Caption = "P", .Width = g.ShortWidth / 2, .Alignment = taCenter,
                   .EditKind = TGridEditKind::CheckBox},
                  {.FieldName = "valerror", .Caption = "Error", .Width = g.FieldWidth, .Visible = false}});
  lblAtrntype.SetCaption("Transaction T&ype:");
  lblAtrntype.SetFocusControl(&cboAtrntype);
  lblAssetcode.SetCaption("A&sset Code (F2):");
  lblAssetcode.SetFocusControl(&edtAssetcode);
  edtAssetcode.SetCharCase(TEditCharCase::UpperCase);
  cmdRefresh.SetCaption("&Extract");
  // Text that matches no type falls back to all types, because Extract finds the type's record by
  // comparing this text with types_.
  cboAtrntype.OnExit = [this](TUiComponent&) {
    bool known = false;
    for (const auto& t : types_) known = known || t.first == cboAtrntype.Text();
    if (!known) cboAtrntype.SetText(SAllTypes);
  };
  edtAssetcode.OnExit = [this](TUiComponent&) {
    const std::string m = AssetCodeCheck();
    edtAssetcode.SetColor(m.empty() ? clWindow : clYellow);
    edtAssetcode.SetHint(m);
  };
  edtAssetcode.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key != VK_F2) return;
    // Zeroing the key marks it as handled. The check below runs even when the lookup is cancelled,
    // and refreshes the name and the buttons at once, without waiting for the field's exit.
    key = 0;
    if (auto chosen = PickCode(lookup::Assets, Trim(edtAssetcode.Text()))) edtAssetcode.SetText(*chosen);
    const std::string m = AssetCodeCheck();
    edtAssetcode.SetColor(m.empty() ? clWindow : clYellow);
  };
  cmdRefresh.OnClick = [this](TUiComponent&) { cmdRefreshClick(); };
  cmdChange.OnClick = [this](TUiComponent&) { cmdChangeClick(true); };
  cmdDisplay.OnClick = [this](TUiComponent&) { cmdChangeClick(false); };
  cmdDelete.OnClick = [this](TUiComponent&) { cmdDeleteClick(); };
  cmdList.OnClick = [this](TUiComponent&) { cmdListClick(); };
  grdList.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    // A key press bypasses the buttons, so their Enabled state, which reflects the rows and the
    // code, is tested here.
    HandleListKey(
        key, [this] { if (cmdChange.Enabled()) cmdChangeClick(true); }, [this] { Close(); },
        [this] { if (cmdDelete.Enabled()) cmdDeleteClick(); });
  };
  grdList.OnDblClick = [this](TUiComponent&) {
    if (cmdChange.Enabled()) cmdChangeClick(true);
  };
  // FirstShow overwrites the CurrentTranType slot with ASSTRAN; closing gives the previous value
  // back to whichever screen uses it next.
  AddCloseHandler([this] { SettingsBlock[slot::CurrentTranType] = Variant(previousTranType_); });
  PlaceControls();
}

TfrmAsstranb::~TfrmAsstranb() = default;

void TfrmAsstranb::PlaceControls() {
  LayOutList();
  const TFieldGrid g;
  const int dy = g.RowHeight + g.BlockGap;
  std::vector<std::pair<TControl*, TBounds>> placed;
  // The bounds are noted before the form grows and set after it, so a control that moves with the
  // form's size is not shifted twice. Everything drops by one row plus a gap to make room for the
  // filter fields.
  for (TControl* c : std::vector<TControl*>{&grdList, &cmdChange, &cmdDisplay, &cmdDelete, &cmdList, &cmdClose})
    placed.push_back({c, {c->Left(), c->Top() + dy, c->Width(), c->Height()}});
  SetClientSize(ClientWidth(), ClientHeight() + dy);
  for (const auto& [c, b] : placed) c->SetBounds(b.Left, b.Top, b.Width, b.Height);
  int x = grdList.Left();
  lblAtrntype.SetBounds(x, g.Top + g.LabelDrop, g.LabelWidth, g.LabelHeight);
  x += g.LabelWidth + g.LabelGap;
  cboAtrntype.SetBounds(x, g.Top, g.FieldWidth, g.ControlHeight);
  x += g.FieldWidth + g.ColumnGap;
  lblAssetcode.SetBounds(x, g.Top + g.LabelDrop, g.LabelWidth, g.LabelHeight);
  x += g.LabelWidth + g.LabelGap;
  edtAssetcode.SetBounds(x, g.Top, g.CodeWidth, g.ControlHeight);
  x += g.CodeWidth + g.FollowGap;
  staAssetname.SetBounds(x, g.Top + g.LabelDrop, g.FieldWidth, g.LabelHeight);
  cmdRefresh.SetBounds(cmdClose.Left(), g.Top, cmdClose.Width(), g.ControlHeight);
}

void TfrmAsstranb::FirstShow() {
  previousTranType_ = SettingsBlock[slot::CurrentTranType].AsString();
  SettingsBlock[slot::CurrentTranType] = Variant("ASSTRAN");
  // The first entry pairs all types with the record 0. OB is left out below, so opening rows have
  // no type of their own to choose.
  types_ = {{SAllTypes, 0}};
  {
    auto q = NewQuery();
    SetQuerySql(*q, "select record, name from atrntype where code<>'OB' order by name ");
    q->Open();
    for (; !q->Eof(); q->Next())
      types_.emplace_back(TrimRight(q->FieldByName("name")->AsString()), q->FieldByName("record")->AsInteger());
  }
  std::vector<std::string> names;
  for (const auto& t : types_) names.push_back(t.first);
  cboAtrntype.SetItems(names);
  cboAtrntype.SetText(SAllTypes);
  // The list stays empty (no asset has the record -1) until Extract.
  TBrowseForm::FirstShow();
  EnableCommands();
  cboAtrntype.SetFocus();
}

// Besides returning the message, this sets the asset name, assetValid_ and the buttons, so callers
// rely on it for more than the text. A blank code is valid and leaves the filter's Asset at its
// default.
std::string TfrmAsstranb::AssetCodeCheck() {
  staAssetname.SetCaption("");
  const std::string text = Trim(edtAssetcode.Text());
  assetValid_ = true;
  if (!text.empty()) {
    auto q = NewQuery();
    SetQuerySql(*q, "select sname from asset where code=:cCode", {{"cCode", Variant(text)}});
    q->Open();
    assetValid_ = !q->Eof();
    if (assetValid_) staAssetname.SetCaption(TrimRight(q->FieldByName("sname")->AsString()));
  }
  // An invalid code empties a loaded list so that no rows of the earlier extract stay under it;
  // clearing extracted_ keeps this from running again at the next check. Another valid code leaves
  // the old rows until Extract.
  if (!assetValid_ && extracted_) {
    extracted_ = false;
    SetQuerySql(ListQuery(), AsstranListSql({.Asset = -1}), AsstranListArgs({.Asset = -1}));
    ReloadAndLocate(0);
  }
  EnableCommands();
  return assetValid_ ? std::string() : std::string(SAssetCodeInvalid);
}

bool TfrmAsstranb::HasRows() { return extracted_ && ListQuery().Active() && !ListQuery().IsEmpty(); }

void TfrmAsstranb::EnableCommands() {
  // Extract depends on the code alone, since it is the way to get rows; the other buttons also
  // need a row to work on.
  cmdRefresh.SetEnabled(assetValid_);
  const bool rows = assetValid_ && HasRows();
  for (TButton* b : {&cmdChange, &cmdDisplay, &cmdDelete, &cmdList}) b->SetEnabled(rows);
}

void TfrmAsstranb::cmdRefreshClick() {
  if (!AssetCodeCheck().empty()) return;
  TAsstranFilter f;
  for (const auto& [name, record] : types_)
    if (name == cboAtrntype.Text()) f.Type = record;
  if (!Trim(edtAssetcode.Text()).empty()) f.Asset = AssetRecordOf(edtAssetcode.Text());
  SetQuerySql(ListQuery(), AsstranListSql(f), AsstranListArgs(f));
  // The filter as extracted is kept because the fields may be edited afterwards; the entry form's
  // shared list must match the rows on screen, not the fields.
  filter_ = f;
  extracted_ = true;
  ReloadAndLocate(0);
  EnableCommands();
  if (HasRows()) {
    grdList.SetFocus();
  } else {
    cboAtrntype.SetFocus();
  }
}

namespace {

// While the GL entry form is open from this list, the shared asset-transaction list holds the same
// rows, standing on the chosen transaction: the form shows that transaction and its navigator walks
// the list. Afterwards the shared query is closed and gets its own statement back.
class TSharedAsstranList {
 public:
  // The shared query's statement is copied before it is replaced. When the query is not found,
  // query_ stays null, constructor and destructor do nothing, and the entry form runs without the
  // lent list.
  TSharedAsstranList(const TAsstranFilter& filter, int32_t record) : query_(FindSharedQuery("qryAsstran")) {
    if (query_ == nullptr) return;
    sql_ = query_->SQL();
    query_->Close();
    SetQuerySql(*query_, AsstranListSql(filter), AsstranListArgs(filter));
    query_->Open();
    query_->Locate("record", Variant(record), TLocateOptions());
  }
  ~TSharedAsstranList() {
    if (query_ == nullptr) return;
    // An exception leaving a destructor would end the program, so errors while restoring the
    // statement are swallowed.
    SwallowError([&] {
      query_->Close();
      query_->SetSQL(sql_);
    });
  }
  TSharedAsstranList(const TSharedAsstranList&) = delete;
  TSharedAsstranList& operator=(const TSharedAsstranList&) = delete;

 private:
  TTabraQuery* query_;
  std::vector<std::string> sql_;
};

}  // namespace

std::unique_ptr<TForm> TfrmAsstranb::NewDetailForm(TEntryMode, int32_t) { return nullptr; }

// Requests to open a row are redirected to the same path as the buttons, where a mode other than
// Change gives display. That path runs the entry screen itself, so NewDetailForm has nothing to
// build.
bool TfrmAsstranb::MayOpenDetail(TEntryMode mode, int64_t) {
  cmdChangeClick(mode == TEntryMode::Change);
  return false;
}

void TfrmAsstranb::cmdChangeClick(bool change) {
  const int32_t record = CurrentKey();
  if (record <= 0) return;
  if (!CheckModuleAccess(change ? code::AssetTransactionsChange : code::AssetTransactionsDisplay, false, "")) return;
  const int32_t batch = ListQuery().FieldByName("batchrecno")->AsInteger();
  {
    auto q = NewQuery();
    SetQuerySql(*q, "select batchid, description, locked, startdate, enddate from batch where record=:nRecord",
                {{"nRecord", Variant(batch)}});
    q->Open();
    // The entry screen gets the batch through these slots. They are filled for a missing batch
    // too, with the program date as start and end, so that values of an earlier batch do not
    // linger.
    SettingsBlock[slot::CurrentBatchRecord] = Variant(batch);
    if (q->Eof()) {
      SettingsBlock[slot::CurrentBatchId] = Variant("UNKNOWN");
      SettingsBlock[slot::CurrentBatchDesc] = Variant("Unknown batch record");
      SettingsBlock[slot::CurrentBatchLocked] = Variant(false);
      SettingsBlock[slot::CurrentBatchStart] = Variant::FromDate(ProgramDate);
      SettingsBlock[slot::CurrentBatchEnd] = Variant::FromDate(ProgramDate);
    } else {
      SettingsBlock[slot::CurrentBatchId] = Variant(TrimRight(q->FieldByName("batchid")->AsString()));
      SettingsBlock[slot::CurrentBatchDesc] = Variant(TrimRight(q->FieldByName("description")->AsString()));
      SettingsBlock[slot::CurrentBatchLocked] = Variant(q->FieldByName("locked")->AsBoolean());
      SettingsBlock[slot::CurrentBatchStart] = Variant::FromDate(q->FieldByName("startdate")->AsDateTime());
      SettingsBlock[slot::CurrentBatchEnd] = Variant::FromDate(q->FieldByName("enddate")->AsDateTime());
    }
  }
  TAsstranFacts facts;
  // The list can be older than the database, so the transaction may be gone by now.
  if (!AsstranFacts(record, facts)) {
    ShowWarning(SAsstranMissing);
    return;
  }
  if (change) {
    if (const std::string refusal = AsstranChangeRefusal(facts, TAsstranContext::Current()); !refusal.empty()) {
      ShowWarning(refusal);
      return;
    }
  }
  // The entry form works on the row the data module's transaction table stands on.
  if (TTabraTable* t = dtaMod == nullptr ? nullptr : dtaMod->FindTable("tblGltran"); t != nullptr) {
    if (!t->Active()) t->Open();
    t->Locate("record", Variant(record), TLocateOptions());
  }
  // Cleared first, so a true value afterwards comes from this run of the screen, and the list is
  // reloaded only then.
  SettingsBlock[slot::DataChanged] = Variant(false);
  {
    // The inner block ends the loan before the reload: the shared query has its own statement back
    // by the time this form goes on.
    TSharedAsstranList shared(filter_, record);
    RunScreen("TfrmGltrand", change ? code::GlTransactionsChange : code::GlTransactionsDisplay);
  }
  if (SettingsBlock[slot::DataChanged].AsBoolean()) ReloadAndLocate(record);
  EnableCommands();
  if (grdList.CanFocus()) grdList.SetFocus();
}

void TfrmAsstranb::cmdDeleteClick() {
  const int32_t record = CurrentKey();
  TAsstranFacts facts;
  if (record <= 0 || !AsstranFacts(record, facts)) return;
  if (!CheckModuleAccess(code::AssetTransactionsDelete, false, "")) return;
  if (const std::string refusal = AsstranDeleteRefusal(facts, TAsstranContext::Current()); !refusal.empty()) {
    ShowWarning(refusal);
    return;
  }
  if (!ConfirmNo(SDeleteAsstranQuestion)) return;
  // The remarks hold the two filter fields, not the row's own type and asset; with no asset code
  // they end in a comma and a blank.
  const std::string remarks = cboAtrntype.Text() + ", " + edtAssetcode.Text();
  SaveInTransaction(AsstranDeleteTables(), [&] { DeleteAssetTransaction(record, remarks); }, SAsstranNotDeleted,
                    this);
  // When the list still stands on the deleted record there is no row to find again, so 0 is
  // passed; otherwise the list returns to the row it has moved to.
  const int32_t next = CurrentKey();
  ReloadAndLocate(next == record ? 0 : next);
  EnableCommands();
}

void TfrmAsstranb::cmdListClick() {
  if (!CheckModuleAccess(code::AssetTransactionListPrint, false, "")) return;
  // The call passes the module code alone; the filter of this list is not handed over with it.
  RunScreen(kReportsDialogScreen, code::AssetTransactionListPrint);
}

void RegisterAsstranbScreen() { RegisterForm<TfrmAsstranb>("TfrmAsstranb"); }

}  // namespace tb::maintenance
