/*
 * Gives ByteSink and ByteSource their default behaviour and implements a string-backed sink. The
 * base sink copies external memory and then releases it, never asks for external memory, and
 * flushes nothing. CopyTo moves bytes by looping Peek, Append and Skip until n bytes have moved or
 * the source runs dry.
 */
#include "strings/bytestream.h"

#include <algorithm>
#include <limits>

namespace TESSELOx_strings {

ByteSink::~ByteSink() = default;

void ByteSink::Append(absl::string_view data) {
  Append(data.data(), data.size());
}

void ByteSink::AppendExternalMemory(absl::string_view data, void* arg,
                                    void (*release)(void*)) {
  Append(data);
  // release runs right after the copy, so the caller may free the memory as soon as this returns.
  release(arg);
}

size_t ByteSink::MinAppendExternalMemoryLength() const {
  // The maximum size_t means no piece is ever long enough to be handed over instead of copied.
  return std::numeric_limits<size_t>::max();
}

void ByteSink::Flush() {}

TypeId ByteSink::GetTypeId() const { return TypeId::Of<ByteSink>(); }

ByteSource::~ByteSource() = default;

void ByteSource::CopyTo(ByteSink* sink, size_t n) {
  while (n > 0) {
    const absl::string_view piece = Peek();
    // An empty Peek marks the end of the source, so a request larger than what is left stops
    // early.
    if (piece.empty()) break;
    const size_t m = std::min(piece.size(), n);
    sink->Append(piece.data(), m);
    Skip(m);
    n -= m;
  }
}

void StringByteSink::Append(const char* bytes, size_t n) {
  dest_->append(bytes, n);
}

TypeId StringByteSink::GetTypeId() const {
  return TypeId::Of<StringByteSink>();
}

}  // namespace TESSELOx_strings
