// Labels: plain captions with "&" mnemonics that focus a target control, static text with a
// border, and the label with the small HTML subset the forms write (<B>, <FONT color face size>,
// <P align=center>, <BR>).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/control.h"

namespace tb {

// A caption as shown: the "&" markers dropped, "&&" shown as one "&".
std::string StripMnemonics(std::string_view caption);

class TLabel : public TControl {
 public:
  TLabel(TWinControl* parent, std::string name) : TControl(parent, std::move(name)) {}
  TControlKind Kind() const override { return TControlKind::Label; }

  // The control its mnemonic focuses.
  TControl* FocusControl() const { return focusControl_; }
  void SetFocusControl(TControl* control) { focusControl_ = control; }
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment a);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool on);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool on);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool on);
  // Static text: a border around the text (sunken).
  TBevelKind BorderStyle() const { return border_; }
  void SetBorderStyle(TBevelKind border);
  // The caption without "&" markers ("&&" shows one "&").
  std::string DisplayText() const;

  void DoMnemonic() override;

 private:
  TControl* focusControl_ = nullptr;
  TAlignment alignment_ = taLeftJustify;
  bool autoSize_ = true;
  bool wordWrap_ = false;
  bool transparent_ = false;
  TBevelKind border_ = TBevelKind::None;
};

// One run of the HTML label: text with the look in force where it appears.
struct THtmlRun {
  std::string Text;  // Windows-1252; entities (&amp; &lt; &gt; &nbsp;) already decoded
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  TColor Color = clDefault;  // clDefault: the label's font colour
  std::string Face;          // empty: the label's font
  int Size = 0;              // points; 0: the label's font size
  bool LineBreak = false;    // a new line starts before this run
  TAlignment Align = taLeftJustify;  // alignment of the paragraph the run is in
  bool operator==(const THtmlRun&) const = default;
};

// Parses the subset; unknown tags are dropped, their text kept.
std::vector<THtmlRun> ParseHtmlSubset(std::string_view html);
// A colour word or "#RRGGBB" / "clXxx" as the forms write them (clDefault when unknown).
TColor HtmlColor(std::string_view text);

class THtmlLabel : public TLabel {
 public:
  THtmlLabel(TWinControl* parent, std::string name) : TLabel(parent, std::move(name)) {}
  TControlKind Kind() const override { return TControlKind::HtmlLabel; }
  // The runs of the current caption.
  std::vector<THtmlRun> Runs() const { return ParseHtmlSubset(Caption()); }
  // The text without tags (what a test reads).
  std::string PlainText() const;
};

}  // namespace tb
