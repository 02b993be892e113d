/*
 * Lets the user replace ProgramDate, the date held in the global settings. FormActivate puts it in
 * both pickers; each change or exit of the new one runs datNewdateExit, which colours the field
 * and switches the button through MarkField. cmdOKClick commits the typed text, stores the date,
 * logs old and new and closes with OK. Cancelling leaves ProgramDate alone.
 */
#include "app/data/settings.h"
#include "app/helpers/datehelp.h"
#include "app/services/entrydate.h"
#include "app/services/userlog.h"
#include "platform/rtl/datefmt.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/strutils.h"
#include "shell/chgdate.h"

namespace tb::shell {

namespace {

constexpr const char* kBlankHint = "Date cannot be blank";

}  // namespace

// Works on the part after the last slash and needs two different slashes: "15/03/49" has them at 2
// and 5 and yields the year "49", while "03/49" comes back as given. An expanded text is trimmed;
// an unchanged one keeps its spaces.
std::string ExpandTwoDigitYear(std::string_view text) {
  const std::string t = Trim(text);
  const size_t slash = t.rfind('/');
  if (slash == std::string::npos || t.find('/') == slash) return std::string(text);
  const std::string year = t.substr(slash + 1);
  if (year.size() != 2 || !std::isdigit(static_cast<unsigned char>(year[0])) ||
      !std::isdigit(static_cast<unsigned char>(year[1]))) {
    return std::string(text);
  }
  const int yy = (year[0] - '0') * 10 + (year[1] - '0');
  // The window turns at 50: 00 gives 2000, 49 gives 2049, 50 gives 1950 and 99 gives 1999.
  return t.substr(0, slash + 1) + std::to_string(yy < 50 ? 2000 + yy : 1900 + yy);
}

// The century is filled in before the base class handles the exit, so that it meets four digits
// and does not choose a century itself.
void TProgramDateEdit::DoExit() {
  const std::string expanded = ExpandTwoDigitYear(Text());
  if (expanded != Text()) SetText(expanded);
  TDateEdit::DoExit();
}

TfrmChgdate::TfrmChgdate()
    : TForm("frmChgdate"),
      grpDate(this, "grpDate"),
      lblCurrent(&grpDate, "lblCurrent"),
      datCurrdate(&grpDate, "datCurrdate"),
      lblNew(&grpDate, "lblNew"),
      datNewdate(&grpDate, "datNewdate"),
      cmdOK(this, "cmdOK"),
      cmdCancel(this, "cmdCancel") {
  SetCaption("Change Program Date");
  SetBorderStyle(TBorderStyle::Single);
  SetPosition(TFormPosition::ScreenCenter);
  SetClientSize(292, 132);
  SetKeyPreview(true);

  grpDate.SetBounds(8, 6, 276, 82);
  grpDate.SetCaption("Dates");
  lblCurrent.SetBounds(16, 24, 60, 16);
  lblCurrent.SetCaption("Current");
  datCurrdate.SetBounds(92, 20, 120, 22);
  datCurrdate.SetReadOnly(true);
  datCurrdate.SetColor(clSilver);
  datCurrdate.SetTabStop(false);
  lblNew.SetBounds(16, 54, 60, 16);
  lblNew.SetCaption("&New:");
  lblNew.SetFocusControl(&datNewdate);
  datNewdate.SetBounds(92, 50, 120, 22);
  datNewdate.SetMinDate(EncodeDate(1980, 1, 1));
  datNewdate.SetMaxDate(EncodeDate(2999, 12, 31));
  datNewdate.SetShowHint(true);
  datNewdate.SetTabOrder(0);

  cmdOK.SetBounds(120, 98, 80, 26);
  cmdOK.SetCaption("&Change");
  cmdOK.SetDefault(true);
  cmdCancel.SetBounds(204, 98, 80, 26);
  cmdCancel.SetCaption("Cancel");
  cmdCancel.SetCancel(true);
  cmdCancel.SetModalResult(TModalResult::Cancel);
  cmdCancel.SetTabStop(false);

  OnActivate = [this](TUiComponent&) { FormActivate(); };
  OnKeyPress = [this](TUiComponent&, char& key) { FormKeyPress(key); };
  datNewdate.OnExit = [this](TUiComponent&) { datNewdateExit(); };
  datNewdate.OnChange = [this](TUiComponent&) { datNewdateExit(); };
  cmdOK.OnClick = [this](TUiComponent&) { cmdOKClick(); };
  cmdCancel.OnClick = [this](TUiComponent&) { cmdCancelClick(); };
}

void TfrmChgdate::FormActivate() {
  // The caller must set Tag before the dialog is activated; other values keep "&Change".
  if (Tag() == 1) cmdOK.SetCaption("&Select");
  invalidCount_ = 0;
  datCurrdate.SetDate(ProgramDate);
  datNewdate.SetDate(ProgramDate);
}

void TfrmChgdate::FormKeyPress(char& key) {
  if (key != '\r') return;
  // Enter moves to the next control, and clearing the key keeps it from being handled further.
  key = 0;
  SelectNext(true);
}

void TfrmChgdate::datNewdateExit() {
  const bool blank = Trim(datNewdate.Text()).empty();
  datNewdate.SetHint(blank ? kBlankHint : "");
  MarkField(datNewdate, !blank);
}

// The field's colour is its remembered state: a repeated verdict returns early, so one field is
// counted once. Blank twice takes the count from 0 to 1 and leaves it there; filling the field
// brings it back to 0 and enables the button.
void TfrmChgdate::MarkField(TControl& field, bool valid) {
  if (valid) {
    if (field.Color() == clWindow) return;
    field.SetColor(clWindow);
    if (invalidCount_ > 0) --invalidCount_;
    if (invalidCount_ == 0) cmdOK.SetEnabled(true);
  } else {
    if (field.Color() == clYellow) return;
    field.SetColor(clYellow);
    cmdOK.SetEnabled(false);
    ++invalidCount_;
  }
}

void TfrmChgdate::cmdOKClick() {
  // The picker's text is read as leaving it would (the button may be clicked by Enter).
  if (!datNewdate.CommitText() || datNewdate.IsBlank()) {
    datNewdateExit();
    return;
  }
  ProgramDate = datNewdate.Date();
  // datCurrdate still holds the date from before the change, which is why the log takes the old
  // value from it.
  WriteUserLog("Change Date", "CHANGE", DmyText(datCurrdate.Date()) + " To " + DmyText(ProgramDate));
  ShowProgramDate();
  SetModalResult(TModalResult::OK);
}

void TfrmChgdate::cmdCancelClick() { SetModalResult(TModalResult::Cancel); }

}  // namespace tb::shell
