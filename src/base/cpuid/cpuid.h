// Identification of the x86-64 processor the process runs on.
//
// `base::CPUIDInfo` holds the vendor, family, model and stepping, a readable
// description (for example "Intel Haswell with HyperThreading"), the core and
// thread topology, address widths, cache sizes and 55 instruction-set
// features. It is filled once per process, on the first call of any function
// below, from the CPUID instruction (and XGETBV for operating-system support
// of wide registers), and never changes afterwards.
//
// The environment variable CPU_FEATURE_MASK (a hexadecimal number) hides
// features from `TestFeature`: bit k hides the feature of value k. A value
// that does not parse as a whole is ignored.
#ifndef BASE_CPUID_CPUID_H_
#define BASE_CPUID_CPUID_H_

#include <cstdint>
#include <string>

namespace base {

// The features TestFeature knows, numbered as CPU_FEATURE_MASK bits.
enum class CPUFeature : int {
  MMX = 0,
  SSE = 1,
  SSE2 = 2,
  SSE3 = 3,
  SSSE3 = 4,
  SSE4_1 = 5,
  SSE4_2 = 6,
  CMOV = 7,
  CMPXCHG8B = 8,
  CMPXCHG16B = 9,
  POPCNT = 10,
  AES = 11,
  AVX = 12,
  RDRAND = 13,
  AVX2 = 14,
  FMA = 15,
  F16C = 16,
  PCLMULQDQ = 17,
  RDSEED = 18,
  ADX = 19,
  SMAP = 20,
  PREFETCHWT1 = 21,
  BMI1 = 22,
  BMI2 = 23,
  VMX = 24,
  HYPERVISOR = 25,
  PREFETCHW = 26,
  AVX512F = 27,
  AVX512CD = 28,
  AVX512ER = 29,
  AVX512PF = 30,
  AVX512VL = 31,
  AVX512BW = 32,
  AVX512DQ = 33,
  AVX512VBMI = 34,
  AVX512IFMA = 35,
  AVX512_4VNNIW = 36,
  AVX512_4FMAPS = 37,
  ERMS = 38,
  RTM = 39,
  SVM = 40,
  SGX = 41,
  SMX = 42,
  TDX_GUEST = 43,
  OSPKE = 44,
  SEV = 45,
  SEV_SNP = 46,
  SHA = 47,
  AVX512_VPOPCNTDQ = 48,
  AVX512_VBMI2 = 49,
  AVX512_BITALG = 50,
  AVX512_BF16 = 51,
  AVX512_FP16 = 52,
  XGETBV_ECX1 = 53,
  SEV_ES = 54,
};

namespace cpuid_internal {
class CpuidSource;
struct Detector;
}  // namespace cpuid_internal

class CPUIDInfo;
const CPUIDInfo& GetCPUIDInfo();

class CPUIDInfo {
 public:
  // Vendor codes.
  enum Vendor {
    kNonX86 = 0,
    kIntel = 1,
    kAMD = 2,
    kCyrix = 3,
    kCentaur = 4,
    kNexGen = 5,
    kTransmeta = 6,
    kRise = 7,
    kUMC = 8,
    kMarvell = 9,
    kIBM = 10,
    kARM = 11,
  };
  static constexpr int kNumFeatures = 55;

  // Whether the processor has `feature` and CPU_FEATURE_MASK does not hide
  // it; false for values outside the enumeration.
  static bool TestFeature(CPUFeature feature);

  // The fields, as detection left them.
  const std::string& cpu_string() const { return cpu_string_; }
  const std::string& vendor_id() const { return vendor_id_; }
  int vendor() const { return vendor_; }
  int cpu_model() const { return cpu_model_; }
  int family() const { return family_; }
  int model() const { return model_; }
  int stepping() const { return stepping_; }
  int ext_family() const { return ext_family_; }
  int ext_model() const { return ext_model_; }
  int num_cores() const { return num_cores_; }
  int logical_per_package() const { return logical_per_package_; }
  int threads_per_core() const { return threads_per_core_; }
  int smt_shift() const { return smt_shift_; }
  int physical_bits() const { return physical_bits_; }
  int virtual_bits() const { return virtual_bits_; }
  int l1_size_kb() const { return l1_size_kb_; }
  int l1_line_size() const { return l1_line_size_; }
  int l1_assoc() const { return l1_assoc_; }
  int l2_size_kb() const { return l2_size_kb_; }
  int l2_line_size() const { return l2_line_size_; }
  int l2_assoc() const { return l2_assoc_; }
  int l3_size_kb() const { return l3_size_kb_; }
  int l3_line_size() const { return l3_line_size_; }
  int l3_assoc() const { return l3_assoc_; }
  const std::string& l1i_text() const { return l1i_text_; }
  const std::string& l1d_text() const { return l1d_text_; }
  const std::string& l2_text() const { return l2_text_; }
  const std::string& l3_text() const { return l3_text_; }
  const std::string& itlb_text() const { return itlb_text_; }
  const std::string& dtlb_text() const { return dtlb_text_; }
  const std::string& brand_string() const { return brand_string_; }
  int highest_eax() const { return highest_eax_; }
  // The detected flag, regardless of CPU_FEATURE_MASK; false outside the
  // enumeration.
  bool HasFeature(CPUFeature feature) const;

