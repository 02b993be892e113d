// The class library's base objects: TPersistent, TComponent, TCollection / TCollectionItem and
// TStream / TMemoryStream.
//
// Ownership:
//  - A TComponent created with an owner is owned by it: the owner's destructor deletes every
//    component it owns (last created first). Deleting an owned component earlier is fine: it
//    leaves its owner's list. A component without an owner belongs to whoever created it.
//  - Free notification: a component told about another (FreeNotification) has Notification(c,
//    opRemove) called when that other one is destroyed, so that it can drop its pointer. Owners
//    are notified of their owned components the same way.
//  - A TCollection owns its items; deleting an item removes it from its collection.
// Nothing here is thread-safe: a component tree is used by one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/db/dbtypes.h"

namespace tb {

// EConvertError "Cannot assign a %s to a %s" names the classes by ClassName().
class TPersistent {
 public:
  TPersistent() = default;
  TPersistent(const TPersistent&) = delete;
  TPersistent& operator=(const TPersistent&) = delete;
  virtual ~TPersistent() = default;

  // Copies source into this object: asks source->AssignTo(*this); the base refuses with
  // EConvertError "Cannot assign a <source class> to a <this class>" (a null source names
  // "nil").
  virtual void Assign(const TPersistent* source);
  virtual std::string ClassName() const { return "TPersistent"; }

 protected:
  // Base: the refusal above.
  virtual void AssignTo(TPersistent* dest) const;
  [[noreturn]] void AssignError(const TPersistent* source) const;
  friend class TCollection;
};

enum class TOperation : uint8_t { opInsert, opRemove };
using enum TOperation;
enum class TComponentStateFlag : uint8_t { csLoading, csReading, csWriting, csDestroying, csDesigning };
using enum TComponentStateFlag;
using TComponentState = TSet<TComponentStateFlag>;

class TComponent : public TPersistent {
 public:
  // Joins owner's list of owned components when owner is not null (owner frees it).
  explicit TComponent(TComponent* owner = nullptr);
  // Sets csDestroying, notifies every component on the free-notification list, frees every owned
  // component, leaves the owner's list.
  ~TComponent() override;
  std::string ClassName() const override { return "TComponent"; }

  TComponent* Owner() const { return owner_; }
  // Name: empty, or an identifier (letter or "_" first, then letters, digits, "_"), else
  // EComponentError "'%s' is not a valid component name"; unique among the owner's components
  // (case-insensitive), else "A component named %s already exists".
  const std::string& Name() const { return name_; }
  virtual void SetName(const std::string& name);
  intptr_t Tag() const { return tag_; }
  void SetTag(intptr_t tag) { tag_ = tag; }
  TComponentState ComponentState() const { return state_; }
  // Marks the component as being read from a stored form (csLoading) until Loaded() runs.
  void BeginLoading() { state_.Include(csLoading).Include(csReading); }
  void EndLoading();

  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const { return components_.at(static_cast<size_t>(index)); }
  // Owned component of that name (case-insensitive), or null.
  TComponent* FindComponent(std::string_view name) const;

  // component->Notification(this, opRemove) is called when this is destroyed, and
  // this->Notification(component, opRemove) when component is destroyed.
  void FreeNotification(TComponent* component);
  void RemoveFreeNotification(TComponent* component);

 protected:
  // Called for each component this one is told about: opInsert when it is added to this
  // owner, opRemove when it leaves it or is destroyed.
  virtual void Notification(TComponent* component, TOperation operation);
  // After reading from a stored form: clears csLoading.
  virtual void Loaded();
  void SetDesigning(bool value) { value ? state_.Include(csDesigning) : state_.Exclude(csDesigning); }

 private:
  void InsertComponent(TComponent* c);
  void RemoveComponent(TComponent* c);
  void RemoveNotification(TComponent* c);

  TComponent* owner_ = nullptr;          // not owned; outlives this or is told when leaving
  std::string name_;
  intptr_t tag_ = 0;
  TComponentState state_;
  std::vector<TComponent*> components_;  // owned, in creation order
  std::vector<TComponent*> freeNotifies_;  // not owned; each is told of our destruction
};

// Component refusals (names).
class EComponentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TCollection;

enum class TCollectionNotification : uint8_t { cnAdded, cnExtracting, cnDeleting };
using enum TCollectionNotification;

class TCollectionItem : public TPersistent {
 public:
  // Joins collection (owned by it) when not null.
  explicit TCollectionItem(TCollection* collection);
  // Leaves the collection.
  ~TCollectionItem() override;
  std::string ClassName() const override { return "TCollectionItem"; }

