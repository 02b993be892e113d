#include "engine/storage/base/safeobject.h"

#include <sys/random.h>

#include <cerrno>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <unordered_map>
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
  std::unordered_set<const TSafeObject*> Alive;  // the objects in Slots and in Drawn
  // Objects under drawn handles; no key equals the handle of a live object in Slots.
  std::unordered_map<uint32_t, const TSafeObject*> Drawn;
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

// 32 bits from the kernel's secure random source (blocks only before it is first seeded).
uint32_t RandomHandle() {
  uint32_t value = 0;
  auto* bytes = reinterpret_cast<unsigned char*>(&value);
  for (size_t got = 0; got < sizeof value;) {
    const ssize_t n = ::getrandom(bytes + got, sizeof value - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    got += size_t(n);
  }
  return value;
}

}  // namespace

TSafeObject::TSafeObject(TDrawnHandle) : drawn_(true) {
  TRegistry& registry = Registry();
  // Drawn before the lock: the random source may block for a moment after boot.
  uint32_t handle = RandomHandle();
  std::lock_guard<std::mutex> guard(registry.Lock);
  while (handle == 0 || registry.Drawn.contains(handle) || LiveSlot(registry, handle) != nullptr) {
    handle = RandomHandle();
  }
  registry.Drawn.emplace(handle, this);
  registry.Alive.insert(this);
  handle_ = handle;
}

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
  // A live drawn handle keeps its value to itself: the slot moves on to its next generation.
  while (registry.Drawn.contains((entry.Generation << SlotBits) | slot)) {
    entry.Generation = (entry.Generation + 1) & GenerationMask;
  }
  entry.Object = this;
  registry.Alive.insert(this);
  handle_ = (entry.Generation << SlotBits) | slot;
}

TSafeObject::~TSafeObject() {
  TRegistry& registry = Registry();
  std::lock_guard<std::mutex> guard(registry.Lock);
  registry.Alive.erase(this);
  if (drawn_) {
    registry.Drawn.erase(handle_);
    return;
  }
  const uint32_t slot = handle_ & SlotMask;
  TSlot& entry = registry.Slots[slot - 1];
  entry.Object = nullptr;
  entry.Generation = (entry.Generation + 1) & GenerationMask;
  registry.Free.push_back(slot);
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
  // The registry holds objects as const only so that look-ups cannot change them; the object
  // itself was made non-const by its owner.
  if (const TSlot* entry = LiveSlot(registry, handle)) {
    return const_cast<TSafeObject*>(entry->Object);
  }
  const auto drawn = registry.Drawn.find(handle);
  return drawn != registry.Drawn.end() ? const_cast<TSafeObject*>(drawn->second) : nullptr;
}

}  // namespace tb
