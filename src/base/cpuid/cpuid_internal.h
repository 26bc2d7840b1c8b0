// Internals of CPU identification: where the CPUID and XGETBV results come
// from, so that detection can run over register tables as well as over the
// host, and the parts of detection that tests reach directly.
#ifndef BASE_CPUID_CPUID_INTERNAL_H_
#define BASE_CPUID_CPUID_INTERNAL_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "base/cpuid/cpuid.h"

namespace base {
namespace cpuid_internal {

struct CpuidRegs {
  uint32_t eax = 0;
  uint32_t ebx = 0;
  uint32_t ecx = 0;
  uint32_t edx = 0;
};

// What detection reads from the machine.
class CpuidSource {
 public:
  virtual ~CpuidSource() = default;
  virtual CpuidRegs Cpuid(uint32_t leaf, uint32_t subleaf) const = 0;
  // XGETBV of extended control register `xcr`; only asked when the
  // processor reports OSXSAVE.
  virtual uint64_t Xgetbv(uint32_t xcr) const = 0;
  // The number of processors the system reports.
  virtual int NumCPUs() const = 0;
  // Whether "/sys/firmware/tdx" exists as a directory.
  virtual bool TdxGuestDirectoryExists() const = 0;
  // The value of CPU_FEATURE_MASK, or null when it is not set.
  virtual const char* FeatureMaskVariable() const = 0;
};

// The running machine.
const CpuidSource& HostCpuidSource();

// Runs detection over `source`. `*feature_mask` receives the parsed
// CPU_FEATURE_MASK (0 when unset or unparsable).
std::unique_ptr<CPUIDInfo> Detect(const CpuidSource& source,
                                  uint64_t* feature_mask);

// TestFeature over a record and a mask.
bool TestFeature(const CPUIDInfo& info, uint64_t feature_mask,
                 CPUFeature feature);

std::string CPUIDInfoString(const CPUIDInfo& info);
std::string CompactCPUIDInfoString(const CPUIDInfo& info);

// The dense core numbers handed out so far, by x2APIC identifier shifted
// right by the SMT shift. Bit 12 of an entry marks it assigned.
struct CoreIdTable {
  static constexpr int kSize = 4096;
  std::atomic<int32_t> sparse_to_dense[kSize] = {};
  uint32_t next_dense_id = 0;
  std::atomic<bool> busy{false};  // spin lock over next_dense_id and new entries
};

// The dense core number of the processor with x2APIC identifier
// `logical_id` (below 4096).
int AssignCoreId(CoreIdTable* table, const CPUIDInfo& info,
                 uint32_t logical_id);

}  // namespace cpuid_internal
}  // namespace base

#endif  // BASE_CPUID_CPUID_INTERNAL_H_
