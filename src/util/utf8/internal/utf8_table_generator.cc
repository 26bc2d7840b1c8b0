// Writes, from ICU's Unicode Character Database, the constant tables of the
// UTF-8 automata (utf8statetable.h) and of the rune functions (rune.h):
//
//   utf8_table_generator <automata .cc> <rune tables .cc>
//
// Scanning tables have rows of 256 entries; conversion tables rows of 64,
// packed so that each row's continuation-byte entries and the replacement
// bytes that follow them fall on free cells. Equal rows are shared. The
// program checks its rune tables against ICU for every code point and fails
// when a table does not fit its format.
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "util/utf8/internal/sequence_length.h"

namespace {

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "utf8_table_generator: %s\n", message.c_str());
  std::exit(1);
}

std::string Utf8(UChar32 c) {
  std::string s;
  icu::UnicodeString(c).toUTF8String(s);
  return s;
}

int SequenceLength(int lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

// The bytes allowed at position `index` (1-3) of a character led by `lead`.
void ContinuationRange(int lead, int index, int* lo, int* hi) {
  uint8_t first = 0x80;
  uint8_t last = 0xBF;
  if (index == 1) UTF8SecondByteRange(static_cast<uint8_t>(lead), &first, &last);
  *lo = first;
  *hi = last;
}

UChar32 Decode(const std::string& s) {
  const auto* b = reinterpret_cast<const unsigned char*>(s.data());
  switch (s.size()) {
    case 2: return ((b[0] & 0x1F) << 6) | (b[1] & 0x3F);
    case 3: return ((b[0] & 0x0F) << 12) | ((b[1] & 0x3F) << 6) | (b[2] & 0x3F);
    default:
      return ((b[0] & 0x07) << 18) | ((b[1] & 0x3F) << 12) |
             ((b[2] & 0x3F) << 6) | (b[3] & 0x3F);
  }
}

const icu::Normalizer2& Nfkc() {
  UErrorCode code = U_ZERO_ERROR;
  const icu::Normalizer2* n = icu::Normalizer2::getNFKCInstance(code);
  if (U_FAILURE(code)) Fail("no NFKC data");
  return *n;
}

const icu::Normalizer2& Nfc() {
  UErrorCode code = U_ZERO_ERROR;
  const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(code);
  if (U_FAILURE(code)) Fail("no NFC data");
  return *n;
}

// The single code point a text normalises to, or -1.
UChar32 SingleNormalized(const icu::Normalizer2& n,
                         const icu::UnicodeString& text) {
  UErrorCode code = U_ZERO_ERROR;
  const icu::UnicodeString out = n.normalize(text, code);
  if (U_FAILURE(code) || out.countChar32() != 1) return -1;
  return out.char32At(0);
}

// ---------------------------------------------------------------------------
// Conversions.

struct Conversion {
  std::string to;
  std::string marked_up;  // the replacement in marked-up text, when it differs
  bool sound_mark = false;  // a following halfwidth sound mark joins it
};
using ConvertFn = std::function<bool(UChar32, Conversion*)>;

ConvertFn CaseMapping(UChar32 (*map)(UChar32)) {
  return [map](UChar32 c, Conversion* out) {
    const UChar32 m = map(c);
    if (m == c) return false;
    out->to = Utf8(m);
    return true;
  };
}

UChar32 FoldCase(UChar32 c) { return u_foldCase(c, U_FOLD_CASE_DEFAULT); }

// Halfwidth katakana letters that a voiced sound mark turns into the next
// code point (and the two letters whose voiced form lies elsewhere).
bool TakesSoundMark(UChar32 c) {
  return c == 0xFF73 || (c >= 0xFF76 && c <= 0xFF84) ||
         (c >= 0xFF8A && c <= 0xFF8E);
}

// Halfwidth katakana (U+FF65-U+FF9F) to fullwidth; the lone sound marks to
// the spacing ones.
UChar32 FullwidthKatakana(UChar32 c) {
  if (c == 0xFF9E) return 0x309B;
  if (c == 0xFF9F) return 0x309C;
  return SingleNormalized(Nfkc(), icu::UnicodeString(c));
}

bool LowerJapanese(UChar32 c, Conversion* out) {
  if (c >= 0xFF65 && c <= 0xFF9F) {
    const UChar32 f = FullwidthKatakana(c);
    if (f < 0x3000 || f > 0x30FF) Fail("unexpected halfwidth katakana form");
    out->to = Utf8(f);
    out->sound_mark = TakesSoundMark(c);
    return true;
  }
  return CaseMapping(u_tolower)(c, out);
}

bool WideToNarrow(UChar32 c, Conversion* out) {
  if (u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE) != U_DT_WIDE) {
    return false;
  }
  icu::UnicodeString raw;
  if (!Nfkc().getRawDecomposition(c, raw) || raw.countChar32() != 1) {
    Fail("wide character without a single-character mapping");
  }
  out->to = Utf8(raw.char32At(0));
  static const std::map<UChar32, std::string> kEntities = {
      {0xFF02, "&quot;"}, {0xFF06, "&amp;"}, {0xFF07, "&apos;"},
      {0xFF1C, "&lt;"},   {0xFF1E, "&gt;"}};
  const auto it = kEntities.find(c);
  if (it != kEntities.end()) out->marked_up = it->second;
  return true;
}

