/*
 * Implements the menu item tree and the grouped tool buttons, both of which turn state changes
 * into change notices on a control. A menu item climbs its parents to the nearest item with a host
 * and reports there, so one host on a root serves the tree below it. Tool bars are controls
 * themselves and report on their own behalf. Click and UserClickButton check visibility and
 * enabled state before a handler runs, while the lookups by name ignore both.
 */
#include "platform/ui/menus.h"

#include "platform/rtl/strutils.h"
#include "platform/ui/application.h"

namespace tb {

TMenuItem::TMenuItem(std::string name, std::string caption)
    : TUiComponent(std::move(name)), caption_(std::move(caption)) {}

TMenuItem::~TMenuItem() = default;

void TMenuItem::Changed() {
  // The nearest host wins and the walk stops there. In a tree with no host the change is dropped
  // silently, so a menu can be built before it is attached.
  for (TMenuItem* m = this; m; m = m->parent_) {
    if (m->host_) {
      m->host_->Changed(TChange::Items);
      return;
    }
  }
}

void TMenuItem::SetCaption(std::string caption) {
  caption_ = std::move(caption);
  Changed();
}

void TMenuItem::SetVisible(bool on) {
  if (on == visible_) return;
  visible_ = on;
  Changed();
}

void TMenuItem::SetEnabled(bool on) {
  if (on == enabled_) return;
  enabled_ = on;
  Changed();
}

void TMenuItem::SetChecked(bool on) {
  if (on == checked_) return;
  checked_ = on;
  Changed();
}

TMenuItem& TMenuItem::Add(std::unique_ptr<TMenuItem> item) {
  item->parent_ = this;
  items_.push_back(std::move(item));
  Changed();
  // The item lives on the heap, so this reference stays valid when items_ grows.
  return *items_.back();
}

TMenuItem& TMenuItem::Add(std::string name, std::string caption) {
  return Add(std::make_unique<TMenuItem>(std::move(name), std::move(caption)));
}

TMenuItem* TMenuItem::Find(std::string_view name) {
  for (auto& item : items_) {
    if (SameText(item->Name(), name)) return item.get();
    if (TMenuItem* found = item->Find(name)) return found;
  }
  return nullptr;
}

TMenuItem* TMenuItem::FindShortCut(TShortCut s) {
  // A hidden or disabled item cuts off its whole subtree, the same rule Click applies by walking
  // upwards.
  if (!visible_ || !enabled_) return nullptr;
  // Zero means no shortcut, so searching for 0 must not match the items that have none.
  if (shortCut_ != 0 && shortCut_ == s) return this;
  for (auto& item : items_) {
    if (TMenuItem* found = item->FindShortCut(s)) return found;
  }
  return nullptr;
}

void TMenuItem::Click() {
  for (TMenuItem* m = this; m; m = m->parent_) {
    if (!m->visible_ || !m->enabled_) return;
  }
  if (OnClick) OnClick(*this);
}

void TMenuItem::SetHost(TControl* host) { host_ = host; }

void TPopupMenu::Popup(int x, int y) {
  if (OnPopup) OnPopup(*this);
  if (Application().HasFrontEnd()) Application().FrontEnd().ShowPopup(*this, x, y);
}

// --- Tool ribbon and side bar ---

TToolGroup& TToolBarBase::Group(int index) { return groups_.at(size_t(index)); }
const TToolGroup& TToolBarBase::Group(int index) const { return groups_.at(size_t(index)); }

int TToolBarBase::AddGroup(std::string caption) {
  groups_.push_back(TToolGroup{std::move(caption), true, {}});
  Changed(TChange::Items);
  return int(groups_.size()) - 1;
}

void TToolBarBase::AddButton(int group, TToolButton button) {
  groups_.at(size_t(group)).Buttons.push_back(std::move(button));
  Changed(TChange::Items);
}

TToolButton* TToolBarBase::FindButton(std::string_view name) {
  for (TToolGroup& g : groups_) {
    for (TToolButton& b : g.Buttons) {
      // The pointer leads into the group's vector, so adding buttons or groups can invalidate it.
      if (SameText(b.Name, name)) return &b;
    }
  }
  return nullptr;
}

void TToolBarBase::SetButtonEnabled(std::string_view name, bool on) {
  if (TToolButton* b = FindButton(name); b && b->Enabled != on) {
    b->Enabled = on;
    Changed(TChange::Items);
  }
}

void TToolBarBase::SetButtonVisible(std::string_view name, bool on) {
  if (TToolButton* b = FindButton(name); b && b->Visible != on) {
    b->Visible = on;
    Changed(TChange::Items);
  }
}

void TToolBarBase::UserClickButton(std::string_view name) {
  TToolButton* b = FindButton(name);
  if (!b || !b->Visible || !b->Enabled || !Showing() || !IsEnabled()) return;
  TNotifyEvent handler = b->OnClick;  // the handler may rebuild the buttons
  if (handler) handler(*this);
  EndUserAction();
}

void TSideBar::SetActiveGroup(int index) {
  if (index == activeGroup_) return;
  activeGroup_ = index;
  Changed(TChange::Selection);
}

}  // namespace tb
