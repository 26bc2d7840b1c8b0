// Abseil's replaceable synchronisation hooks, defined here so that Abseil's
// sleeps and semaphore waits run through the kit's. Abseil declares them
// weak under its inline-namespace suffix; these definitions take their place
// in every program linked with the scheduling library.
#include "absl/base/config.h"
#include "absl/synchronization/internal/per_thread_sem.h"
#include "absl/time/clock.h"
#include "base/scheduling/hooks.h"

extern "C" {

void ABSL_INTERNAL_C_SYMBOL(AbslInternalSleepFor)(absl::Duration duration) {
  TESSELOx_AbslInternalSleepFor(duration);
}

void ABSL_INTERNAL_C_SYMBOL(AbslInternalPerThreadSemPost)(
    absl::base_internal::ThreadIdentity* identity) {
  TESSELOx_AbslInternalPerThreadSemPost(identity);
}

void ABSL_INTERNAL_C_SYMBOL(AbslInternalMutexYield)() {
  TESSELOx_AbslInternalMutexYield();
}

bool ABSL_INTERNAL_C_SYMBOL(AbslInternalPerThreadSemWait)(
    absl::synchronization_internal::KernelTimeout t) {
  return TESSELOx_AbslInternalPerThreadSemWait(t);
}

}  // extern "C"
