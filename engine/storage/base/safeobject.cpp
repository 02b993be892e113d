#include "engine/storage/base/safeobject.h"

#include <deque>
#include <mutex>
#include <stdexcept>
#include <unordered_set>
#include <vector>

namespace tb {

namespace {

constexpr unsigned SlotBits = 20;
constexpr uint32_t SlotMask = (uint32_t(1) << SlotBits) - 1;
constexpr uint32_t GenerationMask = 0xFFFFFFFFu >> SlotBits;

struct TSlot {
  const TSafeObject* Object = nullptr;  // nullptr while the slot is free
  uint32_t Generation = 0;              // of the current or, when free, the next occupant
};

// All fields guarded by Lock.
struct TRegistry {
  std::mutex Lock;
  std::vector<TSlot> Slots;                      // slot s is Slots[s - 1]
  std::deque<uint32_t> Free;                     // free slots, longest free first
  std::unordered_set<const TSafeObject*> Alive;  // the objects in Slots
};

// Never destroyed: objects that outlive static destruction still leave it cleanly.
TRegistry& Registry() {
  static TRegistry* registry = new TRegistry;
  return *registry;
}

// The slot a handle names while it holds that generation; caller holds the lock.
const TSlot* LiveSlot(const TRegistry& registry, uint32_t handle) {
  const uint32_t slot = handle & SlotMask;
  if (slot == 0 || slot > registry.Slots.size()) return nullptr;
  const TSlot& entry = registry.Slots[slot - 1];
  if (entry.Object == nullptr || entry.Generation != (handle >> SlotBits)) return nullptr;
  return &entry;
}

}  // namespace

TSafeObject::TSafeObject() {
  TRegistry& registry = Registry();
  std::lock_guard<std::mutex> guard(registry.Lock);
  uint32_t slot;
  if (!registry.Free.empty()) {
    slot = registry.Free.front();
    registry.Free.pop_front();
  } else if (registry.Slots.size() < SlotMask) {
    registry.Slots.emplace_back();
    slot = uint32_t(registry.Slots.size());
  } else {
    throw std::length_error("too many engine objects alive at once");
  }
  TSlot& entry = registry.Slots[slot - 1];
  entry.Object = this;
  registry.Alive.insert(this);
  handle_ = (entry.Generation << SlotBits) | slot;
}

TSafeObject::~TSafeObject() {
  TRegistry& registry = Registry();
  std::lock_guard<std::mutex> guard(registry.Lock);
  const uint32_t slot = handle_ & SlotMask;
  TSlot& entry = registry.Slots[slot - 1];
  entry.Object = nullptr;
  entry.Generation = (entry.Generation + 1) & GenerationMask;
  registry.Free.push_back(slot);
  registry.Alive.erase(this);
}

bool TSafeObject::IsValidObject(const TSafeObject* object) {
  if (object == nullptr) return false;
  TRegistry& registry = Registry();
  std::lock_guard<std::mutex> guard(registry.Lock);
  return registry.Alive.contains(object);
}

bool TSafeObject::IsValidHandle(uint32_t handle) { return FromHandle(handle) != nullptr; }

TSafeObject* TSafeObject::FromHandle(uint32_t handle) {
  TRegistry& registry = Registry();
  std::lock_guard<std::mutex> guard(registry.Lock);
  const TSlot* entry = LiveSlot(registry, handle);
  // The registry holds objects as const only so that look-ups cannot change them; the object
  // itself was made non-const by its owner.
  return entry ? const_cast<TSafeObject*>(entry->Object) : nullptr;
}

}  // namespace tb
