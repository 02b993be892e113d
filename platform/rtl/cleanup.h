// The cleanup vocabulary every layer shares: what runs when a scope ends, what goes back to its
// old value, which of several errors is the one reported, and the one place where an error is
// deliberately dropped.
//
// Typical use:
//   TFirstError errors;                        // release steps that must all run
//   errors.Run([&] { a.Close(); });
//   errors.Run([&] { b.Close(); });
//   errors.Rethrow();                          // the first failure, if any
//
//   auto undo = ScopeFail([&] { file.Truncate(oldSize); });   // only when leaving by an error
//   TValueRestore keep(flag, true);            // flag is true until the scope ends
//
//   ~TFile() { SwallowError([&] { Close(); }); }  // a destructor must not throw
//
// Rules that hold for all of them:
// - A cleanup step that fails while another error is in flight is dropped: the error in flight
//   is the one that says what went wrong. A search for SwallowError finds every such place.
// - TScopeExit lets its step's error through when the scope ends normally; TScopeFail and
//   TValueRestore never raise.
// - Guards are neither copied nor moved: each one belongs to the scope that made it.
#pragma once

#include <exception>
#include <type_traits>
#include <utility>

namespace tb {

// Runs `step` and drops any error it raises. Every deliberately swallowed error of the system goes
// through here; say at the call site why nothing can act on it.
template <class F>
void SwallowError(F&& step) noexcept {
  try {
    std::forward<F>(step)();
  } catch (...) {  // NOLINT(bugprone-empty-catch): the one named place that drops errors
    return;
  }
}

// When a guard's step runs, and what becomes of the step's own error.
enum class TScopeRun {
  // However the scope ends. Leaving normally, an error of the step propagates; leaving by an
  // error, the step's own error is dropped (SwallowError).
  Always,
  // Only when the scope is left by an error; the step's own error is dropped, the one in flight
  // goes on. Such a guard never raises.
  OnFailure,
};

// Runs a step when its scope ends, as `When` says (TScopeExit, TScopeFail below).
template <class F, TScopeRun When>
class TScopeGuard {
public:
  explicit TScopeGuard(F step) : step_(std::move(step)), uncaught_(std::uncaught_exceptions()) {}
  ~TScopeGuard() noexcept(When == TScopeRun::OnFailure) {
    if (!armed_) return;
    armed_ = false;
    if (std::uncaught_exceptions() > uncaught_) {
      SwallowError(step_);
    } else if constexpr (When == TScopeRun::Always) {
      step_();
    }
  }
  // The step will not run: what it would undo was kept.
  void Dismiss() noexcept { armed_ = false; }

  TScopeGuard(const TScopeGuard&) = delete;
  TScopeGuard& operator=(const TScopeGuard&) = delete;

private:
  F step_;
  int uncaught_;
  bool armed_ = true;
};

// Runs a step when the scope ends, however it ends.
template <class F>
using TScopeExit = TScopeGuard<F, TScopeRun::Always>;
// Runs a step only when the scope is left by an error.
template <class F>
using TScopeFail = TScopeGuard<F, TScopeRun::OnFailure>;

// Factories, so that `auto guard = ScopeExit([&] { ... });` names the kind at the call site.
// (Guaranteed copy elision: the guard is built in place, never moved.)
template <class F>
[[nodiscard]] TScopeExit<std::decay_t<F>> ScopeExit(F&& step) {
  return TScopeExit<std::decay_t<F>>(std::forward<F>(step));
}
template <class F>
[[nodiscard]] TScopeFail<std::decay_t<F>> ScopeFail(F&& step) {
  return TScopeFail<std::decay_t<F>>(std::forward<F>(step));
}

// Gives a variable a value for the life of the guard, then puts the old value back. With one
// argument, only saves it: whatever the scope assigns is undone at its end.
template <class T>
class TValueRestore {
public:
  explicit TValueRestore(T& target) : target_(target), saved_(target) {}
  template <class U>
  TValueRestore(T& target, U&& value) : target_(target), saved_(target) {
    target_ = std::forward<U>(value);
  }
  ~TValueRestore() { target_ = std::move(saved_); }

  TValueRestore(const TValueRestore&) = delete;
  TValueRestore& operator=(const TValueRestore&) = delete;

private:
  T& target_;
  T saved_;
};

// Keeps the first of several errors while the remaining steps of a release still run.
class TFirstError {
public:
  // Runs `step`; its error is kept when it is the first.
  template <class F>
  void Run(F&& step) noexcept {
    try {
      std::forward<F>(step)();
    } catch (...) {
      Keep(std::current_exception());
    }
  }
  // Keeps `error` when no other came first.
  void Keep(std::exception_ptr error) noexcept {
    if (!error_) error_ = std::move(error);
  }
  bool Failed() const noexcept { return static_cast<bool>(error_); }
  std::exception_ptr Error() const noexcept { return error_; }
  // Raises the first error kept; nothing when every step succeeded.
  void Rethrow() const {
    if (error_) std::rethrow_exception(error_);
  }

private:
  std::exception_ptr error_;
};

}  // namespace tb
