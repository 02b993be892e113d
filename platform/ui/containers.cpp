/*
 * Handles page switching with its veto and focus rules, tab navigation by keyboard, and the stored
 * values of images, gauges and status bars. Setters store the new state first and then call
 * Changed, so an observer that reads back sees the new value. A page change by click, key, index
 * or construction of the first sheet ends in SetActivePage, the one place that writes active_.
 * ChildShowing then derives from active_ which sheet counts as showing. Tab sheets report changes
 * to their tab through the page control, because it owns the tab row.
 */
#include "platform/ui/containers.h"

#include <algorithm>

#include "platform/rtl/strutils.h"
#include "platform/ui/form.h"

namespace tb {

void TPanel::SetBevelOuter(TBevelKind b) {
  if (b == bevelOuter_) return;
  bevelOuter_ = b;
  Changed(TChange::Look);
}

void TPanel::SetAlignment(TAlignment a) {
  if (a == alignment_) return;
  alignment_ = a;
  Changed(TChange::Look);
}

// --- Pages ---

TTabSheet::TTabSheet(TPageControl* pages, std::string name) : TWinControl(pages, std::move(name)) {
  // The base constructor has already registered this sheet with its parent. The first sheet
  // therefore becomes active at once, and since no page is being left, OnChanging is not asked.
  if (pages && !pages->ActivePage()) pages->SetActivePage(this);
}

TPageControl* TTabSheet::PageControl() const { return dynamic_cast<TPageControl*>(Parent()); }

void TTabSheet::SetTabVisible(bool on) {
  if (on == tabVisible_) return;
  tabVisible_ = on;
  if (TPageControl* p = PageControl()) p->Changed(TChange::Items);
}

void TTabSheet::SetHighlighted(bool on) {
  if (on == highlighted_) return;
  highlighted_ = on;
  if (TPageControl* p = PageControl()) p->Changed(TChange::Items);
}

int TTabSheet::PageIndex() const {
  TPageControl* p = PageControl();
  if (!p) return -1;
  // Sheets with hidden tabs count too, so the index matches Pages() and not the position among the
  // visible tabs.
  const std::vector<TTabSheet*> pages = p->Pages();
  auto it = std::find(pages.begin(), pages.end(), this);
  return it == pages.end() ? -1 : int(it - pages.begin());
}

std::vector<TTabSheet*> TPageControl::Pages() const {
  std::vector<TTabSheet*> out;
  for (TControl* c : Controls()) {
    if (auto* t = dynamic_cast<TTabSheet*>(c)) out.push_back(t);
  }
  return out;
}

void TPageControl::SetActivePage(TTabSheet* page) {
  if (page == active_) return;
  if (active_) {
    // The veto is asked before the focus or active_ is touched, so a refusal can simply return.
    bool allow = true;
    if (OnChanging) OnChanging(*this, allow);
    if (!allow) return;
  }
  // A focused control on the page going away loses the focus.
  if (TForm* f = ParentForm(); f && f->ActiveControl() && active_) {
    // Walking up from the focused control also finds one nested in panels on the page. This has to
    // run while active_ still names the page being left.
    for (TControl* c = f->ActiveControl(); c; c = c->Parent()) {
      if (c == active_) {
        f->SetActiveControl(nullptr);
        break;
      }
    }
  }
  active_ = page;
  Changed(TChange::Selection);
  if (OnChange) OnChange(*this);
}

int TPageControl::ActivePageIndex() const { return active_ ? active_->PageIndex() : -1; }

void TPageControl::SetActivePageIndex(int index) {
  const std::vector<TTabSheet*> pages = Pages();
  // An index outside the pages selects no page, and OnChanging can veto that too.
  SetActivePage(index >= 0 && index < int(pages.size()) ? pages[size_t(index)] : nullptr);
}

void TPageControl::UserSelectPage(int index) {
  const std::vector<TTabSheet*> pages = Pages();
  if (index < 0 || index >= int(pages.size()) || !pages[size_t(index)]->TabVisible()) return;
  if (BeginUserAction()) SetActivePage(pages[size_t(index)]);
  EndUserAction();
}

bool TPageControl::ChildShowing(const TControl& child) const { return &child == active_; }

bool TPageControl::DoKeyDown(uint16_t key, TShiftState shift) {
  if (!(key == VK_TAB && (shift & ssCtrl))) return false;
  const std::vector<TTabSheet*> pages = Pages();
  const int n = int(pages.size());
  const int step = (shift & ssShift) ? -1 : 1;
  for (int k = 1; k < n; ++k) {
    // The double modulo keeps the index in 0..n-1 when stepping backwards: with 3 pages, page 0
    // active and step -1, -1 % 3 is -1, plus 3 is 2, so the last page is tried. Since k stops at
    // n-1, the active page itself is not tried again.
    const int i = ((ActivePageIndex() + step * k) % n + n) % n;
    if (pages[size_t(i)]->TabVisible()) {
      SetActivePage(pages[size_t(i)]);
      break;
    }
  }
  return true;
}

// --- Image, gauge, status bar ---

void TImage::SetPictureFile(std::string file) {
  file_ = std::move(file);
  Changed(TChange::Look);
}

void TImage::SetPictureData(std::string bytes) {
  data_ = std::move(bytes);
  Changed(TChange::Look);
}

void TProgressBar::SetRange(int64_t min, int64_t max) {
  min_ = min;
  // std::clamp needs low <= high, so a maximum below the minimum is raised first: SetRange(10, 5)
  // gives 10..10 and position 10.
  max_ = std::max(min, max);
  position_ = std::clamp(position_, min_, max_);
  Changed(TChange::Value);
}

void TProgressBar::SetPosition(int64_t pos) {
  pos = std::clamp(pos, min_, max_);
  if (pos == position_) return;
  position_ = pos;
  Changed(TChange::Value);
}

int TProgressBar::Percent() const {
  if (max_ <= min_) return 0;
  // Multiplying before dividing keeps the fraction until the end, which is then cut off: position
  // 2 in 0..3 gives 200 / 3 = 66. The test above keeps an empty range from dividing by zero.
  return int((position_ - min_) * 100 / (max_ - min_));
}

TStatusBar::TStatusBar(TWinControl* parent, std::string name) : TControl(parent, std::move(name)) {
  SetAlign(TAlign::Bottom);
}

const TStatusPanel& TStatusBar::Panel(int index) const {
  if (index < 0 || index >= int(panels_.size())) {
    throw EUiError("Status panel index out of bounds (" + IntToStr(index) + ")");
  }
  return panels_[size_t(index)];
}

void TStatusBar::SetPanels(std::vector<TStatusPanel> panels) {
  panels_ = std::move(panels);
  Changed(TChange::Items);
}

void TStatusBar::AddPanel(TStatusPanel panel) {
  panels_.push_back(std::move(panel));
  Changed(TChange::Items);
}

void TStatusBar::SetPanelText(int index, std::string text) {
  // Called only for its bounds check, which throws before the unchecked indexing below.
  Panel(index);
  if (panels_[size_t(index)].Text == text) return;
  panels_[size_t(index)].Text = std::move(text);
  Changed(TChange::Items);
}

void TStatusBar::SetPanelColors(int index, TColor background, TColor text) {
  Panel(index);
  panels_[size_t(index)].Color = background;
  panels_[size_t(index)].FontColor = text;
  Changed(TChange::Items);
}

void TStatusBar::SetSimplePanel(bool on) {
  if (on == simple_) return;
  simple_ = on;
  Changed(TChange::Items);
}

void TStatusBar::SetSimpleText(std::string text) {
  if (text == simpleText_) return;
  simpleText_ = std::move(text);
  Changed(TChange::Items);
}

void TStatusBar::SetGaugePanel(int index) {
  gaugePanel_ = index;
  Changed(TChange::Items);
}

void TStatusBar::SetGauge(int64_t position, int64_t max) {
  // A negative maximum becomes 0 before it serves as the upper limit of the clamp on the next
  // line.
  gaugeMax_ = std::max<int64_t>(max, 0);
  gaugePos_ = std::clamp<int64_t>(position, 0, gaugeMax_);
  Changed(TChange::Value);
}

}  // namespace tb