bool WideAlphanumToAscii(UChar32 c, Conversion* out) {
  if ((c >= 0xFF10 && c <= 0xFF19) || (c >= 0xFF21 && c <= 0xFF3A) ||
      (c >= 0xFF41 && c <= 0xFF5A)) {
    out->to = std::string(1, static_cast<char>(c - 0xFF00 + 0x20));
    return true;
  }
  return false;
}

// Fullwidth katakana to halfwidth: the inverse of the halfwidth forms'
// compatibility mappings, voiced letters as the plain letter and a mark.
const std::map<UChar32, std::string>& HalfwidthKatakanaMap() {
  static const auto* const map = [] {
    auto* m = new std::map<UChar32, std::string>;
    for (UChar32 h = 0xFF65; h <= 0xFF9F; ++h) {
      const UChar32 f = SingleNormalized(Nfkc(), icu::UnicodeString(h));
      if (f < 0) Fail("halfwidth katakana without a single fullwidth form");
      (*m)[f] = Utf8(h);
    }
    (*m)[0x309B] = Utf8(0xFF9E);
    (*m)[0x309C] = Utf8(0xFF9F);
    const std::map<UChar32, std::string> plain = *m;
    for (UChar32 c = 0x3040; c <= 0x30FF; ++c) {
      for (const UChar32 mark : {0x3099, 0x309A}) {
        for (const auto& [base, half] : plain) {
          if (base < 0x3040 || base > 0x30FF) continue;
          icu::UnicodeString pair(base);
          pair.append(static_cast<UChar32>(mark));
          if (SingleNormalized(Nfc(), pair) == c) {
            (*m)[c] = half + plain.at(mark);
          }
        }
      }
    }
    return m;
  }();
  return *map;
}

bool FullwidthToHalfwidthKatakana(UChar32 c, Conversion* out) {
  const auto& map = HalfwidthKatakanaMap();
  const auto it = map.find(c);
  if (it == map.end()) return false;
  out->to = it->second;
  return true;
}

bool Converts(const ConvertFn& fn, UChar32 c) {
  Conversion unused;
  return fn(c, &unused);
}

// ---------------------------------------------------------------------------
// Output.

struct Table {
  std::string name;
  std::vector<int> entries;
  std::vector<std::array<int, 4>> remaps;  // delete, add, offset (as bytes)
  std::string remap_string;
  std::array<int, 256> fast{};
  int start_region_size = 0;
  int max_expansion = 0;
  int entry_shift = 0;
  int fast_sub = 0;
  int fast_add = 0;
};

void WriteBytes(std::ostream& out, const std::vector<int>& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    out << bytes[i] << (i % 24 == 23 ? ",\n" : ",");
  }
  out << "\n";
}

