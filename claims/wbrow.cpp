/*
 * Shows warranties, warranty claims or expense claims in one list form, the kind being chosen by
 * the tag it is opened with. The kind selects the query, columns, module codes, buttons and delete
 * rule. The W...Refusal functions decide from facts and a context handed to them, without touching
 * the database. The form's methods read those facts from the table, ask the rule and check the
 * user's access before they act. Lock, Verify and Clear then reload the list, while Post does so
 * only if its dialog reports a change.
 */
#include "claims/wbrow.h"

#include "app/checks/docchange.h"
#include "app/data/settings.h"
#include "app/forms/savetx.h"
#include "app/forms/screens.h"
#include "app/helpers/modulecodes.h"
#include "app/services/moduleaccess.h"
#include "app/services/numbering.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "claims/excdet.h"
#include "claims/expost.h"
#include "claims/exverify.h"
#include "claims/wcdet.h"
#include "claims/wdet.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/frontend.h"

namespace tb::claims {

namespace {

// WKindInfo uses the enum value as the index, so these rows must stay in the order of TWKind. The
// second text is the real table name and goes into SQL.
const TWKindInfo kKinds[] = {
    {"Manage Warranties", "warranty", "warranty", "warranties", "TfrmWdet"},
    {"Manage Warranty Claims", "wclaims", "warranty claim", "warranty claims", "TfrmWcdet"},
    {"Manage Expense Claims", "exclaim", "expense claim", "expense claims", "TfrmExcdet"},
};

TBrowseCodes CodesOf(TWKind kind) {
  switch (kind) {
    case TWKind::Warranty:
      return {.Add = code::WarrantiesAdd, .Change = code::WarrantiesChange, .Display = code::WarrantiesDisplay,
              .Delete = code::WarrantiesDelete};
    case TWKind::WarrantyClaim:
      return {.Add = code::WarrantyClaimsAdd, .Change = code::WarrantyClaimsChange,
              .Display = code::WarrantyClaimsDisplay, .Delete = code::WarrantyClaimsDelete};
    case TWKind::ExpenseClaim:
      // Expense claims leave the switch here and are served by the return at the end, so that
      // every path yields a value; ListSql and ColumnsOf are built the same way.
      break;
  }
  return {.Add = code::ExpenseClaimsAdd, .Change = code::ExpenseClaimsChange, .Display = code::ExpenseClaimsDisplay,
          .Delete = code::ExpenseClaimsDelete};
}

int32_t LockCodeOf(TWKind kind) {
  return kind == TWKind::Warranty        ? code::WarrantiesLock
         : kind == TWKind::WarrantyClaim ? code::WarrantyClaimsLock
                                         : code::ExpenseClaimsLock;
}

// Every query gives its date the name pdate and its number the name wno, whatever the table calls
// them, so that the delete rule and Lock can read wno for any kind. The names are only slots: for
// warranty claims arpname carries the warranty number and amt the debtor's name. The left joins
// keep a row in the list even when its debtor, warranty or employee is not found.
std::string ListSql(TWKind kind) {
  switch (kind) {
    case TWKind::Warranty:
      return "select a.record, a.pdate, a.enddate, a.wno, b.arpname, a.locked from warranty a left join ardata b "
             "on (a.arprecno=b.record) order by a.pdate, a.wno";
    case TWKind::WarrantyClaim:
      return "select a.record, a.trandate as pdate, a.tranno as wno, b.wno as arpname, c.arpname as amt, a.locked "
             "from wclaims a left join warranty b on (a.wrecno=b.record) left join ardata c on (b.arprecno=c.record) "
             "order by a.trandate, a.tranno";
    case TWKind::ExpenseClaim:
      break;
  }
  return "select a.record, a.trandate as pdate, a.tranno as wno, b.ename as arpname, a.amt, a.locked, a.posted, "
         "a.valerror from exclaim a left join employee b on (a.emprecno=b.record) order by a.trandate, a.tranno";
}

// Field names must match the aliases in ListSql; the captions say what a column really shows. The
// hidden columns, locked and valerror, have to stay, because the row styles set in the constructor
// read them from the grid.
std::vector<TGridColumn> ColumnsOf(TWKind kind) {
  // Made only for its default widths, which keep the columns in proportion to the entry forms.
  const TFieldGrid g;
  const TGridColumn date{.FieldName = "pdate", .Caption = kind == TWKind::Warranty ? "Pur. Date" : "Tran. Date",
                         .Width = g.DateWidth, .DisplayFormat = "dd/mm/yyyy", .Alignment = taCenter};
  switch (kind) {
    case TWKind::Warranty:
      return {date,
              {.FieldName = "enddate", .Caption = "End Date", .Width = g.DateWidth, .DisplayFormat = "dd/mm/yyyy",
               .Alignment = taCenter},
              {.FieldName = "wno", .Caption = "Warranty No.", .Width = g.FieldWidth},
              {.FieldName = "arpname", .Caption = "Debtor's Name", .Width = 2 * g.FieldWidth},
              {.FieldName = "locked", .Caption = "Locked", .Visible = false}};
    case TWKind::WarrantyClaim:
      return {date,
              {.FieldName = "wno", .Caption = "Claim Number", .Width = g.CodeWidth},
              {.FieldName = "arpname", .Caption = "Warranty No.", .Width = g.CodeWidth},
              {.FieldName = "amt", .Caption = "Debtor's Name", .Width = 2 * g.FieldWidth},
              {.FieldName = "locked", .Caption = "Locked", .Visible = false}};
    case TWKind::ExpenseClaim:
      break;
  }
  return {date,
          {.FieldName = "wno", .Caption = "Expense Claim Number", .Width = g.FieldWidth},
          {.FieldName = "arpname", .Caption = "Employee's Name", .Width = 2 * g.FieldWidth},
          {.FieldName = "amt", .Caption = "Amount", .Width = g.AmountWidth, .DisplayFormat = "#,0.00",
           .Alignment = taRightJustify},
          {.FieldName = "posted", .Caption = "Posted", .Width = g.ShortWidth, .Alignment = taCenter,
           .EditKind = TGridEditKind::CheckBox},
          {.FieldName = "valerror", .Caption = "Valerror", .Visible = false}};
}

// Drops the time of day, so that a limit date counts as a whole day in the comparisons below.
int64_t Day(TDateTime d) { return static_cast<int64_t>(d); }

TWContext CurrentContext() {
  const TChangeContext c = CurrentChangeContext();
  // Filled by position: the order has to follow the fields of TWContext.
  return {c.EntryFrom, c.EntryTo, c.GstLockOn, c.GstLockDate};
}

bool GstLocked(TWKind kind, const TWFacts& f, const TWContext& ctx) {
  // The lock date itself is still locked: with a lock date of 31/03/2026 a claim of that day is
  // held and one of 01/04/2026 is free. The other two kinds never come under this lock.
  return kind == TWKind::ExpenseClaim && ctx.GstLockOn && Day(f.Date) <= Day(ctx.GstLockDate);
}

}  // namespace

const TWKindInfo& WKindInfo(TWKind kind) { return kKinds[static_cast<int>(kind)]; }

// A tag that is neither of the two warranty codes means expense claims.
TWKind WKindOfTag(int32_t tag) {
  return tag == code::WarrantiesManage        ? TWKind::Warranty
         : tag == code::WarrantyClaimsManage ? TWKind::WarrantyClaim
                                             : TWKind::ExpenseClaim;
}

// The first test that applies supplies the message, so a locked row outside the date range is
// reported as locked. Both ends of the range are allowed: with 01/01/2026 to 31/12/2026 the last
// day of December passes and 01/01/2027 is refused.
std::string WChangeRefusal(TWKind kind, const TWFacts& f, const TWContext& ctx) {
  const TWKindInfo& k = WKindInfo(kind);
  if (f.Locked) return std::string("Changes not allowed for LOCKED ") + k.Plural;
  if (Day(f.Date) < Day(ctx.EntryFrom) || Day(f.Date) > Day(ctx.EntryTo))
    return std::string("Changes not allowed for ") + k.Plural + " outside the allowed date range of " +
           DmyText(ctx.EntryFrom) + " to " + DmyText(ctx.EntryTo);
  if (kind == TWKind::ExpenseClaim && f.Posted) return "Changes not allowed for posted expense claims";
  if (GstLocked(kind, f, ctx)) return "Changes not allowed for GST locked transactions";
  return "";
}

std::string WDeleteRefusal(TWKind kind, const TWFacts& f, const TWContext& ctx) {
  if (f.Locked) return std::string("Deletions not allowed for locked ") + WKindInfo(kind).Plural;
  if (GstLocked(kind, f, ctx)) return "Deletions not allowed for GST locked transactions";
  return "";
}

// The row's own lock is no obstacle here, as otherwise it could not be unlocked again. For
// warranties and warranty claims the answer is always empty.
std::string WLockRefusal(TWKind kind, const TWFacts& f, const TWContext& ctx) {
  return GstLocked(kind, f, ctx) ? "Lock status changes not allowed for GST locked transactions" : "";
}

// The flag is the present state, and the question offers the opposite one.
std::string WLockQuestion(TWKind kind, bool locked) {
  return std::string("This ") + WKindInfo(kind).Singular + " is currently " + (locked ? "LOCKED" : "UNLOCKED") +
         ". Are you sure you want to change the status to " + (locked ? "UNLOCKED" : "LOCKED") + "?";
}

// Counts lines, not claims: one line that is both verified and approved, on a claim not yet
// posted, is enough.
bool ClaimsWaitingForPosting() {
  auto q = NewQuery();
  SetQuerySql(*q,
              "select count(record) as nCount from exclaim2 where verifiedrecno>0 and approvedrecno>0 and exrecno in "
              "(select record from exclaim where not posted) ");
  q->Open();
  return !q->Eof() && q->Fields()[0]->AsInteger() > 0;
}

// The kind is worked out from the tag again for each base argument, because kind_ is not
// initialised until the base has been built.
TfrmWbrow::TfrmWbrow(int32_t tag)
    : TBrowseForm("frmWbrow", WKindInfo(WKindOfTag(tag)).Caption, CodesOf(WKindOfTag(tag)),
                  TBrowseList::Own(ListSql(WKindOfTag(tag)))),
      kind_(WKindOfTag(tag)) {
  SetTag(tag);
  SetListColumns(ColumnsOf(kind_));
  const TWKindInfo& k = WKindInfo(kind_);
  // MoreTables lists the tables whose rows DeleteRecord removes along with the main one, so a
  // change to either has to be made in both.
  SetDeleteRule({.Table = k.Table,
                 .Question = std::string("Are you sure you want to delete this ") + k.Singular + " ?",
                 .Refusal = std::string("This ") + k.Singular + " could not be deleted at this time. Please try again "
                            "later.",
                 .LogModule = kind_ == TWKind::Warranty        ? "Delete Warranty"
                              : kind_ == TWKind::WarrantyClaim ? "Delete Warranty Claim"
                                                               : "Delete Expense Claim",
                 .LogField = "wno",
                 .MoreTables = kind_ == TWKind::Warranty        ? std::vector<std::string>{"wperiod", "wclaims"}
                               : kind_ == TWKind::ExpenseClaim ? std::vector<std::string>{"exclaim2"}
                                                               : std::vector<std::string>{}});
  AddListButton(cmdLock, "Loc&k");
  cmdLock.OnClick = [this](TUiComponent&) { Lock(); };
  if (kind_ == TWKind::ExpenseClaim) {
    AddListButton(cmdList, "Li&st");
    AddListButton(cmdVerify, "Ve&rify");
    AddListButton(cmdApprove, "A&pprove");
    AddListButton(cmdPost, "P&ost");
    AddListButton(cmdClear, "Cl&ear");
    cmdList.OnClick = [this](TUiComponent&) { List(); };
    cmdVerify.OnClick = [this](TUiComponent&) { Verify(false); };
    cmdApprove.OnClick = [this](TUiComponent&) { Verify(true); };
    cmdPost.OnClick = [this](TUiComponent&) { Post(); };
    cmdClear.OnClick = [this](TUiComponent&) { Clear(); };
    // Expense claims are highlighted when valerror holds more than blanks, while the other kinds
    // are highlighted when locked.
    grdList.OnGetRowStyle = [this](TDBGrid&, int rec) {
      return Trim(grdList.RecordValue(rec, "valerror")).empty() ? std::string() : std::string("YellowOnBlack");
    };
  } else {
    // These buttons are members of the form for every kind, so they are hidden where they have no
    // use.
    for (TButton* b : {&cmdList, &cmdVerify, &cmdApprove, &cmdPost, &cmdClear}) b->SetVisible(false);
    grdList.OnGetRowStyle = [this](TDBGrid&, int rec) {
      return grdList.RecordValue(rec, "locked") == "True" ? std::string("YellowOnBlack") : std::string();
    };
  }
  cmdClose.SetCaption("Close");
  LayOutList();
}

// Reads the row from its table and not from the list, so a lock set since the list was loaded is
// noticed. A row that no longer exists gives the facts with their initial values.
TWFacts TfrmWbrow::FactsOf(int32_t key) const {
  TWFacts f;
  auto q = NewQuery();
  const bool warranty = kind_ == TWKind::Warranty;
  // The table and its columns are the program's own names.
  SetQuerySql(*q,
              std::string("select ") + (warranty ? "pdate" : "trandate") + " as d, locked" +
                  (kind_ == TWKind::ExpenseClaim ? ", posted" : "") + " from " + WKindInfo(kind_).Table +
                  " where record=:nRecord",
              {{"nRecord", Variant(key)}});
  q->Open();
  if (q->Eof()) return f;
  // A blank date becomes 0, which comes before any ordinary entry range, so the row is then
  // refused for changes.
  f.Date = q->FieldByName("d")->IsNull() ? 0 : q->FieldByName("d")->AsDateTime();
  f.Locked = q->FieldByName("locked")->AsBoolean();
  // Only the query for expense claims selects posted, so the field is looked up in a way that
  // allows it to be absent.
  if (TField* p = q->FindField("posted")) f.Posted = p->AsBoolean();
  return f;
}

// Only a change is held against the state of the row; adding and displaying depend on the user's
// access alone. The refusal comes before the access check, so a row that cannot be changed is
// reported as such to every user.
bool TfrmWbrow::MayOpenDetail(TEntryMode mode, int64_t code) {
  const int32_t key = mode == TEntryMode::Add ? 0 : CurrentKey();
  if (mode == TEntryMode::Change) {
    if (const std::string refusal = WChangeRefusal(kind_, FactsOf(key), CurrentContext()); !refusal.empty()) {
      ShowWarning(refusal);
      return false;
    }
  }
  return CheckModuleAccess(static_cast<int32_t>(code), false, "");
}

// Each kind's detail form works on the row it was opened on, and its display navigator walks
// this list.
std::unique_ptr<TForm> TfrmWbrow::NewDetailForm(TEntryMode, int32_t key) {
  if (kind_ == TWKind::Warranty) {
    auto form = TForm::Create<TfrmWdet>();
    form->WarrantyRecord = key;
    form->BrowseList = &ListQuery();
    return form;
  }
  if (kind_ == TWKind::WarrantyClaim) {
    auto form = TForm::Create<TfrmWcdet>();
    form->ClaimRecord = key;
    form->BrowseList = &ListQuery();
    return form;
  }
  auto form = TForm::Create<TfrmExcdet>();
  form->ClaimRecord = key;
  form->BrowseList = &ListQuery();
  return form;
}

std::string TfrmWbrow::DeleteRefusal(int32_t key) {
  if (std::string refusal = WDeleteRefusal(kind_, FactsOf(key), CurrentContext()); !refusal.empty()) return refusal;
  // Asked only once the lock rules have passed, and only for warranties, which other records may
  // refer to.
  if (kind_ == TWKind::Warranty && CheckInUse(key, "warranty"))
    return "This warranty cannot be deleted currently because it is being used";
  return "";
}

void TfrmWbrow::DeleteRecord(int32_t key) {
  // The base removes the main row; its dependent rows are found by the same key and would
  // otherwise stay behind without an owner. A warranty claim has no such rows.
  TBrowseForm::DeleteRecord(key);
  const TSqlArgs args = {{"nKey", Variant(key)}};
  if (kind_ == TWKind::Warranty) {
    RunSql("delete from wperiod where wrecno=:nKey", args);
    RunSql("delete from wclaims where wrecno=:nKey", args);
  } else if (kind_ == TWKind::ExpenseClaim) {
    RunSql("delete from exclaim2 where exrecno=:nKey", args);
  }
}

void TfrmWbrow::Lock() {
  const int32_t key = CurrentKey();
  if (key <= 0) return;
  // Read once and used for the question, the update and the log, so that what the user confirms is
  // what gets written.
  const TWFacts facts = FactsOf(key);
  if (const std::string refusal = WLockRefusal(kind_, facts, CurrentContext()); !refusal.empty()) {
    ShowWarning(refusal);
    return;
  }
  if (!CheckModuleAccess(LockCodeOf(kind_), false, "")) return;
  if (!ConfirmNo(WLockQuestion(kind_, facts.Locked))) return;
  // Taken from the list's current row, the same one that CurrentKey named, to identify the
  // transaction in the log.
  const std::string remarks = Trim(ListQuery().FieldByName("wno")->AsString());
  const std::string table = WKindInfo(kind_).Table;
  // The flag and its log row are saved together or not at all. The list is reloaded after a
  // failure too, so it shows what is stored.
  SaveInTransaction(
      {table, "userlog"},
      [&] {
        // The table is the program's own name.
        RunSql("update " + table + " set locked=:lLocked where record=:nRecord",
               {{"lLocked", Variant(!facts.Locked)}, {"nRecord", Variant(key)}});
        WriteUserLog(Caption() + ": " + (facts.Locked ? "Unlock" : "Lock") + " Transaction",
                     facts.Locked ? "UNLOCK" : "LOCK", remarks);
      },
      SRecordNotSaved, this);
  ReloadAndLocate(key);
}

// Serves both steps: the code picked here is the access that is checked and also the tag that
// tells the dialog whether to approve or to verify.
void TfrmWbrow::Verify(bool approve) {
  if (CurrentUserRecord <= 0) {
    ShowWarning(std::string("The ") + (approve ? "approval" : "verification") +
                " process cannot be carried out unless you are logged in");
    return;
  }
  const int32_t code = approve ? code::ApproveExpenseClaims : code::VerifyExpenseClaims;
  if (!CheckModuleAccess(code, false, "")) return;
  {
    auto form = TForm::Create<TfrmExverify>();
    form->SetTag(code);
    form->ShowModal();
  }
  ReloadAndLocate(CurrentKey());
}

void TfrmWbrow::Post() {
  if (!ClaimsWaitingForPosting()) {
    ShowWarning("There are no unposted claims which are verified and approved");
    return;
  }
  if (!CheckModuleAccess(code::PostExpenseClaims, false, "")) return;
  // Cleared beforehand, so that a true value after the dialog can only come from what happened
  // while it was open. It is cleared again after the reload, so that it does not reach a later
  // reader.
  SettingsBlock[slot::DataChanged] = Variant(false);
  {
    auto form = TForm::Create<TfrmExpost>();
    // TfrmExpost serves both tasks: tag 0 opens it for posting, while Clear passes its own module
    // code.
    form->SetTag(0);
    form->ShowModal();
  }
  if (SettingsBlock[slot::DataChanged].AsBoolean()) {
    ReloadAndLocate(CurrentKey());
    SettingsBlock[slot::DataChanged] = Variant(false);
  }
}

void TfrmWbrow::Clear() {
  if (CurrentKey() <= 0) return;
  if (!CheckModuleAccess(code::ClearExpenseClaims, false, "")) return;
  {
    auto form = TForm::Create<TfrmExpost>();
    form->SetTag(code::ClearExpenseClaims);
    form->ShowModal();
  }
  ReloadAndLocate(CurrentKey());
}

// Needs a current row, but reloads nothing afterwards, unlike the other actions on expense claims.
void TfrmWbrow::List() {
  if (CurrentKey() <= 0) return;
  if (!CheckModuleAccess(code::ExpenseClaimsListPrint, false, "")) return;
  RunScreen("TfrmRepdlgr", code::ExpenseClaimsListPrint);
}

// Has to run before the screen can be opened by its name. The tag given at that moment decides the
// kind of list, and the form lives until its modal display ends.
void RegisterWbrowScreen() {
  RegisterScreen("TfrmWbrow", [](int32_t tag) {
    auto form = TForm::Create<TfrmWbrow>(tag);
    form->ShowModal();
  });
}

}  // namespace tb::claims