 private:
  friend struct cpuid_internal::Detector;
  friend const CPUIDInfo& GetCPUIDInfo();

  CPUIDInfo() = default;

  // Detection of the process-wide record; run once, by GetCPUIDInfo.
  static void Initialize();

  // Vendor decoding, from the leaf-1 registers.
  void DecodeCPUInfoIntel(const cpuid_internal::CpuidSource& source,
                          uint32_t eax, uint32_t ebx, uint32_t edx);
  void DecodeCPUInfoAMD(const cpuid_internal::CpuidSource& source,
                        uint32_t ebx, uint32_t edx);
  void DecodeTopology(const cpuid_internal::CpuidSource& source,
                      bool hyperthreading);
  // Cache and TLB descriptions.
  void DecodeLeaf2Intel(const cpuid_internal::CpuidSource& source);
  void DecodeCacheInfoIntel(int descriptor);
  void DeterministicCacheParametersIntel(
      const cpuid_internal::CpuidSource& source);
  void DecodeCacheInfoAMD(const cpuid_internal::CpuidSource& source);
  void SetFeature(CPUFeature feature, bool present);

  std::string cpu_string_ = "Non-x86 Processor";
  std::string vendor_id_;
  int vendor_ = kNonX86;
  int cpu_model_ = 0;
  int family_ = -1;
  int model_ = -1;
  int stepping_ = -1;
  int ext_family_ = -1;
  int ext_model_ = -1;
  int num_cores_ = 1;
  int logical_per_package_ = 1;
  int threads_per_core_ = 1;
  int smt_shift_ = 0;
  int physical_bits_ = 0;
  int virtual_bits_ = 0;
  int l1_size_kb_ = -1;
  int l1_line_size_ = -1;
  int l1_assoc_ = -1;
  int l2_size_kb_ = -1;
  int l2_line_size_ = -1;
  int l2_assoc_ = -1;
  int l3_size_kb_ = -1;
  int l3_line_size_ = -1;
  int l3_assoc_ = -1;
  std::string l1i_text_;
  std::string l1d_text_;
  std::string l2_text_;
  std::string l3_text_;
  std::string itlb_text_;
  std::string dtlb_text_;
  std::string brand_string_;
  int highest_eax_ = 0;
  uint64_t features_ = 0;  // bit k: the feature of value k
};

// The process-wide record.
const CPUIDInfo& GetCPUIDInfo();

std::string CPUVendorIDString();
bool IsIntelCPU();
bool IsAMDCPU();
bool IsIBMCPU();  // always false
bool IsArmCPU();  // always false
bool IsHyperthreadingOn();
int NumContextsPerCPU();
int NumCPUCores();
// Cores over the logical-processor count of the core level, rounded down.
int NumPhysicalPackages();
int NumImplementedPhysicalBits();
int NumImplementedVirtualBits();
// Cache sizes in KB, line sizes in bytes, ways; -1 when unknown.
int L1CacheSize();
int L1CacheLineSize();
int L1CacheAssoc();
int L2CacheSize();
int L2CacheLineSize();
int L2CacheAssoc();
int L3CacheSize();
int L3CacheLineSize();
int L3CacheAssoc();
int CPUFamilyNumber();
int CPUModelNumber();

// The x2APIC identifier of the calling thread's processor.
int CPULogicalId();
// A dense number of the calling thread's core: cores are numbered 0, 1, 2,
// ... in the order in which threads on them first ask, wrapping at the core
// count; 0 on a single-core processor.
int SlowCPUCoreId();
int CPUCoreId();

// A multi-line report of the record.
std::string CPUIDInfoString();
// One line: description, core count and data-cache sizes; empty when the
// processor model was not identified.
std::string CompactCPUIDInfoString();

}  // namespace base

#endif  // BASE_CPUID_CPUID_H_
