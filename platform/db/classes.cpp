/*
 * Implements assignable objects, a component tree with ownership and free notification,
 * collections with bracketed change reports, and byte streams. A dying component first tells its
 * watchers, then deletes what it owns, then leaves its owner. InsertItem and RemoveItem keep an
 * item's back pointer and the collection's list in step and end in Changed, which either calls
 * Update at once or sets pendingChange_ for the outermost EndUpdate. The stream helpers are built
 * on Read, Write and Seek, which TMemoryStream supplies over a string.
 */
#include "platform/db/classes.h"

#include <algorithm>
#include <cstring>

#include "platform/rtl/rtlerror.h"
#include "platform/rtl/strutils.h"

namespace tb {

void Abort() { throw EAbort(); }

// ---------------------------------------------------------------- TPersistent

void TPersistent::Assign(const TPersistent* source) {
  // Double dispatch: the source copies itself out through AssignTo, and the base AssignTo hands
  // the refusal back to the destination, so the message names the source first, then the
  // destination.
  if (source != nullptr) {
    source->AssignTo(this);
    return;
  }
  AssignError(nullptr);
}

void TPersistent::AssignTo(TPersistent* dest) const { dest->AssignError(this); }

void TPersistent::AssignError(const TPersistent* source) const {
  std::string from = source != nullptr ? source->ClassName() : "nil";
  throw EConvertError("Cannot assign a " + from + " to a " + ClassName());
}

// ---------------------------------------------------------------- TComponent

namespace {

bool IsIdent(const std::string& s) {
  auto letter = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
  };
  // ASCII only, whatever the locale: "_x1" passes; "1abc", "a b" and the empty string do not.
  if (s.empty() || !letter(s[0])) return false;
  return std::all_of(s.begin(), s.end(),
                     [&](char c) { return letter(c) || (c >= '0' && c <= '9'); });
}

void EraseOne(std::vector<TComponent*>& list, TComponent* c) {
  auto it = std::find(list.begin(), list.end(), c);
  if (it != list.end()) list.erase(it);
}

}  // namespace

TComponent::TComponent(TComponent* owner) {
  if (owner != nullptr) owner->InsertComponent(this);
}

TComponent::~TComponent() {
  state_.Include(csDestroying);
  // Everyone that asked to hear of our end drops its pointer now.
  while (!freeNotifies_.empty()) {
    // Both lists lose the entry before other is told, so neither side notifies the other twice.
    // The derived parts of this are already destroyed here: a receiver may compare the pointer but
    // not use it as its former class.
    TComponent* other = freeNotifies_.back();
    freeNotifies_.pop_back();
    EraseOne(other->freeNotifies_, this);
    other->Notification(this, opRemove);
  }
  // Owned components go last-created first; each one's destructor leaves our list.
  while (!components_.empty()) delete components_.back();
  if (owner_ != nullptr) owner_->RemoveComponent(this);
}

void TComponent::SetName(const std::string& name) {
  if (name == name_) return;
  if (!name.empty() && !IsIdent(name))
    throw EComponentError("'" + name + "' is not a valid component name");
  if (!name.empty() && owner_ != nullptr) {
    TComponent* other = owner_->FindComponent(name);
    if (other != nullptr && other != this)
      throw EComponentError("A component named " + name + " already exists");
  }
  name_ = name;
}

void TComponent::EndLoading() {
  if (state_.Contains(csLoading)) {
    state_.Exclude(csReading);
    // Loaded is what clears csLoading, so an override has to call the base or the component stays
    // in the loading state.
    Loaded();
  }
}

void TComponent::Loaded() { state_.Exclude(csLoading); }

TComponent* TComponent::FindComponent(std::string_view name) const {
  if (name.empty()) return nullptr;
  for (TComponent* c : components_)
    if (SameText(c->name_, name)) return c;
  return nullptr;
}

