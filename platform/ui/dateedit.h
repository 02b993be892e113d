// Date and date-time pickers. The text is typed or picked; leaving the control parses it with the
// application's format settings (two-digit years placed by their century window). A blank text
// is a blank date where AllowBlank is on; a date outside MinDate..MaxDate or text that is not a
// date is refused: the text returns to the last good value and OnInvalid is told; without an
// OnInvalid the user is (an error message naming the text). Ctrl+A selects the whole text.
#pragma once

#include <string>

#include "platform/rtl/datetime.h"
#include "platform/ui/edits.h"

namespace tb {

class TDateEdit : public TCustomEdit {
 public:
  TDateEdit(TWinControl* parent, std::string name);
  TControlKind Kind() const override { return TControlKind::DateEdit; }

  bool IsBlank() const { return blank_; }
  TDateTime Date() const { return value_; }  // 0 when blank
  // Sets the value and the text (runs OnChange when the text changes).
  void SetDate(TDateTime value);
  void SetBlank();
  bool AllowBlank() const { return allowBlank_; }
  void SetAllowBlank(bool on) { allowBlank_ = on; }
  TDateTime MinDate() const { return minDate_; }  // 0: no bound
  TDateTime MaxDate() const { return maxDate_; }  // 0: no bound
  void SetMinDate(TDateTime d) { minDate_ = d; }
  void SetMaxDate(TDateTime d) { maxDate_ = d; }
  // Date and time (format "<short date> hh:nn:ss") instead of date only.
  bool ShowTime() const { return showTime_; }
  void SetShowTime(bool on);
  // Display format; empty: the short date format of the application's settings.
  const std::string& DisplayFormat() const { return format_; }
  void SetDisplayFormat(std::string f);

  // Parses the text now (as leaving does); true when it was accepted.
  bool CommitText();
  // The user picked a day from the calendar (focus moves here first).
  void UserPickDate(TDateTime value);

  std::function<void(TUiComponent& sender, const std::string& badText)> OnInvalid;

  bool DoKeyDown(uint16_t key, TShiftState shift) override;  // Up and Down step a day
  void DoExit() override;

 private:
  std::string Format(TDateTime value) const;
  TDateTime value_ = 0;
  bool blank_ = true;
  bool allowBlank_ = true;
  bool showTime_ = false;
  TDateTime minDate_ = 0, maxDate_ = 0;
  std::string format_;
};

}  // namespace tb
