#include "app/forms/entryform.h"

#include <algorithm>
#include <memory>

#include "app/forms/busy.h"
#include "platform/rtl/cleanup.h"
#include "platform/ui/application.h"
#include "platform/db/datasource.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/frontend.h"
#include "platform/ui/labels.h"

namespace tb {

TEntryForm::TEntryForm(std::string name) : TScreenForm(std::move(name)) {
  // The line is placed under the form once the form has its size: at its showing, after the
  // screen's own first-show work.
  AddShowHandler([this] {
    messageLineReady_ = true;
    ShowFieldMessage(nullptr);
  });
  AddCloseQuery([this] {
    bool canClose = true;
    EntryCloseQuery(canClose);
    return canClose;
  });
}

// --- Mode and caption ------------------------------------------------------------------------

TEntryMode TEntryForm::ModeFromTag(const TEntryModeCodes& codes) {
  const int64_t tag = Tag();
  if (tag == codes.Add) mode_ = TEntryMode::Add;
  else if (tag == codes.Change) mode_ = TEntryMode::Change;
  else mode_ = TEntryMode::Display;  // the display code, or a code the form does not know
  UpdateSaveButton();
  return mode_;
}

const char* TEntryForm::ModeWord(TEntryMode mode) {
  switch (mode) {
    case TEntryMode::Add: return "Adding";
    case TEntryMode::Change: return "Changing";
    case TEntryMode::Display: return "Displaying";
  }
  return "Displaying";
}

void TEntryForm::SetEntryCaption(const std::string& title) {
  std::string caption = std::string(ModeWord(mode_)) + " " + title;
  if (mode_ == TEntryMode::Add) caption += " (Count: " + std::to_string(addedCount_) + ")";
  SetCaption(caption);
}

bool TEntryForm::ContinueAfterSave(const std::function<void()>& fresh, const std::string& title) {
  return KeepOpenAfterSave(
      [&] {
        CountAddedEntry();
        TLoadScope loading(*this);  // the next entry's marks are not the user's refusals
        fresh();
        CheckAllFields();
      },
      title);
}

bool TEntryForm::ContinueAfterSave(const std::function<void()>& fresh, const std::string& title, TControl& first) {
  return KeepOpenAfterSave(
      [&] {
        StartNextEntry(
            [&] {
              fresh();
              CheckAllFields();
            },
            first);
      },
      title);
}

bool TEntryForm::KeepOpenAfterSave(const std::function<void()>& next, const std::string& title) {
  SetFieldsChanged(false);
  if (!Adding()) {
    SetModalResult(TModalResult::OK);
    Close();
    return false;
  }
  next();
  SetFieldsChanged(false);
  SetEntryCaption(title);
  return true;
}

void TEntryForm::StartNextEntry(const std::function<void()>& fresh, TControl& first) {
  CountAddedEntry();
  TLoadScope loading(*this);
  fresh();
  first.SetFocus();
}

// --- Field marks -----------------------------------------------------------------------------

void TEntryForm::SetUpSaveCancel(TButton& save, TButton& cancel, std::function<void()> onSave) {
  save.SetCaption("Sa&ve");
  save.SetDefault(true);
  save.OnClick = [onSave = std::move(onSave)](TUiComponent&) { onSave(); };
  cancel.SetCaption("Cancel");
  cancel.SetCancel(true);
  cancel.SetModalResult(TModalResult::Cancel);
}

void TEntryForm::SetSaveButton(TButton& button) {
  saveButton_ = &button;
  UpdateSaveButton();
  ExplainHeldSaveKey();
}

namespace {

// Brings up, outermost first, each page that holds the control, so that it shows.
void ShowPagesOf(const TControl& control) {
  std::vector<TTabSheet*> pages;
  for (TWinControl* p = control.Parent(); p != nullptr; p = p->Parent()) {
    if (auto* page = dynamic_cast<TTabSheet*>(p)) pages.push_back(page);
  }
  for (auto page = pages.rbegin(); page != pages.rend(); ++page) {
    if (TPageControl* pc = (*page)->PageControl(); pc != nullptr && (*page)->TabVisible())
      pc->SetActivePage(*page);
  }
}

// The control would show once the pages that hold it are brought up: it and its containers are
// visible, and every page on the way has its tab shown.
bool ShowsOnItsPages(const TControl& control) {
  for (const TControl* c = &control; c != nullptr; c = c->Parent()) {
    if (!c->Visible()) return false;
    if (const auto* page = dynamic_cast<const TTabSheet*>(c); page != nullptr && !page->TabVisible()) return false;
  }
  return true;
}

}  // namespace

void TEntryForm::ExplainHeldSaveKey() {
  if (saveButton_ == nullptr) return;
  saveButton_->OnHeldAccelerator = [this](TUiComponent&) {
    if (Displaying()) return;
    // The checks as saving runs them: a wrong field gets the caret (its page brought up) and the
    // line says why; once nothing holds Save back the key saves.
    if (CheckAllFields() && saveButton_->Enabled()) saveButton_->Click();
  };
}

void TEntryForm::UpdateSaveButton() {
  if (saveButton_ != nullptr) saveButton_->SetEnabled(mode_ != TEntryMode::Display && invalid_.empty());
}

bool TEntryForm::IsMarked(const TControl& field) const {
  return std::any_of(invalid_.begin(), invalid_.end(),
                     [&](const TMarkedField& m) { return m.Field == &field; });
}

void TEntryForm::MarkField(TControl& field, const std::string& message) {
  field.SetHint(message);
  field.SetShowHint(true);
  const auto it = std::find_if(invalid_.begin(), invalid_.end(),
                               [&](const TMarkedField& m) { return m.Field == &field; });
  const bool quiet = Quiet();
  if (message.empty()) {
    if (it == invalid_.end()) return;
    field.SetColor(it->ValidColor);
    invalid_.erase(it);
  } else if (it == invalid_.end()) {
    invalid_.push_back({&field, field.Color(), !quiet});
    field.SetColor(clYellow);
  } else if (!quiet) {
    it->Said = true;
  }
  ShowFieldMessage(message.empty() || quiet ? nullptr : &field);
  UpdateSaveButton();
}

namespace {

// The caption of the label that names the field ("Telephone &1:" as "Telephone 1"), searched
// through the containers under `parent`; empty when no label names it.
std::string FieldCaption(const TWinControl& parent, const TControl& field) {
  for (const TControl* c : parent.Controls()) {
    if (const auto* label = dynamic_cast<const TLabel*>(c); label != nullptr && label->FocusControl() == &field) {
      std::string caption = label->DisplayText();
      while (!caption.empty() && (caption.back() == ':' || caption.back() == ' ')) caption.pop_back();
      return caption;
    }
    if (const auto* box = dynamic_cast<const TWinControl*>(c)) {
      std::string caption = FieldCaption(*box, field);
      if (!caption.empty()) return caption;
    }
  }
  return {};
}

}  // namespace

void TEntryForm::NameField(const TControl& field, std::string name) {
  for (auto& [f, n] : fieldNames_) {
    if (f == &field) {
      n = std::move(name);
      return;
    }
  }
  fieldNames_.emplace_back(&field, std::move(name));
}

void TEntryForm::ShowFieldMessage(const TControl* field) {
  if (!messageLineReady_) return;
  // The field just marked, or else the last one still marked whose refusal the user caused.
  if (field != nullptr) {
    for (TMarkedField& m : invalid_) {
      if (m.Field == field) m.Said = true;
    }
  } else {
    for (auto m = invalid_.rbegin(); m != invalid_.rend(); ++m) {
      if (m->Said) {
        field = m->Field;
        break;
      }
    }
  }
  if (field == nullptr || field->Hint().empty()) {
    if (lblFieldMessage_ != nullptr) {
      lblFieldMessage_->SetVisible(false);
      lblFieldMessage_->SetCaption("");
    }
    // The form goes back to its height when it grew for the line; a form resized since keeps
    // its size and the line its place in it.
    if (grownForLine_ > 0 && ClientHeight() == grownHeight_) {
      SetClientSize(ClientWidth(), grownHeight_ - grownForLine_);
      linePlaced_ = false;
    }
    grownForLine_ = 0;
    return;
  }
  if (lblFieldMessage_ == nullptr) {
    auto line = std::make_unique<TLabel>(this, "lblFieldMessage");
    line->SetAutoSize(false);
    line->SetWordWrap(true);
    TFont font = line->Font();
    font.Color = clRed;
    font.Bold = true;
    line->SetFont(font);
    lblFieldMessage_ = &Adopt(std::move(line));
  }
  if (!linePlaced_) {  // the line goes under the form, which grows to hold it
    const int top = ClientHeight();
    const int height = 28;  // two lines of a long reason
    lblFieldMessage_->SetBounds(kScreenMargin, top, std::max(0, ClientWidth() - 2 * kScreenMargin), height);
    grownForLine_ = height + kScreenMargin;
    grownHeight_ = top + grownForLine_;
    SetClientSize(ClientWidth(), grownHeight_);
    linePlaced_ = true;
  }
  std::string caption = FieldCaption(*this, *field);
  for (const auto& [f, n] : fieldNames_) {
    if (f == field && caption.empty()) caption = n;
  }
  lblFieldMessage_->SetCaption(caption.empty() ? field->Hint() : caption + ": " + field->Hint());
  lblFieldMessage_->SetVisible(true);
}

void TEntryForm::AddFieldCheck(TControl& field, TFieldCheck check) {
  checks_.push_back({&field, std::move(check)});
  TNotifyEvent previous = field.OnExit;
  field.OnExit = [this, &field, previous](TUiComponent& sender) {
    if (previous) previous(sender);
    // Leaving a field the user has gone past every field before it: a wrong one among them,
    // marked while the form filled itself, is now a refusal the line may name.
    if (!Quiet()) {
      bool named = false;
      for (const TControl* c : TabSequence()) {
        if (c == &field) break;
        for (TMarkedField& m : invalid_) {
          if (m.Field == c && !m.Said) m.Said = named = true;
        }
      }
      if (named) ShowFieldMessage(nullptr);
    }
    RunCheck(field);
  };
}

void TEntryForm::RunCheck(TControl& field) {
  for (const TCheckedField& c : checks_) {
    if (c.Field != &field) continue;
    const std::string message = c.Check();
    MarkField(field, message);
    if (!message.empty()) return;  // the first failing check of a field gives its message
  }
}

bool TEntryForm::CheckAllFields() {
  std::vector<TControl*> done;
  for (const TCheckedField& c : checks_) {
    if (std::find(done.begin(), done.end(), c.Field) != done.end()) continue;
    done.push_back(c.Field);
    RunCheck(*c.Field);
  }
  if (invalid_.empty()) return true;
  // The caret goes to the first wrong field (in the order the checks were added) on the page
  // shown. When the user saves and every wrong field is on a page not shown, the first one's
  // page comes up: a refusal is never named for a field out of sight.
  TControl* target = nullptr;
  for (TControl* field : done) {
    if (IsMarked(*field) && field->CanFocus()) {
      target = field;
      break;
    }
  }
  if (target == nullptr && !Quiet()) {
    for (TControl* field : done) {
      if (IsMarked(*field) && field->Focusable() && field->IsEnabled() && ShowsOnItsPages(*field)) {
        ShowPagesOf(*field);
        if (field->CanFocus()) target = field;
        break;
      }
    }
  }
  if (target != nullptr) {
    FocusControl(target);
    if (!Quiet()) ShowFieldMessage(target);
  }
  return false;
}

// --- Changes ---------------------------------------------------------------------------------

void TEntryForm::WatchField(TControl& field) {
  TNotifyEvent previous = field.OnChange;
  field.OnChange = [this, previous](TUiComponent& sender) {
    if (previous) previous(sender);
    if (loading_ == 0) fieldsChanged_ = true;
  };
}

void TEntryForm::AddFields(const TFieldSet& fields) {
  for (const TFieldRow& row : fields.Rows()) {
    if (row.Check) AddFieldCheck(*row.Control, row.Check);
    if (row.Control->Kind() == TControlKind::RadioGroup) {
      TNotifyEvent previous = row.Control->OnClick;
      row.Control->OnClick = [this, previous](TUiComponent& sender) {
        if (previous) previous(sender);
        if (loading_ == 0) fieldsChanged_ = true;
      };
    } else {
      WatchField(*row.Control);
    }
  }
}

TEntryForm::TLoadScope::TLoadScope(TEntryForm& form) : form_(form) { ++form_.loading_; }

TEntryForm::TLoadScope::~TLoadScope() {
  if (--form_.loading_ == 0) form_.fieldsChanged_ = false;
}

bool TEntryForm::HoldsRefusal() const {
  return std::any_of(invalid_.begin(), invalid_.end(), [](const TMarkedField& m) { return m.Said; });
}

void TEntryForm::EntryCloseQuery(bool& canClose) {
  const bool wrongField = onlyMetMarksSkipDiscard_ ? HoldsRefusal() : !invalid_.empty();
  if (mode_ != TEntryMode::Display && fieldsChanged_ && !wrongField && !ConfirmNo(discardQuestion_)) {
    canClose = false;
    return;
  }
  canClose = ExtraCloseQuery();
}

// --- Rows loaded for change ------------------------------------------------------------------

void TEntryForm::StoredRowsChanged(bool deleted) {
  if (!deleted) {
    ShowStoredAgain();
    return;
  }
  // Nothing of what the form shows can be saved: it stays as it is (its image kept, so that a
  // save is refused again) and closes without asking.
  fieldsChanged_ = false;
}

void TEntryForm::ShowStoredAgain() { StoredRowsChanged(true); }

void TEntryForm::KeepLoadedRecord(const std::string& table, int32_t record, const TDataSet& row,
                                  std::vector<std::string> columns) {
  loadedRows_->Clear();
  loadedRows_->Keep(table, record, row, std::move(columns));
}

bool TEntryForm::LoadStoredRecord(TFieldSet& fields, const std::string& table, int32_t record,
                                  std::vector<std::string> columns) {
  const TStoredRow row = StoredRowOf(table, record);
  if (row.empty()) {
    StoredRowsChanged(true);
    return false;
  }
  {
    TLoadScope loading(*this);
    fields.Load(row);
  }
  loadedRows_->Clear();
  loadedRows_->Keep(table, record, row, std::move(columns));
  return true;
}

// --- Hourglass -------------------------------------------------------------------------------

bool TEntryForm::RunBusy(const std::function<void()>& fn) {
  if (busy_) return false;
  TValueRestore busy(busy_, true);
  TBusyScope hourglass(nullptr);  // the hourglass alone: the handler may move the focus
  fn();
  return true;
}

void ShowDisplayNavigator(TDBNavigator& nav, TDataSource& source, TDataSet* list, TButton& ok, TButton& cancel,
                          std::initializer_list<TControl*> readOnly) {
  for (TControl* c : readOnly) c->SetEnabled(false);
  ok.SetVisible(false);
  cancel.SetCaption("Close");
  if (list == nullptr) return;
  source.SetDataSet(list);
  nav.SetDataSource(&source);
  nav.SetVisible(true);
}

}  // namespace tb