// Links both ways, so whichever of the two dies first tells the other. Each list holds a component
// at most once, which is why EraseOne can stop at the first match.
void TComponent::FreeNotification(TComponent* component) {
  if (component == nullptr || component == this) return;
  if (std::find(freeNotifies_.begin(), freeNotifies_.end(), component) == freeNotifies_.end())
    freeNotifies_.push_back(component);
  if (std::find(component->freeNotifies_.begin(), component->freeNotifies_.end(), this) ==
      component->freeNotifies_.end())
    component->freeNotifies_.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
  if (component == nullptr) return;
  EraseOne(freeNotifies_, component);
  EraseOne(component->freeNotifies_, this);
}

void TComponent::Notification(TComponent* component, TOperation operation) {
  if (operation == opRemove) EraseOne(freeNotifies_, component);
}

// Runs from the owned component's base constructor, so an opInsert handler sees c before its
// derived parts exist.
void TComponent::InsertComponent(TComponent* c) {
  c->owner_ = this;
  components_.push_back(c);
  Notification(c, opInsert);
}

void TComponent::RemoveComponent(TComponent* c) {
  EraseOne(components_, c);
  c->owner_ = nullptr;
  // Once the owner's destructor has reached TComponent, its derived part is gone, and owned
  // components leaving it are not reported.
  if (!state_.Contains(csDestroying)) Notification(c, opRemove);
}

// ---------------------------------------------------------------- collections

TCollectionItem::TCollectionItem(TCollection* collection) { SetCollection(collection); }

TCollectionItem::~TCollectionItem() {
  if (collection_ != nullptr) collection_->RemoveItem(this);
}

void TCollectionItem::SetCollection(TCollection* collection) {
  if (collection == collection_) return;
  if (collection_ != nullptr) collection_->RemoveItem(this);
  if (collection != nullptr) collection->InsertItem(this);
}

