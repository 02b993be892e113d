/*
 * Edits one GL opening line held in the shared qryGlob data set. FirstShow takes the mode from the
 * Tag, collects the listed codes and fills the fields, through LoadNew for a new line or
 * LoadCurrent for an existing one. CheckCode looks the account up and leaves its record number and
 * type in account_ and gltype_, which SaveLine later writes, so it has to run after a change of
 * the code and before the save. The rules themselves come from globrules; SettingsBlock carries
 * the amount still to balance from one added line to the next.
 */
#include "ledger/globdet.h"

#include <algorithm>
#include <map>

#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/forms/handoff.h"
#include "app/forms/savetx.h"
#include "app/helpers/modulecodes.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "ledger/globrules.h"
#include "ledger/ledgerqueries.h"
#include "platform/db/field.h"
#include "platform/rtl/floatfmt.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/datasetwalk.h"

namespace tb::ledger {

namespace {

// Text for the edit box, without the thousands separators that AmountText puts in: 1234.5 gives
// "1234.50".
std::string AmountEditText(Currency amount) {
  return FormatFloat("0.00", amount.ToExtended(), DefaultFormatSettings());
}

}  // namespace

TfrmGlobdet::TfrmGlobdet() : TEntryForm("frmGlobdet") {
  grpLine.SetCaption("GL Opening Balance");
  edtGlcode.SetCharCase(TEditCharCase::UpperCase);
  edtGlcode.SetMaxLength(10);
  edtGlname.SetReadOnly(true);
  edtGlname.SetTabStop(false);
  edtTranno.SetMaxLength(20);
  edtAddref.SetMaxLength(20);
  edtSdesc.SetMaxLength(30);
  memDesc.SetReadOnly(true);
  memDesc.SetWordWrap(true);
  chkChange.SetCaption("Chan&ge");
  lblTabexit.SetCaption("(Tab to exit)");
  lblTabexit.SetVisible(false);
  lblCreditnote.SetCaption("(Credit amounts should be negative)");

  fields.Add("&Code (F2):", edtGlcode, "glcode").Width(TFieldWidth::Code).Checked([this] { return CheckCode(); });
  fields.Add("", edtGlname, "glname").Follows().Units(28);
  fields.Add("&Tran. Ref.:", edtTranno, "tranno").Checked([this] { return ObTextMessage(edtTranno.Text()); });
  fields.Add("&Add. Ref.:", edtAddref, "addref");
  fields.Add("&Short Desc.:", edtSdesc, "sdesc").At(3, 0, 2).Checked([this] { return ObTextMessage(edtSdesc.Text()); });
  fields.Add("&Full Desc.:", memDesc, "desc").At(4, 0, 2).Lines(3).KeepsBlanks();
  fields.Add("", chkChange).At(7, 0).CaptionAt(TCaptionPlace::Own);
  fields.Add("", lblTabexit).Follows().CaptionAt(TCaptionPlace::Own);
  // No column is named for the amount: LoadNew and LoadCurrent fill the box, and SaveLine splits
  // it into debit, credit and amt.
  fields.Add("A&mount:", edtAmt).At(8, 0).Width(TFieldWidth::Amount).Checked([this] {
    return ObAmountMessage(edtAmt.Text());
  });
  fields.Add("", lblCreditnote).Follows().CaptionAt(TCaptionPlace::Own);
  fields.Arrange();

  dbNav.SetVisibleButtons(kNavigateMoveButtons);
  dbNav.SetVisible(false);
  dbNav.OnNavClick = [this](TUiComponent&, TNavigateBtn) { LoadCurrent(); };
  SetUpSaveCancel(cmdOK, cmdCancel, [this] { cmdOKClick(); });
  LayoutDialog(*this, fields.Grid(), {&grpLine}, {&dbNav, &cmdOK, &cmdCancel});

  // The look-up of an unknown code runs before the code's check.
  edtGlcode.OnExit = [this](TUiComponent&) { CodeExit(); };
  edtSdesc.OnExit = [this](TUiComponent&) { SdescExit(); };
  memDesc.OnExit = [this](TUiComponent&) { DescExit(); };
  chkChange.OnClick = [this](TUiComponent&) { ChangeClick(); };
  edtGlcode.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key == VK_F2) {
      key = 0;
      Lookup();
    } else if (key == VK_ESCAPE) {
      key = 0;
      Close();
    }
  };
  memDesc.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key == VK_ESCAPE) {
      key = 0;
      Close();
    }
  };
  // The field checks run after these handlers (AddFields wraps the handlers already set).
  SetSaveButton(cmdOK);
  AddFields(fields);
  SetDiscardQuestion(SObLineDiscardQuestion);
  AddCloseHandler([this] { dbNav.SetDataSource(nullptr); });
}

