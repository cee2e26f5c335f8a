#pragma once
// What tests ask of the sanitizers' run-time, found while they run: the
// test units compile the same in every build (tests/CMakeLists.txt), and
// only the sanitizer build's programs carry the run-time. Its calls are
// declared weak, so they are null in a program without it.
#include <cstddef>

extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*MallocHook)(const volatile void*, size_t),
                                              void (*FreeHook)(const volatile void*)) __attribute__((weak));
void __lsan_disable() __attribute__((weak));
void __lsan_enable() __attribute__((weak));
int __asan_address_is_poisoned(void const volatile* Address) __attribute__((weak));
void __tsan_init() __attribute__((weak));
}

namespace sankit {

/// Whether the address sanitizer's run-time is in this program.
inline bool AddressSanitizer() { return &__asan_address_is_poisoned != nullptr; }

/// Whether the thread sanitizer's run-time is in this program (scripts/tsan).
inline bool ThreadSanitizer() { return &__tsan_init != nullptr; }

/// Installs allocation hooks; false where the run-time is missing or
/// refuses them.
inline bool InstallAllocationHooks(void (*MallocHook)(const volatile void*, size_t),
                                   void (*FreeHook)(const volatile void*)) {
  return &__sanitizer_install_malloc_and_free_hooks != nullptr &&
         __sanitizer_install_malloc_and_free_hooks(MallocHook, FreeHook) != 0;
}

/// Leaves what is allocated while it lives out of the leak check.
struct TLeakCheckPaused {
  TLeakCheckPaused() {
    if (&__lsan_disable != nullptr) __lsan_disable();
  }
  ~TLeakCheckPaused() {
    if (&__lsan_enable != nullptr) __lsan_enable();
  }
  TLeakCheckPaused(const TLeakCheckPaused&) = delete;
  TLeakCheckPaused& operator=(const TLeakCheckPaused&) = delete;
};

}  // namespace sankit
