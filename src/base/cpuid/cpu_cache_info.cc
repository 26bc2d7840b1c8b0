// Cache and TLB descriptions of the CPU record, and the two summary strings.

#include <cstdint>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "base/cpuid/cpuid.h"
#include "base/cpuid/cpuid_internal.h"
#include "base/logging.h"

namespace base {
namespace {

// Selects which CPUIDInfo text field a descriptor row writes; the last three also select the size,
// line and ways fields.
enum class Target { kITlb, kDTlb, kL1I, kL1D, kL2, kL3 };

// One row per leaf-2 descriptor byte. DecodeCacheInfoIntel uses the first row whose value matches.
struct Descriptor {
  // The descriptor byte that rows are matched against.
  uint8_t value;
  Target target;
  bool append;  // appended to the target text, else replaces it
  const char* text;
  // Size in KB, line size and ways, written for L1 data, L2 and L3 rows.
  int kb, line, ways;
};

// Named values for the append flag, so the rows read as kAppend or kAssign instead of a bare bool.
constexpr bool kAppend = true;
constexpr bool kAssign = false;

// Intel's leaf-2 descriptors, as Intel publishes them. 0x49 is the L2 on
// family 6 and the L3 elsewhere (handled where the table is read).
constexpr Descriptor kDescriptors[] = {
    // Instruction TLBs.
    {0x01, Target::kITlb, kAppend, "iTLB: 32 entries, 4-way, 4KB pages; ", 0, 0, 0},
    {0x02, Target::kITlb, kAppend, "iTLB: 2 entries, fully assoc., 4MB pages; ", 0, 0, 0},
    {0x0B, Target::kITlb, kAppend, "iTLB: 4 entries, 4-way, 4MB pages; ", 0, 0, 0},
    {0x4F, Target::kITlb, kAppend, "iTLB: 32 entries, 4KB pages; ", 0, 0, 0},
    {0x50, Target::kITlb, kAppend, "iTLB: 64 entries, 4KB/2MB/4MB pages; ", 0, 0, 0},
    {0x51, Target::kITlb, kAppend, "iTLB: 128 entries, 4KB/2MB/4MB pages; ", 0, 0, 0},
    {0x52, Target::kITlb, kAppend, "iTLB: 256 entries, 4KB/2MB/4MB pages; ", 0, 0, 0},
    {0x55, Target::kITlb, kAppend, "iTLB: 7 entries, fully assoc., 2MB/4MB pages; ", 0, 0, 0},
    {0x61, Target::kITlb, kAppend, "iTLB: 48 entries, fully assoc., 4KB pages; ", 0, 0, 0},
    {0x76, Target::kITlb, kAppend, "iTLB: 8 entries, fully assoc., 2MB/4MB pages; ", 0, 0, 0},
    {0xB0, Target::kITlb, kAppend, "iTLB: 128 entries, 4-way, 4KB pages; ", 0, 0, 0},
    {0xB1, Target::kITlb, kAppend, "iTLB: 4/8 entries, 4-way, 4MB/2MB pages; ", 0, 0, 0},
    {0xB2, Target::kITlb, kAppend, "iTLB: 64 entries, 4-way, 4KB pages; ", 0, 0, 0},
    {0xB5, Target::kITlb, kAppend, "iTLB: 64 entries, 8-way, 4KB pages; ", 0, 0, 0},
    {0xB6, Target::kITlb, kAppend, "iTLB: 128 entries, 8-way, 4KB pages; ", 0, 0, 0},
    // Data TLBs.
    {0x03, Target::kDTlb, kAppend, "dTLB: 64 entries, 4-way, 4KB pages; ", 0, 0, 0},
    {0x04, Target::kDTlb, kAppend, "dTLB: 8 entries, 4-way, 4MB pages; ", 0, 0, 0},
    {0x05, Target::kDTlb, kAppend, "dTLB1: 32 entries, 4-way, 4MB pages; ", 0, 0, 0},
    {0x56, Target::kDTlb, kAppend, "dTLB0: 16 entries, 4-way, 4MB pages; ", 0, 0, 0},
    {0x57, Target::kDTlb, kAppend, "dTLB0: 16 entries, 4-way, 4KB pages; ", 0, 0, 0},
    {0x59, Target::kDTlb, kAppend, "dTLB0: 16 entries, fully assoc., 4KB pages; ", 0, 0, 0},
    {0x5A, Target::kDTlb, kAppend, "dTLB0: 32 entries, 4-way, 2MB/4MB pages; ", 0, 0, 0},
    {0x5B, Target::kDTlb, kAppend, "dTLB: 64 entries, 4KB/4MB pages; ", 0, 0, 0},
    {0x5C, Target::kDTlb, kAppend, "dTLB: 128 entries, 4KB/4MB pages; ", 0, 0, 0},
    {0x5D, Target::kDTlb, kAppend, "dTLB: 256 entries, 4KB/4MB pages; ", 0, 0, 0},
    {0x63, Target::kDTlb, kAppend, "dTLB: 32 entries, 4-way, 2MB/4MB pages and 4 entries, 4-way, 1GB pages; ", 0, 0, 0},
    {0x64, Target::kDTlb, kAppend, "dTLB: 512 entries, 4-way, 4KB pages; ", 0, 0, 0},
    {0x6A, Target::kDTlb, kAppend, "dTLB0: 64 entries, 8-way, 4KB pages; ", 0, 0, 0},
    {0x6B, Target::kDTlb, kAppend, "dTLB: 256 entries, 8-way, 4KB pages; ", 0, 0, 0},
    {0x6C, Target::kDTlb, kAppend, "dTLB: 128 entries, 8-way, 2MB/4MB pages; ", 0, 0, 0},
    {0x6D, Target::kDTlb, kAppend, "dTLB: 16 entries, fully assoc., 1GB pages; ", 0, 0, 0},
    {0xA0, Target::kDTlb, kAppend, "dTLB: 32 entries, fully assoc., 4KB pages; ", 0, 0, 0},
    {0xB3, Target::kDTlb, kAppend, "dTLB: 128 entries, 4-way, 4KB pages; ", 0, 0, 0},
    {0xB4, Target::kDTlb, kAppend, "dTLB1: 256 entries, 4-way, 4KB pages; ", 0, 0, 0},
    {0xBA, Target::kDTlb, kAppend, "dTLB1: 64 entries, 4-way, 4KB pages; ", 0, 0, 0},
    {0xC0, Target::kDTlb, kAppend, "dTLB: 8 entries, 4-way, 4KB/4MB pages; ", 0, 0, 0},
    {0xC1, Target::kDTlb, kAppend, "dTLB2: shared, 1024 entries, 8-way, 4KB/2MB pages; ", 0, 0, 0},
    {0xC2, Target::kDTlb, kAppend, "dTLB: 16 entries, 4-way, 4KB/2MB pages; ", 0, 0, 0},
    {0xC3, Target::kDTlb, kAppend, "dTLB2: shared, 1536 entries, 6-way, 4KB/2MB pages and 16 entries, 4-way, 1GB pages; ", 0, 0, 0},
    {0xC4, Target::kDTlb, kAppend, "dTLB: 32 entries, 4-way, 2MB/4MB pages; ", 0, 0, 0},
    {0xCA, Target::kDTlb, kAppend, "dTLB2: shared, 512 entries, 4-way, 4KB pages; ", 0, 0, 0},
    // L1 instruction caches and trace caches.
    {0x06, Target::kL1I, kAssign, "L1 I-cache: 8KB, 4-way, 32 byte line", 0, 0, 0},
    {0x08, Target::kL1I, kAssign, "L1 I-cache: 16KB, 4-way, 32 byte line", 0, 0, 0},
    {0x09, Target::kL1I, kAssign, "L1 I-cache: 32KB, 4-way, 64 byte line", 0, 0, 0},
    {0x30, Target::kL1I, kAssign, "L1 I-cache: 32KB, 8-way, 64 byte line", 0, 0, 0},
    {0x70, Target::kL1I, kAssign, "Trace cache: 12K-micro-op, 8-way", 0, 0, 0},
    {0x71, Target::kL1I, kAssign, "Trace cache: 16K-micro-op, 8-way", 0, 0, 0},
    {0x72, Target::kL1I, kAssign, "Trace cache: 32K-micro-op, 8-way", 0, 0, 0},
    {0x73, Target::kL1I, kAssign, "Trace cache: 64K-micro-op, 8-way", 0, 0, 0},
    // L1 data caches.
    {0x0A, Target::kL1D, kAssign, "L1 D-cache: 8KB, 2-way, 32 byte line", 8, 32, 2},
    {0x0C, Target::kL1D, kAssign, "L1 D-cache: 16KB, 4-way, 32 byte line", 16, 32, 4},
    {0x0D, Target::kL1D, kAppend, "L1 D-cache: 16KB, 4-way, 64 byte line", 16, 64, 4},
    {0x0E, Target::kL1D, kAppend, "L1 D-cache: 24KB, 6-way, 64 byte line", 24, 64, 6},
    {0x2C, Target::kL1D, kAssign, "L1 D-cache: 32KB, 8-way, 64 byte line", 32, 64, 8},
    {0x60, Target::kL1D, kAssign, "L1 D-cache: 16KB, 8-way, 64 byte line", 16, 64, 8},
    {0x66, Target::kL1D, kAssign, "L1 D-cache: 8KB, 4-way, 64 byte line", 8, 64, 4},
    {0x67, Target::kL1D, kAssign, "L1 D-cache: 16KB, 4-way, 64 byte line", 16, 64, 4},
    {0x68, Target::kL1D, kAssign, "L1 D-cache: 32KB, 4-way, 64 byte line", 32, 64, 4},
    // L2 caches.
    {0x1D, Target::kL2, kAssign, "L2 cache: 128KB, 2-way, 64 byte line", 128, 64, 2},
    {0x21, Target::kL2, kAssign, "L2 cache: 256KB, 8-way, 64 byte line", 256, 64, 8},
    {0x24, Target::kL2, kAssign, "L2 cache: 1MB, 16-way, 64 byte line", 1024, 64, 16},
    {0x41, Target::kL2, kAssign, "L2 cache: 128KB, 4-way, 32 byte line", 128, 32, 4},
    {0x42, Target::kL2, kAssign, "L2 cache: 256KB, 4-way, 32 byte line", 256, 32, 4},
    {0x43, Target::kL2, kAssign, "L2 cache: 512KB, 4-way, 32 byte line", 512, 32, 4},
    {0x44, Target::kL2, kAssign, "L2 cache: 1MB, 4-way, 32 byte line", 1024, 32, 4},
    {0x45, Target::kL2, kAssign, "L2 cache: 2MB, 4-way, 32 byte line", 2048, 32, 4},
    {0x48, Target::kL2, kAssign, "L2 cache: 3MB, 12-way, 64 byte line", 3072, 64, 12},
    {0x49, Target::kL2, kAssign, "L2 cache: 4MB, 16-way, 64 byte line", 4096, 64, 16},
    {0x4E, Target::kL2, kAssign, "L2 cache: 6MB, 24-way, 64 byte line", 6144, 64, 24},
    {0x78, Target::kL2, kAssign, "L2 cache: 1MB, 4-way, sectored, 64 byte line", 1024, 64, 4},
    {0x79, Target::kL2, kAssign, "L2 cache: 128KB, 8-way, sectored, 64 byte line", 128, 64, 8},
    {0x7A, Target::kL2, kAssign, "L2 cache: 256KB, 8-way, sectored, 64 byte line", 256, 64, 8},
    {0x7B, Target::kL2, kAssign, "L2 cache: 512KB, 8-way, sectored, 64 byte line", 512, 64, 8},
    {0x7C, Target::kL2, kAssign, "L2 cache: 1MB, 8-way, sectored, 64 byte line", 1024, 64, 8},
    {0x7D, Target::kL2, kAssign, "L2 cache: 2MB, 8-way, 64 byte line", 2048, 64, 8},
    {0x7F, Target::kL2, kAssign, "L2 cache: 512KB, 2-way, 64 byte line", 512, 64, 2},
    {0x80, Target::kL2, kAssign, "L2 cache: 512KB, 8-way, 64 byte line", 512, 64, 8},
    {0x82, Target::kL2, kAssign, "L2 cache: 256KB, 8-way, 32 byte line", 256, 32, 8},
    {0x83, Target::kL2, kAssign, "L2 cache: 512KB, 8-way, 32 byte line", 512, 32, 8},
    {0x84, Target::kL2, kAssign, "L2 cache: 1MB, 8-way, 32 byte line", 1024, 32, 8},
    {0x85, Target::kL2, kAssign, "L2 cache: 2MB, 8-way, 32 byte line", 2048, 32, 8},
    {0x86, Target::kL2, kAssign, "L2 cache: 512KB, 4-way, 64 byte line", 512, 64, 4},
    {0x87, Target::kL2, kAssign, "L2 cache: 1MB, 8-way, 64 byte line", 1024, 64, 8},
    // L3 caches.
    {0x22, Target::kL3, kAssign, "L3 cache: 512KB, 4-way, 64 byte line, 2 lines/sector", 512, 64, 4},
    {0x23, Target::kL3, kAssign, "L3 cache: 1MB, 8-way, 64 byte line, 2 lines/sector", 1024, 64, 8},
    {0x25, Target::kL3, kAssign, "L3 cache: 2MB, 8-way, 64 byte line, 2 lines/sector", 2048, 64, 8},
    {0x29, Target::kL3, kAssign, "L3 cache: 4MB, 8-way, 64 byte line, 2 lines/sector", 4096, 64, 8},
    {0x46, Target::kL3, kAssign, "L3 cache: 4MB, 4-way, 64 byte line", 4096, 64, 4},
    {0x47, Target::kL3, kAssign, "L3 cache: 8MB, 8-way, 64 byte line", 8192, 64, 8},
    {0x4A, Target::kL3, kAssign, "L3 cache: 6MB, 12-way, 64 byte line", 6144, 64, 12},
    {0x4B, Target::kL3, kAssign, "L3 cache: 8MB, 16-way, 64 byte line", 8192, 64, 16},
    {0x4C, Target::kL3, kAssign, "L3 cache: 12MB, 12-way, 64 byte line", 12288, 64, 12},
    {0x4D, Target::kL3, kAssign, "L3 cache: 16MB, 16-way, 64 byte line", 16384, 64, 16},
    {0xD0, Target::kL3, kAssign, "L3 cache: 512KB, 4-way, 64 byte line", 512, 64, 4},
    {0xD1, Target::kL3, kAssign, "L3 cache: 1MB, 4-way, 64 byte line", 1024, 64, 4},
    {0xD2, Target::kL3, kAssign, "L3 cache: 2MB, 4-way, 64 byte line", 2048, 64, 4},
    {0xD6, Target::kL3, kAssign, "L3 cache: 1MB, 8-way, 64 byte line", 1024, 64, 8},
    {0xD7, Target::kL3, kAssign, "L3 cache: 2MB, 8-way, 64 byte line", 2048, 64, 8},
    {0xD8, Target::kL3, kAssign, "L3 cache: 4MB, 8-way, 64 byte line", 4096, 64, 8},
    {0xDC, Target::kL3, kAssign, "L3 cache: 1.5MB, 12-way, 64 byte line", 1536, 64, 12},
    {0xDD, Target::kL3, kAssign, "L3 cache: 3MB, 12-way, 64 byte line", 3072, 64, 12},
    {0xDE, Target::kL3, kAssign, "L3 cache: 6MB, 12-way, 64 byte line", 6144, 64, 12},
    {0xE2, Target::kL3, kAssign, "L3 cache: 2MB, 16-way, 64 byte line", 2048, 64, 16},
    {0xE3, Target::kL3, kAssign, "L3 cache: 4MB, 16-way, 64 byte line", 4096, 64, 16},
    {0xE4, Target::kL3, kAssign, "L3 cache: 8MB, 16-way, 64 byte line", 8192, 64, 16},
    {0xEA, Target::kL3, kAssign, "L3 cache: 12MB, 24-way, 64 byte line", 12288, 64, 24},
    {0xEB, Target::kL3, kAssign, "L3 cache: 18MB, 24-way, 64 byte line", 18432, 64, 24},
    {0xEC, Target::kL3, kAssign, "L3 cache: 24MB, 24-way, 64 byte line", 24576, 64, 24},
};
// Keeps the row count fixed, so adding or removing a row also needs this count to change.
static_assert(sizeof(kDescriptors) / sizeof(kDescriptors[0]) == 108,
              "one row per published descriptor");

// AMD's 4-bit associativity codes of leaf 0x80000006; -1 is fully
// associative.
constexpr int kAssociativityTable[16] = {0,  1,  2,  0,  4,  0,  8,   0,
                                         16, 0, 32, 48, 64, 96, 128, -1};

// Masking to the low 4 bits keeps any input inside the 16-entry table. For example, code 6 gives 8
// ways, 15 gives -1 for fully associative, and reserved codes give 0.
int DecodeAMDAssociativity(uint32_t code) {
  return kAssociativityTable[code & 0xF];
}

// When fully_associative is true, ways is ignored.
std::string WayText(int ways, bool fully_associative) {
  return fully_associative ? "fully assoc." : absl::StrFormat("%d-way", ways);
}

}  // namespace

// Walks every descriptor byte reported by CPUID leaf 2 and decodes each one into the cache and TLB
// fields.
void CPUIDInfo::DecodeLeaf2Intel(const cpuid_internal::CpuidSource& source) {
  const cpuid_internal::CpuidRegs leaf2 = source.Cpuid(2, 0);
  // The low byte of eax is the number of times leaf 2 must be read. The same register snapshot is
  // decoded on each round.
  const int repeat = static_cast<int>(leaf2.eax & 0xFF);
  const uint32_t registers[4] = {leaf2.eax, leaf2.ebx, leaf2.ecx, leaf2.edx};
  for (int round = 0; round < repeat; ++round) {
    for (int r = 0; r < 4; ++r) {
      // A register with bit 31 set holds no valid descriptors, so all four of its bytes are
      // skipped.
      if ((registers[r] >> 31) != 0) continue;  // no descriptors in it
      // Byte 0 of eax is the repeat count, not a descriptor, so eax starts at byte 1.
      for (int byte = (r == 0 ? 1 : 0); byte < 4; ++byte) {
        DecodeCacheInfoIntel(static_cast<int>((registers[r] >> (8 * byte)) & 0xFF));
        // When leaf 4 exists, it is re-read after every descriptor, so its values overwrite
        // whatever the leaf-2 table wrote for the same L1, L2 and L3 fields.
        if (highest_eax_ >= 4) DeterministicCacheParametersIntel(source);
      }
    }
  }
}

// Looks up one descriptor byte in kDescriptors and writes the row's text, and for L1D, L2 and L3
// its numbers, into the matching fields. A value with no row changes nothing.
void CPUIDInfo::DecodeCacheInfoIntel(int descriptor) {
  const uint8_t value = static_cast<uint8_t>(descriptor & 0xFF);
  for (const Descriptor& row : kDescriptors) {
    if (row.value != value) continue;
    Target target = row.target;
    std::string text = row.text;
    // The same byte 0x49 is reported as L2 on family 6 and as L3 elsewhere. Only the target and
    // text are switched; the kb, line and ways numbers come from the row either way.
    if (value == 0x49 && family_ != 6) {
      target = Target::kL3;
      text = "L3 cache: 4MB, 16-way, 64 byte line";
    }
    std::string* field = nullptr;
    // Stays null for TLB and L1I rows, which carry no numbers, so the numeric fields are left
    // alone for them.
    int* numbers[3] = {nullptr, nullptr, nullptr};
    switch (target) {
      case Target::kITlb: field = &itlb_text_; break;
      case Target::kDTlb: field = &dtlb_text_; break;
      case Target::kL1I: field = &l1i_text_; break;
      case Target::kL1D:
        field = &l1d_text_;
        numbers[0] = &l1_size_kb_, numbers[1] = &l1_line_size_,
        numbers[2] = &l1_assoc_;
        break;
      case Target::kL2:
        field = &l2_text_;
        numbers[0] = &l2_size_kb_, numbers[1] = &l2_line_size_,
        numbers[2] = &l2_assoc_;
        break;
      case Target::kL3:
        field = &l3_text_;
        numbers[0] = &l3_size_kb_, numbers[1] = &l3_line_size_,
        numbers[2] = &l3_assoc_;
        break;
    }
    // TLB rows and the two appending L1D rows accumulate into the field; every other row replaces
    // it, so the last such descriptor decoded wins.
    if (row.append) {
      *field += text;
    } else {
      *field = text;
    }
    if (numbers[0] != nullptr) {
      *numbers[0] = row.kb;
      *numbers[1] = row.line;
      *numbers[2] = row.ways;
    }
    // Stops at the first matching row.
    return;
  }
}

void CPUIDInfo::DeterministicCacheParametersIntel(
    const cpuid_internal::CpuidSource& source) {
  const CPUIDInfo* cpuid = this;
  // Leaf 4 exists only when the highest standard leaf is at least 4; DecodeLeaf2Intel checks this
  // before calling.
  CHECK(cpuid->highest_eax_ >= 4);
  struct Cache {
    uint32_t level;
    uint64_t ways, sets, partitions, line_size, size;
  };
  std::vector<Cache> data, instruction, unified;
  // Reads leaf-4 subleaves in order and sorts each reported cache into the data, instruction or
  // unified list.
  for (uint32_t subleaf = 0;; ++subleaf) {
    const cpuid_internal::CpuidRegs r = source.Cpuid(4, subleaf);
    // Cache type 0 marks the end of the list. Types 1, 2 and 3 are data, instruction and unified;
    // any other type is read but not stored.
    const uint32_t type = r.eax & 0x1F;
    if (type == 0) break;
    Cache cache;
    cache.level = (r.eax >> 5) & 0x7;
    // Line size, partitions, ways and sets are each stored minus one, so 1 is added back to each.
    cache.line_size = (r.ebx & 0xFFF) + 1;
    cache.partitions = ((r.ebx >> 12) & 0x3FF) + 1;
    cache.ways = ((r.ebx >> 22) & 0x3FF) + 1;
    cache.sets = static_cast<uint64_t>(r.ecx) + 1;
    // For example, line size 64, 1 partition, 8 ways and 64 sets give 64*64*1*8 = 32768 bytes,
    // which is 32KB.
    cache.size = cache.line_size * cache.sets * cache.partitions * cache.ways;
    if (type == 1) data.push_back(cache);
    if (type == 2) instruction.push_back(cache);
    if (type == 3) unified.push_back(cache);
    // A processor that reports caches without end would keep this loop going;
    // no real one has more than a handful.
    if (subleaf >= 64) break;
  }
  // Formats with two spaces after the colon. This differs from the single space in the leaf-2
  // table texts.
  auto text = [](const char* label, const Cache& c) {
    return absl::StrFormat("%s:  %dKB, %d-way, %d byte line", label,
                           c.size / 1024, c.ways, c.line_size);
  };
  // Only level-1 data caches are used. If several are reported, the last one overwrites the
  // others.
  for (const Cache& c : data) {
    if (c.level != 1) continue;
    l1d_text_ = text("L1 D-cache", c);
    l1_size_kb_ = static_cast<int>(c.size / 1024);
    l1_assoc_ = static_cast<int>(c.ways);
    l1_line_size_ = static_cast<int>(c.line_size);
  }
  for (const Cache& c : instruction) {
    if (c.level == 1) l1i_text_ = text("L1 I-cache", c);
  }
  // Level 2 and 3 come only from unified caches, and those texts use the label "D-cache".
  // Data-only caches at level 2 or 3 are ignored.
  for (const Cache& c : unified) {
    if (c.level == 2) {
      l2_text_ = text("L2 D-cache", c);
      l2_size_kb_ = static_cast<int>(c.size / 1024);
      l2_assoc_ = static_cast<int>(c.ways);
      l2_line_size_ = static_cast<int>(c.line_size);
    } else if (c.level == 3) {
      l3_text_ = text("L3 D-cache", c);
      l3_size_kb_ = static_cast<int>(c.size / 1024);
      l3_assoc_ = static_cast<int>(c.ways);
      l3_line_size_ = static_cast<int>(c.line_size);
    }
  }
}

// Builds the TLB and cache descriptions from AMD extended leaves 0x80000005 (L1) and 0x80000006
// (L2 and L3). Every text is appended with +=, so the fields are expected to start empty.
void CPUIDInfo::DecodeCacheInfoAMD(const cpuid_internal::CpuidSource& source) {
  const cpuid_internal::CpuidRegs l1 = source.Cpuid(0x80000005, 0);
  // Extracts byte index 0 to 3 of a register, counting from the least significant byte.
  auto byte = [](uint32_t v, int index) {
    return static_cast<int>((v >> (8 * index)) & 0xFF);
  };
  // Leaf 0x80000005 gives raw ways; 0xFF is fully associative.
  auto l1_ways = [](int ways) { return WayText(ways, ways == 0xFF); };
  // Family 6 and later also get "L1 " prefixes, the page-size suffixes and the large-page TLB
  // lines.
  if (family_ >= 6) {
    dtlb_text_ += "L1 ";
    itlb_text_ += "L1 ";
  }
  // In ebx, bytes 2 and 3 hold the data TLB entries and ways, and bytes 0 and 1 hold the
  // instruction TLB entries and ways. eax has the same layout for 2MB/4MB pages.
  dtlb_text_ += absl::StrFormat("dTLB: %d entries, ", byte(l1.ebx, 2));
  dtlb_text_ += l1_ways(byte(l1.ebx, 3));
  itlb_text_ += absl::StrFormat("iTLB: %d entries, ", byte(l1.ebx, 0));
  itlb_text_ += l1_ways(byte(l1.ebx, 1));
  if (family_ >= 6) {
    itlb_text_ += " for 4KB pages\n";
    dtlb_text_ += " for 4KB pages\n";
    dtlb_text_ += absl::StrFormat("         %d entries, ", byte(l1.eax, 2));
    dtlb_text_ += l1_ways(byte(l1.eax, 3)) + " for 2MB/4MB pages";
    itlb_text_ += absl::StrFormat("         %d entries, ", byte(l1.eax, 0));
    itlb_text_ += l1_ways(byte(l1.eax, 1)) + " for 2MB/4MB pages";
  }
  // ecx describes the L1 data cache: byte 3 is the size in KB, byte 2 is the ways, and byte 0 is
  // the line size. edx has the same layout for the instruction cache.
  l1_size_kb_ = byte(l1.ecx, 3);
  // The raw byte is stored, so a fully associative L1 is recorded as 255 ways. For L2 and L3 the
  // same case is recorded as -1.
  l1_assoc_ = byte(l1.ecx, 2);
  l1_line_size_ = byte(l1.ecx, 0);
  l1d_text_ += absl::StrFormat("L1 D-cache: %dKB, ", l1_size_kb_) +
               l1_ways(l1_assoc_) +
               absl::StrFormat(", %d byte line", l1_line_size_);
  l1i_text_ += absl::StrFormat("L1 I-cache: %dKB, ", byte(l1.edx, 3)) +
               l1_ways(byte(l1.edx, 2)) +
               absl::StrFormat(", %d byte line", byte(l1.edx, 0));

  const cpuid_internal::CpuidRegs l2 = source.Cpuid(0x80000006, 0);
  // Leaf 0x80000006 gives 4-bit codes; code 15 is fully associative.
  auto l2_ways = [](uint32_t code) {
    const int ways = DecodeAMDAssociativity(code);
    return WayText(ways, ways == -1);
  };
  // In leaf 0x80000006, bits 16 to 27 hold the data TLB entry count and bits 0 to 11 the
  // instruction one. The 4-bit way codes sit above each count, at bits 28 and 12.
  auto data_entries = [](uint32_t v) { return static_cast<int>((v >> 16) & 0xFFF); };
  auto instruction_entries = [](uint32_t v) { return static_cast<int>(v & 0xFFF); };
  if (family_ >= 6) {
    dtlb_text_ += absl::StrFormat("\nL2 dTLB: %d entries, ", data_entries(l2.ebx)) +
                  l2_ways(l2.ebx >> 28) + " for 4KB pages\n";
    itlb_text_ +=
        absl::StrFormat("\nL2 iTLB: %d entries, ", instruction_entries(l2.ebx)) +
        l2_ways((l2.ebx >> 12) & 0xF) + " for 4KB pages\n";
    dtlb_text_ += absl::StrFormat("         %d entries, ", data_entries(l2.eax)) +
                  l2_ways(l2.eax >> 28) + " for 2MB/4MB pages";
    itlb_text_ +=
        absl::StrFormat("         %d entries, ", instruction_entries(l2.eax)) +
        l2_ways((l2.eax >> 12) & 0xF) + " for 2MB/4MB pages";
  }
  // ecx bits 16 and up give the L2 size in KB, bits 12 to 15 the way code, and the low byte the
  // line size.
  l2_size_kb_ = static_cast<int>(l2.ecx >> 16);
  l2_assoc_ = DecodeAMDAssociativity((l2.ecx >> 12) & 0xF);
  l2_line_size_ = static_cast<int>(l2.ecx & 0xFF);
  l2_text_ += absl::StrFormat("L2 cache: %dKB, ", l2_size_kb_) +
              l2_ways((l2.ecx >> 12) & 0xF) +
              absl::StrFormat(", %d byte line", l2_line_size_);
  // Any bit set at position 16 or higher means an L3 is reported. Otherwise the L3 fields and text
  // stay as they were.
  if (l2.edx >= 0x10000) {
    // The L3 size is counted in 512KB units from bit 18 up. For example, a value of 16 gives
    // 8192KB.
    l3_size_kb_ = static_cast<int>(l2.edx >> 18) * 512;
    l3_assoc_ = DecodeAMDAssociativity((l2.edx >> 12) & 0xF);
    l3_line_size_ = static_cast<int>(l2.edx & 0xFF);
    l3_text_ += absl::StrFormat("L3 cache: %dKB, ", l3_size_kb_) +
                l2_ways((l2.edx >> 12) & 0xF) +
                absl::StrFormat(", %d byte line", l3_line_size_);
  }
}

namespace cpuid_internal {

// Builds a multi-line report: the CPU string, the family, model and stepping, the address widths,
// then the cache and TLB texts.
std::string CPUIDInfoString(const CPUIDInfo& info) {
  std::string s = absl::StrCat(info.cpu_string(), "\n");
  absl::StrAppend(&s, "family: ", info.family(), " model: ", info.model(),
                  " stepping: ", info.stepping(), "\n");
  absl::StrAppend(&s, "implemented physical bits: ", info.physical_bits(),
                  "\n", "implemented virtual bits: ", info.virtual_bits(),
                  "\n");
  // The order is fixed as L1I, L1D, L2, L3, iTLB, dTLB; a multi-line TLB text prints as several
  // lines.
  for (const std::string* text :
       {&info.l1i_text(), &info.l1d_text(), &info.l2_text(), &info.l3_text(),
        &info.itlb_text(), &info.dtlb_text()}) {
    // Empty texts, such as an L3 that was never decoded, add no line.
    if (!text->empty()) absl::StrAppend(&s, *text, "\n");
  }
  return s;
}

// Builds a one-line summary such as "<cpu> (8 cores) dL1:32KB dL2:256KB dL3:8MB".
std::string CompactCPUIDInfoString(const CPUIDInfo& info) {
  // A zero model yields an empty summary.
  if (info.cpu_model() == 0) return "";
  std::string s = info.cpu_string();
  if (info.num_cores() > 1) absl::StrAppend(&s, " (", info.num_cores(), " cores)");
  // A size of -1 means the level is unknown, and that level is left out.
  if (info.l1_size_kb() != -1) {
    absl::StrAppend(&s, " dL1:", info.l1_size_kb(), "KB");
    // The line size is shown only when it is not 64 bytes, for example "dL1:32KB/32B".
    if (info.l1_line_size() != 64) absl::StrAppend(&s, "/", info.l1_line_size(), "B");
  }
  if (info.l2_size_kb() != -1) {
    absl::StrAppend(&s, " dL2:", info.l2_size_kb(), "KB");
    if (info.l2_line_size() != 64) absl::StrAppend(&s, "/", info.l2_line_size(), "B");
  }
  if (info.l3_size_kb() != -1) {
    // L3 is printed in whole MB with integer division, so 1536KB prints as "dL3:1MB".
    absl::StrAppend(&s, " dL3:", info.l3_size_kb() / 1024, "MB");
    if (info.l3_line_size() != 64) absl::StrAppend(&s, "/", info.l3_line_size(), "B");
  }
  return s;
}

}  // namespace cpuid_internal
}  // namespace base