// dtsGlob_ is declared after dbNav and so is destroyed before it; detaching here keeps the
// navigator from pointing at a dead data source.
TfrmGlobdet::~TfrmGlobdet() { dbNav.SetDataSource(nullptr); }

void TfrmGlobdet::FirstShow() {
  ModeFromTag({.Add = code::GlOpeningBalancesAdd, .Change = code::GlOpeningBalancesChange,
               .Display = code::GlOpeningBalancesDisplay});
  glob_ = FindSharedQuery("qryGlob");
  if (glob_ == nullptr || !glob_->Active()) throw std::logic_error("The GL opening lines are not open");
  {
    // The loop runs to the end of the set, while LoadCurrent below reads the row the set stands
    // on, so the walk has to finish before the fields load.
    TDataSetWalk walk(*glob_);
    for (glob_->First(); !glob_->Eof(); glob_->Next()) listed_.push_back(Trim(glob_->FieldByName("glcode")->AsString()));
    walk.Finish();
  }
  if (Adding())
    LoadNew();
  else
    LoadCurrent();
  SetEntryCaption("GL Opening Balances");
  if (Displaying()) {
    ShowDisplayNavigator(dbNav, dtsGlob_, glob_, cmdOK, cmdCancel, {&grpLine});
    return;
  }
  // Marks a new line's blank code from the start; when changing, it also fills account_ and
  // gltype_ for the loaded code.
  MarkField(edtGlcode, CheckCode());
  edtGlcode.SetFocus();
}

void TfrmGlobdet::LoadNew() {
  TLoadScope loading(*this);
  ownCode_.clear();
  // No account yet; the columns not named start empty.
  fields.Load(std::map<std::string, Variant>{{"tranno", Variant(std::string(SObNewTranno))},
                                             {"sdesc", Variant(std::string(SObDefaultText))},
                                             {"desc", Variant(std::string(SObDefaultText))}});
  // With 250.00 to allocate the box shows "-250.00"; with nothing to allocate it shows "1.00".
  edtAmt.SetText(AmountEditText(NewObLineAmount(SettingsBlock[slot::AmountToAllocate].AsCurrency())));
}

void TfrmGlobdet::LoadCurrent() {
  if (glob_ == nullptr || glob_->IsEmpty()) return;
  TLoadScope loading(*this);
  fields.Load([this](const std::string& column) { return glob_->FieldByName(column)->AsVariant(); });
  // Read after the load, since it is the loaded code that CheckCode must accept as the line's own.
  ownCode_ = Trim(edtGlcode.Text());
  // Debit and credit fold into one signed amount: debit 0 and credit 250 show as "-250.00".
  edtAmt.SetText(AmountEditText(glob_->FieldByName("debit")->AsCurrency() - glob_->FieldByName("credit")->AsCurrency()));
}

// Returns the message for the typed code, "" when it is right, and refreshes the name box,
// account_ and gltype_ on the way.
std::string TfrmGlobdet::CheckCode() {
  TObCodeCase c{.Code = Trim(edtGlcode.Text()), .DebtorsOn = DebtorsModuleOn, .CreditorsOn = CreditorsModuleOn,
                .Listed = listed_, .Changing = EntryMode() == TEntryMode::Change, .OwnCode = ownCode_};
  // Cleared first, so that an unknown or blank code cannot keep the previous account's number and
  // type.
  account_ = 0;
  gltype_.clear();
  if (!c.Code.empty()) {
    auto q = NewQuery();
    SetQuerySql(*q, "select record, glcode, glname, gltype from glac where glcode=:cGlcode ",
                {{"cGlcode", Variant(c.Code)}});
    q->Open();
    if (!q->Eof()) {
      c.Found = true;
      account_ = q->FieldByName("record")->AsInteger();
      gltype_ = Trim(q->FieldByName("gltype")->AsString());
      c.Gltype = gltype_;
      edtGlname.SetText(Trim(q->FieldByName("glname")->AsString()));
    }
    q->Close();
  }
  if (c.Code.empty()) edtGlname.SetText(SObCodeBlank);
  else if (!c.Found) edtGlname.SetText(SObCodeInvalid);
  return ObCodeMessage(c);
}

void TfrmGlobdet::CodeExit() {
  const std::string code = Trim(edtGlcode.Text());
  if (code.empty()) return;
  if (FirstText("select record from glac where glcode=:cGlcode ", {{"cGlcode", Variant(code)}}, "record").empty())
    Lookup();
}

