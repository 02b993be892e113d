// Containers and display controls: group box, panel, page control with tab sheets, image,
// status bar, progress gauge.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/control.h"

namespace tb {

class TGroupBox : public TWinControl {
 public:
  TGroupBox(TWinControl* parent, std::string name) : TWinControl(parent, std::move(name)) {}
  TControlKind Kind() const override { return TControlKind::GroupBox; }
};

class TPanel : public TWinControl {
 public:
  TPanel(TWinControl* parent, std::string name) : TWinControl(parent, std::move(name)) {}
  TControlKind Kind() const override { return TControlKind::Panel; }
  TBevelKind BevelOuter() const { return bevelOuter_; }
  void SetBevelOuter(TBevelKind b);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment a);

 private:
  TBevelKind bevelOuter_ = TBevelKind::Raised;
  TAlignment alignment_ = taCenter;
};

class TPageControl;

// One page; Caption is the tab text.
class TTabSheet : public TWinControl {
 public:
  TTabSheet(TPageControl* pages, std::string name);
  TControlKind Kind() const override { return TControlKind::TabSheet; }
  TPageControl* PageControl() const;
  // The tab is shown (a page whose tab is hidden cannot be made active by the user).
  bool TabVisible() const { return tabVisible_; }
  void SetTabVisible(bool on);
  // The tab is drawn highlighted.
  bool Highlighted() const { return highlighted_; }
  void SetHighlighted(bool on);
  int PageIndex() const;

 private:
  bool tabVisible_ = true;
  bool highlighted_ = false;
};

class TPageControl : public TWinControl {
 public:
  TPageControl(TWinControl* parent, std::string name) : TWinControl(parent, std::move(name)) {}
  TControlKind Kind() const override { return TControlKind::PageControl; }
  bool Focusable() const override { return true; }

  // The tab sheets in order.
  std::vector<TTabSheet*> Pages() const;
  int PageCount() const { return int(Pages().size()); }
  TTabSheet* ActivePage() const { return active_; }
  // Changes the page (runs OnChanging, whose veto keeps the page, then OnChange).
  void SetActivePage(TTabSheet* page);
  int ActivePageIndex() const;
  void SetActivePageIndex(int index);
  std::function<void(TUiComponent& sender, bool& allowChange)> OnChanging;

  // The user clicked a tab (only visible tabs).
  void UserSelectPage(int index);
  bool ChildShowing(const TControl& child) const override;
  bool DoKeyDown(uint16_t key, TShiftState shift) override;  // Ctrl+Tab next page

 private:
  TTabSheet* active_ = nullptr;
};

// A picture: a file name (the implementer's pictures beside the program) or raw bytes.
class TImage : public TControl {
 public:
  TImage(TWinControl* parent, std::string name) : TControl(parent, std::move(name)) {}
  TControlKind Kind() const override { return TControlKind::Image; }
  const std::string& PictureFile() const { return file_; }
  void SetPictureFile(std::string file);
  const std::string& PictureData() const { return data_; }  // encoded image bytes
  void SetPictureData(std::string bytes);
  bool Stretch = false;
  bool Center = false;
  bool Transparent = false;

 private:
  std::string file_;
  std::string data_;
};

class TProgressBar : public TControl {
 public:
  TProgressBar(TWinControl* parent, std::string name) : TControl(parent, std::move(name)) {}
  TControlKind Kind() const override { return TControlKind::ProgressBar; }
  int64_t Min() const { return min_; }
  int64_t Max() const { return max_; }
  int64_t Position() const { return position_; }
  void SetRange(int64_t min, int64_t max);
  // Clamped to Min..Max.
  void SetPosition(int64_t pos);
  // Whole percent done (0..100).
  int Percent() const;
  TColor ForeColor = clNavy;
  bool ShowText = true;

 private:
  int64_t min_ = 0, max_ = 100, position_ = 0;
};

struct TStatusPanel {
  std::string Text;
  int Width = 50;  // pixels; the last panel takes the rest
  TAlignment Alignment = taLeftJustify;
  TColor Color = clDefault;      // background
  TColor FontColor = clDefault;  // text colour
  bool Bold = false;
  bool operator==(const TStatusPanel&) const = default;
};

// Status bar: panels with their own text and colours, or one simple text; one panel may hold a
// progress gauge.
class TStatusBar : public TControl {
 public:
  TStatusBar(TWinControl* parent, std::string name);
  TControlKind Kind() const override { return TControlKind::StatusBar; }

  int PanelCount() const { return int(panels_.size()); }
  const TStatusPanel& Panel(int index) const;
  void SetPanels(std::vector<TStatusPanel> panels);
  void AddPanel(TStatusPanel panel);
  // Raises for an index outside the panels.
  void SetPanelText(int index, std::string text);
  void SetPanelColors(int index, TColor background, TColor text);
  bool SimplePanel() const { return simple_; }
  void SetSimplePanel(bool on);
  const std::string& SimpleText() const { return simpleText_; }
  void SetSimpleText(std::string text);
  // The panel showing the gauge (-1: none) and the gauge itself.
  int GaugePanel() const { return gaugePanel_; }
  void SetGaugePanel(int index);
  int64_t GaugeMax() const { return gaugeMax_; }
  int64_t GaugePosition() const { return gaugePos_; }
  void SetGauge(int64_t position, int64_t max);

 private:
  std::vector<TStatusPanel> panels_;
  bool simple_ = false;
  std::string simpleText_;
  int gaugePanel_ = -1;
  int64_t gaugeMax_ = 100, gaugePos_ = 0;
};

}  // namespace tb
