// Packing of RPC annotations into the 16-bit fields of kernel trace events:
// identifiers, sizes (exact below 0x6000, else the top four bits and the
// low byte) and names (a 16-bit hash, announced once per process on stderr
// so that a reader can map hashes back to names).
#ifndef BASE_TRACECONTEXT_KTRACE_H_
#define BASE_TRACECONTEXT_KTRACE_H_

#include <atomic>
#include <cstdint>
#include <string_view>

#include "absl/flags/declare.h"

ABSL_DECLARE_FLAG(bool, rpc_add_ktrace_annotations);
// One-shot: forget (clear_once) or mark (set_once) every announced name at
// the next PackNameTo16; the flag then turns itself off.
ABSL_DECLARE_FLAG(bool, rpc_add_ktrace_clear_once);
ABSL_DECLARE_FLAG(bool, rpc_add_ktrace_set_once);

namespace base {
namespace ktrace {

// The low 16 bits of `id`.
uint16_t PackRpcidTo16(uint64_t id);

// Sizes below 0x6000 unchanged; larger ones as the index of their highest
// set bit (bits 11 to 15), the three bits below it (8 to 10) and their low
// byte. Packed large sizes are at least 0x7000.
uint16_t PackSizeTo16(uint32_t size);
// The inverse, exact below 0x6000; bits of large sizes that packing drops
// come back as zero. Only the low 16 bits of `packed` are read.
uint32_t UnPackSizeFrom16(uint32_t packed);

// A 16-bit hash of `name` (0 for the empty name). The first time a hash is
// seen, "PackNameTo16 <hash>;<name>" is written to stderr.
uint16_t PackNameTo16(std::string_view name);

namespace internal {
// Mirror of the rpc_add_ktrace_annotations flag.
extern std::atomic<bool> rpc_add_ktrace_annotations;
}  // namespace internal

}  // namespace ktrace
}  // namespace base

#endif  // BASE_TRACECONTEXT_KTRACE_H_
