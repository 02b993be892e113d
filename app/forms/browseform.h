// TBrowseForm: the browse list of a kind of record, the pair of its detail form (a TEntryForm).
// What every list screen does the same way, written once:
//
//  - The list. A grid (grdList) over the list's query: a shared query of the data modules
//    (opened and closed by table name through OpenQueries) or a query the form owns (its SQL
//    with bound values). The list opens on the first showing and is let go on closing.
//  - Buttons. Add, Change, Display and Delete show when the screen names a module code for them
//    (TBrowseCodes); Close always. A screen's own buttons (AddListButton) stand between Delete and
//    Close. The buttons are stacked at the right of the list, Close at the bottom.
//  - Activation. Each activation of the window after its first showing reads the list again and
//    stands on the same record: rows other workstations stored meanwhile show.
//  - Keys. Enter (and a double click) changes the row, or displays it when the list has no
//    Change; Escape closes (once a typed search is cleared); Delete deletes (HandleListKey).
//  - Detail. Add, Change and Display open the detail form (the screen's NewDetailForm) with the
//    mode's module code as Tag, modally. Change and Display read the list again first and stand
//    on the row, so that the form loads the record as stored when it opens (a row gone meanwhile
//    opens nothing: the list no longer shows it, and the screen may say so, DetailRowGone). The slot SelectedRecord is cleared before; when the
//    detail form saved a record (put its key there), the list reads its rows again and stands on
//    that record, wherever the save moved it; after a Change or Display without a save it reads
//    them again too (the form may have met another workstation's change). Change and Display
//    need a row.
//  - Delete. Refused while the record is in use (CheckInUse kind, the screen's in-use message),
//    refused without access to the delete code, refused by the screen's own rule
//    (DeleteRefusal); otherwise the screen's question is asked once, default No, and the record
//    and its user-log row go in ONE transaction (SaveInTransaction). On failure the screen's
//    refusal shows; in every case the list is read again, so no row shows what is not stored.
//
//   class TfrmSalesmen : public TBrowseForm {
//    public:
//     TfrmSalesmen()
//         : TBrowseForm("frmSalesmen", "Salesmen",
//                       {.Add = code::SalesmenAdd, .Change = code::SalesmenChange,
//                        .Display = code::SalesmenDisplay, .Delete = code::SalesmenDelete},
//                       TBrowseList::Own("select record, code, name from sp order by code")) {
//       SetListColumns({{.FieldName = "code", .Caption = "Code", .Width = 90},
//                       {.FieldName = "name", .Caption = "Name", .Width = 240}});
//       SetDeleteRule({.Table = "sp", .InUseKind = "sp",
//                      .InUseMessage = SSalesmanInUse,       // the screen's own texts
//                      .Question = SDeleteSalesman,
//                      .Refusal = SSalesmanNotDeleted,      // "... at this time. Please try again later."
//                      .LogModule = "Delete Salesman", .LogField = "code"});
//       AddListButton(cmdPrint, "&Print");                // a button of the screen's own
//     }
//     TButton cmdPrint{this, "cmdPrint"};
//    protected:
//     std::unique_ptr<TForm> NewDetailForm(TEntryMode, int32_t key) override {
//       return TForm::Create<TfrmSalesmandet>(key);      // the detail form loads the key's row
//     }
//   };
//
// The detail form, on saving, puts the record's key into SettingsBlock[slot::SelectedRecord].
//
// Ownership: the form owns its grid, buttons, data source and (for an own query) the query; a
// shared query belongs to its data module. Screens' own buttons are borrowed (members of the
// derived form). User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/forms/entryform.h"
#include "app/forms/screenform.h"
#include "app/services/sqlrun.h"
#include "platform/db/datasource.h"
#include "platform/ui/buttons.h"
#include "platform/ui/dbgrid.h"

namespace tb {

class TTabraQuery;

// The keys of a list window's grid: Enter changes (or opens) the row, Escape closes the window,
// Delete deletes the row. True (and the key consumed) when the key was one of them and its
// action is given; an empty action leaves its key to others (the grid, the form).
bool HandleListKey(uint16_t& key, const std::function<void()>& change, const std::function<void()>& close,
                   const std::function<void()>& remove);

// The module codes of a list: a button shows for each code given (not 0).
struct TBrowseCodes {
  int64_t Add = 0;
  int64_t Change = 0;
  int64_t Display = 0;
  int64_t Delete = 0;
  // The code of a mode (0 when the list has none).
  int64_t For(TEntryMode mode) const;
};

// The rows the list shows.
struct TBrowseList {
  // A shared query of the data modules: OpenQueries(Table) opens it, and it is found by its
  // component name.
  static TBrowseList Shared(std::string table, std::string queryName, std::string keyField = "record");
  // A query of the form's own, over its SQL with bound values.
  static TBrowseList Own(std::string sql, TSqlArgs args = {}, std::string keyField = "record");

