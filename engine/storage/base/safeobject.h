// Engine objects that other layers and the server name by handle.
//
// Databases, cursors, BLOB buffers, statements and server sessions derive from TSafeObject. Each
// live object is entered in one process-wide registry while it exists, under a 32-bit handle:
//
//   bits  0..19  slot in the registry, counted from 1 (0 never names an object)
//   bits 20..31  the slot's generation, advanced each time an object leaves the slot
//
// A handle to an object that has been freed names a slot that is empty or has moved on to a later
// generation, so checking it never touches the freed memory. Freed slots are reused oldest first,
// so a stale handle could only come back to life after its slot was reused 4,096 times.
//
// Such handles are small and follow one another: anyone can guess them. That is harmless for an
// object whose handle is only taken from its own session. An object whose handle alone must
// not let anyone reach it (a server session, which a reconnect takes up by its handle) asks
// for a drawn handle instead (TDrawnHandle): all 32 bits drawn from the system's secure random
// source, never 0, and never equal to the handle of another live object of either kind, so it
// resolves as a slot handle does, by one look-up. A drawn handle takes no slot; a slot handle
// that would equal a live drawn one skips that generation.
//
// The checks answer for the moment they are made: an object is freed by the thread that uses it
// (the session's thread), and a caller must not free it while another thread holds its pointer.
// The registry is guarded by its own lock, taken only for the few instructions of an entry or a
// look-up.
#pragma once

#include <cstdint>

namespace tb {

// Asks TSafeObject for a handle drawn at random (see above).
struct TDrawnHandle {};

class TSafeObject {
public:
  // Enters the object in the registry (std::length_error when a million objects are alive).
  TSafeObject();
  // The same under a drawn handle (std::system_error when the random source fails).
  explicit TSafeObject(TDrawnHandle);
  virtual ~TSafeObject();
  TSafeObject(const TSafeObject&) = delete;
  TSafeObject& operator=(const TSafeObject&) = delete;

  // This object's handle; never 0, fixed for the object's life.
  uint32_t Handle() const { return handle_; }

  // True when object is alive; false for nil and for a freed object. The pointer is only compared,
  // never followed. An address may be reused by a later object, so code that must recognise a
  // freed object across time keeps its Handle instead.
  static bool IsValidObject(const TSafeObject* object);
  // True when the handle names a live object.
  static bool IsValidHandle(uint32_t handle);
  // The live object a handle names, or nullptr.
  static TSafeObject* FromHandle(uint32_t handle);
  // The same, and nullptr too when the object is of another kind (a database handle given where
  // a cursor is expected).
  template <class T>
  static T* FromHandle(uint32_t handle) {
    return dynamic_cast<T*>(FromHandle(handle));
  }

private:
  uint32_t handle_;
  bool drawn_ = false;  // handle_ was drawn, not made of slot and generation
};

}  // namespace tb
