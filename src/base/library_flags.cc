/*
 * Defines the flags declared in library_flags.h and wires each to its library through an OnUpdate
 * callback. The callback reads the flag with GetFlag and pushes it into Abseil's mutex, Cordz or
 * hashtablez settings, the kit's cord_settings atomics, or this file's arena-sampler atomics. In
 * the other direction, InitFlags and InitProtobufFlags install listeners. Through them, a sampler
 * changed by its public setters copies its settings back into the flags. The Internal setters,
 * which the callbacks use, skip the listener.
 */
#include "base/library_flags.h"

#include <atomic>
#include <cstdlib>
#include <string>

#include "absl/container/internal/hashtablez_sampler.h"
#include "absl/flags/flag.h"
#include "absl/flags/marshalling.h"
#include "absl/strings/internal/cordz_functions.h"
#include "absl/synchronization/mutex.h"
#include "strings/cord_settings.h"

namespace {

// ParseFlag rejects non-numbers and values outside 32 bits, as in 'abc' or '3000000000'. Either
// case, like an unset variable, yields 2, and the error text is dropped.
int32_t SynchDeadlockDetectionDefault() {
  const char* text = std::getenv("QUORVANE_SYNCH_DEADLOCK_DETECTION");
  int32_t value;
  std::string error;
  if (text != nullptr && absl::ParseFlag(text, &value, &error)) return value;
  return 2;
}

// Declared ahead because each ABSL_FLAG below names its callback, while the callbacks read FLAGS_
// objects that exist only after those definitions.
void OnSynchCheckInvariantsChange();
void OnSynchDeadlockDetectionChange();
void OnCordzSampleParamChange();
void OnCopySharingThresholdChange();
void OnCordStealsFromRvalueStringsChange();
void OnCordShallowSubcordsChange();
void OnHashtablezEnabledChange();
void OnHashtablezSampleParamChanged();
void OnHashtablezMaxSamplesChanged();
void OnPbarenazEnabledChange();
void OnPbarenazSampleParamChanged();
void OnPbarenazMaxSamplesChanged();

}  // namespace

ABSL_FLAG(bool, synch_check_invariants, false,
          "Check the invariants of mutexes that declare them.")
    .OnUpdate(OnSynchCheckInvariantsChange);
// The default expression runs when the flag object is built at load time, so the variable must be
// set before the program starts.
ABSL_FLAG(int32_t, synch_deadlock_detection, SynchDeadlockDetectionDefault(),
          "On a lock-order cycle between mutexes: 0 ignore, 1 report, "
          "2 abort.")
    .OnUpdate(OnSynchDeadlockDetectionChange);
ABSL_FLAG(int32_t, cordz_mean_interval, 50000,
          "Mean number of Cords created between two sampled ones.")
    .OnUpdate(OnCordzSampleParamChange);
ABSL_FLAG(int32_t, copy_sharing_threshold, 512,
          "Pieces a Cord reader hands to a sink below this many bytes are "
          "copied rather than shared.")
    .OnUpdate(OnCopySharingThresholdChange);
ABSL_FLAG(bool, cord_steals_from_rvalue_strings, false,
          "Let a Cord take over the buffer of a string it is built from.")
    .OnUpdate(OnCordStealsFromRvalueStringsChange);
ABSL_FLAG(bool, cord_shallow_subcords, false,
          "Let sub-Cords share small pieces of their parent.")
    .OnUpdate(OnCordShallowSubcordsChange);
ABSL_FLAG(bool, hashtablez_sample_enabled, true,
          "Sample hash tables for profiling.")
    .OnUpdate(OnHashtablezEnabledChange);
ABSL_FLAG(int32_t, hashtablez_sample_parameter, 1024,
          "Mean number of hash tables created between two sampled ones.")
    .OnUpdate(OnHashtablezSampleParamChanged);
ABSL_FLAG(int32_t, hashtablez_max_samples, 1048576,
          "Most hash-table samples kept.")
    .OnUpdate(OnHashtablezMaxSamplesChanged);
ABSL_FLAG(bool, pbarenaz_sample_enabled, true,
          "Sample thread-safe protocol-buffer arenas for profiling.")
    .OnUpdate(OnPbarenazEnabledChange);
ABSL_FLAG(int32_t, pbarenaz_sample_parameter, 1024,
          "Mean number of arenas created between two sampled ones.")
    .OnUpdate(OnPbarenazSampleParamChanged);
ABSL_FLAG(int32_t, pbarenaz_max_samples, 1048576, "Most arena samples kept.")
    .OnUpdate(OnPbarenazMaxSamplesChanged);

ABSL_RETIRED_FLAG(bool, cord_enable_btree, false, "Retired.");
ABSL_RETIRED_FLAG(bool, cord_enable_ring_buffer, false, "Retired.");

