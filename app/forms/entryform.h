// TEntryForm: what every entry form of the program does the same way, written once.
//
//  - Mode. The form's Tag is the module code it was opened with; the form names its add, change
//    and display codes and takes its mode from the Tag (a Tag that is none of them opens the form
//    for display only, so a wrong code can never write). The caption is the mode word
//    ("Adding", "Changing", "Displaying"), a blank and the form's title, and in Add mode
//    " (Count: n)" with the number of the entry being added in this run.
//  - Field marks. A check judges one field and gives a message, empty when the field is right. A
//    wrong field turns yellow with the message as its hint; a right one gets its own colour back
//    and an empty hint. "Sa&ve" is enabled exactly while no field is marked: the count is the
//    number of fields marked now, never a running total that could drift.
//  - The reason in words. A hint shows only under the mouse, so the line under the form says
//    why the field marked last is wrong ("Telephone 1: The first digit must be a non-zero"); it
//    shows while any field is marked (then the reason of another marked field); the form grows
//    by that line while it shows and goes back to its height when it clears (unless resized in
//    the meantime: then it keeps that size and the line its place). It speaks only of refusals the user caused:
//    a field the form marks while it fills itself (before it shows, in a TLoadScope, the next
//    entry after a save) turns yellow with its hint, and is named on the line once the user
//    leaves it still wrong, leaves a field after it in the Tab order, or tries to save. A field no label names (a memo in its own group)
//    is named by NameField.
//  - Checks on leaving a field run again, all of them in order, when the OK handler asks
//    (CheckAllFields); the first wrong field then gets the focus and nothing is saved.
//  - Changes. A change of a watched field sets FieldsChanged (not while the form fills its own
//    fields, see TLoadScope); closing with changes asks the form's discard question, and No
//    keeps the form open. Display mode and a form with a wrong field close without asking; a
//    form that says so (SetOnlyMetMarksSkipDiscard) asks despite a field marked only while it
//    filled itself (a new entry's blank required field the user has not reached yet).
//  - Rows loaded for change. The form keeps the shared rows it loaded (LoadedRows, loadedrows.h);
//    its save (SaveInTransaction with the form as busy form) is refused when another workstation
//    changed or deleted them since, and the form then shows the stored record again
//    (ShowStoredAgain); for a deleted one it keeps what it shows, which can no longer be saved.
//  - Hourglass. Long handlers run through RunBusy: the hourglass shows for the run and goes
//    back also when the handler fails, and a second click while the first still runs (a double
//    click on Save) is ignored.
//
// Ownership: the form borrows its fields and Save button (members of the derived form, which
// outlive the form's own use of them). The base adds its close query to TScreenForm's
// (screenform.h); a derived form that needs its own close checks overrides ExtraCloseQuery (or
// adds one with AddCloseQuery) instead of replacing the event.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/forms/loadedrows.h"
#include "app/forms/screenform.h"

namespace tb {

class TButton;
class TFieldSet;
class TLabel;

enum class TEntryMode : uint8_t { Add, Change, Display };

// The module codes a form is opened with for each mode.
struct TEntryModeCodes {
  int64_t Add = 0;
  int64_t Change = 0;
  int64_t Display = 0;
};

// A field check: the message of what is wrong, empty when the field is right.
using TFieldCheck = std::function<std::string()>;

inline constexpr const char* kDiscardChangesQuestion =
    "One or more fields have been updated. Are you sure you want to discard the changes?";

class TButton;
class TDataSet;
class TDataSource;
class TDBNavigator;

// Display mode of an entry form opened from a list: the containers given are disabled, OK is
// hidden, Cancel reads "Close", and the navigator (shown) walks the list through the source. A
// null list leaves the navigator hidden.
void ShowDisplayNavigator(TDBNavigator& nav, TDataSource& source, TDataSet* list, TButton& ok, TButton& cancel,
                          std::initializer_list<TControl*> readOnly);

class TEntryForm : public TScreenForm {
 public:
  explicit TEntryForm(std::string name);

