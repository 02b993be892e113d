/*
 * Lists the payments of one bank account that can be paid by cheque, lets the user mark them, and
 * previews or writes the cheques. Entering a bank code drives the rest: CheckGlcode loads the
 * bank's details, picks its template and reopens the shared query qryCwchq, which serves as an
 * editable work list. The printchq and addref columns hold the state of each row: marked, or
 * already given a cheque. Write first fills the printed columns of the marked rows, then shows one
 * report, or takes the rows one at a time through a facsimile window.
 */
#include "ledger/prnchq.h"

#include <filesystem>
#include <vector>

#include "app/data/dtaqry.h"
#include "app/data/dtaqry3.h"
#include "app/data/opentables.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/forms/handoff.h"
#include "app/forms/runlayout.h"
#include "app/forms/savetx.h"
#include "app/helpers/filecopy.h"
#include "app/helpers/modulecodes.h"
#include "app/services/moduleaccess.h"
#include "app/services/repctrl.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "engine/components/tabraquery.h"
#include "ledger/chqform.h"
#include "ledger/chqwriterules.h"
#include "ledger/cwbanksave.h"
#include "ledger/manchq.h"
#include "ledger/taxdetrules.h"
#include "platform/db/field.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/floatfmt.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/strutils.h"
#include "platform/os/osfile.h"
#include "platform/ui/application.h"
#include "platform/ui/datasetwalk.h"
#include "platform/ui/frontend.h"
#include "reports/designer.h"
#include "reports/repcon.h"
#include "reports/repdialog.h"

