/*
 * Implements the ktrace packers, the atomic mirror of the annotations flag and the process-wide
 * bitset of name hashes already announced.
 */
#include "base/tracecontext_ktrace.h"

#include <cstdio>

#include "absl/flags/flag.h"
#include "absl/strings/str_cat.h"
#include "base/logging.h"

namespace base {
namespace ktrace {
namespace internal {
std::atomic<bool> rpc_add_ktrace_annotations{false};
}  // namespace internal
}  // namespace ktrace
}  // namespace base

// Each flag update copies the value into the mirror, so readers can load an atomic instead of the
// flag.
ABSL_FLAG(bool, rpc_add_ktrace_annotations, false,
          "Add RPC annotations to kernel trace events.")
    .OnUpdate([] {
      base::ktrace::internal::rpc_add_ktrace_annotations.store(
          absl::GetFlag(FLAGS_rpc_add_ktrace_annotations),
          std::memory_order_relaxed);
    });
ABSL_FLAG(bool, rpc_add_ktrace_clear_once, true,
          "Forget the announced names at the next name packing.");
ABSL_FLAG(bool, rpc_add_ktrace_set_once, false,
          "Mark every name as announced at the next name packing.");

namespace base {
namespace ktrace {
namespace {

// Larger sizes have their top bit at 14 or above, so their packed form starts at 14 << 11 = 0x7000
// and never overlaps a small size.
constexpr uint32_t kSmallSizes = 0x6000;

// One bit per 16-bit name hash already announced. Updated without a lock:
// a race can only announce a name twice.
constexpr int kAnnouncedWords = 65536 / 64;
// 1024 words of 64 bits give one bit for each of the 65536 hashes.
std::atomic<uint64_t> announced[kAnnouncedWords];

void Announce(const char* text, int log_line) {
  std::fprintf(stderr, "%s\n", text);
  WriteLogMessage(absl::LogSeverity::kInfo, "base/tracecontext-ktrace",
                  log_line, text);
}

}  // namespace

uint16_t PackRpcidTo16(uint64_t id) { return static_cast<uint16_t>(id); }

uint16_t PackSizeTo16(uint32_t size) {
  if (size < kSmallSizes) return static_cast<uint16_t>(size);
  // Size is at least 0x6000, so clz has a nonzero input and top - 3 is at least 11, keeping the
  // three bits clear of the low byte.
  const int top = 31 - __builtin_clz(size);
  return static_cast<uint16_t>((top << 11) | (((size >> (top - 3)) & 7) << 8) |
                               (size & 0xFF));
}

uint32_t UnPackSizeFrom16(uint32_t packed) {
  packed &= 0xFFFF;
  if (packed < kSmallSizes) return packed;
  return ((8 | ((packed >> 8) & 7)) << ((packed >> 11) - 3)) | (packed & 0xFF);
}

uint16_t PackNameTo16(std::string_view name) {
  uint32_t hash = 0;
  for (unsigned char byte : name) {
    // Rotates the 16-bit hash left by 5, then XORs in the byte: "a" gives 0x61, and "ab" gives
    // 0xC20 ^ 0x62 = 0xC42.
    hash = (((hash << 5) | (hash >> 11)) & 0xFFFF) ^ byte;
  }
  if (absl::GetFlag(FLAGS_rpc_add_ktrace_clear_once)) {
    Announce("PackNameTo16=clear once", 146);
    for (auto& word : announced) word.store(0, std::memory_order_relaxed);
    absl::SetFlag(&FLAGS_rpc_add_ktrace_clear_once, false);
  }
  if (absl::GetFlag(FLAGS_rpc_add_ktrace_set_once)) {
    Announce("PackNameTo16=set once", 157);
    for (auto& word : announced) {
      word.store(~uint64_t{0}, std::memory_order_relaxed);
    }
    absl::SetFlag(&FLAGS_rpc_add_ktrace_set_once, false);
  }
  const uint64_t bit = uint64_t{1} << (hash % 64);
  // fetch_or returns the old word, so only the call that sets the bit prints the name.
  if ((announced[hash / 64].fetch_or(bit, std::memory_order_relaxed) & bit) ==
      0) {
    std::fprintf(stderr, "PackNameTo16 %u;%.*s\n", hash,
                 static_cast<int>(name.size()), name.data());
    WriteLogMessage(absl::LogSeverity::kInfo, "base/tracecontext-ktrace", 169,
                    absl::StrCat("PackNameTo16 ", hash, ";",
                                 absl::string_view(name.data(), name.size())));
  }
  return static_cast<uint16_t>(hash);
}

}  // namespace ktrace
}  // namespace base
