/*
 * Builds the two-level decode table by walking code lengths in canonical order, with one running
 * code value shared by both loops. Lengths 1 to 7 copy each entry into every 7-bit index that
 * begins with its code. Each non-empty length from 8 to 16 adds one row of limit, shift and first
 * code that points into long_entries. A count that overruns the code space or the 256 entries
 * empties the table and returns 0.
 */
#include "util/jpeg/jpeg_vlc.h"

#include <cstring>

#include "base/logging.h"

namespace jpeg {

int VLCReader::Build(const unsigned char* counts, const unsigned char* symbols) {
  CHECK(symbols != nullptr);
  short_limit = 0;
  std::memset(short_entries, 0, sizeof(short_entries));
  uint32_t code = 0;
  int used = 0;
  bool ok = true;
  for (int length = 1; length <= 7 && ok; ++length, code <<= 1) {
    const int n = counts[length - 1];
    if (n == 0) continue;
    // This rejects more codes of this length than remain in the code space.
    if (code + n > (1u << length)) {
      ok = false;
      break;
    }
    for (int i = 0; i < n; ++i, ++code, ++used) {
      const int span = 1 << (7 - length);
      const uint16_t entry = static_cast<uint16_t>(length | (symbols[used] << 8));
      // A 3-bit code 010 spans 16 entries, indices 32 to 47.
      for (int k = 0; k < span; ++k) short_entries[(code << (7 - length)) + k] = entry;
    }
    short_limit = code << (32 - length);
  }
  int rows = 0;
  int entries = 0;
  for (int length = 8; length <= 16 && ok; ++length, code <<= 1) {
    const int n = counts[length - 1];
    if (n == 0) continue;
    if (code + n > (1u << length) || entries + n > 256 || used + n > 256) {
      ok = false;
      break;
    }
    // This wraps to 0 for a row that fills the code space, and readers treat 0 as "no limit".
    row_limit[rows] = static_cast<int32_t>((code + n) << (32 - length));
    row_shift[rows] = 32 - length;
    row_start[rows] = entries;
    row_first_code[rows] = static_cast<int32_t>(code);
    for (int i = 0; i < n; ++i, ++used) {
      long_entries[entries++] = static_cast<uint16_t>(length | (symbols[used] << 8));
    }
    // The inner loop does not advance `code`, so it moves past this row here.
    code += n;
    ++rows;
  }
  if (!ok) {
    short_limit = 0;
    // Emptying both levels keeps the table from returning codes of a refused build.
    row_start[0] = -1;
    return 0;
  }
  row_start[rows] = -1;
  return used;
}

}  // namespace jpeg