  std::string Table;      // shared: the OpenQueries name ("mnpsmain")
  std::string QueryName;  // shared: the query's component name ("qryMnpsmain")
  std::string Sql;        // own
  TSqlArgs Args;          // own
  std::string KeyField = "record";  // the whole-number key the detail form puts in SelectedRecord
};

// How a row is deleted.
struct TBrowseDelete {
  std::string Table;         // the table the row is deleted from (by KeyField)
  std::string InUseKind;     // CheckInUse kind; empty: never in use
  std::string InUseMessage;  // shown when in use
  std::string Question;      // asked once, default No
  std::string Refusal;       // shown when the transaction fails ("... at this time ...")
  std::string LogModule;     // the user-log row: module, action "DELETE", and as remarks
  std::string LogField;      // the value of this field of the row
  // The remarks made from the row instead (when given): several fields of it.
  std::function<std::string(const TTabraQuery& row)> LogRemarks;
  // More tables the deletion writes (DeleteRecord overridden); Table and "userlog" are always in.
  std::vector<std::string> MoreTables;
};

class TBrowseForm : public TScreenForm {
 public:
  TBrowseForm(std::string name, const std::string& caption, TBrowseCodes codes, TBrowseList list);
  ~TBrowseForm() override;

  TDBGrid grdList;
  TButton cmdAdd;
  TButton cmdChange;
  TButton cmdDisplay;
  TButton cmdDelete;
  TButton cmdClose;

  // --- Set-up (constructor of the screen)
  // The grid's columns; the list is as wide as its visible columns.
  void SetListColumns(std::vector<TGridColumn> columns);
  // A button of the screen's own, stacked after Delete (borrowed).
  void AddListButton(TButton& button, const std::string& caption);
  void SetDeleteRule(TBrowseDelete rule) { delete_ = std::move(rule); }
  // Places the list and the button column and sizes the form: the list shows rows lines. A
  // hidden button takes no place: call again after showing or hiding one.
  void LayOutList(int rows = kListRows);
  static constexpr int kListRows = 15;

  // --- The list
  const TBrowseCodes& Codes() const { return codes_; }
  // The list's query (raises std::logic_error while a shared one is not loaded).
  TTabraQuery& ListQuery() const;
  bool ListOpen() const { return listOpen_; }
  // The key of the current row; 0 when the list is empty or closed.
  int32_t CurrentKey() const;
  // Reads the rows again and stands on the record of that key (0, or a key no longer listed:
  // the first row). True when the record was found.
  bool ReloadAndLocate(int32_t key);

  // --- Actions (the buttons, keys and double click run these)
  // Opens the detail form in the mode (nothing when the list has no code for it, or a Change or
  // Display without a row); reloads and locates on the record it saved.
  void OpenDetail(TEntryMode mode);
  // Deletes the current row as described at the top.
  void DeleteCurrent();
  // The grid's keys (HandleListKey with this list's actions).
  void ListKeyDown(uint16_t& key);

 protected:
  // The detail form of the list, created (TForm::Create) but not shown; the base sets its Tag.
  // key: the current row's key (0 in Add), for a detail form that cannot see the list's query.
  virtual std::unique_ptr<TForm> NewDetailForm(TEntryMode mode, int32_t key) = 0;
  // False stops the opening (the override shows why); called before the slot is cleared.
  virtual bool MayOpenDetail(TEntryMode /*mode*/, int64_t /*code*/) { return true; }
  // Change or Display found the row gone when the list was read again (nothing opens).
  virtual void DetailRowGone(TEntryMode /*mode*/) {}
  // The screen's own reason not to delete the record, "" when none (asked after the in-use and
  // access checks, before the question); the base shows it as a warning.
  virtual std::string DeleteRefusal(int32_t /*key*/) { return {}; }
  // Removes the record inside the delete's transaction (after its log row was written). The
  // base deletes the row of the rule's Table by the key; a screen with dependent rows extends.
  virtual void DeleteRecord(int32_t key);
  // Opens the list, binds the grid and focuses it (a derived FirstShow calls this first).
  void FirstShow() override;

 private:
  void OpenList();
  void ReleaseList();
  void FocusList();
  void PlaceListControls();  // the placement (see LayOutList)

  TBrowseCodes codes_;
  TBrowseList list_;
  TBrowseDelete delete_;
  TDataSource dtsList_{nullptr};
  std::unique_ptr<TTabraQuery> ownQuery_;
  std::vector<TButton*> extraButtons_;
  int listRows_ = kListRows;
  bool listOpen_ = false;
  bool activatedOnce_ = false;  // the first showing's activation has run
};

}  // namespace tb
