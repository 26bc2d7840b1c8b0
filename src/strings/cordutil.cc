/*
 * Cord utilities built on the Cord reader and sink. Case mapping and C escaping walk the input
 * fragment by fragment with Peek. A fragment that needs no change goes through CopyTo, which
 * shares it with a Cord sink when it is large enough, and a fragment that does change is replaced
 * by a new string. Unescaping holds fragments back while an escape may run across a boundary. The
 * other helpers work on chunks directly or through Subcord, RemoveSuffix and append buffers.
 */
#include "strings/cordutil.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "absl/strings/ascii.h"
#include "absl/strings/cord_buffer.h"
#include "absl/strings/escaping.h"
#include "absl/strings/str_cat.h"
#include "strings/bytestream.h"
#include "strings/cord_stream.h"

namespace {

// Maps every fragment of `cord` that has a byte passing `changes` through
// `map`; the other fragments are shared.
absl::Cord MapCord(const absl::Cord& cord, bool (*changes)(unsigned char),
                   char (*map)(unsigned char)) {
  absl::Cord result;
  TESSELOx_CordByteSink sink(&result);
  TESSELOx_CordReader reader(cord);
  for (absl::string_view fragment = reader.Peek(); !fragment.empty();
       fragment = reader.Peek()) {
    if (std::none_of(fragment.begin(), fragment.end(),
                     [&](char c) { return changes(static_cast<unsigned char>(c)); })) {
      // CopyTo still copies fragments under the sharing threshold.
      reader.CopyTo(&sink, fragment.size());
      continue;
    }
    std::string mapped(fragment);
    for (char& c : mapped) c = map(static_cast<unsigned char>(c));
    // When the mapped copy is longer than 15 bytes, its buffer is handed over rather than copied
    // again.
    result.Append(TESSELOx_CordFromStringDestructive(&mapped));
    reader.Skip(fragment.size());
  }
  return result;
}

bool IsLower(unsigned char c) { return absl::ascii_islower(c); }
bool IsUpper(unsigned char c) { return absl::ascii_isupper(c); }
char ToUpper(unsigned char c) { return absl::ascii_toupper(c); }
char ToLower(unsigned char c) { return absl::ascii_tolower(c); }

void BytesCEscape(TESSELOx_strings::ByteSource* source,
                  TESSELOx_strings::ByteSink* sink) {
  for (absl::string_view fragment = source->Peek(); !fragment.empty();
       fragment = source->Peek()) {
    const std::string escaped = absl::CEscape(fragment);
    // Equal output means the fragment has nothing to escape, so it is passed on as it is.
    if (escaped == fragment) {
      source->CopyTo(sink, fragment.size());
    } else {
      sink->Append(escaped);
      source->Skip(fragment.size());
    }
  }
}

bool BytesCUnescape(TESSELOx_strings::ByteSource* source,
                    TESSELOx_strings::ByteSink* sink) {
  std::string pending;
  std::string unescaped;
  for (absl::string_view fragment = source->Peek(); !fragment.empty();
       fragment = source->Peek()) {
    // An escape may go on in the next fragment.
    const bool open = source->Available() > fragment.size() &&
                      absl::ascii_isxdigit(static_cast<unsigned char>(fragment.back()));
    if (!pending.empty()) {
      pending.append(fragment.data(), fragment.size());
      // Held text is written only once it ends on a fragment that cannot continue an escape and it
      // unescapes as a whole. Text with a bad escape stays held to the end.
      if (!open && absl::CUnescape(pending, &unescaped)) {
        sink->Append(unescaped);
        pending.clear();
      }
      source->Skip(fragment.size());
    } else if (open || !absl::CUnescape(fragment, &unescaped)) {
      pending.assign(fragment.data(), fragment.size());
      source->Skip(fragment.size());
    } else if (unescaped == fragment) {
      source->CopyTo(sink, fragment.size());
    } else {
      sink->Append(unescaped);
      source->Skip(fragment.size());
    }
  }
  // False when held text never unescaped. For example, with "ok " then "bad\", "ok " is written
  // and the rest is dropped.
  return pending.empty();
}

}  // namespace

absl::Cord TESSELOx_UpperCord(const absl::Cord& cord) {
  return MapCord(cord, IsLower, ToUpper);
}

absl::Cord TESSELOx_LowerCord(const absl::Cord& cord) {
  return MapCord(cord, IsUpper, ToLower);
}

absl::Cord TESSELOx_CordCEscape(const absl::Cord& cord) {
  absl::Cord result;
  TESSELOx_CordByteSink sink(&result);
  TESSELOx_CordReader reader(cord);
  BytesCEscape(&reader, &sink);
  return result;
}

std::string TESSELOx_CordCEscapeString(const absl::Cord& cord) {
  std::string result;
  result.reserve(2 * cord.size());
  TESSELOx_strings::StringByteSink sink(&result);
  TESSELOx_CordReader reader(cord);
  BytesCEscape(&reader, &sink);
  return result;
}

bool TESSELOx_CordCUnescape(const absl::Cord& cord, absl::Cord* out) {
  // Cleared first, so on failure out holds only what was unescaped before the held text.
  out->Clear();
  TESSELOx_CordByteSink sink(out);
  TESSELOx_CordReader reader(cord);
  return BytesCUnescape(&reader, &sink);
}

