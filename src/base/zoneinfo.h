// Time-zone data sources for Abseil's time library. The library's source
// hook is set to CustomFactory, which resolves a zone name from the
// embedded zone table (empty here), then from the library's own source
// (the system's zone files), and last from a built-in table of critical
// zones, so that America/Los_Angeles loads even where the system has no
// zone files. The critical zone's bytes are Debian's tzdata file, embedded
// when the kit is built.
#ifndef BASE_ZONEINFO_H_
#define BASE_ZONEINFO_H_

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "absl/time/internal/cctz/include/cctz/zone_info_source.h"

namespace third_party_tz {

// One zone file: its name and bytes. Tables are sorted by name (strcmp).
struct ZoneInfoEntry {
  const char* name;
  const char* data;
  size_t size;
};

// The embedded table: none here (null, 0 and null).
const ZoneInfoEntry* zoneinfo_embedded_create();
size_t zoneinfo_embedded_size();
const char* zoneinfo_embedded_version();

// The critical table: America/Los_Angeles.
const ZoneInfoEntry* zoneinfo_critical_create();
size_t zoneinfo_critical_size();

}  // namespace third_party_tz

namespace base {

using ZoneInfoSource = absl::time_internal::cctz::ZoneInfoSource;
using ZoneInfoSourceFallback =
    std::function<std::unique_ptr<ZoneInfoSource>(const std::string&)>;

// Reads zone bytes it does not own.
class MemZoneInfoSource : public ZoneInfoSource {
 public:
  MemZoneInfoSource(const char* data, size_t size)
      : position_(data), end_(data + size) {}

  // Copies up to `len` of the remaining bytes and moves past them.
  size_t Read(void* ptr, size_t len) override;
  // Moves past up to `offset` bytes; 0.
  int Skip(size_t offset) override;
  // The embedded table's version, or "".
  std::string Version() const override;

 private:
  const char* position_;
  const char* end_;
};

// Bytes that came from the critical table.
class CriticalZoneInfoSource : public MemZoneInfoSource {
 public:
  using MemZoneInfoSource::MemZoneInfoSource;
};

// The source of zone `name`: "Etc/Unknown" stands for "Etc/GMT"; a
// leading "mem:" may name the embedded table and a leading "crit:" the
// critical one. Null when no source knows the zone. An empty `fallback`
// throws std::bad_function_call.
std::unique_ptr<ZoneInfoSource> CustomFactory(
    const std::string& name, const ZoneInfoSourceFallback& fallback);

}  // namespace base

#endif  // BASE_ZONEINFO_H_
