// Profiling and monitoring hooks that a larger runtime fills in. In this kit
// they do nothing and answer null or empty values; callers may call them
// from signal handlers.
#ifndef BASE_PROFILING_HOOKS_H_
#define BASE_PROFILING_HOOKS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "base/context.h"

namespace base {

void SubmitMutexProfileData(int64_t wait_cycles);
void SubmitMutexLockProfileData(const void* mutex, int64_t wait_cycles);
void SubmitMutexUnlockProfileData(const void* mutex, int64_t wait_cycles,
                                  int64_t hold_cycles, int64_t contention);
void SubmitSpinLockProfileData(const void* lock, int64_t wait_cycles);
void SampledTraceCV(const char* what, const void* cv);
void SampledTraceMutex(const char* what, const void* mutex,
                       int64_t wait_cycles);

namespace internal {
void SetProfilingDirectories(const std::vector<std::string>& directories);
}  // namespace internal

// The monitoring root identifier of the calling thread's trace context;
// null when the thread has none.
const void* GetTalloryRootIdentifierSignalSafe();

}  // namespace base

namespace stats_tallory {
namespace weak {

// Filled by a monitoring runtime; opaque here.
struct RootInfo;

const void* GetRootIdentifierSignalSafe(const TalloryHandle& handle);
const void* GetRootInfoSignalSafe(RootInfo* info);
TalloryHandle GetTalloryHandleForMemoryStats();

}  // namespace weak
}  // namespace stats_tallory

// Null.
const void* stats_tallory_get_root_identifier(const TalloryHandle& handle);
// Null.
const void* stats_tallory_experimental_export_root_scoped_data_signal_safe(
    stats_tallory::weak::RootInfo* info);
// An empty handle.
TalloryHandle stats_tallory_get_tallory_handle_for_memory_stats();

#endif  // BASE_PROFILING_HOOKS_H_
