// A program's handler that a component's worker tests and calls (or posts)
// while the program may set it again on the main thread: set, tested and
// read through a lock, so a worker always finds a whole handler, the one
// set before the change or the one after it. The call itself runs outside
// the lock, on a copy, so a handler may set the slot again.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <utility>

template <typename F>
class TLKHandlerSlot;

template <typename R, typename... A>
class TLKHandlerSlot<std::function<R(A...)>> {
 public:
  using TFunc = std::function<R(A...)>;

  TLKHandlerSlot() = default;
  TLKHandlerSlot(const TLKHandlerSlot& Other) : FFunc(Other.Get()) {}
  TLKHandlerSlot& operator=(const TLKHandlerSlot& Other) { return Set(Other.Get()); }
  template <typename G>
  TLKHandlerSlot& operator=(G&& Handler) {
    return Set(TFunc(std::forward<G>(Handler)));
  }
  TLKHandlerSlot& operator=(std::nullptr_t) { return Set(TFunc()); }

  /// A copy of the handler as it is now.
  TFunc Get() const {
    std::lock_guard<std::mutex> lk(FLock);
    return FFunc;
  }
  operator TFunc() const { return Get(); }
  explicit operator bool() const {
    std::lock_guard<std::mutex> lk(FLock);
    return static_cast<bool>(FFunc);
  }
  friend bool operator==(const TLKHandlerSlot& Slot, std::nullptr_t) { return !Slot; }

  /// Calls the handler found now (an empty slot raises as an empty
  /// std::function does).
  R operator()(A... Args) const { return Get()(std::forward<A>(Args)...); }

 private:
  TLKHandlerSlot& Set(TFunc Func) {
    {
      std::lock_guard<std::mutex> lk(FLock);
      FFunc.swap(Func);
    }
    // The handler replaced goes here, outside the lock.
    return *this;
  }
  mutable std::mutex FLock;
  TFunc FFunc;
};
