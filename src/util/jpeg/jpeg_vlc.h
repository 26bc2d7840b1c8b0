// A two-level decoding table for one JPEG Huffman table: codes of up to 7
// bits are looked up directly by the next 7 bits of input; longer codes are
// found by comparing the next 32 bits, left-aligned, with per-length limits.
#ifndef UTIL_JPEG_JPEG_VLC_H_
#define UTIL_JPEG_JPEG_VLC_H_

#include <cstdint>

namespace jpeg {

class VLCReader {
 public:
  // Rows for code lengths 8 to 16 (at most 9) and a terminating row.
  static constexpr int kMaxRows = 9;

  // Fills the table from the 16 code-length counts (`counts[i]` codes of
  // length i + 1) and the symbols in code order. Returns the number of
  // symbols used, or 0 when the counts describe more codes than fit (the
  // table is then empty). A null `symbols` is a fatal error.
  int Build(const unsigned char* counts, const unsigned char* symbols);

  // Each entry holds the code length in its low byte and the symbol in its
  // high byte; 0 means no code.
  //
  // Long codes: for row r, codes of `32 - row_shift[r]` bits below
  // row_limit[r] (left-aligned) are found at
  // long_entries[row_start[r] + code - row_first_code[r]]; a row_start of -1
  // ends the list.
  int32_t row_limit[kMaxRows] = {};
  int32_t row_shift[kMaxRows] = {};
  int32_t row_start[kMaxRows + 1] = {-1};
  int32_t row_first_code[kMaxRows] = {};
  uint16_t long_entries[256] = {};
  // Short codes (1 to 7 bits): the first code value past them, left-aligned
  // to 32 bits, and the table indexed by the next 7 bits.
  uint32_t short_limit = 0;
  uint16_t short_entries[128] = {};
};

}  // namespace jpeg

#endif  // UTIL_JPEG_JPEG_VLC_H_