namespace tb::ledger {

namespace {

// PrepareTemplate copies this file when the template of a bank's cheque format does not exist yet.
inline constexpr const char* kMasterTemplate = "chqbank.rtm";

// The one test for a row waiting for a cheque, used for counting, previewing and writing alike. A
// row with a cheque number fails it even if printchq is still set.
bool Marked(const TDataSet& ds) {
  return ds.FieldByName("printchq")->AsBoolean() && Trim(ds.FieldByName("addref")->AsString()).empty();
}

// With comma and point as separators, 1234.5 gives 1,234.50.
std::string Money(Currency c) { return FormatFloat("#,0.00", c.ToExtended(), DefaultFormatSettings()); }

// A GL row's key across a reopening of the list.
std::string KeyOf(const TDataSet& ds) {
  // Batch 12 with transaction 3 gives "12;3". The separator keeps it apart from batch 1 with
  // transaction 23.
  return Trim(ds.FieldByName("batchid")->AsString()) + ";" + Trim(ds.FieldByName("tranno")->AsString());
}

// What OpenList must remember of a manual item to append it again; the other columns it sets are
// the same for each item or come from the new bank.
struct TManualRow {
  TDateTime Date;
  std::string Payee;
  Currency Credit;
  bool Mark;
};

}  // namespace

// Wires the controls but touches no data: list_ is found in FirstShow, and CheckGlcode returns at
// once until then.
TfrmPrnchq::TfrmPrnchq() : TEntryForm("frmPrnchq") {
  SetCaption("Write Cheques");
  grpBank.SetCaption("Bank Details");
  grpList.SetCaption("");
  edtGlcode.SetCharCase(TEditCharCase::UpperCase);
  edtGlcode.SetMaxLength(10);
  edtNextchqno.SetMaxLength(6);
  rdbScreen.SetCaption("&Screen (test)");
  rdbPrinter.SetCaption("&Printer");
  rdbScreen.SetChecked(true);
  chkUsechqdate.SetCaption("&Use This Date For Cheques ==>");

  fields.Add("&Bank Code (F2):", edtGlcode).Width(TFieldWidth::Code).LabelUnits(13).Checked([this] { return CheckGlcode(); });
  fields.Add("", staGlname).Follows().Width(TFieldWidth::Fill);
  fields.Add("&Next Chq. No. (F2):", edtNextchqno).Width(TFieldWidth::Short).LabelUnits(13).Checked([this] {
    return CheckNextchqno();
  });
  fields.Add("Current Balance:", lblBankbal).Follows().Width(TFieldWidth::Code);
  fields.Add("", staBankbal).Follows().Width(TFieldWidth::Amount);
  fields.Add("&Use This Date For Cheques ==>", chkUsechqdate).CaptionAt(TCaptionPlace::Own);
  fields.Add("", datChqdate).Follows().Width(TFieldWidth::Date).Checked([this] {
    if (datChqdate.Date() == TDateTime(0)) datChqdate.SetDate(ProgramDate);
    return ChequeDateMessage(datChqdate.Date(), SettingsBlock[slot::GstLockOn].AsBoolean(),
                             SettingsBlock[slot::GstLockDate].AsDateTime());
  });
  fields.Add("", grpOutput).At(3, 0, 2).Lines(2).CaptionAt(TCaptionPlace::None);
  fields.Add("&Screen (test)", rdbScreen).CaptionAt(TCaptionPlace::Own);
  fields.Add("&Printer", rdbPrinter).Follows().CaptionAt(TCaptionPlace::Own);
  fields.Add("&Transactions:", tblView).Lines(10).Units(70);
  fields.Add("Count", lblCountcap).Width(TFieldWidth::Short);
  fields.Add("", lblCount).Follows().Width(TFieldWidth::Short);
  fields.Add("To Pay", lblTopaycap).Follows().Width(TFieldWidth::Short);
  fields.Add("", lblTopay).Follows().Width(TFieldWidth::Amount);
  fields.Add("Ex./Short", lblExshortcap).Follows().Width(TFieldWidth::Short);
  fields.Add("", lblExshort).Follows().Width(TFieldWidth::Amount);
  fields.Arrange();

  const TFieldGrid& g = fields.Grid();
  tblView.SetColumns({{.FieldName = "batchid", .Caption = "Batch ID", .Width = g.ShortWidth},
                      {.FieldName = "tranno", .Caption = "Tran. No.", .Width = g.ShortWidth},
                      {.FieldName = "trandate", .Caption = "Date", .Width = g.ShortWidth, .DisplayFormat = "dd/mm/yyyy"},
                      {.FieldName = "payee", .Caption = "Payee", .Width = g.FieldWidth},
                      {.FieldName = "credit", .Caption = "Amount", .Width = g.AmountWidth, .DisplayFormat = "#,0.00",
                       .Alignment = taRightJustify},
                      {.FieldName = "addref", .Caption = "Cheque No.", .Width = g.CodeWidth},
                      {.FieldName = "printchq", .Caption = "Write", .Width = g.ShortWidth / 2,
                       .EditKind = TGridEditKind::CheckBox},
                      {.FieldName = "manual", .Caption = "Manual", .Visible = false}});
  tblView.SetEditable(true);
  // Gives manual items their own style; the column it reads is part of the grid but hidden.
  tblView.OnGetRowStyle = [](TDBGrid& grid, int record) {
    return grid.RecordValue(record, "manual") == "True" ? std::string("ManualChq") : std::string();
  };

  const std::pair<TButton*, const char*> captions[] = {
      {&cmdAll, "A&ll"},      {&cmdNone, "&None"},    {&cmdAdd, "&Add"},  {&cmdChange, "&Change"},
      {&cmdDelete, "De&lete"}, {&cmdFormat, "For&mat"}, {&cmdOK, "&Write"}, {&cmdCancel, "Close"}};
  for (const auto& [button, caption] : captions) button->SetCaption(caption);
  cmdFormat.SetVisible(false);
  cmdCancel.SetCancel(true);
  cmdCancel.SetModalResult(TModalResult::Cancel);
  LayoutDialog(*this, g, {&grpBank, &grpList},
               {&cmdAll, &cmdNone, &cmdAdd, &cmdChange, &cmdDelete, &cmdFormat, &cmdOK, &cmdCancel});
  AddStatusBarUnder(*this, g, {&cmdAll, &cmdNone, &cmdAdd, &cmdChange, &cmdDelete, &cmdFormat, &cmdOK, &cmdCancel},
                    staBar);
  SetSaveButton(cmdOK);
  // Checked, not watched: a run is no data entry, closing never asks about changes.
  for (const TFieldRow& row : fields.Rows())
    if (row.Check) AddFieldCheck(*row.Control, row.Check);

  cmdAll.OnClick = [this](TUiComponent&) { cmdAllClick(true); };
  cmdNone.OnClick = [this](TUiComponent&) { cmdAllClick(false); };
  cmdAdd.OnClick = [this](TUiComponent&) { cmdAddClick(false); };
  cmdChange.OnClick = [this](TUiComponent&) { cmdAddClick(true); };
  cmdDelete.OnClick = [this](TUiComponent&) { cmdDeleteClick(); };
  cmdOK.OnClick = [this](TUiComponent&) { cmdOKClick(); };
  cmdFormat.OnClick = [this](TUiComponent&) { cmdFormatClick(); };
  SetKeyPreview(true);
  OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState shift) {
    // With Write disabled, the format key is ignored, as are Add, Change and Format in their own
    // handlers.
    if (!cmdOK.Enabled() || !FormatLockKey(key, shift)) return;
    cmdFormat.SetVisible(ReportDesignUnlocked);
  };
  chkUsechqdate.OnClick = [this](TUiComponent&) { datChqdate.SetEnabled(chkUsechqdate.Checked()); };
  tblView.OnDblClick = [this](TUiComponent&) { cmdAddClick(true); };
  tblView.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key == VK_ESCAPE) {
      key = 0;
      Close();
    } else if (key == VK_DELETE) {
      key = 0;
      cmdDeleteClick();
    }
  };
  edtGlcode.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key != VK_F2) return;
    key = 0;
    if (const auto chosen = PickCode(lookup::ChequeBankAccounts, Trim(edtGlcode.Text())); chosen && !chosen->empty()) {
      edtGlcode.SetText(*chosen);
      // Text set from code is checked here explicitly. For the bank code the check does more than
      // validate: it also loads the bank and its list.
      MarkField(edtGlcode, CheckGlcode());
    }
  };
  edtNextchqno.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key != VK_F2) return;
    key = 0;
    if (const auto chosen = PickCode(lookup::UnusedChequeNumbers, Trim(edtNextchqno.Text()));
        chosen && !chosen->empty()) {
      edtNextchqno.SetText(*chosen);
      MarkField(edtNextchqno, CheckNextchqno());
    }
  };
  // Undoes what the dialog did to things that outlive it. The query belongs to the query module,
  // so its handlers, which would otherwise still call into this form, are cleared and its SQL text
  // is put back.
  AddCloseHandler([this] {
    // The report control query is closed just when this dialog opened it; one that was already
    // open stays open for its user.
    if (ownsRepctrl_) OpenQueries("repctrl", false);
    ownsRepctrl_ = false;
    tblView.SetDataSource(nullptr);
    if (list_ != nullptr) {
      list_->BeforePost = nullptr;
      list_->AfterPost = nullptr;
      list_->Close();
      list_->SetSQLText(listSql_);
    }
    SettingsBlock[slot::ReturnedRecord] = Variant(-1);
    SettingsBlock[slot::DetailSyncOn] = Variant(false);
  });
}

