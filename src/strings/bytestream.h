// Byte streams: a sink that bytes are appended to and a source that bytes
// are read from piece by piece, so that producers and consumers of bytes
// need not know each other's storage. A sink may take pieces of memory it
// does not own (AppendExternalMemory) and tells its concrete type through a
// type token, so that a source can hand a sink of a known type its bytes
// without copying them.
//
//   std::string out;
//   TESSELOx_strings::StringByteSink sink(&out);
//   source->CopyTo(&sink, source->Available());
//
// Sinks and sources are used by one thread at a time.
#ifndef STRINGS_BYTESTREAM_H_
#define STRINGS_BYTESTREAM_H_

#include <cstddef>
#include <string>

#include "absl/strings/string_view.h"

namespace TESSELOx_strings {

// One distinct value per type, for comparison only.
class TypeId {
 public:
  template <typename T>
  static TypeId Of() {
    static const char token = 0;
    return TypeId(&token);
  }
  friend bool operator==(TypeId a, TypeId b) { return a.token_ == b.token_; }
  friend bool operator!=(TypeId a, TypeId b) { return a.token_ != b.token_; }

 private:
  explicit TypeId(const void* token) : token_(token) {}
  const void* token_;
};

class ByteSink {
 public:
  ByteSink() = default;
  ByteSink(const ByteSink&) = delete;
  ByteSink& operator=(const ByteSink&) = delete;
  virtual ~ByteSink();

  // Append(data.data(), data.size()).
  virtual void Append(absl::string_view data);
  virtual void Append(const char* bytes, size_t n) = 0;
  // Appends `data`, which the sink does not own: release(arg) is called once
  // the sink no longer needs it. This base copies the bytes and releases at
  // once.
  virtual void AppendExternalMemory(absl::string_view data, void* arg,
                                    void (*release)(void*));
  // The shortest piece worth handing over as external memory rather than
  // copying; this base never wants one.
  virtual size_t MinAppendExternalMemoryLength() const;
  // Makes what was appended visible to whoever reads the destination.
  virtual void Flush();
  // The type token of the concrete sink, or of ByteSink.
  virtual TypeId GetTypeId() const;
};

class ByteSource {
 public:
  ByteSource() = default;
  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;
  virtual ~ByteSource();

  // Bytes left to read.
  virtual size_t Available() const = 0;
  // The next contiguous bytes, without consuming them; empty only at the end.
  virtual absl::string_view Peek() = 0;
  // Consumes n bytes, at most Available().
  virtual void Skip(size_t n) = 0;
  // Moves the next n bytes (fewer when the source ends first) to `sink`:
  // this base copies them through Peek, Append and Skip.
  virtual void CopyTo(ByteSink* sink, size_t n);
};

// Appends to a string that the sink does not own.
class StringByteSink : public ByteSink {
 public:
  explicit StringByteSink(std::string* dest) : dest_(dest) {}
  using ByteSink::Append;
  void Append(const char* bytes, size_t n) override;
  TypeId GetTypeId() const override;

 private:
  std::string* const dest_;
};

}  // namespace TESSELOx_strings

#endif  // STRINGS_BYTESTREAM_H_