void WriteTable(std::ostream& out, const Table& t, bool fast_is_shared) {
  out << "static const uint8_t " << t.name << "[] = {\n";
  WriteBytes(out, t.entries);
  out << "};\n";
  out << "static const RemapEntry " << t.name << "_remap_base[] = {\n";
  if (t.remaps.empty()) out << "{0, 0, 0},\n";
  for (const auto& r : t.remaps) {
    out << "{" << r[0] << ", " << r[1] << ", " << r[2] << "},\n";
  }
  out << "};\n";
  out << "static const uint8_t " << t.name << "_remap_string[] = {\n";
  std::vector<int> pool(t.remap_string.begin(), t.remap_string.end());
  for (int& b : pool) b &= 0xFF;
  if (pool.empty()) pool.push_back(0);
  WriteBytes(out, pool);
  out << "};\n";
  std::string fast_name = t.name + "_fast";
  if (fast_is_shared) {
    fast_name = "utf8acceptinterchange7bit_fast";
    out << "extern const uint8_t " << fast_name << "[256] = {\n";
  } else {
    out << "static const uint8_t " << fast_name << "[256] = {\n";
  }
  WriteBytes(out, std::vector<int>(t.fast.begin(), t.fast.end()));
  out << "};\n";
  out << "extern const UTF8StateMachineObj " << t.name << "_obj = {\n  0, "
      << t.start_region_size << ", " << t.entries.size() << ", "
      << t.max_expansion << ", " << t.entry_shift << ", 1, 0x"
      << std::hex << t.fast_sub * 0x01010101u << ", 0x"
      << t.fast_add * 0x01010101u << std::dec << ",\n  " << t.name << ", "
      << t.name << "_remap_base, " << t.name << "_remap_string, " << fast_name
      << "};\n\n";
}

// ---------------------------------------------------------------------------
// Scanning tables: rows of 256 entries, state 0 the start row, the only one
// between characters.

class ScanBuilder {
 public:
  using Row = std::array<int, 256>;

  explicit ScanBuilder(std::function<bool(UChar32)> rejected)
      : rejected_(std::move(rejected)) {}

  Table Build(const std::string& name) {
    rows_.emplace_back();
    Row start;
    for (int b = 0; b < 256; ++b) {
      if (b < 0x80) {
        start[b] = rejected_(b) ? 242 : 0;
      } else if (b >= 0xC2 && b <= 0xF4) {
        start[b] = Inner(std::string(1, static_cast<char>(b)));
      } else {
        start[b] = 240;
      }
    }
    rows_[0] = start;
    Table t;
    t.name = name;
    for (const Row& row : rows_) t.entries.insert(t.entries.end(), row.begin(), row.end());
    for (int b = 0; b < 256; ++b) t.fast[b] = b >= 0x80 || rejected_(b);
    t.start_region_size = 256;
    t.entry_shift = 8;
    t.fast_sub = 0x20;
    return t;
  }

 private:
  int Inner(const std::string& prefix) {
    const int lead = static_cast<unsigned char>(prefix[0]);
    const int remaining = SequenceLength(lead) - static_cast<int>(prefix.size());
    Row row;
    row.fill(240);
    int lo, hi;
    ContinuationRange(lead, static_cast<int>(prefix.size()), &lo, &hi);
    for (int b = lo; b <= hi; ++b) {
      const std::string next = prefix + static_cast<char>(b);
      row[b] = remaining == 1 ? (rejected_(Decode(next)) ? 242 : 0) : Inner(next);
    }
    const auto it = ids_.find(row);
    if (it != ids_.end()) return it->second;
    const int id = static_cast<int>(rows_.size());
    if (id >= 240) Fail("scanning table needs more than 240 states");
    rows_.push_back(row);
    ids_[row] = id;
    return id;
  }

  std::function<bool(UChar32)> rejected_;
  std::vector<Row> rows_;
  std::map<Row, int> ids_;
};

