#include "ledger/maingl.h"

#include <string>

#include "app/data/dtamod.h"
#include "app/data/opentables.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/forms/busy.h"
#include "app/forms/handoff.h"
#include "app/helpers/modulecodes.h"
#include "app/services/moduleaccess.h"
#include "engine/components/tabraquery.h"
#include "ledger/glcode.h"
#include "ledger/glcoderules.h"
#include "ledger/glsample.h"
#include "platform/db/field.h"
#include "platform/rtl/cleanup.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/frontend.h"

namespace tb::ledger {

namespace {

TBrowseCodes CodesOf(TMainglMode mode) {
  if (mode == TMainglMode::Bank)
    return {.Add = code::BankAccountsAdd, .Change = code::BankAccountsChange,
            .Display = code::BankAccountsDisplay, .Delete = code::BankAccountsDelete};
  return {.Add = code::GlCodesAdd, .Change = code::GlCodesChange, .Display = code::GlCodesDisplay,
          .Delete = code::GlCodesDelete};
}

TBrowseList ListOf(TMainglMode mode) {
  // The bank list is the form's own: the shared name qryCwbank also names the cheque numbers of
  // one bank.
  return mode == TMainglMode::Bank ? TBrowseList::Own("select * from cwbank order by glrecno ")
                                   : TBrowseList::Shared("glac", "qryGlac");
}

}  // namespace

TMainglMode MainglModeOf(int32_t tag) {
  return tag == code::BankAccountsManage ? TMainglMode::Bank : TMainglMode::Chart;
}

TfrmMaingl::TfrmMaingl(TMainglMode mode)
    : TBrowseForm("frmMaingl", mode == TMainglMode::Bank ? "Manage Bank Accounts" : "Manage General Ledger Codes",
                  CodesOf(mode), ListOf(mode)),
      mode_(mode) {
  SetTag(mode == TMainglMode::Bank ? code::BankAccountsManage : code::GlCodesManage);
  const TFieldGrid g;
  if (mode == TMainglMode::Bank) {
    SetListColumns({{.FieldName = "bankacno", .Caption = "Bank A/C", .Width = g.FieldWidth},
                    {.FieldName = "bankname", .Caption = "Bank Name", .Width = 2 * g.FieldWidth}});
    SetDeleteRule({.Table = "cwbank",
                   .InUseKind = "cwbank",
                   .InUseMessage = SBankInUse,
                   .Question = SBankDeleteQuestion,
                   .Refusal = SGlDeleteFailed,
                   .LogModule = "Delete Bank Account",
                   .LogField = "bankacno"});
    cmdSample.SetVisible(false);
  } else {
    SetListColumns({{.FieldName = "glcode", .Caption = "Code", .Width = g.CodeWidth},
                    {.FieldName = "glname", .Caption = "Name", .Width = 2 * g.FieldWidth},
                    {.FieldName = "gltype", .Caption = "TP", .Width = g.ShortWidth / 2},
                    {.FieldName = "fincategory", .Caption = "FC", .Width = g.ShortWidth / 2},
                    {.FieldName = "finorder", .Caption = "ORD", .Width = g.ShortWidth / 2,
                     .Alignment = taRightJustify},
                    {.FieldName = "grpcode", .Caption = "Grp.Code", .Width = g.CodeWidth}});
    // Typing in the list finds an account by its code (or by the column the list is sorted on).
    grdList.SetIncSearch(true);
    SetDeleteRule({.Table = "glac",
                   .InUseKind = "glac",
                   .InUseMessage = SGlInUse,
                   .Question = SGlCodeDeleteQuestion,
                   .Refusal = SGlDeleteFailed,
                   .LogModule = "Delete GL Code",
                   .LogField = "glcode"});
    AddListButton(cmdSample, "Sa&mple");
  }
  cmdSample.OnClick = [this](TUiComponent&) { cmdSampleClick(); };
  AddCloseHandler([this] {
    if (!ownsGlacref_) return;
    OpenQueries("glacref", false);
    OpenQueries("glacref2", false);
    ownsGlacref_ = false;
  });
}

void TfrmMaingl::FirstShow() {
  TBrowseForm::FirstShow();
  if (mode_ == TMainglMode::Chart) {
    // The account look-ups the detail form shows; it re-reads them after each save.
    TTabraQuery* glacref = FindSharedQuery("qryGlacref");
    if (glacref != nullptr && !glacref->Active()) {
      ownsGlacref_ = OpenQueries("glacref", true);
      OpenQueries("glacref2", true);
    }
    cmdSample.SetVisible(SampleChartAllowed());
  }
}

std::unique_ptr<TForm> TfrmMaingl::NewDetailForm(TEntryMode, int32_t) {
  return TForm::Create<TfrmGlcode>();  // works on the list's current row
}

bool TfrmMaingl::MayOpenDetail(TEntryMode mode, int64_t code) {
  if (!CheckModuleAccess(static_cast<int32_t>(code), false, "")) return false;
  if (mode_ == TMainglMode::Chart) return true;
  // The bank-account form edits the bank the table component stands on.
  if (TTabraTable* banks = dtaMod != nullptr ? dtaMod->FindTable("tblCwbank") : nullptr;
      banks != nullptr && banks->Active() && mode != TEntryMode::Add)
    banks->Locate("record", Variant(CurrentKey()), {});
  // The bank-account form belongs to cheque writing: opened by name, it hands back what it saved.
  const int32_t saved = RunDetail(kBankAccountForm, static_cast<int32_t>(code));
  if (saved > 0) ReloadAndLocate(saved);
  if (grdList.CanFocus()) grdList.SetFocus();
  return false;
}

std::string TfrmMaingl::DeleteRefusal(int32_t key) {
  if (mode_ != TMainglMode::Chart) return {};
  auto q = NewQuery();
  SetQuerySql(*q, "select * from glac where record=:nRecord ", {{"nRecord", Variant(key)}});
  q->Open();
  bool previousYear = false;
  for (int month = 0; month <= 24 && !q->Eof(); ++month)
    if (q->FieldByName("glast" + std::to_string(month))->AsCurrency() != Currency()) previousYear = true;
  q->Close();
  return previousYear ? SGlPreviousYear : "";
}

void TfrmMaingl::cmdSampleClick() {
  if (mode_ != TMainglMode::Chart || !cmdSample.Visible()) return;
  if (!CheckModuleAccess(code::CreateSampleChartOfAccounts, false, "")) return;
  const bool replacing = !ListQuery().IsEmpty();
  if (!ConfirmNo(replacing ? SSampleReplaceQuestion : SSampleCreateQuestion)) {
    if (grdList.CanFocus()) grdList.SetFocus();
    return;
  }
  {
    // Whatever happens, the list shows what is stored afterwards; a failure has rolled the whole
    // sample back and passes on to the program's error handling.
    TBusyScope busy(this);
    auto reread = ScopeExit([this] {
      ReloadAndLocate(0);
      TTabraQuery* glacref = FindSharedQuery("qryGlacref");
      TTabraQuery* glacref2 = FindSharedQuery("qryGlacref2");
      for (TTabraQuery* q : {glacref, glacref2})
        if (q != nullptr && q->Active()) {
          q->Close();
          q->Open();
        }
    });
    WriteSampleChart();
  }
  if (grdList.CanFocus()) grdList.SetFocus();
}

}  // namespace tb::ledger