// Detaches the grid while dtsList_ still exists, as members are destroyed after this body has run.
TfrmPrnchq::~TfrmPrnchq() { tblView.SetDataSource(nullptr); }

// The order matters: the list, the pipelines and the post handlers must be in place before
// CheckGlcode runs, because it opens the list, validates the report and shows the figures.
void TfrmPrnchq::FirstShow() {
  SettingsBlock[slot::ChequeBankText] = Variant(std::string());
  list_ = dtaQry != nullptr ? dtaQry->FindQuery("qryCwchq") : nullptr;
  if (list_ == nullptr) throw std::logic_error("Cheque writing needs the query module's qryCwchq");
  listSql_ = list_->SQLText();
  // An existing report container is shared; the dialog owns one just when there was none.
  if (frmRepcon == nullptr) ownContainer_ = std::make_unique<TfrmRepcon>(nullptr, dtaQry, dtaQry3);
  report_.SetPipelines(&frmRepcon->Pipelines());
  // The template prints the company's name from the report control row.
  if (TTabraQuery* repctrl = FindSharedQuery("qryRepctrl"); repctrl != nullptr && !repctrl->Active())
    ownsRepctrl_ = OpenQueries("repctrl", true);
  report_.SetMainPipeline("pDbwchq");
  report_.ShowPrintDialog = false;
  report_.ShowCancelDialog = false;
  // A row that already has a cheque is never marked again; every posted change recomputes.
  list_->BeforePost = [](TDataSet& ds) {
    if (!Trim(ds.FieldByName("addref")->AsString()).empty()) ds.FieldByName("printchq")->SetAsBoolean(false);
  };
  list_->AfterPost = [this](TDataSet&) { ShowFigures(); };
  datChqdate.SetDate(ProgramDate);
  datChqdate.SetEnabled(false);
  MarkField(edtGlcode, CheckGlcode());
  MarkField(edtNextchqno, CheckNextchqno());
  grpOutput.SetCaption("Output Options (" + UpperCase(templateName_) + ")");
  cmdFormat.SetVisible(ReportDesignUnlocked);
  edtGlcode.SetFocus();
}