// The interchange-validity scan, laid out by hand: states 1-3 count runs of
// acceptable ASCII so that the fourth sends the scan back to its fast path.
Table InterchangeTable() {
  using Row = std::array<int, 256>;
  auto ascii_ok = [](int b) {
    return b == 0x09 || b == 0x0A || b == 0x0C || b == 0x0D ||
           (b >= 0x20 && b <= 0x7E);
  };
  std::vector<Row> rows(17);
  for (Row& r : rows) r.fill(240);
  for (int s = 0; s < 4; ++s) {
    Row& r = rows[s];
    for (int b = 0; b < 0x80; ++b) r[b] = ascii_ok(b) ? (s == 3 ? 253 : s + 1) : 242;
    r[0xC2] = 7;
    for (int b = 0xC3; b <= 0xDF; ++b) r[b] = 4;
    r[0xE0] = 5;
    for (int b = 0xE1; b <= 0xEC; ++b) r[b] = 6;
    r[0xED] = 8;
    r[0xEE] = 6;
    r[0xEF] = 10;
    r[0xF0] = 13;
    for (int b = 0xF1; b <= 0xF3; ++b) r[b] = 15;
    r[0xF4] = 16;
  }
  for (int b = 0x80; b <= 0xBF; ++b) {
    const bool plane_end = (b & 0x0F) == 0x0F;  // second byte of U+xFFFxx
    rows[4][b] = 0;                             // last byte
    if (b >= 0xA0) rows[5][b] = 4;              // after E0
    rows[6][b] = 4;                             // two bytes to go
    rows[7][b] = b < 0xA0 ? 242 : 0;            // after C2: C1 controls
    if (b < 0xA0) rows[8][b] = 4;               // after ED: no surrogates
    rows[9][b] = b >= 0xBE ? 242 : 0;           // U+xFFFE, U+xFFFF
    rows[10][b] = b == 0xB7 ? 11 : b == 0xBF ? 12 : 4;  // after EF
    rows[11][b] = (b >= 0x90 && b <= 0xAF) ? 242 : 0;   // U+FDD0-U+FDEF
    rows[12][b] = b >= 0xBE ? 242 : 0;                  // U+FFFE, U+FFFF
    if (b >= 0x90) rows[13][b] = plane_end ? 14 : 6;    // after F0
    rows[14][b] = b == 0xBF ? 9 : 4;
    rows[15][b] = plane_end ? 14 : 6;                   // after F1-F3
    if (b <= 0x8F) rows[16][b] = plane_end ? 14 : 6;    // after F4
  }
  Table t;
  t.name = "utf8acceptinterchange";
  for (const Row& row : rows) t.entries.insert(t.entries.end(), row.begin(), row.end());
  for (int b = 0; b < 256; ++b) t.fast[b] = !ascii_ok(b);
  t.start_region_size = 1024;
  t.entry_shift = 8;
  t.fast_sub = 0x20;
  t.fast_add = 0x01;
  return t;
}

// ---------------------------------------------------------------------------
// Conversion tables: rows of 64 entries. A row's cells are (offset from the
// row's start, value); a value of kStateRef + id stands for the state number
// of row id until rows are placed.

constexpr int kStateRef = 1 << 16;

class ReplaceBuilder {
 public:
  using Cells = std::vector<std::pair<int, int>>;

  ReplaceBuilder(ConvertFn convert, std::vector<UChar32> first_remaps)
      : convert_(std::move(convert)), first_remaps_(std::move(first_remaps)) {}

