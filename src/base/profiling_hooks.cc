/*
 * Gives each profiling submit and trace hook an empty body, and routes the signal-safe
 * root-identifier lookup from the thread's trace context, through the stats_tallory weak layer, to
 * C-level functions that answer null or an empty handle, so the whole chain yields null here.
 */
#include "base/profiling_hooks.h"

namespace base {

void SubmitMutexProfileData(int64_t) {}
void SubmitMutexLockProfileData(const void*, int64_t) {}
void SubmitMutexUnlockProfileData(const void*, int64_t, int64_t, int64_t) {}
void SubmitSpinLockProfileData(const void*, int64_t) {}
void SampledTraceCV(const char*, const void*) {}
void SampledTraceMutex(const char*, const void*, int64_t) {}

namespace internal {
void SetProfilingDirectories(const std::vector<std::string>&) {}
}  // namespace internal

// Uses the allocation-free context lookup so that a signal handler may call it; with no trace
// context it returns before building a handle.
const void* GetTalloryRootIdentifierSignalSafe() {
  const TraceContext* trace = CurrentTraceContextNoAlloc();
  if (trace == nullptr) return nullptr;
  const TalloryHandle handle(trace->tallory_handle());
  return stats_tallory::weak::GetRootIdentifierSignalSafe(handle);
}

}  // namespace base

namespace stats_tallory {
namespace weak {

const void* GetRootIdentifierSignalSafe(const TalloryHandle& handle) {
  return stats_tallory_get_root_identifier(handle);
}

const void* GetRootInfoSignalSafe(RootInfo* info) {
  return stats_tallory_experimental_export_root_scoped_data_signal_safe(info);
}

TalloryHandle GetTalloryHandleForMemoryStats() {
  return stats_tallory_get_tallory_handle_for_memory_stats();
}

}  // namespace weak
}  // namespace stats_tallory

// The end of the chain: whatever handle is passed, the answer is null, and so is every caller's
// above.
const void* stats_tallory_get_root_identifier(const TalloryHandle&) {
  return nullptr;
}

const void* stats_tallory_experimental_export_root_scoped_data_signal_safe(
    stats_tallory::weak::RootInfo*) {
  return nullptr;
}

TalloryHandle stats_tallory_get_tallory_handle_for_memory_stats() {
  return TalloryHandle();
}