bool TESSELOx_CordCUnescapeString(const absl::Cord& cord, std::string* out) {
  out->clear();
  out->reserve(2 * cord.size());
  TESSELOx_strings::StringByteSink sink(out);
  TESSELOx_CordReader reader(cord);
  return BytesCUnescape(&reader, &sink);
}

absl::Cord TESSELOx_CordToHex(const absl::Cord& cord) {
  absl::Cord result;
  // Each byte maps to two digits on its own, so chunks can be encoded separately: "\x01\xAB" and
  // "z" give "01ab7a".
  for (absl::string_view chunk : cord.Chunks()) {
    result.Append(absl::BytesToHexString(chunk));
  }
  return result;
}

std::string TESSELOx_CordToHexString(const absl::Cord& cord) {
  std::string result;
  result.reserve(2 * cord.size());
  for (absl::string_view chunk : cord.Chunks()) {
    result += absl::BytesToHexString(chunk);
  }
  return result;
}

absl::Cord TESSELOx_TruncateIfLong(const absl::Cord& cord, size_t max) {
  absl::Cord result = cord;
  const size_t size = cord.size();
  // For example, 20 bytes with max 5 keep "01234" and gain "...(length 20)"; a size equal to max
  // is left as it is.
  if (size > max) {
    result.RemoveSuffix(size - max);
    result.Append(absl::StrCat("...(length ", size, ")"));
  }
  return result;
}

absl::Cord TESSELOx_CordFromStringDestructive(std::string* s) {
  absl::Cord result;
  // Long strings are moved into a heap string whose buffer the Cord references until its releaser
  // deletes it; short ones are copied.
  if (s->size() > 15) {
    auto* owned = new std::string(std::move(*s));
    result = absl::MakeCordFromExternal(*owned, [owned] { delete owned; });
  } else {
    result = absl::Cord(*s);
  }
  s->clear();
  return result;
}

int TESSELOx_CordFind(const absl::Cord& cord, char c) {
  size_t offset = 0;
  for (absl::string_view chunk : cord.Chunks()) {
    const void* hit = std::memchr(chunk.data(), c, chunk.size());
    if (hit != nullptr) {
      // The offset of the earlier chunks plus the index in this one, e.g. 6 + 1 = 7 for 'x' in
      // "abc", "def", "gxh".
      return static_cast<int>(offset + (static_cast<const char*>(hit) - chunk.data()));
    }
    offset += chunk.size();
  }
  return -1;
}

void TESSELOx_CordResize(absl::Cord* cord, size_t new_size, char fill) {
  const size_t size = cord->size();
  if (new_size < size) {
    cord->RemoveSuffix(size - new_size);
    return;
  }
  size_t missing = new_size - size;
  bool first = true;
  while (missing > 0) {
    // The first buffer may reuse spare room at the Cord's end and can already hold bytes, so
    // filling starts at its length; later buffers are new. The loop runs until every missing byte
    // is filled.
    absl::CordBuffer buffer = first ? cord->GetAppendBuffer(missing)
                                    : absl::CordBuffer::CreateWithDefaultLimit(missing);
    first = false;
    const size_t n = std::min(missing, buffer.capacity() - buffer.length());
    std::memset(buffer.data() + buffer.length(), fill, n);
    buffer.IncreaseLengthBy(n);
    cord->Append(std::move(buffer));
    missing -= n;
  }
}

void TESSELOx_CordSetByte(absl::Cord* cord, size_t position, char c) {
  const size_t size = cord->size();
  if (position >= size) return;
  // The bytes after the position are taken before the cut. For example, "abcdef" at 3 keeps "abc",
  // then appends 'X' and "ef".
  const absl::Cord rest = cord->Subcord(position + 1, size - position - 1);
  cord->RemoveSuffix(size - position);
  cord->Append(absl::string_view(&c, 1));
  cord->Append(rest);
}

absl::Cord TESSELOx_CordPrefixSuccessor(const absl::Cord& cord) {
  // The last byte that is not 0xFF, found chunk by chunk.
  size_t offset = 0;
  size_t last = 0;
  bool found = false;
  unsigned char byte = 0;
  for (absl::string_view chunk : cord.Chunks()) {
    // Later chunks overwrite the result, so the last non-0xFF byte of the whole Cord wins.
    for (size_t i = chunk.size(); i > 0; --i) {
      const unsigned char b = static_cast<unsigned char>(chunk[i - 1]);
      if (b != 0xFF) {
        last = offset + i - 1;
        byte = b;
        found = true;
        break;
      }
    }
    offset += chunk.size();
  }
  if (!found) return absl::Cord();
  // The bytes before it are kept and it is raised by one, which cannot wrap because it is not
  // 0xFF: "a\xFF\xFF" gives "b".
  absl::Cord result = cord.Subcord(0, last);
  const char next = static_cast<char>(byte + 1);
  result.Append(absl::string_view(&next, 1));
  return result;
}

absl::Cord TESSELOx_CordImmediateSuccessor(const absl::Cord& cord) {
  absl::Cord result = cord;
  // The explicit length makes the NUL a byte of the view.
  result.Append(absl::string_view("\0", 1));
  return result;
}