  // --- Mode and caption
  // The mode of the current Tag under these codes (kept for EntryMode()).
  TEntryMode ModeFromTag(const TEntryModeCodes& codes);
  TEntryMode EntryMode() const { return mode_; }
  bool Adding() const { return mode_ == TEntryMode::Add; }
  bool Displaying() const { return mode_ == TEntryMode::Display; }
  static const char* ModeWord(TEntryMode mode);
  // Mode word + " " + title, and " (Count: n)" in Add mode; set as the caption.
  void SetEntryCaption(const std::string& title);
  // The number of the entry being added (1 for the first of the run).
  int AddedCount() const { return addedCount_; }
  // An add was saved and the form stays open for the next one.
  void CountAddedEntry() { ++addedCount_; }
  // After a successful save: changing closes the form (OK); adding counts the entry, starts the
  // next one with `fresh`, checks its fields and shows `title` with the new count. True when the
  // form stays open for the next entry (the caller then puts the focus on its first field).
  bool ContinueAfterSave(const std::function<void()>& fresh, const std::string& title);
  // The same, with the caret going to `first` as part of the next entry's loading
  // (StartNextEntry), so that the caret leaving a later field names none of its marks.
  bool ContinueAfterSave(const std::function<void()>& fresh, const std::string& title, TControl& first);
  // After an add was saved, with the form staying open: counts the entry and sets up the next
  // one as the form's own loading: `fresh` fills (and marks) its fields, then the caret goes to
  // `first`. The caret leaving the field it was in (the Save key may be pressed from any field)
  // is the program's move, not the user's, so no mark of the new entry is named under the form
  // and no change is counted.
  void StartNextEntry(const std::function<void()>& fresh, TControl& first);

  // --- Field marks and the Save button
  // The button that may save only while no field is marked (disabled in Display mode). Its key
  // explains a held Save (ExplainHeldSaveKey).
  void SetSaveButton(TButton& button);
  // Makes the save button's key, pressed while a wrong field holds the button back, run the
  // checks as saving would (CheckAllFields): the line under the form says which field and why,
  // and the wrong field gets the caret, its page brought up when it is on a page not shown (a
  // wrong field on the page shown first). When the checks then find every field right, the key
  // saves. Takes the button's OnHeldAccelerator; SetSaveButton calls it.
  void ExplainHeldSaveKey();
  // The dialog's "Sa&ve" (the default button, running onSave) and "Cancel" (the cancel button,
  // ending the run with Cancel) buttons.
  static void SetUpSaveCancel(TButton& save, TButton& cancel, std::function<void()> onSave);
  // Marks the field by the message (empty: right). Marking a field as it already is changes
  // nothing but its hint.
  void MarkField(TControl& field, const std::string& message);
  bool IsMarked(const TControl& field) const;
  // The name the line under the form gives a field that no label names ("Remarks").
  void NameField(const TControl& field, std::string name);
  // The line that says why a marked field is wrong: null until a field is first marked after
  // the form was shown, then hidden while no field is marked.
  const TLabel* FieldMessageLine() const { return lblFieldMessage_; }
  int InvalidFieldCount() const { return static_cast<int>(invalid_.size()); }
  // Runs the check whenever the focus leaves the field (after any OnExit the field has), and
  // again from CheckAllFields.
  void AddFieldCheck(TControl& field, TFieldCheck check);
  // Runs every check in the order they were added and marks each field. True when every field
  // is right; otherwise the first wrong field on the page shown gets the caret, or (when the
  // user saves, not while the form fills itself) the first wrong field of a page not shown, its
  // page brought up; the line under the form names it.
  bool CheckAllFields();

  // --- Changes
  // A change of the field (its OnChange, after any handler it has) sets FieldsChanged.
  void WatchField(TControl& field);
  // Every row of the set: its check (when it has one) as AddFieldCheck, its control watched as
  // WatchField (a radio group, which runs no OnChange, by its OnClick).
  void AddFields(const TFieldSet& fields);
  bool FieldsChanged() const { return fieldsChanged_; }
  void SetFieldsChanged(bool value) { fieldsChanged_ = value; }
  // The question asked when the form closes with changes.
  void SetDiscardQuestion(std::string text) { discardQuestion_ = std::move(text); }
  // Only a wrong field the user met (left it, went past it, or tried to save) spares a changed
  // form the discard question; the blank required fields a new entry starts with do not. Off:
  // any marked field does.
  void SetOnlyMetMarksSkipDiscard(bool on) { onlyMetMarksSkipDiscard_ = on; }
  const std::string& DiscardQuestion() const { return discardQuestion_; }

