/*
 * Fills the facsimile's labels from the caller's TChequeFace, lays them out on a grid, and makes
 * one attempt to write the cheque per press of Write. After construction the number is the only
 * cheque text that changes, through ShowNumber. cmdOKClick runs the write_ callback and turns its
 * outcome into a modal result, or into none when next_ supplies another number and the form stays
 * open. Skip and Cancel carry their results on the buttons and call neither callback.
 */
#include "ledger/chqform.h"

#include "app/forms/runlayout.h"
#include "app/forms/savetx.h"
#include "ledger/chqwriterules.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/frontend.h"

namespace tb::ledger {

namespace {

inline constexpr const char* SWaiting = "Waiting To Write Cheque...";
inline constexpr const char* SWriting = "Writing Cheque...";

// The facsimile's rows: label, grid row, column, columns spanned.
struct TFaceCell {
  // A pointer to member lets the constant table name a label before any form exists; the
  // constructor applies it to its own form.
  TLabel TfrmChqform::*Label;
  int Row, Column, Span;
};
// Rows and columns count from 0 in a grid of three columns, so column 1 with span 2 reaches the
// right edge. Position comes from these numbers and not from the order of entries: lblBearer in
// row 5 stands before lblPayee2 in row 4.
constexpr TFaceCell kCells[] = {
    {&TfrmChqform::lblStampduty, 0, 0, 1},   {&TfrmChqform::lblBankname, 0, 1, 1},
    {&TfrmChqform::lblTarikh, 0, 2, 1},      {&TfrmChqform::lblAcpayee, 1, 0, 1},
    {&TfrmChqform::lblBankaddress, 1, 1, 1}, {&TfrmChqform::lblDatedigits, 1, 2, 1},
    {&TfrmChqform::lblDate, 2, 0, 1},        {&TfrmChqform::lblDatecaptions, 2, 2, 1},
    {&TfrmChqform::lblBayar, 3, 0, 1},       {&TfrmChqform::lblPayee1, 3, 1, 2},
    {&TfrmChqform::lblBearer, 5, 2, 1},      {&TfrmChqform::lblPayee2, 4, 1, 2},
    {&TfrmChqform::lblRinggit, 6, 0, 1},     {&TfrmChqform::lblWords1, 6, 1, 2},
    {&TfrmChqform::lblWords2, 7, 1, 2},      {&TfrmChqform::lblRm, 8, 1, 1},
    {&TfrmChqform::lblAmount, 8, 2, 1},      {&TfrmChqform::lblConame, 9, 2, 1},
    {&TfrmChqform::lblNosign, 10, 0, 3},     {&TfrmChqform::lblChequeno, 11, 0, 1},
    {&TfrmChqform::lblAcno, 11, 1, 2},
};

}  // namespace

TfrmChqform::TfrmChqform(TChequeFace face, std::string chequeNo,
                         std::function<TWrittenCheque(const std::string&)> write,
                         std::function<std::string(const std::string&)> next)
    : TScreenForm("frmChqform"),
      face_(std::move(face)),
      chequeNo_(std::move(chequeNo)),
      write_(std::move(write)),
      next_(std::move(next)) {
  SetDialogFrame("Cheque Writing In-Progress...");
  SetBorderStyle(TBorderStyle::None);
  lblStampduty.SetCaption("STAMP DUTY PAID");
  lblAcpayee.SetCaption("A/C PAYEE ONLY");
  lblTarikh.SetCaption("Tarikh / Date");
  lblDate.SetCaption("");
  lblDatecaptions.SetCaption("D D M M Y Y");
  lblBayar.SetCaption("BAYAR / PAY");
  lblBearer.SetCaption("ATAU PEMBAWA / OR BEARER");
  lblRinggit.SetCaption("RINGGIT MALAYSIA");
  lblRm.SetCaption("RM");
  lblNosign.SetCaption("JANGAN TANDATANGAN DI BAWAH GARISAN INI | NO SIGNATURE BELOW THIS LINE");
  lblNosign.SetAlignment(taCenter);
  // From here the texts must come from the member face_, because the parameter face has been moved
  // from.
  lblBankname.SetCaption(face_.BankName);
  lblBankaddress.SetCaption(face_.BankAddress);
  lblPayee1.SetCaption(face_.Payee1);
  lblPayee2.SetCaption(face_.Payee2);
  lblWords1.SetCaption(face_.Words1);
  lblWords2.SetCaption(face_.Words2);
  lblAmount.SetCaption(ChequeAmountText(face_.Credit));
  lblAmount.SetAlignment(taRightJustify);
  lblDatedigits.SetCaption(SpacedChequeNo(ChequeDateDigits(face_.ChqDate)));
  lblConame.SetCaption(face_.CompanyName);
  lblAcno.SetCaption(SpacedAccountNo(face_.BankAcno));
  ShowNumber();

  TFieldSet cells;
  for (const TFaceCell& c : kCells)
    cells.Add("", this->*c.Label).At(c.Row, c.Column, c.Span).CaptionAt(TCaptionPlace::None);
  cells.Arrange();

  cmdOK.SetCaption("&Write");
  cmdSkip.SetCaption("S&kip");
  cmdCancel.SetCaption("Cancel");
  cmdOK.SetDefault(true);
  cmdCancel.SetCancel(true);
  // Cancel and Skip get fixed modal results. Write gets none, because its result depends on how
  // the attempt ends.
  cmdCancel.SetModalResult(TModalResult::Cancel);
  cmdSkip.SetModalResult(TModalResult::Retry);
  LayoutDialog(*this, cells.Grid(), {&pnlCheque}, {&cmdOK, &cmdSkip, &cmdCancel});
  PlaceStatusBarUnder(*this, cells.Grid(), {&cmdOK, &cmdSkip, &cmdCancel}, staBar);
  staBar.SetSimplePanel(true);
  staBar.SetSimpleText(SWaiting);
  cmdOK.OnClick = [this](TUiComponent&) { cmdOKClick(); };
  AddShowHandler([this] {
    if (cmdOK.CanFocus()) cmdOK.SetFocus();
  });
}

void TfrmChqform::ShowNumber() { lblChequeno.SetCaption(SpacedChequeNo(chequeNo_)); }

void TfrmChqform::cmdOKClick() {
  // This method is public and can be called without the button, so a call made while a write is
  // under way returns here.
  if (!cmdOK.Enabled()) return;
  TModalResult result = TModalResult::None;
  cmdOK.SetEnabled(false);
  cmdSkip.SetEnabled(false);
  staBar.SetSimpleText(SWriting);
  try {
    written_ = write_(chequeNo_);
    result = TModalResult::OK;
  } catch (const EChequeNoTaken&) {
    // Used on another workstation meanwhile: the next unused number is offered instead.
    chequeNo_ = next_(chequeNo_);
    // With no number left the run cannot go on, so this ends as Cancel and not as a skip.
    if (chequeNo_.empty()) {
      ShowWarning(SNoUnusedCheques);
      result = TModalResult::Cancel;
    } else {
      // The result stays None: the form remains open with the new number, and the user must press
      // Write again to confirm it.
      ShowNumber();
    }
  } catch (const EPaymentWritten& e) {
    ShowRefusal(e, this);
    // Same result as the Skip button, so the run carries on with the next row.
    result = TModalResult::Retry;
  } catch (const std::exception& e) {
    // The printer's own wording tells the user what to mend; a failed write only that it failed.
    ShowWarning(std::string(SChequeNotWritten) + RefusalOf(e, STransactionNotSaved).what());
    result = TModalResult::Cancel;
  }
  // When the form stays open for another number, Write and Skip must work again and the status
  // must read as waiting.
  cmdOK.SetEnabled(true);
  cmdSkip.SetEnabled(true);
  staBar.SetSimpleText(SWaiting);
  if (result != TModalResult::None) SetModalResult(result);
}

}  // namespace tb::ledger
