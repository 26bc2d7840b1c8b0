/*
 * Builds length-limited Huffman code lengths from symbol counts, saves and restores them in the
 * checksummed form, and turns them into canonical codes for a TableEncoder. Create reruns
 * TryToBuild on counts shifted ever further right until no length exceeds the limit. SafeRestore
 * checks sizes, each length, the checksum and the Kraft sum before it makes a code.
 * InitializeEncoder sorts the symbols by length and hands out codes one length at a time.
 */
#include "util/coding/huffcoding.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <queue>

#include "base/logging.h"
#include "util/coding/coder.h"
#include "util/hash/string_hash.h"

namespace {

constexpr uint32_t kChecksumSeed = 314159265;
constexpr int kMaxCodeLength = 27;

uint32_t Checksum(const char* bytes, size_t n) {
  const uint32_t h = TESSELOx_Hash32StringWithSeed(bytes, n, kChecksumSeed);
  // Hashes of 0xFFFFFFFF are folded onto 0xFFFFFFFE, so a stored checksum is never 0xFFFFFFFF.
  return h == 0xFFFFFFFFu ? 0xFFFFFFFEu : h;
}

// Goes through uint8_t so bytes of 0x80 and up do not sign-extend into the higher bits.
uint32_t Load32(const char* p) {
  return static_cast<uint32_t>(static_cast<uint8_t>(p[0])) |
         static_cast<uint32_t>(static_cast<uint8_t>(p[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(p[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(p[3])) << 24;
}

}  // namespace

// One symbol while a code is built; a group is a linked list of symbols
// headed by the symbol whose index the group carries.
struct HuffmanCode::Symbol {
  int32_t index;
  int32_t count;
  int32_t length;
  int32_t next;  // next symbol of the group, -1 at the end
  int32_t last;  // last symbol of the group (meaningful at its head)
};

bool HuffmanCode::TryToBuild(std::vector<Symbol>* symbols, int N,
                             int max_length) {
  // No symbols need no lengths; a lone symbol still gets one bit so that it has a code.
  if (N == 0) return true;
  if (N == 1) {
    (*symbols)[0].length = 1;
    return true;
  }
  std::vector<Symbol>& s = *symbols;
  // Min-heap by (count, index), indices compared unsigned.
  auto greater = [&s](int a, int b) {
    if (s[a].count != s[b].count) return s[a].count > s[b].count;
    return static_cast<uint32_t>(s[a].index) > static_cast<uint32_t>(s[b].index);
  };
  std::priority_queue<int, std::vector<int>, decltype(greater)> heap(greater);
  for (int i = 0; i < N; ++i) heap.push(i);
  while (heap.size() > 1) {
    // x has the smallest count and y the next smallest; y stays on as the merged group's head.
    const int x = heap.top();
    heap.pop();
    const int y = heap.top();
    heap.pop();
    // Y absorbs X: X's symbols go after Y's, and every symbol of the merged
    // group gets one bit longer.
    s[s[y].last].next = x;
    s[y].last = s[x].last;
    // The extra 1 makes a group weigh more than its parts: two leaves of count 1 become a group of
    // 3, not 2.
    s[y].count = s[y].count + s[x].count + 1;
    for (int i = y; i != -1; i = s[i].next) {
      // A length past max_length means these scaled counts give no code within the limit; the
      // half-merged state is left as it is, because Create rebuilds every Symbol before the next
      // try.
      if (s[i].length == max_length) return false;
      ++s[i].length;
    }
    heap.push(y);
  }
  return true;
}

std::unique_ptr<HuffmanCode> HuffmanCode::Create(const int32_t* counts, int N,
                                                 int max_length) {
  CHECK(N >= 0);
  {
    // The shift below is defined for every max_length; lengths above 27 are
    // refused right after.
    const int requested = max_length;
    // Clamping to [0, 31] keeps 1u << max_length a defined shift; max_length 8, for example,
    // admits up to 256 symbols.
    const int max_length = std::min(std::max(requested, 0), 31);
    CHECK((unsigned int)N <= (1u<<max_length));
  }
  CHECK(max_length <= 27);
  std::vector<Symbol> symbols(N);
  int shift_amount = 0;
  // Each pass shifts the counts one bit further right, with 1 as the floor, flattening them so the
  // deepest codes get shorter.
  for (; shift_amount < 32; ++shift_amount) {
    for (int i = 0; i < N; ++i) {
      // Each symbol starts as a group of one, its own head and last, with length 0.
      symbols[i] = Symbol{i, std::max(counts[i] >> shift_amount, 1), 0, -1, i};
    }
    if (TryToBuild(&symbols, N, max_length)) break;
  }
  // Stops the process when no shift from 0 through 31 gave a code within max_length.
  CHECK(shift_amount < 32);
  std::unique_ptr<int32_t[]> lengths(new int32_t[N]);
  for (int i = 0; i < N; ++i) lengths[i] = symbols[i].length;
  return std::unique_ptr<HuffmanCode>(new HuffmanCode(N, std::move(lengths)));
}

std::unique_ptr<HuffmanCode> HuffmanCode::CreateFromFreqCountPairs(
    const std::pair<int32_t, int32_t>* pairs, int num_pairs, int num_symbols,
    int max_length) {
  // A negative num_symbols gives an empty vector here, and Create's check on N then stops the
  // process.
  std::vector<int32_t> counts(std::max(num_symbols, 0), 0);
  for (int i = 0; i < num_pairs; ++i) {
    const int32_t symbol = pairs[i].first;
    CHECK(symbol >= 0);
    CHECK(symbol < num_symbols);
    counts[symbol] = pairs[i].second;
  }
  // Absent symbols and counts of 0 or below become 1, so every symbol takes part in the code.
  for (int32_t& c : counts) c = std::max(c, 1);
  return Create(counts.data(), num_symbols, max_length);
}

void HuffmanCode::Save(std::vector<char>* out) const {
  // 4 bytes of magic, 4 of count, one per length and 4 of checksum.
  const size_t max_bytes = static_cast<size_t>(num_symbols_) + 12;
  std::vector<char> buffer(max_bytes);
  Encoder e(buffer.data(), max_bytes);
  e.put32(kMagicNumber);
  e.put32(static_cast<uint32_t>(num_symbols_));
  for (int i = 0; i < num_symbols_; ++i) {
    // One byte per length is enough since Create never allows lengths above 27.
    e.put8(static_cast<uint8_t>(lengths_[i]));
  }
  // The checksum covers everything written so far, the first 8 + n bytes.
  e.put32(Checksum(e.base(), e.length()));
  // The writes must fill the buffer exactly before it is appended.
  CHECK(e.length() == max_bytes);
  out->insert(out->end(), buffer.begin(), buffer.end());
}

std::unique_ptr<HuffmanCode> HuffmanCode::SafeRestore(const char* bytes,
                                                      size_t length,
                                                      size_t* consumed) {
  // The smallest valid form, zero symbols, is 12 bytes.
  if (length <= 11) return nullptr;
  if (Load32(bytes) != kMagicNumber) return nullptr;
  // Read as signed so that huge values show up as negative counts.
  const int32_t n = static_cast<int32_t>(Load32(bytes + 4));
  // A negative count would make every size test below meaningless.
  if (n < 0 || static_cast<size_t>(n) > length - 8) return nullptr;
  // Together with the test before it this needs n length bytes after the 8-byte header plus 4
  // checksum bytes after them; for length 12 only n = 0 passes.
  if (length - 8 - static_cast<size_t>(n) < 4) return nullptr;
  std::unique_ptr<int32_t[]> lengths(new int32_t[n]);
  // Kraft sum in units of 2^-27: a prefix code has at most 2^27.
  uint64_t kraft = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int len = static_cast<uint8_t>(bytes[8 + i]);
    if (len > kMaxCodeLength) return nullptr;
    // No symbol of a built code has length 0; such a table could not be
    // turned into an encoder.
    if (len == 0) return nullptr;
    lengths[i] = len;
    // A code of length len uses 2^(27 - len) of the 2^27 units: two codes of length 1 sum to
    // exactly 2^27, and a third would exceed it.
    kraft += uint64_t{1} << (kMaxCodeLength - len);
  }
  // The stored checksum sits right after the length bytes, at offset 8 + n.
  if (Load32(bytes + 8 + n) != Checksum(bytes, 8 + static_cast<size_t>(n))) {
    return nullptr;
  }
  if (kraft > (uint64_t{1} << kMaxCodeLength)) return nullptr;
  *consumed = static_cast<size_t>(n) + 12;
  return std::unique_ptr<HuffmanCode>(new HuffmanCode(n, std::move(lengths)));
}

std::unique_ptr<HuffmanCode> HuffmanCode::Restore(const char* bytes,
                                                  size_t length,
                                                  size_t* consumed) {
  std::unique_ptr<HuffmanCode> h = SafeRestore(bytes, length, consumed);
  CHECK(h != nullptr) << "invalid serialized huffman code";
  return h;
}

std::vector<int> HuffmanCode::CountingSortByLength(int max_length) const {
  // start[L + 1] first counts the symbols of length L; after the prefix sums start[L] is the
  // number of shorter symbols, the first slot for length L. Every length must be at most
  // max_length.
  std::vector<int> start(max_length + 2, 0);
  for (int i = 0; i < num_symbols_; ++i) ++start[lengths_[i] + 1];
  for (int l = 1; l <= max_length + 1; ++l) start[l] += start[l - 1];
  std::vector<int> sorted(num_symbols_);
  // Filling in index order keeps equal lengths in ascending symbol order: lengths {2, 1, 2} give
  // {1, 0, 2}.
  for (int i = 0; i < num_symbols_; ++i) sorted[start[lengths_[i]]++] = i;
  return sorted;
}

void HuffmanCode::InitializeEncoder(TableEncoder* encoder) const {
  std::unique_ptr<uint32_t[]> table(new uint32_t[num_symbols_]);
  // A lone symbol's entry holds only its length, with all code bits 0.
  if (num_symbols_ == 1) {
    CHECK(lengths_[0] >= 1 && lengths_[0] <= kMaxCodeLength);
    table[0] = static_cast<uint32_t>(lengths_[0]) << 27;
  } else if (num_symbols_ > 1) {
    std::vector<int> count_of_length(kMaxCodeLength + 1, 0);
    int longest = 0;
    for (int i = 0; i < num_symbols_; ++i) {
      // Lengths outside 1 to 27 stop the process before they could index count_of_length out of
      // range.
      CHECK(lengths_[i] >= 1 && lengths_[i] <= kMaxCodeLength);
      ++count_of_length[lengths_[i]];
      longest = std::max(longest, lengths_[i]);
    }
    const std::vector<int> sorted = CountingSortByLength(longest);
    // Canonical assignment: the k codes of length L are base*2 .. base*2+k-1,
    // handed out from the largest.
    uint32_t base = 0;
    int index = 0;
    for (int L = 1; L <= longest; ++L) {
      const int k = count_of_length[L];
      // For lengths {2, 1, 2}: at L = 1, k = 1 gives symbol 1 the code 0 and base becomes 1; at L
      // = 2, k = 2 starts at 2 * 1 + 1 = 3, so symbol 0 gets 11, symbol 2 gets 10, and base
      // becomes 4.
      uint32_t code = 2 * base + static_cast<uint32_t>(k) - 1;
      for (int i = 0; i < k; ++i) {
        CHECK(lengths_[sorted[index + i]] == L);
        // The length goes above bit 27 and the reversed code below it, the layout Encode splits
        // apart.
        table[sorted[index + i]] =
            (static_cast<uint32_t>(L) << 27) | BitEncoder::ReverseBits(L, code);
        --code;
      }
      index += k;
      // base counts the length-L codes now in use; appending a bit doubles them, so the next
      // length starts above all their extensions.
      base = 2 * base + static_cast<uint32_t>(k);
    }
  }
  // Moving in the new table frees any table the encoder held before.
  encoder->num_symbols_ = num_symbols_;
  encoder->table_ = std::move(table);
}

void HuffmanCode::Dump(const char* name) const {
  std::printf("Table %s:\n", name);
  for (int i = 0; i < num_symbols_; ++i) {
    std::printf("  %3d: %2d bits\n", i, lengths_[i]);
  }
}