// Opens the designer on the template of the current bank's format, so other banks with the same
// format get the change too.
void TfrmPrnchq::cmdFormatClick() {
  if (!cmdOK.Enabled() || !cmdFormat.Visible()) return;
  if (!CheckModuleAccess(code::ReportFormatsChange, false, "")) return;
  WriteUserLog("Change Cheque Format", "CHGCHQFORM", UpperCase(templateName_));
  std::unique_ptr<TfrmDesigner> designer;
  {
    TCursorGuard hourglass;
    designer = TForm::Create<TfrmDesigner>(OSPath(report_.TemplateFile()), &frmRepcon->Pipelines(), "pDbwchq");
  }
  designer->ShowModal();
}

// Validates the bank code and, when the account differs from the one shown, switches the whole
// dialog to it. An invalid code leaves glrecno at -1, and the list is reopened for that value, so
// rows of the former bank do not stay on view. Checking the same valid code again leaves the list,
// the marks and the cheque number as they are.
std::string TfrmPrnchq::CheckGlcode() {
  // Once closing_ is set, leaving the field must not start another bank change or message.
  if (closing_ || list_ == nullptr) return "";
  const std::string glcode = Trim(edtGlcode.Text());
  std::string message;
  int32_t glrecno = -1;
  TCwbank row;
  if (glcode.empty()) {
    message = SFieldBlank;
  } else {
    auto q = NewQuery();
    // The join goes from the account to its cheque settings. An account that is not found gives 0
    // here and is refused as not for cheques.
    SetQuerySql(*q, "select b.record, a.record from glac a left join cwbank b on (b.glrecno=a.record) where "
                    "a.glcode=:cGlcode", {{"cGlcode", Variant(glcode)}});
    q->Open();
    const int32_t bank = q->Eof() ? 0 : q->Fields()[0]->AsInteger();
    if (bank > 0) {
      glrecno = q->Fields()[1]->AsInteger();
      row = ReadCwbank(bank);
    } else {
      message = SBankNotForCheques;
    }
  }
  // An inactive list counts as a change, so the first check opens it whatever glrecno_ holds.
  const bool bankChanged = glrecno != glrecno_ || !list_->Active();
  if (message.empty()) {
    staGlname.SetCaption(row.BankName);
    if (bankChanged) {
      bank_ = {.Record = row.Record, .Glcode = glcode, .Prefix = Trim(row.ChqPrefix)};
      bankName_ = row.BankName;
      bankAddress_ = row.BankAddress;
      bankAcno_ = row.BankAcno;
      payeeWidth_ = row.Payee1Width;
      wordWidth_ = row.Word1Width;
      // The suggested number is replaced on a change of bank, so a number typed for the same bank
      // survives further checks. Setting it from code calls for an explicit check.
      edtNextchqno.SetText(FirstUnusedChequeNo(row.Record));
      MarkField(edtNextchqno, CheckNextchqno());
      // A ChqFormat of "A" gives chqA.rtm.
      templateName_ = "chq" + Trim(row.ChqFormat) + ".rtm";
      SettingsBlock[slot::ChequeBankText] = Variant(bank_.Prefix);
      // PrepareTemplate has already warned and begun closing, so the message returned here is
      // empty and the field shows no second error.
      if (!PrepareTemplate()) return message;
      grpOutput.SetCaption("Output Options (" + UpperCase(templateName_) + ")");
    }
  } else {
    staGlname.SetCaption(SCodeNotValid);
    // Clears the former bank, so no code after this can take its record or prefix for the one
    // entered.
    bank_ = {};
  }
  SettingsBlock[slot::ReturnedRecord] = Variant(message.empty() ? bank_.Record : -1);
  // OpenList reads bank_.Record for the manual items it carries over, so bank_ must be set, or
  // cleared, before this call.
  if (bankChanged) RunBusy([&] { OpenList(glrecno); });
  // Set before ShowFigures, which sums the ledger of glrecno_.
  glrecno_ = glrecno;
  if (bankChanged && message.empty()) {
    // A template that cannot be loaded closes the dialog before anything is written.
    try {
      report_.Validate();
    } catch (const std::exception& e) {
      ShowRefusal(RefusalOf(e, SProcessNotCarriedOut));
      closing_ = true;
      SetModalResult(TModalResult::Cancel);
      Close();
      return message;
    }
  }
  ShowFigures();
  return message;
}