  Table Build(const std::string& name, int fast_sub, int fast_add) {
    for (UChar32 c : first_remaps_) {
      Conversion conv;
      if (!convert_(c, &conv)) Fail("listed remap does not convert");
      RemapFor(c, conv);
    }
    rows_.emplace_back();
    Cells start;
    for (int b = 0; b < 256; ++b) {
      int value = 240;
      if (b < 0x80) {
        Conversion conv;
        value = 0;
        if (convert_(b, &conv)) {
          if (conv.to.size() != 1 || !conv.marked_up.empty()) {
            Fail("ASCII converts to more than one byte");
          }
          value = 251;
          start.emplace_back(256 + b, static_cast<unsigned char>(conv.to[0]));
        }
      } else if (b >= 0xC2 && b <= 0xF4) {
        value = kStateRef + Inner(std::string(1, static_cast<char>(b)));
      }
      start.emplace_back(b, value);
    }
    rows_[0] = start;
    Table t = Place(name);
    for (int b = 0; b < 256; ++b) t.fast[b] = b >= 0x80 || Converts(convert_, b);
    t.max_expansion = 12;
    t.entry_shift = 6;
    t.fast_sub = fast_sub;
    t.fast_add = fast_add;
    t.remaps = remaps_;
    t.remap_string = pool_;
    return t;
  }

 private:
  int AddToPool(const std::string& bytes) {
    const auto it = pool_offsets_.find(bytes);
    if (it != pool_offsets_.end()) return it->second;
    const int offset = static_cast<int>(pool_.size());
    if (offset + bytes.size() > 0xFFFF) Fail("remap string pool overflows");
    pool_ += bytes;
    pool_offsets_[bytes] = offset;
    return offset;
  }

  int RemapFor(UChar32 c, const Conversion& conv) {
    const auto it = remap_index_.find(c);
    if (it != remap_index_.end()) return it->second;
    const int del = static_cast<int>(Utf8(c).size());
    const int index = static_cast<int>(remaps_.size());
    if (conv.to.size() > 127 || conv.marked_up.size() > 127) Fail("long remap");
    const int plain_only = conv.marked_up.empty() ? 0 : 0x80;
    remaps_.push_back({del, static_cast<int>(conv.to.size()) | plain_only,
                       AddToPool(conv.to), 0});
    if (plain_only) {
      remaps_.push_back({del, static_cast<int>(conv.marked_up.size()),
                         AddToPool(conv.marked_up), 0});
    }
    if (remaps_.size() > 0xFFFF) Fail("too many remap entries");
    remap_index_[c] = index;
    return index;
  }

  // The exit code for the last byte (column b) of `source`, with its
  // replacement cells.
  int FinalEntry(const std::string& source, int b, Cells* cells) {
    const UChar32 c = Decode(source);
    Conversion conv;
    if (!convert_(c, &conv)) return 0;
    const std::string& to = conv.to;
    const int n = static_cast<int>(source.size());
    const int m = static_cast<int>(to.size());
    auto replacement = [&](int k, int byte) {
      cells->emplace_back(b + k * 64, static_cast<unsigned char>(byte));
    };
    if (conv.marked_up.empty() && !conv.sound_mark) {
      if (m == n) {
        int common = 0;
        while (common < n && source[common] == to[common]) ++common;
        const int k = n - common;
        if (k < n || n == 2) {
          for (int j = 1; j <= k; ++j) replacement(j, to[n - j]);
          return 242 + k;
        }
      } else if (m < n && n <= 3) {
        for (int j = 1; j <= m; ++j) replacement(j, to[m - j]);
        return n == 2 ? 246 : (m == 1 ? 247 : 248);
      }
    }
    const int index = RemapFor(c, conv);
    if (conv.sound_mark) {
      if (index > 0xFF) Fail("sound-mark remap beyond the first 256");
      replacement(1, index);
      return 252;
    }
    if (index <= 0xFF) {
      replacement(1, index);
      return 249;
    }
    replacement(1, index & 0xFF);
    replacement(2, index >> 8);
    return 250;
  }

  int Inner(const std::string& prefix) {
    const int lead = static_cast<unsigned char>(prefix[0]);
    const int remaining = SequenceLength(lead) - static_cast<int>(prefix.size());
    Cells cells;
    int lo, hi;
    ContinuationRange(lead, static_cast<int>(prefix.size()), &lo, &hi);
    for (int b = 0x80; b <= 0xBF; ++b) {
      int value = 240;
      if (b >= lo && b <= hi) {
        const std::string next = prefix + static_cast<char>(b);
        value = remaining == 1 ? FinalEntry(next, b, &cells)
                               : kStateRef + Inner(next);
      }
      cells.emplace_back(b, value);
    }
    std::sort(cells.begin(), cells.end());
    const auto it = ids_.find(cells);
    if (it != ids_.end()) return it->second;
    const int id = static_cast<int>(rows_.size());
    rows_.push_back(cells);
    ids_[cells] = id;
    return id;
  }

