/*
 * Supplies zone data to Abseil's time library through its source-factory hook. CustomFactory tries
 * three sources in turn: the embedded table, then the library's own fallback loader, then the
 * critical table. Each table is a plain array of ZoneInfoEntry that FindZone binary-searches by
 * name. A match is wrapped in a MemZoneInfoSource, or its critical subclass, which reads the
 * entry's bytes in place. The embedded functions return null and zero, so that first step never
 * matches.
 */
#include "base/zoneinfo.h"

#include <algorithm>
#include <cstring>

#include "absl/base/config.h"
#include "absl/base/internal/raw_logging.h"
#include "absl/strings/strip.h"
#include "absl/strings/string_view.h"

namespace third_party_tz {
namespace internal {
// Generated from the system's zone file when the kit is built.
extern const char kAmericaLosAngeles[];
extern const size_t kAmericaLosAngelesSize;
}  // namespace internal

namespace {

// Must stay sorted by strcmp order, since FindZone binary-searches it; an entry out of order could
// be missed.
const ZoneInfoEntry kCriticalZones[] = {
    {"America/Los_Angeles", internal::kAmericaLosAngeles,
     internal::kAmericaLosAngelesSize},
};

}  // namespace

const ZoneInfoEntry* zoneinfo_embedded_create() { return nullptr; }
size_t zoneinfo_embedded_size() { return 0; }
const char* zoneinfo_embedded_version() { return nullptr; }

const ZoneInfoEntry* zoneinfo_critical_create() { return kCriticalZones; }
size_t zoneinfo_critical_size() { return std::size(kCriticalZones); }

}  // namespace third_party_tz

namespace base {
namespace {

// The entry named `name` of a sorted table, or null.
const third_party_tz::ZoneInfoEntry* FindZone(
    const third_party_tz::ZoneInfoEntry* table, size_t size,
    const std::string& name) {
  const third_party_tz::ZoneInfoEntry* const end = table + size;
  // lower_bound yields the first entry whose name is not less than `name`: in this one-entry
  // table, "America/Los_Angeles" gives that entry and "Europe/Paris" gives end.
  const third_party_tz::ZoneInfoEntry* found = std::lower_bound(
      table, end, name,
      [](const third_party_tz::ZoneInfoEntry& entry, const std::string& key) {
        return std::strcmp(entry.name, key.c_str()) < 0;
      });
  // The equality test is needed because lower_bound returns an insertion point: "America/L" lands
  // on "America/Los_Angeles" but is not equal, so null.
  return found != end && name == found->name ? found : nullptr;
}

std::string WithoutPrefix(const std::string& name, absl::string_view prefix) {
  // A name without the prefix comes back unchanged, so "mem:X" and "X" both look up "X".
  return std::string(absl::StripPrefix(name, prefix));
}

}  // namespace

size_t MemZoneInfoSource::Read(void* ptr, size_t len) {
  // Clamped to the bytes left; at the end a read copies and returns 0.
  const size_t count =
      std::min(len, static_cast<size_t>(end_ - position_));
  std::memcpy(ptr, position_, count);
  position_ += count;
  return count;
}

int MemZoneInfoSource::Skip(size_t offset) {
  // Stops at end_ rather than passing it, and still reports 0 when clamped.
  position_ += std::min(offset, static_cast<size_t>(end_ - position_));
  return 0;
}

std::string MemZoneInfoSource::Version() const {
  const char* version = third_party_tz::zoneinfo_embedded_version();
  return version != nullptr ? version : "";
}

std::unique_ptr<ZoneInfoSource> CustomFactory(
    const std::string& name, const ZoneInfoSourceFallback& fallback) {
  // Recurses once at most, since "Etc/GMT" does not match this test again.
  if (name == "Etc/Unknown") return CustomFactory("Etc/GMT", fallback);
  if (const third_party_tz::ZoneInfoEntry* embedded =
          third_party_tz::zoneinfo_embedded_create()) {
    if (const third_party_tz::ZoneInfoEntry* entry =
            FindZone(embedded, third_party_tz::zoneinfo_embedded_size(),
                     WithoutPrefix(name, "mem:"))) {
      return std::make_unique<MemZoneInfoSource>(entry->data, entry->size);
    }
  }
  // The fallback gets the name as given, with any "mem:" or "crit:" prefix still on it.
  if (std::unique_ptr<ZoneInfoSource> source = fallback(name)) return source;
  // Reached only when the fallback has no source.
  if (const third_party_tz::ZoneInfoEntry* entry =
          FindZone(third_party_tz::zoneinfo_critical_create(),
                   third_party_tz::zoneinfo_critical_size(),
                   WithoutPrefix(name, "crit:"))) {
    ABSL_RAW_LOG(WARNING, "Falling back to critical %s zoneinfo data",
                 entry->name);
    return std::make_unique<CriticalZoneInfoSource>(entry->data, entry->size);
  }
  return nullptr;
}

}  // namespace base

// Abseil's time library asks this hook for the data of every zone it loads.
namespace absl {
ABSL_NAMESPACE_BEGIN
namespace time_internal {
namespace cctz_extension {

// Set at static initialization, so zone loads in the process go through CustomFactory.
ZoneInfoSourceFactory zone_info_source_factory = base::CustomFactory;

}  // namespace cctz_extension
}  // namespace time_internal
ABSL_NAMESPACE_END
}  // namespace absl
