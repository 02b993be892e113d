// Text entry controls: edit, masked edit, memo, spin edit, money edit, and the edits with a
// browse button for file and directory names.
//
// Editing model (shared by every kind here): Text with a caret SelStart and a selection
// SelLength, byte offsets into the Windows-1252 text. A typed character replaces the selection or
// is inserted at the caret (overwrites the byte after it while Overwrite typing is on and the
// Insert toggle is off), is refused past MaxLength bytes and while ReadOnly, and is cased by
// CharCase. Backspace and Delete remove the selection or one byte. Every change of Text (typed
// or set by code) runs OnChange.
#pragma once

#include <string>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/ui/control.h"

namespace tb {

enum class TEditCharCase : uint8_t { Normal, UpperCase, LowerCase };

class TCustomEdit : public TControl {
 public:
  TCustomEdit(TWinControl* parent, std::string name) : TControl(parent, std::move(name)) {}
  bool Focusable() const override { return true; }
  bool WantsArrows() const override { return true; }

  void SetText(std::string text) override;
  int MaxLength() const { return maxLength_; }  // 0: no limit
  void SetMaxLength(int n) { maxLength_ = n; }
  TEditCharCase CharCase() const { return charCase_; }
  void SetCharCase(TEditCharCase c);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool on);
  char PasswordChar() const { return passwordChar_; }  // '\0': shown as typed
  void SetPasswordChar(char c);
  // Typing replaces the byte after the caret unless the Insert toggle is on, the key is
  // Backspace or text is selected.
  bool OverwriteTyping() const { return overwrite_; }
  void SetOverwriteTyping(bool on) { overwrite_ = on; }
  // Select all on entry.
  bool AutoSelect() const { return autoSelect_; }
  void SetAutoSelect(bool on) { autoSelect_ = on; }
  bool Modified() const { return modified_; }
  void SetModified(bool m) { modified_ = m; }

  int SelStart() const { return selStart_; }
  int SelLength() const { return selLength_; }
  void SetSelStart(int pos);
  void SetSelLength(int len);
  void SelectAll();
  std::string SelText() const;
  // Replaces the selection (a paste).
  void SetSelText(std::string_view text);
  void Clear() { SetText({}); }

  bool DoKeyDown(uint16_t key, TShiftState shift) override;
  void DoKeyPress(char key) override;
  void DoEnter() override;

 protected:
  // Inserts one typed byte (after the checks above); kinds refine what they accept.
  virtual bool AcceptChar(char& c);
  // Replace text and caret, running OnChange when the text changed.
  void Replace(std::string text, int caret);

 private:
  int maxLength_ = 0;
  TEditCharCase charCase_ = TEditCharCase::Normal;
  bool readOnly_ = false;
  char passwordChar_ = '\0';
  bool overwrite_ = false;
  bool autoSelect_ = true;
  bool modified_ = false;
  int selStart_ = 0;
  int selLength_ = 0;
};

class TEdit : public TCustomEdit {
 public:
  TEdit(TWinControl* parent, std::string name) : TCustomEdit(parent, std::move(name)) {}
  TControlKind Kind() const override { return TControlKind::Edit; }
};

// Edit mask "mask;save-literals;blank": 0 digit, 9 optional digit, L letter, l optional letter,
// A letter or digit, a optional, C any character, c optional, > upper-case what follows,
// < lower-case, \ next character literal; anything else is a literal the user types over.
class TMaskEdit : public TCustomEdit {
 public:
  TMaskEdit(TWinControl* parent, std::string name) : TCustomEdit(parent, std::move(name)) {}
  TControlKind Kind() const override { return TControlKind::MaskEdit; }
  const std::string& EditMask() const { return mask_; }
  void SetEditMask(std::string mask);
  // Text with the blanks removed and, when the mask says so, without literals.
  std::string EditText() const;
  // Every required position filled.
  bool IsComplete() const;

  void SetText(std::string text) override;
  void DoKeyPress(char key) override;

