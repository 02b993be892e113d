// TfrmRemind, "Reminders": adds reminders one after another (Tag 2009205), changes (2009210) or
// displays (2009215) the current row of the data module's remind table. A reminder has a
// category, a short and a long description, a due date (or days from the program date) with
// grace days, an amount, an archived flag and the users who see it besides its creator; the
// user list ("<creator> <user> ... ", each record followed by one blank) is compared by whole
// entries, as the main window's reminder list does.
//
// Save hands the record back in SelectedRecord and DataChanged, in Add also AddedReminderRecord;
// a change also updates the reminder list's row (qryRemind) in place. A reminder another
// workstation changed or deleted since the form loaded it is not written over: the save is
// refused and the reminder shown as stored. Display mode writes
// nothing and steps through the reminder list with its navigator.
//
// The reminder list opens it with the tables remind and rmdcat open and remind on the reminder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/forms/entryform.h"
#include "platform/ui/buttons.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/edits.h"
#include "platform/ui/labels.h"
#include "platform/ui/lists.h"

namespace tb::shell {

inline constexpr const char* SCategoryNotFound = "Category not found. Do you wish to add it?";

class TfrmRemind : public TEntryForm {
 public:
  TfrmRemind();
  ~TfrmRemind() override;

  TLabel lblGroup;
  TComboBox cboGroup;
  TLabel lblDesc;
  TEdit edtDesc;
  TCheckBox chk2edit;
  TMemo memLongdesc;
  TLabel lblTabExit;
  TLabel lblDays2exp;
  TSpinEdit spnDays2exp;
  TLabel lblDays2expNote;
  TLabel lblExpdate;
  TDateEdit datExpdate;
  TLabel lblGrace;
  TSpinEdit spnGrace;
  TLabel lblAmt;
  TMoneyEdit edtAmt;
  TCheckBox chkRetain;
  TLabel lblIncludedusers;
  TCheckListBox chkIncludedusers;
  TButton cmdAll;
  TButton cmdNone;
  TLabel lblCreatedby;
  TLabel staCreatedby;
  TDBNavigator dbNav;
  TButton cmdOK;
  TButton cmdCancel;

  void FormShow();
  void FormClose();
  void cboGroupExit();
  void edtDescExit();
  void chk2editClick();
  void memLongdescExit();
  void spnDays2expExit();
  void datExpdateExit();
  void edtAmtExit();
  void cmdAllClick(const TButton& sender);
  void dbNavFirstRowChanged();
  void cmdOKClick();

  // The user list the form would save: the creator, then each ticked user in list order.
  std::string ForUserList() const;

 protected:
  void ShowStoredAgain() override;

 private:
  void LoadCategories();
  void LoadReminder();
  void StartNewReminder(TDateTime due);
  void FillUserList(const std::string& forUserList);
  int32_t CategoryRecord(const std::string& name) const;
  // Writes the reminder's row (inside the save's transaction); its record.
  int32_t SaveReminder();
  // After the save: the record handed back, and a change shown in the reminder list.
  void ShowSavedReminder(int32_t saved);

  std::vector<int32_t> userRecords_;   // the records of the user list, in list order
  std::vector<std::pair<int32_t, std::string>> categories_;  // record and name, by name
  int32_t record_ = 0;                 // the reminder changed or shown (0 in Add)
  int32_t owner_ = 0;
  bool firstShow_ = true;
  bool closed_ = false;
};

}  // namespace tb::shell
