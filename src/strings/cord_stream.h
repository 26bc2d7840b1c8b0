// Cords in the byte streams of the strings library: a sink that appends to
// a Cord and a source that reads a Cord fragment by fragment. Between the
// two nothing is copied that can be shared: the reader hands a Cord sink
// pieces of its own Cord, and other sinks that accept external memory
// pieces of 512 bytes and more that hold a reference to the Cord's storage.
//
//   absl::Cord out;
//   TESSELOx_CordByteSink sink(&out);
//   TESSELOx_CordReader reader(in);
//   reader.CopyTo(&sink, reader.Available());   // shares in's storage
#ifndef STRINGS_CORD_STREAM_H_
#define STRINGS_CORD_STREAM_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "absl/strings/cord.h"
#include "absl/strings/string_view.h"
#include "strings/bytestream.h"

// Appends to a Cord that the sink does not own.
class TESSELOx_CordByteSink : public TESSELOx_strings::ByteSink {
 public:
  explicit TESSELOx_CordByteSink(absl::Cord* dest) : dest_(dest) {}
  using ByteSink::Append;
  void Append(const char* bytes, size_t n) override;
  // Appends without copying; release(arg) runs once the Cord lets go.
  void AppendExternalMemory(absl::string_view data, void* arg,
                            void (*release)(void*)) override;
  size_t MinAppendExternalMemoryLength() const override { return 512; }
  TESSELOx_strings::TypeId GetTypeId() const override;

  absl::Cord* cord() const { return dest_; }

 private:
  absl::Cord* const dest_;
};

// Reads a Cord, which must outlive the reader and stay unchanged.
class TESSELOx_CordReader : public TESSELOx_strings::ByteSource {
 public:
  explicit TESSELOx_CordReader(const absl::Cord& cord) { ResetInternal(&cord); }
  // A temporary Cord would not outlive the reader.
  explicit TESSELOx_CordReader(absl::Cord&& cord) = delete;

  size_t Available() const override { return remaining_; }
  // The rest of the current fragment; empty at the end.
  absl::string_view Peek() override;
  // Moves n bytes on, or to the end when fewer remain.
  void Skip(size_t n) override;
  // Hands the next n bytes to `sink`, sharing the Cord's storage with a Cord
  // sink, or as external memory with a sink that takes it. Logs an error
  // when fewer than n bytes remain and moves what there is.
  void CopyTo(TESSELOx_strings::ByteSink* sink, size_t n) override;

  // The rest of the current fragment, consumed; false at the end.
  bool ReadFragment(absl::string_view* fragment);
  // Copies the next n bytes to dst; n above Available() ends the process.
  void ReadN(size_t n, char* dst);
  // The next 4 or 8 bytes in the machine's byte order; false, with nothing
  // consumed, when fewer remain.
  bool Read32(uint32_t* value);
  bool Read64(uint64_t* value);
  // The next n bytes as a Cord sharing the reader's Cord (pieces of 15 bytes
  // or fewer are copied). Logs an error when fewer remain and returns those.
  absl::Cord ReadCord(size_t n);

 private:
  void ResetInternal(const absl::Cord* cord);
  // The next sizeof(T) bytes as a T; false when fewer remain.
  template <typename T>
  bool ReadValue(T* value) {
    if (Available() < sizeof(T)) return false;
    char bytes[sizeof(T)];
    ReadN(sizeof(bytes), bytes);
    std::memcpy(value, bytes, sizeof(bytes));
    return true;
  }

  const absl::Cord* cord_ = nullptr;
  absl::Cord::CharIterator position_;
  size_t remaining_ = 0;
};

#endif  // STRINGS_CORD_STREAM_H_