  // Gives each row the lowest state number whose cells are all free; rows
  // are placed after the rows they lead to, the start row first at 0.
  Table Place(const std::string& name) {
    std::vector<int> table;
    std::vector<int> state_of(rows_.size(), -1);
    auto fits = [&](int s, const Cells& cells) {
      for (const auto& cell : cells) {
        const size_t at = static_cast<size_t>(s * 64 + cell.first);
        if (at < table.size() && table[at] >= 0) return false;
      }
      return true;
    };
    auto put = [&](int s, const Cells& cells) {
      for (const auto& cell : cells) {
        const size_t at = static_cast<size_t>(s * 64 + cell.first);
        if (at >= table.size()) table.resize(at + 1, -1);
        int value = cell.second;
        if (value >= kStateRef) value = state_of[value - kStateRef];
        if (value < 0) Fail("row placed before a row it leads to");
        table[at] = value;
      }
    };
    // The start row's cells are claimed before its successors are known.
    for (const auto& cell : rows_[0]) {
      if (static_cast<size_t>(cell.first) >= table.size()) {
        table.resize(cell.first + 1, -1);
      }
      table[cell.first] = 0;
    }
    for (size_t id = 1; id < rows_.size(); ++id) {
      int s = 1;
      while (!fits(s, rows_[id])) ++s;
      if (s >= 240) Fail(name + " needs state numbers beyond 239");
      state_of[id] = s;
      put(s, rows_[id]);
    }
    state_of[0] = 0;
    put(0, rows_[0]);
    int max_state = 0;
    for (int s : state_of) max_state = std::max(max_state, s);
    // Any byte looked up in any row, and the replacement rows after it, stay
    // inside the table.
    const size_t padded = static_cast<size_t>(max_state * 64 + 256 + 3 * 64);
    if (table.size() < padded) table.resize(padded, -1);
    for (int& v : table) {
      if (v < 0) v = 240;
    }
    Table t;
    t.name = name;
    t.entries = table;
    t.start_region_size = 64;
    return t;
  }

  ConvertFn convert_;
  std::vector<UChar32> first_remaps_;
  std::vector<Cells> rows_;
  std::map<Cells, int> ids_;
  std::vector<std::array<int, 4>> remaps_;
  std::map<UChar32, int> remap_index_;
  std::string pool_;
  std::map<std::string, int> pool_offsets_;
};

std::string Automata() {
  std::ostringstream out;
  out << "// Generated by utf8_table_generator from ICU " << U_ICU_VERSION
      << " (Unicode " << U_UNICODE_VERSION << "). Do not edit.\n"
      << "#include <cstdint>\n\n#include \"util/utf8/internal/utf8statetable.h\"\n\n";
  WriteTable(out, InterchangeTable(), true);
  struct Conv {
    const char* name;
    ConvertFn fn;
    const char* scan_name;  // the scan that stops at what it converts
    int fast_sub, fast_add;
    std::vector<UChar32> first_remaps;
  };
  std::vector<UChar32> sound_mark_letters;
  for (UChar32 c = 0xFF65; c <= 0xFF9F; ++c) {
    if (TakesSoundMark(c)) sound_mark_letters.push_back(c);
  }
  const Conv convs[] = {
      {"utf8cvtfw", WideToNarrow, "utf8scannotfw", 0x20, 0, {}},
      {"utf8cvtfw_an", WideAlphanumToAscii, "utf8scannotfw_an", 0x20, 0, {}},
      {"utf8cvthwk", FullwidthToHalfwidthKatakana, "utf8scannothwk", 0x20, 0, {}},
      {"utf8cvtfolded", CaseMapping(FoldCase), nullptr, 0x5B, 0, {}},
      {"utf8cvtlower", CaseMapping(u_tolower), nullptr, 0x5B, 0, {}},
      {"utf8cvtlowerorigja", LowerJapanese, nullptr, 0x5B, 0, sound_mark_letters},
      {"utf8cvtlowerorig", CaseMapping(u_tolower), nullptr, 0x5B, 0, {}},
      {"utf8cvttitle", CaseMapping(u_totitle), nullptr, 0x20, 0x1F, {}},
      {"utf8cvtupper", CaseMapping(u_toupper), nullptr, 0x20, 0x1F, {}},
  };
  for (const Conv& conv : convs) {
    if (conv.scan_name != nullptr) {
      const ConvertFn fn = conv.fn;
      WriteTable(out, ScanBuilder([fn](UChar32 c) { return Converts(fn, c); })
                          .Build(conv.scan_name),
                 false);
    }
    WriteTable(out,
               ReplaceBuilder(conv.fn, conv.first_remaps)
                   .Build(conv.name, conv.fast_sub, conv.fast_add),
               false);
  }
  return out.str();
}

