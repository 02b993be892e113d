// TRowForm: the detail form of a list whose record is one row of one table, every field bound to
// a column of it (the employees, the income and deduction codes). The derived form declares its
// controls and its rows (DeclareRows, each row bound to its column); the base loads the row,
// writes the changed columns and the user-log row in one transaction, and in Display mode shows
// the navigator over the list the form was opened from.
//
// The mode is given when the form is made (these lists check one module code for every command,
// so the Tag the list sets cannot tell the modes apart). Add stays open for the next record with
// the defaults of the derived form; Change closes after the save. The saved record goes into
// SelectedRecord for the list to stand on.
//
// Ownership: owns its controls; BrowseList is borrowed from the list and must outlive the form.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "app/forms/entryform.h"
#include "platform/db/datasource.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/fieldrows.h"

namespace tb::claims {

inline constexpr const char* SDuplicateCode = "Duplicate code found";

// What a row form is over.
struct TRowTable {
  std::string Table;       // "employee"
  std::string Title;       // caption after the mode word: "Employee Data"
  std::string LogModule;   // user-log module after "Add " / "Change ": "Employee Data"
  std::string CodeColumn;  // the column the user-log row names ("eno")
  std::string Refusal;     // shown when the save fails
};

class TRowForm : public TEntryForm {
 public:
  TRowForm(std::string name, TRowTable table, TEntryMode mode, int32_t record);
  ~TRowForm() override;

  TGroupBox grpData{this, "grpData"};
  TDBNavigator dbNav{this, "dbNav"};  // display mode: walks BrowseList
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};

  // The list the form was opened from (its rows carry "record"); the navigator walks it.
  TDataSet* BrowseList = nullptr;
  // The record shown (0 while adding a new one).
  int32_t Record() const { return record_; }

  void cmdOKClick();

 protected:
  void FirstShow() override;
  void ShowStoredAgain() override;
  // The rows of the form, bound to the table's columns, declared into Fields().
  virtual void DeclareRows() = 0;
  // The values of a new record, by column (the columns not named start empty).
  virtual std::map<std::string, Variant> Defaults() const = 0;
  // The first control of the form (focused after loading).
  virtual TControl& FirstField() = 0;
  TFieldSet& Fields() { return *fields_; }
  // The check of a code column: given (else `blank`) and held by no other row of the table
  // (else "Duplicate code found").
  std::string UniqueCodeMessage(const std::string& column, const std::string& text, const char* blank) const;

 private:
  void LoadRecord(int32_t record);
  void LoadNew();
  void Save();

  TRowTable table_;
  TEntryMode wanted_;
  int32_t record_;
  TDataSource dtsList_{nullptr};
  std::unique_ptr<TFieldSet> fields_;
};

}  // namespace tb::claims