// Makes sure the format's template exists in the company's folder and hands it to the report. An
// existing file is left alone, so changes made in the designer are kept. Returns false once it has
// started to close the dialog.
bool TfrmPrnchq::PrepareTemplate() {
  const std::string dir = SettingsBlock[slot::DataDir].AsString();
  const std::string target = dir + "/" + templateName_;
  if (!std::filesystem::exists(target)) CopyFileKeepDate(dir + "/" + kMasterTemplate, target);
  // The file itself is tested again, which covers a missing master as well as a failed copy.
  if (!std::filesystem::exists(target)) {
    ShowWarning(SUnableToCreateFile + UpperCase(templateName_));
    closing_ = true;
    SetModalResult(TModalResult::Cancel);
    Close();
    return false;
  }
  report_.SetTemplateFile(target);
  return true;
}

// Reopens the work list for another account. Manual items exist nowhere but in this list, so they
// are collected before Close and appended after Open. GL marks are set again where the same batch
// and transaction turn up in the new list; other marks lapse. Rows that already have a cheque
// number are not collected.
void TfrmPrnchq::OpenList(int32_t glrecno) {
  // The marks and manual items of the bank left carry over to the one chosen.
  std::vector<std::string> marked;
  std::vector<TManualRow> manual;
  if (list_->Active()) {
    TDataSetWalk walk(*list_);
    for (list_->First(); !list_->Eof(); list_->Next()) {
      if (!Trim(list_->FieldByName("addref")->AsString()).empty()) continue;
      if (list_->FieldByName("manual")->AsBoolean())
        manual.push_back({list_->FieldByName("trandate")->AsDateTime(), list_->FieldByName("payee")->AsString(),
                          list_->FieldByName("credit")->AsCurrency(), list_->FieldByName("printchq")->AsBoolean()});
      else if (list_->FieldByName("printchq")->AsBoolean())
        marked.push_back(KeyOf(*list_));
    }
    walk.Finish();
  }
  // The grid is detached until the list is complete, so it does not follow each append and move
  // below.
  tblView.SetDataSource(nullptr);
  list_->Close();
  list_->ParamByName("nGlrecno")->SetAsInteger(glrecno);
  list_->Open();
  // Without this, each post below would run ShowFigures, with a ledger query and a walk of the
  // list, while glrecno_ still names the former account.
  const auto after = std::move(list_->AfterPost);
  list_->AfterPost = nullptr;
  for (const TManualRow& m : manual) {
    list_->Append();
    // The item moves to the new bank: it takes that bank's record, while its date, payee, amount
    // and mark stay as they were.
    list_->FieldByName("cwbankrecno")->SetAsInteger(bank_.Record);
    list_->FieldByName("trandate")->SetAsDateTime(m.Date);
    list_->FieldByName("chqdate")->SetAsDateTime(m.Date);
    list_->FieldByName("payee")->SetAsString(m.Payee);
    list_->FieldByName("credit")->SetAsCurrency(m.Credit);
    list_->FieldByName("printchq")->SetAsBoolean(m.Mark);
    list_->FieldByName("manual")->SetAsBoolean(true);
    list_->FieldByName("addref")->SetAsString("");
    list_->Post();
  }
  for (const std::string& key : marked) {
    for (list_->First(); !list_->Eof(); list_->Next()) {
      // Manual rows are passed over, as KeyOf identifies GL rows. The scan goes on after a match,
      // so each row with the key is marked.
      if (list_->FieldByName("manual")->AsBoolean() || KeyOf(*list_) != key) continue;
      list_->Edit();
      list_->FieldByName("printchq")->SetAsBoolean(true);
      list_->Post();
    }
  }
  list_->AfterPost = after;
  list_->First();
  dtsList_.SetDataSet(list_);
  tblView.SetDataSource(&dtsList_);
}

std::string TfrmPrnchq::CheckNextchqno() { return NextChequeNoMessage(edtNextchqno.Text()); }