// ---------------------------------------------------------------------------
// Rune tables: sorted rows of ranges (lo, hi), pairs (lo, hi: every other
// code point from lo) and singletons, for classes; the same with a delta
// stored as 0x100000 + the signed difference, for case mappings.

constexpr int kDeltaBias = 1 << 20;

struct RuneRows {
  std::vector<std::vector<int>> ranges, pairs, singles;
};

// Splits a set of code points (with a delta each; 0 for classes) into the
// three kinds of rows. A pair row only spans code points that are not in
// the set, so that no two rows of one table overlap.
RuneRows SplitRows(const std::map<UChar32, int>& set, bool with_delta) {
  RuneRows rows;
  auto has = [&](UChar32 c, int delta) {
    const auto it = set.find(c);
    return it != set.end() && it->second == delta;
  };
  std::map<UChar32, bool> done;
  for (const auto& [c, delta] : set) {
    if (done[c]) continue;
    std::vector<int> row;
    if (has(c + 1, delta)) {
      UChar32 hi = c;
      while (has(hi + 1, delta)) done[++hi] = true;
      row = {c, hi};
      if (with_delta) row.push_back(kDeltaBias + delta);
      rows.ranges.push_back(row);
    } else if (has(c + 2, delta) && set.count(c + 1) == 0 &&
               !has(c + 3, delta)) {
      UChar32 hi = c;
      while (has(hi + 2, delta) && set.count(hi + 1) == 0 &&
             !has(hi + 3, delta)) {
        hi += 2;
        done[hi] = true;
      }
      row = {c, hi};
      if (with_delta) row.push_back(kDeltaBias + delta);
      rows.pairs.push_back(row);
    } else {
      row = {c};
      if (with_delta) row.push_back(kDeltaBias + delta);
      rows.singles.push_back(row);
    }
    done[c] = true;
  }
  return rows;
}

// The row of `table` that the binary search of the rune functions lands on.
const std::vector<int>* Search(const std::vector<std::vector<int>>& table,
                               UChar32 c) {
  size_t base = 0;
  size_t n = table.size();
  while (n > 1) {
    const size_t m = n / 2;
    if (c >= table[base + m][0]) {
      base += m;
      n -= m;
    } else {
      n = m;
    }
  }
  if (n != 0 && c >= table[base][0]) return &table[base];
  return nullptr;
}

// What the rune functions answer from these rows: the delta, or 0 when no
// row matches (classes: 1 for a match).
int Lookup(const RuneRows& rows, UChar32 c, bool with_delta) {
  const std::vector<int>* r = Search(rows.ranges, c);
  if (r != nullptr && c <= (*r)[1]) return with_delta ? (*r)[2] - kDeltaBias : 1;
  r = Search(rows.pairs, c);
  if (r != nullptr && c <= (*r)[1] && (c - (*r)[0]) % 2 == 0) {
    return with_delta ? (*r)[2] - kDeltaBias : 1;
  }
  r = Search(rows.singles, c);
  if (r != nullptr && c == (*r)[0]) return with_delta ? (*r)[1] - kDeltaBias : 1;
  return 0;
}