void TfrmGlobdet::Lookup() {
  // Leaving the list without a choice keeps the typed code; the check below runs either way, so
  // the mark and the name match the box.
  if (const auto chosen = PickCode(lookup::GlAccounts, Trim(edtGlcode.Text())); chosen && !chosen->empty())
    edtGlcode.SetText(*chosen);
  MarkField(edtGlcode, CheckCode());
}

void TfrmGlobdet::SdescExit() {
  // Fills only an empty full description; text already there, such as the default set by LoadNew,
  // stays.
  if (!Trim(edtSdesc.Text()).empty() && Trim(memDesc.Text()).empty()) memDesc.SetText(edtSdesc.Text());
}

void TfrmGlobdet::DescExit() {
  memDesc.SetText(ObFullDescription(memDesc.Text(), edtSdesc.Text()));
  // Locks the description again on leaving it; the direct call to ChangeClick applies the lock
  // without relying on the box to raise its click.
  chkChange.SetChecked(false);
  ChangeClick();
}

void TfrmGlobdet::ChangeClick() {
  const bool on = chkChange.Checked();
  memDesc.SetReadOnly(!on);
  memDesc.SetWantReturns(on);
  lblTabexit.SetVisible(on);
}

void TfrmGlobdet::cmdOKClick() {
  if (Displaying() || !CheckAllFields()) return;
  SaveLine();
}

// Relies on cmdOKClick having passed the field checks: account_ and gltype_ are written as the
// last CheckCode left them.
void TfrmGlobdet::SaveLine() {
  const std::string code = Trim(edtGlcode.Text());
  const Currency amount = ObAmountOfText(edtAmt.Text());
  const bool saved = SaveInTransaction(
      {"gledger"},
      [&] {
        SettingsBlock[slot::DataChanged] = Variant(true);
        if (Adding())
          glob_->Append();
        else
          glob_->Edit();
        // The fields as the rows give them, trimmed; the full description by its own rule.
        for (const auto& [column, value] : fields.Values())
          glob_->FieldByName(column)->SetAsString(Trim(value.AsString()));
        // Must follow the loop, which may already have written this column from the box; here an
        // empty text becomes the short description or the default.
        glob_->FieldByName("desc")->SetAsString(ObFullDescription(memDesc.Text(), edtSdesc.Text()));
        glob_->FieldByName("glrecno")->SetAsInteger(account_);
        glob_->FieldByName("gltype")->SetAsString(gltype_);
        // Only one side is filled, and never with a negative: 250 gives debit 250 and credit 0,
        // -250 gives debit 0 and credit 250, while amt keeps the sign.
        glob_->FieldByName("debit")->SetAsCurrency(amount > Currency() ? amount : Currency());
        glob_->FieldByName("credit")->SetAsCurrency(amount > Currency() ? Currency() : -amount);
        glob_->FieldByName("amt")->SetAsCurrency(amount);
        glob_->FieldByName("lNew")->SetAsBoolean(true);
        glob_->Post();
      },
      SObLineNotSaved, this);
  if (!saved) {
    // A failure between Append or Edit and Post leaves the row half entered; Cancel drops it so
    // that the next try starts from browsing.
    if (glob_->State() != TDataSetState::dsBrowse) glob_->Cancel();
    edtGlcode.SetFocus();
    return;
  }
  // Keeps the running imbalance: with 250.00 open, a saved line of -100.00 leaves 150.00, and the
  // next line starts at -150.00.
  if (Adding())
    SettingsBlock[slot::AmountToAllocate] = Variant(SettingsBlock[slot::AmountToAllocate].AsCurrency() + amount);
  // When the code was changed from 01100 to 07000, 01100 becomes free again and 07000 takes its
  // place in the list.
  if (!Adding()) std::erase(listed_, ownCode_);
  if (std::find(listed_.begin(), listed_.end(), code) == listed_.end()) listed_.push_back(code);
  SettingsBlock[slot::SavedGlCode] = Variant(code);
  DetailModified = true;
  LineModified = false;
  SetFieldsChanged(false);
  if (!Adding()) {
    SetModalResult(TModalResult::OK);
    Close();
    return;
  }
  // Comes after listed_ and the amount to allocate are updated, because LoadNew and CheckCode read
  // both for the fresh line.
  StartNextEntry(
      [this] {
        LoadNew();
        MarkField(edtGlcode, CheckCode());
      },
      edtGlcode);
  SetEntryCaption("GL Opening Balances");
  edtTranno.SelectAll();
}

}  // namespace tb::ledger