// Works out the balance, the counts and the amounts anew from the ledger and the list, so it can
// be called after any change without keeping running totals.
void TfrmPrnchq::ShowFigures() {
  Currency balance;
  {
    auto q = NewQuery();
    SetQuerySql(*q, "select sum(debit-credit) as nBal from gledger where glrecno=:nGlrecno",
                {{"nGlrecno", Variant(glrecno_)}});
    q->Open();
    // A sum over no ledger rows is null in SQL; the balance then keeps its initial value.
    if (!q->Eof() && !q->Fields()[0]->IsNull()) balance = q->Fields()[0]->AsCurrency();
  }
  int32_t marked = 0, all = 0;
  Currency toPay;
  // Walking moves the current row, so the list is left alone while a row is being edited or
  // inserted.
  if (list_ != nullptr && list_->Active() && list_->State() == TDataSetState::dsBrowse) {
    TDataSetWalk walk(*list_);
    for (list_->First(); !list_->Eof(); list_->Next()) {
      ++all;
      if (!Marked(*list_)) continue;
      ++marked;
      // Just manual items add to the amount to pay: a marked GL payment is already part of the
      // gledger balance. With a GL row of 100.00 and a manual one of 40.00 marked, two rows are
      // counted and 40.00 is to pay.
      if (list_->FieldByName("manual")->AsBoolean()) toPay += list_->FieldByName("credit")->AsCurrency();
    }
    walk.Finish();
  }
  const Currency excess = ExcessOrShort(balance, toPay);
  staBankbal.SetCaption(Money(balance));
  staBankbal.SetColor(balance >= Currency() ? clLime : clYellow);
  lblCount.SetCaption(CountText(marked, all));
  lblTopay.SetCaption(Money(toPay));
  lblExshort.SetCaption(Money(excess));
  // With no marked manual amount the colour stays lime, even for an overdrawn account; the
  // balance's own colour shows that.
  lblExshort.SetColor(excess >= Currency() || toPay == Currency() ? clLime : clYellow);
}

bool TfrmPrnchq::CurrentMarkable() const {
  return list_ != nullptr && list_->Active() && !list_->IsEmpty() &&
         Trim(list_->FieldByName("addref")->AsString()).empty();
}

// Passes over a row that already has a cheque, so cmdAllClick can call it for each row without a
// test of its own.
void TfrmPrnchq::SetCurrentMark(bool mark) {
  if (!CurrentMarkable()) return;
  list_->Edit();
  list_->FieldByName("printchq")->SetAsBoolean(mark);
  list_->Post();
}

// Posts row by row with AfterPost and the grid's updates switched off, returns to the row the user
// was on, and computes the figures once at the end.
void TfrmPrnchq::cmdAllClick(bool mark) {
  if (list_ == nullptr || !list_->Active()) return;
  RunBusy([&] {
    const TBookmark here = list_->GetBookmark();
    const auto after = std::move(list_->AfterPost);
    list_->AfterPost = nullptr;
    list_->DisableControls();
    for (list_->First(); !list_->Eof(); list_->Next()) SetCurrentMark(mark);
    list_->GotoBookmark(here);
    list_->EnableControls();
    list_->AfterPost = after;
  });
  ShowFigures();
}

// Handles Add, Change and the double click. A request to change a GL row, or a manual item that
// already has a cheque, is dropped without a message.
void TfrmPrnchq::cmdAddClick(bool change) {
  if (!cmdOK.Enabled() || list_ == nullptr || !list_->Active()) return;
  // IsEmpty is tested first, so no field is read when the list has no row.
  if (change && (list_->IsEmpty() || !list_->FieldByName("manual")->AsBoolean() || !CurrentMarkable())) return;
  const int32_t code = change ? code::ManualChequesChange : code::ManualChequesAdd;
  if (!CheckModuleAccess(code, false, "")) return;
  {
    auto dialog = TForm::Create<TfrmManchq>(*list_, bank_.Record);
    // The tag must be set before ShowModal, because TfrmManchq takes its mode from it when it
    // first shows.
    dialog->SetTag(code);
    dialog->ShowModal();
  }
  ShowFigures();
}

// The test on manual keeps GL rows from being removed here; those come from the query, not from
// the user's entry.
void TfrmPrnchq::cmdDeleteClick() {
  if (list_ == nullptr || !list_->Active() || list_->IsEmpty() || !list_->FieldByName("manual")->AsBoolean()) return;
  if (!CheckModuleAccess(code::ManualChequesDelete, false, "")) return;
  if (!ConfirmNo(SDeleteManualQuestion)) return;
  list_->Delete();
  ShowFigures();
}

