// Length-limited Huffman codes with canonical code assignment.
//
// A `HuffmanCode` holds one code length per symbol. It is built from symbol
// counts, saved to and restored from a compact form with a checksum, and
// turned into the `TableEncoder` that writes symbols into a bit stream.
//
// Saved form, little-endian, n + 12 bytes:
//   0   4  magic 0x7AF663FB (bytes FB 63 F6 7A)
//   4   4  symbol count n (signed)
//   8   n  code length of each symbol, one byte each
//   8+n 4  TESSELOx_Hash32StringWithSeed of bytes 0 .. 8+n-1 with seed
//          314159265, 0xFFFFFFFF written as 0xFFFFFFFE
#ifndef UTIL_CODING_HUFFCODING_H_
#define UTIL_CODING_HUFFCODING_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "util/coding/bitcoding.h"

// Writes symbols of a Huffman code into a bit stream.
class TableEncoder {
 public:
  int num_symbols() const { return num_symbols_; }
  // (code length << 27) | (the code with its bits reversed).
  uint32_t entry(int symbol) const { return table_[symbol]; }
  // Writes the code of `symbol`, most significant bit first.
  void Encode(int symbol, BitEncoder* out) const {
    const uint32_t e = table_[symbol];
    out->PutBits(e & ((1u << 27) - 1), static_cast<int>(e >> 27));
  }

 private:
  friend class HuffmanCode;
  int num_symbols_ = 0;
  std::unique_ptr<uint32_t[]> table_;
};

class HuffmanCode {
 public:
  static constexpr uint32_t kMagicNumber = 0x7AF663FB;

  // A code for N symbols with the given counts and no length above
  // max_length (at most 27). Counts are scaled down until such a code
  // exists. N < 0, more symbols than max_length bits can tell apart, or
  // max_length above 27 stop the process.
  static std::unique_ptr<HuffmanCode> Create(const int32_t* counts, int N,
                                             int max_length);
  // The same from (symbol, count) pairs; absent symbols and counts below 1
  // count 1, a later pair for a symbol wins. A symbol outside
  // [0, num_symbols) stops the process.
  static std::unique_ptr<HuffmanCode> CreateFromFreqCountPairs(
      const std::pair<int32_t, int32_t>* pairs, int num_pairs,
      int num_symbols, int max_length);

  // Appends the saved form.
  void Save(std::vector<char>* out) const;

  // Reads a saved code from `bytes`; null for anything that is not a valid
  // code: too short, wrong magic, a symbol count that is negative or larger
  // than the bytes hold, a length of 0 or above 27, a checksum mismatch, or
  // lengths that no prefix code can have (the Kraft inequality). On success
  // `*consumed` is n + 12.
  static std::unique_ptr<HuffmanCode> SafeRestore(const char* bytes,
                                                  size_t length,
                                                  size_t* consumed);
  // SafeRestore for data known to be valid: invalid data stops the process.
  static std::unique_ptr<HuffmanCode> Restore(const char* bytes, size_t length,
                                              size_t* consumed);

  // Fills `encoder` with the canonical codes: within one length the codes
  // are consecutive values, the largest to the lowest symbol index.
  void InitializeEncoder(TableEncoder* encoder) const;

  // Prints the lengths to standard output under the table name.
  void Dump(const char* name) const;

  int num_symbols() const { return num_symbols_; }
  int length(int symbol) const { return lengths_[symbol]; }

 private:
  struct Symbol;

  HuffmanCode(int num_symbols, std::unique_ptr<int32_t[]> lengths)
      : num_symbols_(num_symbols), lengths_(std::move(lengths)) {}

  static bool TryToBuild(std::vector<Symbol>* symbols, int N, int max_length);
  // The symbol indices ordered by length, stably.
  std::vector<int> CountingSortByLength(int max_length) const;

  int32_t num_symbols_;
  std::unique_ptr<int32_t[]> lengths_;
};

#endif  // UTIL_CODING_HUFFCODING_H_
