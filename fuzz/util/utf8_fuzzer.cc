// Text and serialised offset maps from outside: the offset-map reader, the
// UTF-8 validators, repairs, case and width conversions, the automata run
// directly on unchecked bytes, the rune codec and Cord validity. Nothing may
// read or write outside its input or destination, repaired text must be
// valid, and a map that reads must read back the same.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "absl/strings/cord.h"
#include "absl/strings/string_view.h"
#include "absl/types/span.h"
#include "util/utf8/internal/offsetmap.h"
#include "util/utf8/internal/rune.h"
#include "util/utf8/internal/unilib.h"
#include "util/utf8/internal/utf8statetable.h"

namespace {

// It traps instead of returning, so the fuzzer reports a broken property as a crash.
void Require(bool condition) {
  if (!condition) __builtin_trap();
}

// A heap buffer of exactly n bytes, so that any overrun is caught.
struct Buffer {
  // A zero n still allocates one byte, but size and span() stay zero, so callers see an empty
  // destination.
  explicit Buffer(size_t n) : data(new char[n == 0 ? 1 : n]), size(n) {}
  absl::Span<char> span() { return absl::Span<char>(data.get(), size); }
  std::unique_ptr<char[]> data;
  size_t size;
};

// A map that reads corrupt is skipped. One that reads must serialise to bytes that read again
// without corruption and serialise the same way.
void OffsetMaps(absl::string_view input) {
  OffsetMap map(input);
  if (map.corrupt()) return;
  const std::string serialized = map.Serialize();
  OffsetMap again(serialized);
  Require(!again.corrupt());
  Require(again.Serialize() == serialized);
  // Offsets -1 to 39 include a negative index and positions past a short map. The aligned forms
  // get the raw input as both texts.
  for (int i = -1; i < 40; ++i) {
    map.MapForward(i);
    map.MapBack(i);
    map.MapForwardAligned(i, input, input);
    map.MapBackAligned(i, input, input);
  }
  OffsetMap composed;
  // Composition and appending run on the map and its reread copy, and no result is checked.
  OffsetMap::ComposeOffsetMap(&map, &again, &composed);
  map.AppendAll(again);
}

void Validity(absl::string_view text) {
  const bool valid = UniLib::IsStructurallyValid(text);
  // Each repair must give text that its matching validator accepts, whatever the input.
  Require(UniLib::IsStructurallyValid(UniLib::CoerceToStructurallyValid(text, '?')));
  Require(UniLib::IsStructurallyValid(UniLib::CoerceToStructurallyValidWithFFFD(text)));
  Require(UniLib::IsInterchangeValid(UniLib::CoerceToInterchangeValid(text, '?')));
  std::string scratch;
  // The maybe-coercion must return text of exactly the input's length.
  Require(UniLib::MaybeCoerceToStructurallyValid(text, &scratch, '?').size() ==
          text.size());
  // Interchange validity implies structural validity, so interchange-valid text that is not
  // structurally valid breaks the rule.
  Require(!UniLib::IsInterchangeValid(text) || valid);
  UniLib::SpanInterchangeValid7BitAscii(text);
  UniLib::IsValidLatin1(text);
  UniLib::IsUTF8ValidCodepoint(text);
  Require(UniLib::CompleteCharLength(text) <= static_cast<int>(text.size()));
  UniLib::UTF8EscapeString(text);
  absl::string_view trimmed = text;
  UTF8TrimToChars(&trimmed);

  // The same bytes as a Cord of small fragments.
  absl::Cord cord;
  // Three-byte fragments put many multibyte sequences across chunk edges, and the Cord validators
  // must still give the flat-string answers.
  for (size_t at = 0; at < text.size(); at += 3) {
    // The empty releaser is enough because text outlives the cord, which ends with this function.
    cord.Append(absl::MakeCordFromExternal(text.substr(at, 3), [] {}));
  }
  Require(UniLib::IsStructurallyValid(cord) == valid);
  Require(UniLib::IsInterchangeValid(cord) == UniLib::IsInterchangeValid(text));
}

void Conversions(absl::string_view text, size_t capacity) {
  UniLib::ToFolded(text);
  UniLib::ToLower(text);
  UniLib::ToUpper(text);
  UniLib::ToTitle(text);
  OffsetMap map;
  UniLib::ToLowerHack(text.data(), static_cast<int>(text.size()), true, &map);
  UniLib::FullwidthToHalfwidth(text, false);
  UniLib::FullwidthToHalfwidth(text, true);
  UniLib::FullwidthAlphanumToHalfwidth(text);
  UniLib::FullwidthKatakanaToHalfwidth(text);

  // The capacity comes from the first input byte, 0 to 255, so the destination is often smaller
  // than the converted text and writers must stop short.
  Buffer out(capacity);
  int consumed = 0, filled = 0;
  OffsetMap lowered;
  UniLib::ToLower(text.data(), static_cast<int>(text.size()), out.data.get(),
                  static_cast<int>(capacity), &consumed, &filled, &lowered);
  // filled must never exceed the destination size, even when conversion stops partway.
  Require(filled <= static_cast<int>(capacity));
  UniLib::FullwidthToHalfwidth(text, out.span(), false, &consumed, &filled);
  Require(filled <= static_cast<int>(capacity));

  // The automata on the unchecked bytes.
  const UTF8StateMachineObj* const scans[] = {
      &utf8acceptinterchange_obj, &utf8scannotfw_obj, &utf8scannotfw_an_obj,
      &utf8scannothwk_obj};
  // Each scanner reports in n how many bytes it accepted, and that count must lie within the text.
  for (const UTF8StateMachineObj* st : scans) {
    int n = 0;
    UTF8GenericScan(st, text, &n);
    Require(n >= 0 && n <= static_cast<int>(text.size()));
  }
  const UTF8StateMachineObj* const converters[] = {
      &utf8cvtfw_obj,        &utf8cvtfw_an_obj,       &utf8cvthwk_obj,
      &utf8cvtfolded_obj,    &utf8cvtlower_obj,       &utf8cvtlowerorigja_obj,
      &utf8cvtlowerorig_obj, &utf8cvttitle_obj,       &utf8cvtupper_obj};
  for (const UTF8StateMachineObj* st : converters) {
    int changed = 0;
    OffsetMap edits;
    UTF8GenericReplace(st, text, out.span(), false, &consumed, &filled,
                       &changed, &edits);
    Require(filled <= static_cast<int>(capacity));
    Require(consumed <= static_cast<int>(text.size()));
    // The edit map must send the consumed input length no further than the output written.
    Require(edits.MapForward(consumed) <= filled);
  }
}

void Runes(absl::string_view text) {
  // The copy adds the terminating NUL that utflen and utfecpy need, since the view has none. An
  // embedded NUL ends those two early.
  std::string terminated(text);
  const char* s = terminated.c_str();
  int at = 0;
  const int n = static_cast<int>(text.size());
  while (at < n) {
    Rune r;
    const int length = charntorune(&r, s + at, n - at);
    // A zero or negative length still advances by one byte, so the loop always ends.
    at += length > 0 ? length : 1;
  }
  utfnlen(s, static_cast<long>(text.size()));
  utflen(s);
  char copy[8];
  // The end pointer is the only bound on writing into the eight-byte copy.
  utfecpy(copy, copy + sizeof(copy), s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Empty input has no capacity byte. The first byte sets the destination capacity and the rest is
  // the text.
  if (size == 0) return 0;
  const size_t capacity = data[0];
  const absl::string_view input(reinterpret_cast<const char*>(data + 1),
                                size - 1);
  OffsetMaps(input);
  Validity(input);
  Conversions(input, capacity);
  Runes(input);
  return 0;
}