// Fills the columns the cheque prints from: payee and amount in words, each split over two lines
// by the bank's widths, and the cheque date. Both the preview and the facsimile read them, so this
// has to run before either.
void TfrmPrnchq::PrepareRows() {
  const auto after = std::move(list_->AfterPost);
  list_->AfterPost = nullptr;
  TDataSetWalk walk(*list_);
  for (list_->First(); !list_->Eof(); list_->Next()) {
    if (!Marked(*list_)) continue;
    const TChequeLines payee = SplitPayee(list_->FieldByName("payee")->AsString(), payeeWidth_);
    const TChequeLines words = AmountWordLines(list_->FieldByName("credit")->AsCurrency(), wordWidth_);
    list_->Edit();
    list_->FieldByName("payee1")->SetAsString(payee.First);
    list_->FieldByName("payee2")->SetAsString(payee.Second);
    list_->FieldByName("amtinwords1")->SetAsString(words.First);
    list_->FieldByName("amtinwords2")->SetAsString(words.Second);
    // An item of 3 May gets 3 May, or 10 May if the box is ticked with that date. This also
    // replaces the chqdate a manual item was saved with.
    list_->FieldByName("chqdate")->SetAsDateTime(chkUsechqdate.Checked() ? datChqdate.Date()
                                                                          : list_->FieldByName("trandate")->AsDateTime());
    list_->Post();
  }
  walk.Finish();
  list_->AfterPost = after;
}

// Runs the checks, prepares the marked rows and passes them to the preview or to the writing loop.
// The checklist question is asked for the printer alone, since a preview gives no cheque a number.
void TfrmPrnchq::cmdOKClick() {
  if (!cmdOK.Enabled() || !CheckAllFields()) return;
  int32_t marked = 0;
  {
    TDataSetWalk walk(*list_);
    for (list_->First(); !list_->Eof(); list_->Next()) marked += Marked(*list_) ? 1 : 0;
    walk.Finish();
  }
  if (marked < 1) {
    ShowError(SNothingToWrite);
    return;
  }
  const bool printer = rdbPrinter.Checked();
  if (printer && !ConfirmNo(SWriteChecklist)) return;
  // The variables are reset before the report name is set, and saved before printing, as the
  // template reads the report control row.
  ResetReportVariables();
  ReportVariables[repvar::reportname] = Variant(std::string("chq"));
  SaveReportControl();
  staBar.SetPanelText(0, "Processing...");
  const TBookmark here = list_->GetBookmark();
  RunBusy([&] { PrepareRows(); });
  staBar.SetPanelText(0, "Printing ...");
  // A refusal or failure is shown and goes no further, so the lines below still reset the report,
  // the sync setting and the status bar. Cheques finished before it keep their numbers in the
  // list.
  try {
    if (printer)
      WriteMarked();
    else
      PreviewMarked();
  } catch (const std::exception& e) {
    ShowRefusal(RefusalOf(e, SProcessNotCarriedOut));
  }
  report_.Reset();
  // The bookmark was taken before the rows were posted and printed, so it is tested before use.
  if (list_->BookmarkValid(here)) list_->GotoBookmark(here);
  SettingsBlock[slot::DetailSyncOn] = Variant(false);
  staBar.SetPanelText(0, "Ready");
  staBar.SetGauge(0, 0);
  ShowFigures();
  if (edtGlcode.CanFocus()) edtGlcode.SetFocus();
}

// Prints the marked rows as one report on the screen and leaves addref and the marks unchanged.
// For bank code BANK1 and number 000123 the log reads "BANK1: Next Chq No. 000123, SCR".
void TfrmPrnchq::PreviewMarked() {
  WriteUserLog("Print Cheques", "PRNCHQ", bank_.Glcode + ": Next Chq No. " + edtNextchqno.Text() + ", SCR");
  SettingsBlock[slot::DetailSyncOn] = Variant(true);
  // The pipeline runs over all records of the list, so the filter is what limits the preview to
  // marked rows. The scope guard removes it even if printing throws.
  list_->SetOnFilterRecord([](TDataSet& ds, bool& accept) { accept = Marked(ds); });
  list_->SetFiltered(true);
  auto unfilter = ScopeExit([this] {
    list_->SetFiltered(false);
    list_->SetOnFilterRecord(nullptr);
  });
  report::Pipeline* pipe = frmRepcon->Pipelines().Find("pDbwchq");
  if (pipe != nullptr) pipe->SetRange(report::PipelineRange::AllRecords);
  report_.SetDevice(report::DeviceKind::Screen);
  report_.Print();
}

// Copies the current row into the form WriteCheque takes. A manual item has no ledger row and gets
// 0 as its GlRecord. ChqDate is the one PrepareRows has set.
TChequeItem TfrmPrnchq::ItemOfCurrent() const {
  const bool manual = list_->FieldByName("manual")->AsBoolean();
  return {.GlRecord = manual ? 0 : list_->FieldByName("record")->AsInteger(),
          .BatchRecno = list_->FieldByName("batchrecno")->AsInteger(),
          .Tranno = Trim(list_->FieldByName("tranno")->AsString()),
          .Payee = Trim(list_->FieldByName("payee")->AsString()),
          .Credit = list_->FieldByName("credit")->AsCurrency(),
          .ChqDate = list_->FieldByName("chqdate")->AsDateTime(),
          .Manual = manual};
}

