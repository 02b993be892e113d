// Qt menus built from menu items (the form's menu bar, pop-up menus).
#pragma once

#include <functional>

class QMenu;

namespace tb {
class TMenuItem;
}

namespace tb::qt {

// Adds the visible sub-items of items to menu; choosing one calls onClick with it. Shortcuts are
// shown beside the captions but not registered: the form routes keys itself.
void FillMenu(QMenu& menu, TMenuItem& items, const std::function<void(TMenuItem&)>& onClick);

}  // namespace tb::qt
