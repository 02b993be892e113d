// TReminderPanel: the reminder list of the main window: the logged-in user's reminders (the
// shared query qryRemind) in a read-only grid coloured by due date, the side-bar commands (add,
// change, display, delete, refresh, categories) and each user's column widths in "rmdcfg.ini"
// of the data directory. The main window hosts it: it creates the panel over its client area,
// sends its side-bar items' Tags to EditReminder, calls RefreshReminderGrid(true) after a log-in
// and on each activation, SaveRestoreGridLayout("restore") at its first showing and ("save")
// before it closes the query.
//
// A reminder is deleted with its log row in one transaction. A reminder of another user can be
// neither changed nor deleted here.
//
// Add, Change and Display run the reminder form (remind.h), Categories the category list
// (category.h). User-interface thread only; the host outlives the panel.
#pragma once

#include <cstdint>
#include <string>

#include "app/helpers/modulecodes.h"
#include "platform/ui/dbgrid.h"

namespace tb::shell {

inline constexpr int32_t kRemindCategories = code::ReminderCategoriesManage;
inline constexpr int32_t kRemindAdd = code::RemindersAdd;
inline constexpr int32_t kRemindChange = code::RemindersChange;
inline constexpr int32_t kRemindDisplay = code::RemindersDisplay;
inline constexpr int32_t kRemindDelete = code::RemindersDelete;
inline constexpr int32_t kRemindRefresh = code::RefreshReminders;
inline constexpr const char* SChangeOthersReminder =
    "You cannot change a reminder created by another user";
inline constexpr const char* SDeleteOthersReminder =
    "You cannot delete a reminder created by another user";
inline constexpr const char* SDeleteReminderQuestion = "Are you sure you want to DELETE this reminder?";

class TReminderPanel {
 public:
  // The grid fills `host`; `sideBar` (may be null) is disabled while the grid reloads.
  TReminderPanel(TWinControl& host, TControl* sideBar);
  ~TReminderPanel();
  TReminderPanel(const TReminderPanel&) = delete;
  TReminderPanel& operator=(const TReminderPanel&) = delete;

  TDBGrid grdGrid;

  void RefreshReminderGrid(bool clearSorting);
  void SaveRestoreGridLayout(const std::string& word);
  void EditReminder(int32_t code);
  void sideBarItemClick(int32_t tag) { EditReminder(tag); }
  void tblViewKeyDown(uint16_t& key);
  void tblViewDblClick() { EditReminder(kRemindChange); }
  // The style of a grid record (reminderrules.h's rule over its cells).
  std::string RowStyle(int record);

 private:
  // The record and owner of the grid's focused reminder (0 and 0 when the grid is empty).
  int32_t FocusedValue(const char* field) const;
  void RunScreen(int32_t code);
  void DeleteReminder();

  TControl* sideBar_;
};

}  // namespace tb::shell
