/*
 * Runs work once per ebs_InitOnce: an acquire load skips finished work unlocked, the shared
 * recursive lock serializes first runs, and a throw clears startedE for retry.
 */
#include "vision/zendrik_legacy/ebs/InitOnce.h"

#include <mutex>

namespace {

std::recursive_mutex& initMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

}  // namespace

void ebs_InitOnce::run(void (*workA)()) {
  if (doneE.load(std::memory_order_acquire)) return;
  std::lock_guard<std::recursive_mutex> lock(initMutex());
  if (doneE.load(std::memory_order_relaxed) || startedE) return;
  startedE = true;
  try {
    workA();
  } catch (...) {
    startedE = false;
    throw;
  }
  doneE.store(true, std::memory_order_release);
}