// Prints just the row the list stands on; the range goes back to all records afterwards, because
// the preview shares the pipeline.
void TfrmPrnchq::PrintCurrent() {
  report::Pipeline* pipe = frmRepcon->Pipelines().Find("pDbwchq");
  if (pipe != nullptr) pipe->SetRange(report::PipelineRange::CurrentRecord);
  auto whole = ScopeExit([pipe] {
    if (pipe != nullptr) pipe->SetRange(report::PipelineRange::AllRecords);
  });
  report_.SetDevice(report::DeviceKind::Printer);
  report_.Reset();
  // WriteCheque calls this method, so a cancelled print must leave by an exception; a plain return
  // would look like a printed cheque.
  if (!report_.Print()) throw ERefusal("Printing was cancelled");
}

// Takes the marked rows one by one, each with its own number and facsimile window. Bookmarks are
// collected first, because writing a cheque clears the row's mark and edits the list on the way.
void TfrmPrnchq::WriteMarked() {
  std::vector<TBookmark> rows;
  {
    TDataSetWalk walk(*list_);
    for (list_->First(); !list_->Eof(); list_->Next())
      if (Marked(*list_)) rows.push_back(list_->GetBookmark());
    walk.Finish();
  }
  // The dialog is hidden while the facsimiles are on the screen, and the guard shows it again on
  // each way out.
  SetVisible(false);
  auto show = ScopeExit([this] { SetVisible(true); });
  int done = 0;
  for (const TBookmark& row : rows) {
    // The gauge counts the rows before this one: with three rows it shows 0, 1 and 2 of 3.
    staBar.SetGauge(done++, static_cast<int64_t>(rows.size()));
    list_->GotoBookmark(row);
    if (!Marked(*list_)) continue;
    // Asked anew for each row, starting from the number in the box. An empty answer ends the run;
    // rows not reached keep their marks.
    const std::string number = NextUnusedChequeNo(bank_.Record, edtNextchqno.Text());
    if (number.empty()) {
      ShowWarning(SNoUnusedCheques);
      return;
    }
    TModalResult result = TModalResult::None;
    // Cancel ends the whole run. A result other than OK or Cancel leaves this row marked and goes
    // on to the next.
    if (!RunCheque(number, result) || result == TModalResult::Cancel) return;
  }
}

// Shows the facsimile of the current row and records the outcome. The writing itself happens
// inside ShowModal, through the first callback, which gets the number to use and lets WriteCheque
// call PrintCurrent. The second callback supplies the next number after one that is taken.
bool TfrmPrnchq::RunCheque(const std::string& chequeNo, TModalResult& result) {
  const TChequeItem item = ItemOfCurrent();
  const TChequeFace face{.BankName = bankName_,
                         .BankAddress = bankAddress_,
                         .BankAcno = bankAcno_,
                         .Payee1 = list_->FieldByName("payee1")->AsString(),
                         .Payee2 = list_->FieldByName("payee2")->AsString(),
                         .Words1 = list_->FieldByName("amtinwords1")->AsString(),
                         .Words2 = list_->FieldByName("amtinwords2")->AsString(),
                         .Credit = item.Credit,
                         .ChqDate = item.ChqDate,
                         .CompanyName = ReportVariables[repvar::coname].AsString()};
  auto facsimile = TForm::Create<TfrmChqform>(
      face, chequeNo,
      [&](const std::string& number) {
        SettingsBlock[slot::ChequeNo] = Variant(number);
        SettingsBlock[slot::DetailSyncOn] = Variant(true);
        return WriteCheque(bank_, number, item, [this] { PrintCurrent(); });
      },
      [this](const std::string& taken) { return NextUnusedChequeNo(bank_.Record, taken); });
  result = facsimile->ShowModal();
  if (result == TModalResult::OK) {
    const auto after = std::move(list_->AfterPost);
    list_->AfterPost = nullptr;
    list_->Edit();
    // The reference comes from what was written, not from chequeNo, as the number may have changed
    // in the window. With addref filled, the row no longer counts as marked.
    list_->FieldByName("addref")->SetAsString(facsimile->Written().Reference);
    list_->FieldByName("printchq")->SetAsBoolean(false);
    list_->Post();
    list_->AfterPost = after;
  }
  return true;
}

}  // namespace tb::ledger
