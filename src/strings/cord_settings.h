// Process-wide settings of Cord handling that Abseil's Cord of this
// platform does not carry itself. The process runtime's copy_sharing_threshold,
// cord_steals_from_rvalue_strings and cord_shallow_subcords flags store into
// them; without those flags they keep their defaults.
#ifndef STRINGS_CORD_SETTINGS_H_
#define STRINGS_CORD_SETTINGS_H_

#include <atomic>
#include <cstdint>

namespace TESSELOx_strings {
namespace cord_settings {

// Pieces a Cord reader hands to a sink below this many bytes are copied
// rather than shared (512).
extern std::atomic<int32_t> copy_sharing_threshold;
// Whether a Cord may take over the buffer of a string it is built from
// (false; this platform's Cord always copies).
extern std::atomic<bool> cord_steals_from_rvalue_strings;
// Whether sub-Cords share small pieces of their parent (false; this
// platform's Cord decides itself).
extern std::atomic<bool> shallow_subcords_enabled;

}  // namespace cord_settings
}  // namespace TESSELOx_strings

#endif  // STRINGS_CORD_SETTINGS_H_
