// Undoing a temporary change on every way out of a scope: the normal end, an
// early return, an error that unwinds to a recovery point, any other
// exception. Header-only, below every area.
//
//   ScopeGuard restore{[&] { StreamMgr_set_output_stream(streams, saved); }};
//   ScopedValue one_pass(options.maxiter, 1);
//
// The undo action runs from a destructor, possibly while an exception passes:
// it must not throw.
#pragma once
#include <utility>

// Runs an action when the scope ends, unless it ran before (run) or was
// given up (dismiss).
template <typename F>
class ScopeGuard {
 public:
  explicit ScopeGuard(F undo) : undo_(std::move(undo)) {}
  ScopeGuard(const ScopeGuard&) = delete;
  ScopeGuard& operator=(const ScopeGuard&) = delete;
  ~ScopeGuard() { run(); }

  // Undoes now; the end of the scope then does nothing.
  void run()
  {
    if (!armed_) return;
    armed_ = false;
    undo_();
  }
  // Keeps the change: nothing runs at the end of the scope.
  void dismiss() { armed_ = false; }

 private:
  F undo_;
  bool armed_ = true;
};

// Gives a variable a value for the rest of the scope, and its old value back
// at the end (or at restore()).
template <typename T>
class ScopedValue {
 public:
  template <typename U>
  ScopedValue(T& var, U&& value) : var_(var), saved_(std::move(var))
  {
    var_ = std::forward<U>(value);
  }
  ScopedValue(const ScopedValue&) = delete;
  ScopedValue& operator=(const ScopedValue&) = delete;
  ~ScopedValue() { restore(); }

  void restore()
  {
    if (!armed_) return;
    armed_ = false;
    var_ = std::move(saved_);
  }
  const T& saved() const { return saved_; }

 private:
  T& var_;
  T saved_;
  bool armed_ = true;
};

template <typename T, typename U>
ScopedValue(T&, U&&) -> ScopedValue<T>;
