/*
 * Builds the pattern's skip table once and scans texts with it. After a mismatch the window moves
 * by the table entry for the byte just past it; after a match it moves by one, so overlapping
 * matches are found.
 */
#include "strings/faststringmatcher.h"

#include <algorithm>
#include <cstring>

#include "base/logging.h"

namespace TESSELOx_strings {

FastStringMatcher::FastStringMatcher(absl::string_view pattern)
    : pattern_(pattern) {
  CHECK(pattern_.length() >= 1u);
  const size_t m = pattern_.length();
  // Later positions overwrite earlier ones, so each byte keeps the shift for its last index. For
  // "abc", a gets 3, b gets 2, c gets 1 and every other byte 4. The cap of 255 keeps each shift in
  // one byte, and a smaller shift only skips less.
  std::fill(std::begin(skip_), std::end(skip_),
            static_cast<uint8_t>(std::min<size_t>(m + 1, 255)));
  for (size_t i = 0; i < m; ++i) {
    skip_[static_cast<unsigned char>(pattern_[i])] =
        static_cast<uint8_t>(std::min<size_t>(m - i, 255));
  }
}

std::vector<const char*> FastStringMatcher::MatchAll(
    absl::string_view text) const {
  std::vector<const char*> matches;
  const size_t m = pattern_.size();
  if (m > text.size()) return matches;
  const char* const t = text.data();
  const char* const p = pattern_.data();
  const size_t last = text.size() - m;
  size_t pos = 0;
  while (true) {
    if (t[pos] == p[0] && std::memcmp(t + pos + 1, p + 1, m - 1) == 0) {
      matches.push_back(t + pos);
      if (pos == last) break;
      ++pos;
      continue;
    }
    // At the last window, t[pos + m] would lie past the end of the text, so the search stops
    // before reading it.
    if (pos == last) break;
    pos += skip_[static_cast<unsigned char>(t[pos + m])];
    if (pos > last) break;
  }
  return matches;
}

}  // namespace TESSELOx_strings