int TCollectionItem::Index() const {
  if (collection_ == nullptr) return -1;
  const auto& items = collection_->items_;
  auto it = std::find(items.begin(), items.end(), this);
  return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

void TCollectionItem::SetIndex(int value) {
  int current = Index();
  if (current < 0 || value < 0 || value == current) return;
  auto& items = collection_->items_;
  if (value >= static_cast<int>(items.size())) value = static_cast<int>(items.size()) - 1;
  // The target is the position after removal: in A B C D, moving A to 2 erases to B C D, then
  // inserts to B C A D. A value past the end was cut to the last place, so 9 becomes 3 here.
  items.erase(items.begin() + current);
  items.insert(items.begin() + value, this);
  Changed(true);
}

void TCollectionItem::SetDisplayName(const std::string& value) {
  (void)value;
  Changed(false);
}

void TCollectionItem::Changed(bool allItems) {
  // Inside a bracket only the fact of a change is kept, not which item; EndUpdate then reports
  // null.
  if (collection_ == nullptr || collection_->updateCount_ != 0) {
    if (collection_ != nullptr) collection_->pendingChange_ = true;
    return;
  }
  collection_->Update(allItems ? nullptr : this);
}

TCollection::TCollection(std::function<TCollectionItem*(TCollection*)> itemFactory)
    : itemFactory_(std::move(itemFactory)) {}

TCollection::~TCollection() {
  updateCount_ = 1;  // no change notifications while the list is torn down
  while (!items_.empty()) {
    TCollectionItem* item = items_.back();
    items_.pop_back();
    // With collection_ cleared, the item's destructor skips RemoveItem, so no cnExtracting is sent
    // either.
    item->collection_ = nullptr;
    delete item;
  }
}

TCollectionItem* TCollection::Items(int index) const {
  if (index < 0 || index >= Count())
    throw std::out_of_range("List index out of bounds (" + IntToStr(index) + ")");
  return items_[static_cast<size_t>(index)];
}

TCollectionItem* TCollection::Add() {
  TCollectionItem* item = itemFactory_(this);
  if (item->collection_ != this) item->SetCollection(this);
  return item;
}

TCollectionItem* TCollection::Insert(int index) {
  // The bracket turns the append and the move into one Update. SetIndex ignores a negative index,
  // which leaves the item last.
  BeginUpdate();
  TCollectionItem* item = nullptr;
  try {
    item = Add();
    item->SetIndex(index);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
  return item;
}

void TCollection::Delete(int index) {
  TCollectionItem* item = Items(index);
  // Last notice with the item whole: the cnExtracting that follows comes from ~TCollectionItem,
  // after the derived part is destroyed.
  Notify(item, cnDeleting);
  delete item;
}

void TCollection::Clear() {
  if (items_.empty()) return;
  BeginUpdate();
  try {
    while (!items_.empty()) Delete(Count() - 1);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

TCollectionItem* TCollection::FindItemID(int id) const {
  for (TCollectionItem* item : items_)
    if (item->id_ == id) return item;
  return nullptr;
}

void TCollection::Assign(const TPersistent* source) {
  const auto* other = dynamic_cast<const TCollection*>(source);
  if (other == nullptr) {
    TPersistent::Assign(source);
    return;
  }
  // Without this, Clear would empty the source before it is copied.
  if (other == this) return;
  BeginUpdate();
  try {
    Clear();
    // A refused item ends the copy: the old items are gone by then, and the ones added so far
    // stay.
    for (TCollectionItem* item : other->items_) Add()->Assign(item);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TCollection::BeginUpdate() { ++updateCount_; }

void TCollection::EndUpdate() {
  if (updateCount_ > 0) --updateCount_;
  if (updateCount_ == 0 && pendingChange_) {
    // Cleared before Update, so a bracket opened by an OnChange handler does not fire again for
    // the same change.
    pendingChange_ = false;
    Update(nullptr);
  }
}

void TCollection::Update(TCollectionItem* item) {
  if (OnChange) OnChange(*this, item);
}

void TCollection::Notify(TCollectionItem* item, TCollectionNotification action) {
  (void)item;
  (void)action;
}

void TCollection::Changed(TCollectionItem* item) {
  if (updateCount_ != 0) {
    pendingChange_ = true;
    return;
  }
  Update(item);
}

void TCollection::InsertItem(TCollectionItem* item) {
  item->collection_ = this;
  // IDs count up and are not reused: after 0, 1, 2, deleting 1 makes the next one 3.
  item->id_ = nextId_++;
  items_.push_back(item);
  Notify(item, cnAdded);
  Changed(nullptr);
}

void TCollection::RemoveItem(TCollectionItem* item) {
  auto it = std::find(items_.begin(), items_.end(), item);
  if (it == items_.end()) return;
  // Told while the item is still listed, so Index() still answers.
  Notify(item, cnExtracting);
  items_.erase(it);
  item->collection_ = nullptr;
  Changed(nullptr);
}

// ---------------------------------------------------------------- streams

void TStream::SetSize(int64_t size) { Seek(size, soBeginning); }

int64_t TStream::Size() {
  int64_t here = Seek(0, soCurrent);
  int64_t end = Seek(0, soEnd);
  Seek(here, soBeginning);
  return end;
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
  if (count != 0 && Read(buffer, count) != count) throw EStreamError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count != 0 && Write(buffer, count) != count) throw EStreamError("Stream write error");
}

std::string TStream::ReadAll() {
  std::string out;
  char chunk[4096];
  for (;;) {
    int64_t n = Read(chunk, sizeof chunk);
    if (n <= 0) break;
    out.append(chunk, static_cast<size_t>(n));
  }
  return out;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  int64_t size = Size();
  if (count <= 0 || position_ >= size) return 0;
  int64_t n = std::min(count, size - position_);
  std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  // A write past the end fills the gap with zero bytes: size 2, position 5 and 3 bytes give size
  // 8, with bytes 2 to 4 zero.
  if (position_ + count > Size()) data_.resize(static_cast<size_t>(position_ + count), '\0');
  std::memcpy(data_.data() + position_, buffer, static_cast<size_t>(count));
  position_ += count;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  switch (origin) {
    case soBeginning: position_ = offset; break;
    case soCurrent: position_ += offset; break;
    case soEnd: position_ = Size() + offset; break;
  }
  // Clamped at the start only; a position past the end is kept, where Read returns 0 and Write
  // grows the data.
  if (position_ < 0) position_ = 0;
  return position_;
}

void TMemoryStream::SetSize(int64_t size) {
  data_.resize(static_cast<size_t>(std::max<int64_t>(size, 0)), '\0');
  if (position_ > size) position_ = size;
}

}  // namespace tb
