// Per-thread pointer slots with destructors. A key is allocated once per
// process into the user's own atomic word and names one of 511 slots that
// every thread has; a thread's slots live in one block made on its first
// write and torn down (running the slots' destructors) when it exits.
//
//   ABSL_CONST_INIT std::atomic<int32_t> key{0};
//   PerThread::Set(&key, new State, [](void* p) { delete static_cast<State*>(p); });
//   State* state = static_cast<State*>(PerThread::Get(&key));
//
// Blocks are found through a process-wide cache keyed by the page of the
// caller's stack, so a lookup takes no lock.
#ifndef BASE_SCHEDULING_PER_THREAD_H_
#define BASE_SCHEDULING_PER_THREAD_H_

#include <atomic>
#include <cstdint>

class PerThread {
 public:
  using Key = std::atomic<int32_t>;  // 0 until allocated
  using Destructor = void (*)(void*);

  static constexpr int kPerThreadSlots = 512;

  // Allocates a slot for `*key` unless it has one, with `destructor` (may be
  // null) to run on a thread's non-null value when the thread exits. The
  // 512th allocation stops the process: slot 0 is never handed out.
  static void AllocateInternal(Key* key, Destructor destructor);

  // The calling thread's value under `*key`; null when never set.
  static void* Get(Key* key);
  // Sets the calling thread's value, allocating the key first if needed.
  static void Set(Key* key, void* value, Destructor destructor);

  // Creates the thread key; runs at load time.
  static void ModuleInit();

  // The calling thread's block of slots; with `create` made when missing,
  // else null when missing.
  static void** Data(bool create);

 private:
  static void** DataSlowPathNonTLS(bool create, uintptr_t tag,
                                   uintptr_t bucket);
  static void KeyDest(void* block);
};

#endif  // BASE_SCHEDULING_PER_THREAD_H_