void WriteRuneTable(std::ostream& out, const std::string& name,
                    const std::vector<std::vector<int>>& rows, int width) {
  out << "extern const Rune " << name << "[][" << width << "] = {\n";
  if (rows.empty()) Fail(name + " is empty");
  for (const auto& row : rows) {
    out << "{";
    for (int v : row) out << "0x" << std::hex << v << std::dec << ",";
    out << "},\n";
  }
  out << "};\nextern const int " << name << "_size = " << rows.size()
      << ";\n";
}

std::string RuneTables() {
  std::ostringstream out;
  out << "// Generated by utf8_table_generator from ICU " << U_ICU_VERSION
      << " (Unicode " << U_UNICODE_VERSION << "). Do not edit.\n"
      << "#include \"util/utf8/internal/rune_tables.h\"\n\n";
  struct Class {
    const char* name;
    std::function<bool(UChar32)> has;
    bool singles;
  };
  const Class classes[] = {
      {"__isdigit", [](UChar32 c) { return u_charType(c) == U_DECIMAL_DIGIT_NUMBER; }, false},
      {"__isalpha", [](UChar32 c) { return u_isalpha(c) != 0; }, true},
      {"__isupper", [](UChar32 c) { return u_charType(c) == U_UPPERCASE_LETTER; }, true},
      {"__islower", [](UChar32 c) { return u_charType(c) == U_LOWERCASE_LETTER; }, true},
      {"__istitle", [](UChar32 c) {
         return u_charType(c) == U_UPPERCASE_LETTER ||
                u_charType(c) == U_TITLECASE_LETTER;
       }, true},
  };
  for (const Class& k : classes) {
    std::map<UChar32, int> set;
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
      if (k.has(c)) set[c] = 0;
    }
    RuneRows rows = SplitRows(set, false);
    if (!k.singles) {
      // Digits come in runs of ten: ranges only.
      if (!rows.pairs.empty() || !rows.singles.empty()) Fail("isolated digit");
    }
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
      if ((Lookup(rows, c, false) != 0) != k.has(c)) Fail(std::string(k.name) + " mismatch");
    }
    const std::string name = k.name;
    WriteRuneTable(out, name + "r", rows.ranges, 2);
    // isalpha has no pair table; its pair rows are kept as ranges of one.
    if (name == "__isalpha") {
      for (const auto& p : rows.pairs) {
        for (UChar32 c = p[0]; c <= p[1]; c += 2) rows.singles.push_back({c});
      }
      std::sort(rows.singles.begin(), rows.singles.end());
      rows.pairs.clear();
    } else if (k.singles) {
      WriteRuneTable(out, name + "p", rows.pairs, 2);
    }
    if (k.singles) WriteRuneTable(out, name + "s", rows.singles, 1);
  }
  struct Case {
    const char* name;
    UChar32 (*map)(UChar32);
  };
  const Case cases[] = {{"__toupper", u_toupper},
                        {"__tolower", u_tolower},
                        {"__totitle", u_totitle}};
  for (const Case& k : cases) {
    std::map<UChar32, int> set;
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
      if (k.map(c) != c) set[c] = k.map(c) - c;
    }
    const RuneRows rows = SplitRows(set, true);
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
      if (c + Lookup(rows, c, true) != k.map(c)) Fail(std::string(k.name) + " mismatch");
    }
    const std::string name = k.name;
    WriteRuneTable(out, name + "r", rows.ranges, 3);
    WriteRuneTable(out, name + "p", rows.pairs, 3);
    WriteRuneTable(out, name + "s", rows.singles, 2);
  }
  return out.str();
}

void WriteFile(const char* path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) Fail(std::string("cannot write ") + path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) Fail("usage: utf8_table_generator <automata.cc> <runes.cc>");
  WriteFile(argv[1], Automata());
  WriteFile(argv[2], RuneTables());
  return 0;
}