namespace {

namespace cord_settings = TESSELOx_strings::cord_settings;

// These atomics are constant-initialised, before any dynamic initialisation, so flag callbacks
// that run at load time can already store into them. Their starting values match the flag
// defaults.
std::atomic<bool> arenaz_enabled{true};
std::atomic<int32_t> arenaz_sample_parameter{1024};
std::atomic<int32_t> arenaz_max_samples{1048576};
// Null until InitProtobufFlags installs a listener.
std::atomic<void (*)()> arenaz_config_listener{nullptr};

void NotifyArenazListener() {
  // Loading once means a listener replaced concurrently cannot turn null between the test and the
  // call.
  if (void (*listener)() = arenaz_config_listener.load()) listener();
}

void OnSynchCheckInvariantsChange() {
  absl::EnableMutexInvariantDebugging(
      absl::GetFlag(FLAGS_synch_check_invariants));
}

void OnSynchDeadlockDetectionChange() {
  const int32_t value = absl::GetFlag(FLAGS_synch_deadlock_detection);
  // Any value below 1 ignores, 1 reports, and anything above, such as 7, aborts.
  absl::SetMutexDeadlockDetectionMode(
      value <= 0   ? absl::OnDeadlockCycle::kIgnore
      : value == 1 ? absl::OnDeadlockCycle::kReport
                   : absl::OnDeadlockCycle::kAbort);
}

void OnCordzSampleParamChange() {
  absl::cord_internal::set_cordz_mean_interval(
      absl::GetFlag(FLAGS_cordz_mean_interval));
}

void OnCopySharingThresholdChange() {
  cord_settings::copy_sharing_threshold.store(
      absl::GetFlag(FLAGS_copy_sharing_threshold));
}

void OnCordStealsFromRvalueStringsChange() {
  cord_settings::cord_steals_from_rvalue_strings.store(
      absl::GetFlag(FLAGS_cord_steals_from_rvalue_strings));
}

void OnCordShallowSubcordsChange() {
  cord_settings::shallow_subcords_enabled.store(
      absl::GetFlag(FLAGS_cord_shallow_subcords));
}

void OnHashtablezEnabledChange() {
  absl::container_internal::SetHashtablezEnabledInternal(
      absl::GetFlag(FLAGS_hashtablez_sample_enabled));
}

void OnHashtablezSampleParamChanged() {
  absl::container_internal::SetHashtablezSampleParameterInternal(
      absl::GetFlag(FLAGS_hashtablez_sample_parameter));
}

void OnHashtablezMaxSamplesChanged() {
  absl::container_internal::SetHashtablezMaxSamplesInternal(
      absl::GetFlag(FLAGS_hashtablez_max_samples));
}

void OnPbarenazEnabledChange() {
  protobuf_quorvane::SetThreadSafeArenazEnabledInternal(
      absl::GetFlag(FLAGS_pbarenaz_sample_enabled));
}

void OnPbarenazSampleParamChanged() {
  protobuf_quorvane::SetThreadSafeArenazSampleParameterInternal(
      absl::GetFlag(FLAGS_pbarenaz_sample_parameter));
}

void OnPbarenazMaxSamplesChanged() {
  protobuf_quorvane::SetThreadSafeArenazMaxSamplesInternal(
      absl::GetFlag(FLAGS_pbarenaz_max_samples));
}

}  // namespace

namespace absl_quorvane {

// Until start-up calls this and InitProtobufFlags, values flow only from the flags to the
// samplers.
void InitFlags() { InitHashtablezFlags(); }

void InitHashtablezFlags() {
  absl::container_internal::SetHashtablezConfigListener(
      HashtablezConfigListener);
}

// Each SetFlag fires the matching OnUpdate callback, which passes the same value back through the
// Internal setter.
void HashtablezConfigListener() {
  absl::SetFlag(&FLAGS_hashtablez_sample_enabled,
                absl::container_internal::IsHashtablezEnabled());
  absl::SetFlag(&FLAGS_hashtablez_sample_parameter,
                absl::container_internal::GetHashtablezSampleParameter());
  absl::SetFlag(&FLAGS_hashtablez_max_samples,
                absl::container_internal::GetHashtablezMaxSamples());
}

}  // namespace absl_quorvane

namespace protobuf_quorvane {

void InitProtobufFlags() {
  SetThreadSafeArenazConfigListener(PbarenazConfigListener);
}

void PbarenazConfigListener() {
  // Writes all three flags from the current settings, so a change to one setting rewrites the
  // other two with unchanged values.
  absl::SetFlag(&FLAGS_pbarenaz_sample_enabled, IsThreadSafeArenazEnabled());
  absl::SetFlag(&FLAGS_pbarenaz_sample_parameter,
                ThreadSafeArenazSampleParameter());
  absl::SetFlag(&FLAGS_pbarenaz_max_samples, ThreadSafeArenazMaxSamples());
}

bool IsThreadSafeArenazEnabled() { return arenaz_enabled.load(); }

void SetThreadSafeArenazEnabled(bool enabled) {
  SetThreadSafeArenazEnabledInternal(enabled);
  // Stores before notifying, so the listener reads the new value.
  NotifyArenazListener();
}

void SetThreadSafeArenazEnabledInternal(bool enabled) {
  // The flag callbacks call this form. If they called the notifying setter, the listener would
  // SetFlag the same flag from inside its own update.
  arenaz_enabled.store(enabled);
}

int32_t ThreadSafeArenazSampleParameter() {
  return arenaz_sample_parameter.load();
}

void SetThreadSafeArenazSampleParameter(int32_t rate) {
  SetThreadSafeArenazSampleParameterInternal(rate);
  NotifyArenazListener();
}

void SetThreadSafeArenazSampleParameterInternal(int32_t rate) {
  arenaz_sample_parameter.store(rate);
}

int32_t ThreadSafeArenazMaxSamples() { return arenaz_max_samples.load(); }

void SetThreadSafeArenazMaxSamples(int32_t max) {
  SetThreadSafeArenazMaxSamplesInternal(max);
  NotifyArenazListener();
}

void SetThreadSafeArenazMaxSamplesInternal(int32_t max) {
  arenaz_max_samples.store(max);
}

// Replaces any earlier listener; NotifyArenazListener skips a null one.
void SetThreadSafeArenazConfigListener(void (*listener)()) {
  arenaz_config_listener.store(listener);
}

}  // namespace protobuf_quorvane