 private:
  std::string mask_;
};

class TMemo : public TCustomEdit {
 public:
  TMemo(TWinControl* parent, std::string name) : TCustomEdit(parent, std::move(name)) {
    SetAutoSelect(false);
  }
  TControlKind Kind() const override { return TControlKind::Memo; }
  // Lines split at CR LF (a lone LF also breaks).
  std::vector<std::string> Lines() const;
  void SetLines(const std::vector<std::string>& lines);
  // Enter inserts a line break (when the form does not take it first).
  bool WantReturns() const { return wantReturns_; }
  void SetWantReturns(bool on) { wantReturns_ = on; }
  bool WantsReturn() const override { return wantReturns_; }
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool on);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment a);
  // Zero-based line of the caret; moving puts the caret at the line's start (the last line when
  // the number is larger).
  int CaretLine() const;
  void GotoLine(int line);

  void DoKeyPress(char key) override;

 private:
  bool wantReturns_ = true;
  bool wordWrap_ = true;
  TAlignment alignment_ = taLeftJustify;
};

// Whole numbers within MinValue..MaxValue (both 0: no range); Up/Down step by Increment.
class TSpinEdit : public TCustomEdit {
 public:
  TSpinEdit(TWinControl* parent, std::string name);
  TControlKind Kind() const override { return TControlKind::SpinEdit; }
  int64_t Value() const;  // the text as a number, clamped; MinValue when not a number
  void SetValue(int64_t v);
  int64_t MinValue() const { return min_; }
  int64_t MaxValue() const { return max_; }
  void SetRange(int64_t min, int64_t max);
  int64_t Increment() const { return increment_; }
  void SetIncrement(int64_t inc) { increment_ = inc; }
  bool DoKeyDown(uint16_t key, TShiftState shift) override;
  void DoExit() override;  // puts the clamped value back as text

 protected:
  bool AcceptChar(char& c) override;

 private:
  int64_t Clamp(int64_t v) const;
  int64_t min_ = 0, max_ = 0, increment_ = 1;
};

// Money: digits, one decimal separator, a leading minus; shows Decimals places when left.
class TMoneyEdit : public TCustomEdit {
 public:
  TMoneyEdit(TWinControl* parent, std::string name);
  TControlKind Kind() const override { return TControlKind::MoneyEdit; }
  Currency Value() const;  // 0 when the text is empty or not a number
  void SetValue(Currency v);
  int Decimals() const { return decimals_; }
  void SetDecimals(int d) { decimals_ = d; }
  void DoExit() override;

 protected:
  bool AcceptChar(char& c) override;

 private:
  int decimals_ = 2;
};

// An edit with a browse button. The button runs OnButtonClick, or the kind's dialog.
class TButtonEdit : public TCustomEdit {
 public:
  using TCustomEdit::TCustomEdit;
  TNotifyEvent OnButtonClick;
  // The user pressed the browse button.
  virtual void UserButtonClick();
};

class TFileNameEdit : public TButtonEdit {
 public:
  TFileNameEdit(TWinControl* parent, std::string name) : TButtonEdit(parent, std::move(name)) {}
  TControlKind Kind() const override { return TControlKind::FileNameEdit; }
  // "Text files (*.txt)|*.txt|All files (*.*)|*.*"
  std::string Filter;
  int FilterIndex = 1;
  std::string DefaultExt;
  std::string InitialDir;
  std::string DialogTitle;
  bool SaveDialog = false;  // a save dialog instead of an open dialog
  // Runs OnButtonClick when set; else the front end's file dialog, whose answer becomes Text.
  void UserButtonClick() override;
};

class TDirectoryEdit : public TButtonEdit {
 public:
  TDirectoryEdit(TWinControl* parent, std::string name) : TButtonEdit(parent, std::move(name)) {}
  TControlKind Kind() const override { return TControlKind::DirectoryEdit; }
  std::string DialogTitle;
  std::string Root;
  void UserButtonClick() override;
};

}  // namespace tb