  TCollection* Collection() const { return collection_; }
  // Moves this item into another collection (null: no collection; the caller then owns it).
  void SetCollection(TCollection* collection);
  int ID() const { return id_; }
  // Position in the collection (-1 without one); SetIndex moves it.
  int Index() const;
  virtual void SetIndex(int value);
  // GetDisplayName: the class name by default.
  std::string DisplayName() const { return GetDisplayName(); }
  virtual void SetDisplayName(const std::string& value);

 protected:
  virtual std::string GetDisplayName() const { return ClassName(); }
  // Tells the collection that this item (or, with allItems, every item) changed.
  void Changed(bool allItems);

 private:
  friend class TCollection;
  TCollection* collection_ = nullptr;  // owner
  int id_ = 0;
};

class TCollection : public TPersistent {
 public:
  // itemFactory makes one empty item of the collection's class inside the collection.
  explicit TCollection(std::function<TCollectionItem*(TCollection*)> itemFactory);
  // Deletes every item.
  ~TCollection() override;
  std::string ClassName() const override { return "TCollection"; }

  int Count() const { return static_cast<int>(items_.size()); }
  TCollectionItem* Items(int index) const;  // EListError-style std::out_of_range outside
  // A new empty item at the end (Added, then Update(nullptr)... through Changed).
  TCollectionItem* Add();
  TCollectionItem* Insert(int index);
  void Delete(int index);
  void Clear();
  TCollectionItem* FindItemID(int id) const;
  // Copies the items of another collection: Clear, then Add + Assign for each, in one bracket.
  void Assign(const TPersistent* source) override;

  // Update brackets: changes inside them call Update once, at the outermost EndUpdate.
  virtual void BeginUpdate();
  virtual void EndUpdate();
  int UpdateCount() const { return updateCount_; }

  // Fired after Update (item null for a change of the whole list).
  std::function<void(TCollection&, TCollectionItem*)> OnChange;

 protected:
  // A change: item, or null for "many items / the list". Base: fires OnChange.
  virtual void Update(TCollectionItem* item);
  // Item added, about to be extracted, or about to be deleted.
  virtual void Notify(TCollectionItem* item, TCollectionNotification action);
  // Calls Update(item) now, or once at the end of the outer bracket.
  void Changed(TCollectionItem* item = nullptr);
  // Item's class name for Assign refusals.
  const std::vector<TCollectionItem*>& ItemList() const { return items_; }

 private:
  friend class TCollectionItem;
  void InsertItem(TCollectionItem* item);
  void RemoveItem(TCollectionItem* item);

  std::function<TCollectionItem*(TCollection*)> itemFactory_;
  std::vector<TCollectionItem*> items_;  // owned
  int nextId_ = 0;
  int updateCount_ = 0;
  bool pendingChange_ = false;
};

// The silent exception: ends an operation without a message (daAbort, Abort()).
class EAbort : public std::runtime_error {
 public:
  EAbort() : std::runtime_error("Operation aborted") {}
};
[[noreturn]] void Abort();

// Runs fn inside an update bracket of collection (BeginUpdate / EndUpdate on every path) and
// returns what fn returns. A null collection runs fn without a bracket.
template <typename Fn>
auto InCollectionUpdate(TCollection* collection, Fn fn) {
  if (collection == nullptr) return fn();
  collection->BeginUpdate();
  try {
    if constexpr (std::is_void_v<decltype(fn())>) {
      fn();
      collection->EndUpdate();
    } else {
      auto result = fn();
      collection->EndUpdate();
      return result;
    }
  } catch (...) {
    collection->EndUpdate();
    throw;
  }
}

enum class TSeekOrigin : uint8_t { soBeginning, soCurrent, soEnd };
using enum TSeekOrigin;

// A byte stream. Read and Write return the number of bytes moved; Seek returns the new position.
class TStream {
 public:
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;
  virtual ~TStream() = default;

  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  // Base: Seek(size, soBeginning) then nothing; streams that can grow or shrink override it.
  virtual void SetSize(int64_t size);
  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t p) { Seek(p, soBeginning); }
  // Base: seeks to the end and back.
  virtual int64_t Size();
  // Reads exactly count bytes or raises EReadError "Stream read error".
  void ReadBuffer(void* buffer, int64_t count);
  // Writes exactly count bytes or raises EWriteError "Stream write error".
  void WriteBuffer(const void* buffer, int64_t count);
  // From the current position to the end, as bytes.
  std::string ReadAll();
};

class EStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A stream over bytes held in memory.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::string bytes) : data_(std::move(bytes)) {}
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t size) override;
  int64_t Size() override { return static_cast<int64_t>(data_.size()); }
  const std::string& Bytes() const { return data_; }
  void Clear() { data_.clear(); position_ = 0; }

 private:
  std::string data_;
  int64_t position_ = 0;
};

}  // namespace tb
