/*
 * Keeps one date value and the text that stands for it in an edit control. Typed text is
 * provisional until CommitText parses it, which happens on leaving the control and before an Up or
 * Down step; a refusal puts back the text formatted from the stored value. SetDate and SetBlank
 * keep value, blank flag and text together and then announce the change. The bounds are checked
 * where text is committed or a day is picked or stepped, not in SetDate itself.
 */
#include "platform/ui/dateedit.h"

#include <cmath>

#include "platform/rtl/datefmt.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/application.h"
#include "platform/ui/frontend.h"

namespace tb {

TDateEdit::TDateEdit(TWinControl* parent, std::string name) : TCustomEdit(parent, std::move(name)) {}

std::string TDateEdit::Format(TDateTime value) const {
  const TFormatSettings& fs = Application().FormatSettings();
  std::string fmt = format_;
  if (fmt.empty()) fmt = showTime_ ? fs.ShortDateFormat + " hh:nn:ss" : fs.ShortDateFormat;
  return FormatDateTime(fmt, value, fs);
}

void TDateEdit::SetDate(TDateTime value) {
  value_ = value;
  blank_ = false;
  SetText(Format(value));
  Changed(TChange::Value);
}

void TDateEdit::SetBlank() {
  value_ = 0;
  blank_ = true;
  SetText({});
  Changed(TChange::Value);
}

void TDateEdit::SetShowTime(bool on) {
  showTime_ = on;
  if (!blank_) SetText(Format(value_));
}

void TDateEdit::SetDisplayFormat(std::string f) {
  format_ = std::move(f);
  if (!blank_) SetText(Format(value_));
}

bool TDateEdit::CommitText() {
  const std::string typed = Trim(Text());
  const TFormatSettings& fs = Application().FormatSettings();
  // The typed text is copied first, because SetText replaces it and the handler is to receive what
  // the user entered.
  auto refuse = [&] {
    const std::string bad = Text();
    SetText(blank_ ? std::string() : Format(value_));
    if (OnInvalid) {
      OnInvalid(*this, bad);
    } else if (!Trim(bad).empty()) {
      // Nobody handles it: the user is told rather than seeing the text silently go back.
      MessageDlg("'" + Trim(bad) + "' is not a valid " + (showTime_ ? "date and time" : "date"),
                 TMsgDlgType::Error, mbOK);
    }
    return false;
  };
  if (typed.empty()) {
    if (!allowBlank_) return refuse();
    if (!blank_) SetBlank();
    return true;
  }
  TDateTime d = 0;
  const bool ok = showTime_ ? TryStrToDateTime(typed, d, fs) : TryStrToDate(typed, d, fs);
  if (!ok) return refuse();
  // Bounds compare whole days: with a maximum of 100, a value of 100.75 passes and 101.0 is
  // refused.
  const double day = std::floor(d);
  if ((minDate_ != 0 && day < std::floor(minDate_)) || (maxDate_ != 0 && day > std::floor(maxDate_))) {
    return refuse();
  }
  // An untouched text raises no change, while the same date typed in another form is still
  // rewritten to the display format.
  if (blank_ || d != value_ || Text() != Format(d)) SetDate(d);
  return true;
}

void TDateEdit::UserPickDate(TDateTime value) {
  if (BeginUserAction() && !ReadOnly()) {
    const double day = std::floor(value);
    const bool inRange = (minDate_ == 0 || day >= std::floor(minDate_)) &&
                         (maxDate_ == 0 || day <= std::floor(maxDate_));
    if (inRange) SetDate(value);
  }
  EndUserAction();
}

bool TDateEdit::DoKeyDown(uint16_t key, TShiftState shift) {
  if ((key == VK_UP || key == VK_DOWN) && shift == 0) {
    // Committing first makes the step start from what the user sees; refused or blank text leaves
    // nothing to step from.
    if (!ReadOnly() && CommitText() && !blank_) {
      const TDateTime next = value_ + (key == VK_UP ? 1 : -1);
      const double day = std::floor(next);
      if ((minDate_ == 0 || day >= std::floor(minDate_)) &&
          (maxDate_ == 0 || day <= std::floor(maxDate_))) {
        SetDate(next);
      }
    }
    return true;
  }
  return TCustomEdit::DoKeyDown(key, shift);
}

void TDateEdit::DoExit() { CommitText(); }

}  // namespace tb
