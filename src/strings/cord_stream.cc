/*
 * Gives the Cord settings their defaults and implements the Cord sink and reader. The reader keeps
 * a chunk iterator and a count of bytes left in step. Peek shows the rest of the current chunk and
 * Skip moves both, and the other reads build on these two or on ReadCord. CopyTo copies below the
 * sharing threshold and hands a Cord sink one shared sub-Cord. For other sinks it passes large
 * fragments as external memory held by a heap Cord.
 */
#include "strings/cord_stream.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "absl/base/internal/raw_logging.h"
#include "base/logging.h"
#include "strings/cord_settings.h"

namespace TESSELOx_strings {
namespace cord_settings {

// Each CopyTo call loads this with relaxed order, so a later store takes effect from the next call
// on.
std::atomic<int32_t> copy_sharing_threshold{512};
std::atomic<bool> cord_steals_from_rvalue_strings{false};
std::atomic<bool> shallow_subcords_enabled{false};

}  // namespace cord_settings
}  // namespace TESSELOx_strings

namespace {

// CopyTo pairs this release callback with a heap Cord; deleting that Cord drops its reference to
// the reader's storage.
void DeleteCord(void* cord) { delete static_cast<absl::Cord*>(cord); }

}  // namespace

void TESSELOx_CordByteSink::Append(const char* bytes, size_t n) {
  dest_->Append(absl::string_view(bytes, n));
}

void TESSELOx_CordByteSink::AppendExternalMemory(absl::string_view data,
                                                 void* arg,
                                                 void (*release)(void*)) {
  // Nothing is appended, but the caller's release must still run once.
  if (data.empty()) {
    release(arg);
    return;
  }
  dest_->Append(absl::MakeCordFromExternal(
      data, [arg, release](absl::string_view) { release(arg); }));
}

TESSELOx_strings::TypeId TESSELOx_CordByteSink::GetTypeId() const {
  return TESSELOx_strings::TypeId::Of<TESSELOx_CordByteSink>();
}

void TESSELOx_CordReader::ResetInternal(const absl::Cord* cord) {
  cord_ = cord;
  position_ = cord->char_begin();
  remaining_ = cord->size();
}

absl::string_view TESSELOx_CordReader::Peek() {
  if (remaining_ == 0) return absl::string_view();
  return absl::Cord::ChunkRemaining(position_);
}

void TESSELOx_CordReader::Skip(size_t n) {
  n = std::min(n, remaining_);
  if (n == 0) return;
  absl::Cord::Advance(&position_, n);
  remaining_ -= n;
}

bool TESSELOx_CordReader::ReadFragment(absl::string_view* fragment) {
  *fragment = Peek();
  if (fragment->empty()) return false;
  Skip(fragment->size());
  return true;
}

void TESSELOx_CordReader::ReadN(size_t n, char* dst) {
  // A CHECK failure ends the process. Each pass copies at most one chunk, e.g. 4 bytes read at the
  // start of "defg" take one pass.
  CHECK_LE(n, Available());
  while (n > 0) {
    const absl::string_view piece = Peek();
    const size_t m = std::min(piece.size(), n);
    std::memcpy(dst, piece.data(), m);
    dst += m;
    n -= m;
    Skip(m);
  }
}

bool TESSELOx_CordReader::Read32(uint32_t* value) {
  return ReadValue(value);
}

bool TESSELOx_CordReader::Read64(uint64_t* value) {
  return ReadValue(value);
}

absl::Cord TESSELOx_CordReader::ReadCord(size_t n) {
  if (n == 0) return absl::Cord();
  if (n > Available()) {
    ABSL_RAW_LOG(ERROR, "CordReader::ReadCord() overran input.");
    n = Available();
  }
  // n can equal the Cord's size only before anything was read, since n never exceeds remaining_;
  // then the whole Cord is returned and all its chunks are shared.
  if (n == cord_->size()) {
    Skip(n);
    return *cord_;
  }
  remaining_ -= n;
  return absl::Cord::AdvanceAndRead(&position_, n);
}

void TESSELOx_CordReader::CopyTo(TESSELOx_strings::ByteSink* sink, size_t n) {
  const int32_t threshold = TESSELOx_strings::cord_settings::
      copy_sharing_threshold.load(std::memory_order_relaxed);
  // The cast keeps the comparison signed; e.g. n = 100 against the default 512 sends all 100 bytes
  // through the base class's copy.
  if (static_cast<int64_t>(n) < threshold) {
    ByteSource::CopyTo(sink, n);
    return;
  }
  // The type id lets a Cord sink be recognised and given a sub-Cord that shares the source's
  // chunks.
  if (sink->GetTypeId() ==
      TESSELOx_strings::TypeId::Of<TESSELOx_CordByteSink>()) {
    static_cast<TESSELOx_CordByteSink*>(sink)->cord()->Append(ReadCord(n));
    return;
  }
  const size_t external = sink->MinAppendExternalMemoryLength();
  while (n > 0) {
    const absl::string_view fragment = Peek();
    if (fragment.empty()) {
      ABSL_RAW_LOG(ERROR, "CordReader::CopyTo() overran input.");
      return;
    }
    const size_t m = std::min(fragment.size(), n);
    // Fragments of at least the sink's minimum go as external memory; shorter ones, such as a
    // 4-byte "head", are copied.
    if (m >= external) {
      // The piece keeps a reference to the storage until the sink lets go.
      auto piece = std::make_unique<absl::Cord>(ReadCord(m));
      // When the piece is flat, its bytes are handed over with the heap Cord as owner, and
      // DeleteCord frees that Cord when the sink lets go. Otherwise its chunks are copied and the
      // piece is destroyed here.
      const absl::optional<absl::string_view> flat = piece->TryFlat();
      if (flat.has_value()) {
        sink->AppendExternalMemory(*flat, piece.release(), DeleteCord);
      } else {
        for (absl::string_view chunk : piece->Chunks()) sink->Append(chunk);
      }
    } else {
      sink->Append(fragment.data(), m);
      Skip(m);
    }
    n -= m;
  }
}
