// Process-wide settings that tune the libraries below the kit: Abseil's
// mutex checks, Cord sampling and sharing, hash-table sampling, and the
// protocol-buffer arena sampler. Each flag has a change callback that
// hands its value to the library at once (also when the callback is
// attached, at load time). For the two samplers a listener works the other
// way: a sampler reconfigured through its own setters writes its values
// back into the flags.
//
// Settings that this platform's Abseil and Protocol Buffers do not carry
// (the Cord sharing settings, the whole arena sampler) are kept by the kit:
// see strings/cord_settings.h and the arena sampler settings below.
//
// The default of synch_deadlock_detection comes from the environment
// variable QUORVANE_SYNCH_DEADLOCK_DETECTION when it holds a 32-bit integer,
// else 2. The retired flags cord_enable_btree and cord_enable_ring_buffer
// are still accepted on command lines, and ignored.
#ifndef BASE_LIBRARY_FLAGS_H_
#define BASE_LIBRARY_FLAGS_H_

#include <cstdint>

#include "absl/flags/declare.h"

ABSL_DECLARE_FLAG(bool, synch_check_invariants);
// 0 or less: ignore deadlock cycles; 1: report them; 2 or more: abort.
ABSL_DECLARE_FLAG(int32_t, synch_deadlock_detection);
ABSL_DECLARE_FLAG(int32_t, cordz_mean_interval);
ABSL_DECLARE_FLAG(int32_t, copy_sharing_threshold);
ABSL_DECLARE_FLAG(bool, cord_steals_from_rvalue_strings);
ABSL_DECLARE_FLAG(bool, cord_shallow_subcords);
ABSL_DECLARE_FLAG(bool, hashtablez_sample_enabled);
ABSL_DECLARE_FLAG(int32_t, hashtablez_sample_parameter);
ABSL_DECLARE_FLAG(int32_t, hashtablez_max_samples);
ABSL_DECLARE_FLAG(bool, pbarenaz_sample_enabled);
ABSL_DECLARE_FLAG(int32_t, pbarenaz_sample_parameter);
ABSL_DECLARE_FLAG(int32_t, pbarenaz_max_samples);

namespace absl_quorvane {

// Installs the hash-table sampler's listener (start-up calls it).
void InitFlags();
void InitHashtablezFlags();
// Writes the hash-table sampler's settings into its three flags.
void HashtablezConfigListener();

}  // namespace absl_quorvane

namespace protobuf_quorvane {

// Installs the arena sampler's listener (start-up calls it).
void InitProtobufFlags();
// Writes the arena sampler's settings into its three flags.
void PbarenazConfigListener();

// The thread-safe arena sampler's settings. The setters notify the
// installed listener; the internal setters, which the flags use, do not.
bool IsThreadSafeArenazEnabled();
void SetThreadSafeArenazEnabled(bool enabled);
void SetThreadSafeArenazEnabledInternal(bool enabled);
int32_t ThreadSafeArenazSampleParameter();
void SetThreadSafeArenazSampleParameter(int32_t rate);
void SetThreadSafeArenazSampleParameterInternal(int32_t rate);
int32_t ThreadSafeArenazMaxSamples();
void SetThreadSafeArenazMaxSamples(int32_t max);
void SetThreadSafeArenazMaxSamplesInternal(int32_t max);
// Replaces the listener; null: none.
void SetThreadSafeArenazConfigListener(void (*listener)());

}  // namespace protobuf_quorvane

#endif  // BASE_LIBRARY_FLAGS_H_