  // While it lives the form fills its own fields: changes do not count, and FieldsChanged is
  // clear when it ends.
  class TLoadScope {
   public:
    explicit TLoadScope(TEntryForm& form);
    ~TLoadScope();
    TLoadScope(const TLoadScope&) = delete;
    TLoadScope& operator=(const TLoadScope&) = delete;

   private:
    TEntryForm& form_;
  };

  // --- Rows loaded for change
  // What the form loaded of the shared rows it changes (empty while adding). The form keeps them
  // as it loads a record and clears them when it leaves it for a new entry.
  TLoadedRows& LoadedRows() { return *loadedRows_; }
  const TLoadedRows& LoadedRows() const { return *loadedRows_; }
  // The same, for a step that may run after the form is gone (then it finds none).
  std::weak_ptr<TLoadedRows> LoadedRowsLater() const { return loadedRows_; }
  // A save was refused because another workstation changed the loaded rows (deleted: the
  // record is gone): the form shows the stored record again (ShowStoredAgain); with none to show
  // it keeps what it shows (a save is refused again) and closes without asking.
  void StoredRowsChanged(bool deleted);
  // The form edits the record whose row the dataset's current record holds: it alone is kept
  // (columns: those compared, empty for every one the table has). A record of 0 or below (a new
  // entry) keeps nothing.
  void KeepLoadedRecord(const std::string& table, int32_t record, const TDataSet& row,
                        std::vector<std::string> columns = {});
  // ShowStoredAgain of a form whose rows show the columns of one record: the record's stored row
  // loaded into the rows (no field counted as changed) and kept; when the record is gone, as for
  // a deleted one. False when nothing was loaded.
  bool LoadStoredRecord(TFieldSet& fields, const std::string& table, int32_t record,
                        std::vector<std::string> columns = {});

  // --- Hourglass
  // Runs fn under the hourglass; false (fn not run) while another RunBusy of this form runs.
  // An exception of fn passes on after the cursor was put back.
  bool RunBusy(const std::function<void()>& fn);
  bool Busy() const { return busy_; }

 protected:
  // Close checks of the derived form, asked after the discard question was answered Yes (or
  // not asked); false keeps the form open.
  virtual bool ExtraCloseQuery() { return true; }
  // Loads the record again as it is stored now (keeping its rows again in LoadedRows), with no
  // field counted as changed. A form that keeps loaded rows overrides it; the base treats the
  // record as deleted.
  virtual void ShowStoredAgain();

 private:
  struct TCheckedField {
    TControl* Field;
    TFieldCheck Check;
  };
  struct TMarkedField {
    TControl* Field;
    TColor ValidColor;  // the colour the field had before it was first marked
    bool Said = false;  // the user caused the refusal: the line may name it
  };
  bool Quiet() const { return !messageLineReady_ || loading_ > 0; }
  // A field is marked whose refusal the user caused (see Said).
  bool HoldsRefusal() const;
  // ContinueAfterSave with `next` setting up the next entry once the form stays open.
  bool KeepOpenAfterSave(const std::function<void()>& next, const std::string& title);
  void EntryCloseQuery(bool& canClose);
  void UpdateSaveButton();
  void RunCheck(TControl& field);
  void ShowFieldMessage(const TControl* field);

  TEntryMode mode_ = TEntryMode::Add;
  int addedCount_ = 1;
  TButton* saveButton_ = nullptr;
  std::vector<TMarkedField> invalid_;  // the fields marked wrong now, in marking order
  std::vector<TCheckedField> checks_;  // in the order added
  std::vector<std::pair<const TControl*, std::string>> fieldNames_;  // NameField
  bool fieldsChanged_ = false;
  int loading_ = 0;  // nesting of TLoadScope
  bool busy_ = false;
  std::string discardQuestion_ = kDiscardChangesQuestion;
  bool onlyMetMarksSkipDiscard_ = false;  // SetOnlyMetMarksSkipDiscard
  std::shared_ptr<TLoadedRows> loadedRows_ = std::make_shared<TLoadedRows>();
  TLabel* lblFieldMessage_ = nullptr;  // made (and owned by the form) when first needed
  bool messageLineReady_ = false;      // the form has been shown: the line may be placed
  bool linePlaced_ = false;            // the line has its place under the form's fields
  int grownForLine_ = 0;               // what the form grew by for the line shown now (0: none)
  int grownHeight_ = 0;                // the form's client height once grown for the line
};

}  // namespace tb
