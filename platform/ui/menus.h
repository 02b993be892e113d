// Menus (main menu, pop-up menus), the tool ribbon of button groups and the side bar.
//
// A menu item owns its sub-items. Caption "-" is a separator. Items report changes through the
// control they belong to (the form for a main menu, the ribbon, the side bar); a pop-up menu
// reports through the front end when it is shown.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/control.h"

namespace tb {

class TMenuItem : public TUiComponent {
 public:
  explicit TMenuItem(std::string name = {}, std::string caption = {});
  ~TMenuItem() override;

  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string caption);
  bool IsSeparator() const { return caption_ == "-"; }
  TShortCut ShortCut() const { return shortCut_; }
  void SetShortCut(TShortCut s) { shortCut_ = s; }
  bool Visible() const { return visible_; }
  void SetVisible(bool on);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool on);
  bool Checked() const { return checked_; }
  void SetChecked(bool on);
  std::string Hint;
  int ImageIndex = -1;

  // Sub-items, owned.
  TMenuItem& Add(std::unique_ptr<TMenuItem> item);
  TMenuItem& Add(std::string name, std::string caption);
  int Count() const { return int(items_.size()); }
  TMenuItem& Item(int index) const { return *items_.at(size_t(index)); }
  TMenuItem* Parent() const { return parent_; }
  // A descendant by name (case-insensitive), or null.
  TMenuItem* Find(std::string_view name);
  // The item (this or a descendant) with the shortcut that is visible and enabled, or null.
  TMenuItem* FindShortCut(TShortCut s);

  TNotifyEvent OnClick;
  // Runs OnClick when visible and enabled (the user or a shortcut chose it).
  void Click();

  // The control a change is reported through (set by the menu holder).
  void SetHost(TControl* host);

 private:
  void Changed();
  std::string caption_;
  TShortCut shortCut_ = 0;
  bool visible_ = true, enabled_ = true, checked_ = false;
  std::vector<std::unique_ptr<TMenuItem>> items_;
  TMenuItem* parent_ = nullptr;
  TControl* host_ = nullptr;
};

// A form's menu bar: Items() holds the top-level menus.
class TMainMenu : public TUiComponent {
 public:
  explicit TMainMenu(std::string name = {}) : TUiComponent(std::move(name)) {}
  TMenuItem& Items() { return root_; }
  const TMenuItem& Items() const { return root_; }

 private:
  TMenuItem root_;
};

class TPopupMenu : public TUiComponent {
 public:
  explicit TPopupMenu(std::string name = {}) : TUiComponent(std::move(name)) {}
  TMenuItem& Items() { return root_; }
  TNotifyEvent OnPopup;
  // The user opened it (right click on its control): OnPopup, then the front end shows it.
  void Popup(int x, int y);

 private:
  TMenuItem root_;
};

// One button of the ribbon or the side bar.
struct TToolButton {
  std::string Name;
  std::string Caption;
  std::string Hint;
  int ImageIndex = -1;
  bool Visible = true;
  bool Enabled = true;
  TNotifyEvent OnClick;
};

struct TToolGroup {
  std::string Caption;
  bool Visible = true;
  std::vector<TToolButton> Buttons;
};

// Tool ribbon: tabs of button groups. SideBar: groups of buttons down the side (one group open).
class TToolBarBase : public TControl {
 public:
  using TControl::TControl;
  int GroupCount() const { return int(groups_.size()); }
  TToolGroup& Group(int index);
  const TToolGroup& Group(int index) const;
  // Adds a group; returns its index.
  int AddGroup(std::string caption);
  void AddButton(int group, TToolButton button);
  // A button by name (case-insensitive), or null.
  TToolButton* FindButton(std::string_view name);
  void SetButtonEnabled(std::string_view name, bool on);
  void SetButtonVisible(std::string_view name, bool on);
  // The user pressed a button: runs its OnClick (sender is this control) when visible and
  // enabled.
  void UserClickButton(std::string_view name);

 private:
  std::vector<TToolGroup> groups_;
};

class TRibbon : public TToolBarBase {
 public:
  TRibbon(TWinControl* parent, std::string name) : TToolBarBase(parent, std::move(name)) {}
  TControlKind Kind() const override { return TControlKind::Ribbon; }
};

class TSideBar : public TToolBarBase {
 public:
  TSideBar(TWinControl* parent, std::string name) : TToolBarBase(parent, std::move(name)) {}
  TControlKind Kind() const override { return TControlKind::SideBar; }
  int ActiveGroup() const { return activeGroup_; }
  void SetActiveGroup(int index);

 private:
  int activeGroup_ = 0;
};

}  // namespace tb
