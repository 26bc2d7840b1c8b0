// Finds every occurrence of one fixed pattern in texts, with a skip table
// built once for the pattern: after a mismatch the search moves on by as much
// as the byte just past the current window allows. Suits patterns that are
// searched for in many or long texts.
//
//   const TESSELOx_strings::FastStringMatcher matcher("needle");
//   for (const char* hit : matcher.MatchAll(text)) ...
#ifndef STRINGS_FASTSTRINGMATCHER_H_
#define STRINGS_FASTSTRINGMATCHER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"

namespace TESSELOx_strings {

class FastStringMatcher {
 public:
  // Copies `pattern`, which must not be empty (else the process stops).
  explicit FastStringMatcher(absl::string_view pattern);

  // The start of every occurrence of the pattern in `text`, overlapping ones
  // included, in increasing order.
  std::vector<const char*> MatchAll(absl::string_view text) const;

 private:
  std::string pattern_;
  // For each byte value, how far the window may move when that byte follows
  // it: the pattern length minus the byte's last index in the pattern, or the
  // pattern length plus one for a byte not in it; at most 255.
  uint8_t skip_[256];
};

}  // namespace TESSELOx_strings

#endif  // STRINGS_FASTSTRINGMATCHER_H_
