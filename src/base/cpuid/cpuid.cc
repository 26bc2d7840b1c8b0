/*
 * Detects the host processor's vendor, model, topology, address widths and instruction-set
 * features once per process and serves them through free functions. Detector::Run reads everything
 * through a CpuidSource, so the same decoding runs over the real CPUID and XGETBV instructions
 * (HostSource) or over any other register source. Run reads leaves 0 and 1, hands vendor-specific
 * work to DecodeCPUInfoIntel or DecodeCPUInfoAMD, then derives core counts, extended leaves,
 * leaf-7 features and the parsed CPU_FEATURE_MASK. Initialize, under absl::call_once, creates the
 * record, the mask and the core-id table together and never frees them, so every accessor goes
 * through GetCPUIDInfo first.
 */
#include "base/cpuid/cpuid.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "absl/base/call_once.h"
#include "absl/base/internal/raw_logging.h"
#include "absl/base/internal/sysinfo.h"
#include "absl/flags/flag.h"
#include "absl/strings/numbers.h"
#include "base/cpuid/cpuid_internal.h"
#include "base/logging.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define FK_HAVE_X86_CPUID 1
#endif

// Accepted on the command line for compatibility; it has no effect.
ABSL_RETIRED_FLAG(bool, use_slow_cpuid, false, "retired");

namespace base {
namespace cpuid_internal {
namespace {

bool Bit(uint32_t value, int bit) { return ((value >> bit) & 1) != 0; }
uint32_t Bits(uint32_t value, int low, int count) {
  // The count >= 32 branch avoids shifting 1u by 32, which is undefined; for example Bits(x, 4, 4)
  // is (x >> 4) & 0xF.
  return (value >> low) & ((count >= 32) ? ~0u : ((1u << count) - 1));
}

// Off x86, Cpuid returns the all-zero CpuidRegs defaults and Xgetbv returns 0, so leaf 0 matches
// no vendor and every feature bit ends up cleared.
class HostSource : public CpuidSource {
 public:
  CpuidRegs Cpuid(uint32_t leaf, uint32_t subleaf) const override {
    CpuidRegs r;
#ifdef FK_HAVE_X86_CPUID
    __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
#else
    (void)leaf;
    (void)subleaf;
#endif
    return r;
  }
  uint64_t Xgetbv(uint32_t xcr) const override {
#ifdef FK_HAVE_X86_CPUID
    uint32_t eax, edx;
    // Run calls this only after leaf 1 reports OSXSAVE; EDX becomes the high 32 bits of the
    // result.
    __asm__ volatile("xgetbv" : "=a"(eax), "=d"(edx) : "c"(xcr));
    return (static_cast<uint64_t>(edx) << 32) | eax;
#else
    (void)xcr;
    return 0;
#endif
  }
  int NumCPUs() const override { return absl::base_internal::NumCPUs(); }
  bool TdxGuestDirectoryExists() const override {
    struct stat st;
    // A path that exists but is not a directory reports false, because both the stat call and the
    // mode test must pass.
    return stat("/sys/firmware/tdx", &st) == 0 && (st.st_mode & 0x4000) != 0;
  }
  const char* FeatureMaskVariable() const override {
    return std::getenv("CPU_FEATURE_MASK");
  }
};

// id is compared with the 12-byte vendor string; name becomes the start of cpu_string_, to which
// the Intel and AMD decoders append.
struct VendorRow {
  const char* id;
  const char* name;
};
// Indexed by vendor code; the last three are never detected.
constexpr VendorRow kVendors[12] = {
    {"", "Non-x86 Processor"},   {"GenuineIntel", "Intel"},
    {"AuthenticAMD", "AMD"},     {"CyrixInstead", "CYRIX"},
    {"CentaurHauls", "Centaur"}, {"NexGenDriven", "NextGen"},
    {"GenuineTMx86", "Transmeta"}, {"RISERISERISE", "RISE"},
    {"UMC UMC UMC ", "UMC"},     {nullptr, "Marvell ARM926EJ-S"},
    {nullptr, "IBM"},            {nullptr, "ARM"},
};

// Copies the register's bytes in memory order, so appending leaf 0's ebx, edx and ecx in that
// order yields the 12-character vendor id, and leaves 0x80000002 to 0x80000004 yield the 48-byte
// brand string.
void AppendRegister(std::string* s, uint32_t value) {
  char bytes[4];
  std::memcpy(bytes, &value, 4);
  s->append(bytes, 4);
}

}  // namespace

const CpuidSource& HostCpuidSource() {
  // Allocated once and never deleted, so the reference stays valid for the rest of the process.
  static const HostSource* const source = new HostSource();
  return *source;
}

// A friend of CPUIDInfo, which gives Run the private constructor and fields.
struct Detector {
  static std::unique_ptr<CPUIDInfo> Run(const CpuidSource& source,
                                        uint64_t* feature_mask);
};

std::unique_ptr<CPUIDInfo> Detector::Run(const CpuidSource& source,
                                         uint64_t* feature_mask) {
  using F = CPUFeature;
  std::unique_ptr<CPUIDInfo> info(new CPUIDInfo());
  CPUIDInfo& c = *info;

  // Leaf 0: highest leaf and vendor.
  const CpuidRegs leaf0 = source.Cpuid(0, 0);
  // DecodeTopology reads leaf 11 only when this is at least 11.
  c.highest_eax_ = static_cast<int>(leaf0.eax);
  AppendRegister(&c.vendor_id_, leaf0.ebx);
  AppendRegister(&c.vendor_id_, leaf0.edx);
  AppendRegister(&c.vendor_id_, leaf0.ecx);
  // Only rows 1 through kUMC carry ids; when none matches, vendor_ stays kNonX86 and the name is
  // that of row 0.
  for (int v = 1; v <= CPUIDInfo::kUMC; ++v) {
    if (c.vendor_id_ == kVendors[v].id) {
      c.vendor_ = v;
      break;
    }
  }
  c.cpu_string_ = kVendors[c.vendor_].name;
  const bool intel = c.vendor_ == CPUIDInfo::kIntel;

  // Leaf 1: signature and the basic features.
  const CpuidRegs leaf1 = source.Cpuid(1, 0);
  c.stepping_ = static_cast<int>(Bits(leaf1.eax, 0, 4));
  c.model_ = static_cast<int>(Bits(leaf1.eax, 4, 4));
  c.family_ = static_cast<int>(Bits(leaf1.eax, 8, 4));
  c.ext_model_ = static_cast<int>(Bits(leaf1.eax, 16, 4));
  c.ext_family_ = static_cast<int>(Bits(leaf1.eax, 20, 8));
  bool usable_avx = false;
  bool usable_avx512 = false;
  // Without OSXSAVE both usable flags stay false, which clears AVX, FMA, F16C, AVX2 and every
  // AVX-512 feature even when the processor reports them.
  if (Bit(leaf1.ecx, 27)) {  // OSXSAVE
    const uint64_t xcr0 = source.Xgetbv(0);
    usable_avx = (xcr0 & 0x6) == 0x6 && Bit(leaf1.ecx, 28);
    // AVX needs XCR0 bits 1 and 2 (mask 0x6); AVX-512 needs bits 1, 2, 5, 6 and 7 (mask 0xE6).
    usable_avx512 = (xcr0 & 0xE6) == 0xE6;
  }
  c.SetFeature(F::MMX, Bit(leaf1.edx, 23));
  c.SetFeature(F::SSE, Bit(leaf1.edx, 25));
  c.SetFeature(F::SSE2, Bit(leaf1.edx, 26));
  c.SetFeature(F::SSE3, Bit(leaf1.ecx, 0));
  c.SetFeature(F::SSSE3, Bit(leaf1.ecx, 9));
  c.SetFeature(F::SSE4_1, Bit(leaf1.ecx, 19));
  c.SetFeature(F::SSE4_2, Bit(leaf1.ecx, 20));
  c.SetFeature(F::CMOV, Bit(leaf1.edx, 15));
  c.SetFeature(F::CMPXCHG8B, Bit(leaf1.edx, 8));
  c.SetFeature(F::CMPXCHG16B, Bit(leaf1.ecx, 13));
  c.SetFeature(F::POPCNT, Bit(leaf1.ecx, 23));
  c.SetFeature(F::AES, Bit(leaf1.ecx, 25));
  c.SetFeature(F::AVX, Bit(leaf1.ecx, 28) && usable_avx);
  c.SetFeature(F::RDRAND, Bit(leaf1.ecx, 30));
  c.SetFeature(F::FMA, Bit(leaf1.ecx, 12) && usable_avx);
  c.SetFeature(F::F16C, Bit(leaf1.ecx, 29) && usable_avx);
  c.SetFeature(F::PCLMULQDQ, Bit(leaf1.ecx, 1));
  // VMX, SMX and SGX are reported only on Intel.
  c.SetFeature(F::VMX, Bit(leaf1.ecx, 5) && intel);
  c.SetFeature(F::HYPERVISOR, Bit(leaf1.ecx, 31));
  c.SetFeature(F::SMX, Bit(leaf1.ecx, 6) && intel);

  // Vendor decoding must come before the topology step below, because its DecodeTopology call sets
  // threads_per_core_.
  if (c.vendor_ == CPUIDInfo::kAMD) {
    c.DecodeCPUInfoAMD(source, leaf1.ebx, leaf1.edx);
  } else if (intel) {
    c.DecodeCPUInfoIntel(source, leaf1.eax, leaf1.ebx, leaf1.edx);
  }

  // Topology.
  const int n = source.NumCPUs();
  if (n == 1) {
    c.num_cores_ = 1;
  } else {
    // For example, 16 CPUs with 2 threads per core give 8 cores; a threads_per_core_ below 1
    // leaves the CPU count as the core count.
    c.num_cores_ = c.threads_per_core_ >= 1 ? n / c.threads_per_core_ : n;
  }
  c.smt_shift_ = 0;
  // Finds the smallest shift whose power of two reaches threads_per_core_: 1 thread gives 0, 2
  // give 1, 3 give 2.
  while (c.smt_shift_ < 31 && (1 << c.smt_shift_) < c.threads_per_core_) {
    ++c.smt_shift_;
  }

  // Extended leaves.
  const uint32_t highest_extended = source.Cpuid(0x80000000, 0).eax;
  // Extended leaves above the reported maximum are skipped; physical and virtual widths stay 0
  // unless 0x80000008 is reachable, which the nesting inside the 0x80000004 check also requires.
  if (highest_extended >= 0x80000001) {
    const CpuidRegs ext1 = source.Cpuid(0x80000001, 0);
    c.SetFeature(F::PREFETCHW, Bit(ext1.ecx, 8));
    c.SetFeature(F::SVM, Bit(ext1.ecx, 2));
  }
  if (highest_extended >= 0x80000004) {
    for (uint32_t leaf = 0x80000002; leaf <= 0x80000004; ++leaf) {
      const CpuidRegs r = source.Cpuid(leaf, 0);
      AppendRegister(&c.brand_string_, r.eax);
      AppendRegister(&c.brand_string_, r.ebx);
      AppendRegister(&c.brand_string_, r.ecx);
      AppendRegister(&c.brand_string_, r.edx);
    }
    if (highest_extended >= 0x80000008) {
      const CpuidRegs r = source.Cpuid(0x80000008, 0);
      c.physical_bits_ = static_cast<int>(Bits(r.eax, 0, 8));
      c.virtual_bits_ = static_cast<int>(Bits(r.eax, 8, 8));
    }
  }

  // Leaf 7, subleaves 0 and 1.
  const CpuidRegs l7 = source.Cpuid(7, 0);
  // Subleaf 1 is used only for AVX512_BF16.
  const CpuidRegs l7s1 = source.Cpuid(7, 1);
  c.SetFeature(F::AVX2, Bit(l7.ebx, 5) && usable_avx);
  c.SetFeature(F::RDSEED, Bit(l7.ebx, 18));
  c.SetFeature(F::ADX, Bit(l7.ebx, 19));
  c.SetFeature(F::SMAP, Bit(l7.ebx, 20));
  c.SetFeature(F::PREFETCHWT1, Bit(l7.ecx, 0));
  c.SetFeature(F::BMI1, Bit(l7.ebx, 3));
  c.SetFeature(F::BMI2, Bit(l7.ebx, 8));
  c.SetFeature(F::AVX512F, Bit(l7.ebx, 16) && usable_avx512);
  c.SetFeature(F::AVX512CD, Bit(l7.ebx, 28) && usable_avx512);
  c.SetFeature(F::AVX512ER, Bit(l7.ebx, 27) && usable_avx512);
  c.SetFeature(F::AVX512PF, Bit(l7.ebx, 26) && usable_avx512);
  c.SetFeature(F::AVX512VL, Bit(l7.ebx, 31) && usable_avx512);
  c.SetFeature(F::AVX512BW, Bit(l7.ebx, 30) && usable_avx512);
  c.SetFeature(F::AVX512DQ, Bit(l7.ebx, 17) && usable_avx512);
  c.SetFeature(F::AVX512VBMI, Bit(l7.ecx, 1) && usable_avx512);
  c.SetFeature(F::AVX512IFMA, Bit(l7.ebx, 21) && usable_avx512);
  c.SetFeature(F::AVX512_4VNNIW, Bit(l7.edx, 2) && usable_avx512);
  c.SetFeature(F::AVX512_4FMAPS, Bit(l7.edx, 3) && usable_avx512);
  c.SetFeature(F::ERMS, Bit(l7.ebx, 9));
  c.SetFeature(F::RTM, Bit(l7.ebx, 11));
  c.SetFeature(F::SGX, Bit(l7.ebx, 2) && intel);
  c.SetFeature(F::OSPKE, Bit(l7.ecx, 4));
  c.SetFeature(F::SHA, Bit(l7.ebx, 29));
  c.SetFeature(F::AVX512_VPOPCNTDQ, Bit(l7.ecx, 14) && usable_avx512);
  c.SetFeature(F::AVX512_VBMI2, Bit(l7.ecx, 6) && usable_avx512);
  c.SetFeature(F::AVX512_BITALG, Bit(l7.ecx, 12) && usable_avx512);
  c.SetFeature(F::AVX512_BF16, Bit(l7s1.eax, 5) && usable_avx512);
  c.SetFeature(F::AVX512_FP16, Bit(l7.edx, 23) && usable_avx512);

  // The feature mask: applied only when the whole value parses, so that a
  // mistyped value never hides an arbitrary part of the features.
  *feature_mask = 0;
  if (const char* mask_text = source.FeatureMaskVariable()) {
    uint64_t parsed = 0;
    // Parsed as base 16: "1000" gives bit 12, which hides AVX from TestFeature; on failure the
    // mask stays 0.
    if (absl::numbers_internal::safe_strtou64_base(mask_text, &parsed, 16)) {
      *feature_mask = parsed;
    }
  }

  // Read without checking highest_eax_ against leaf 0xD.
  c.SetFeature(F::XGETBV_ECX1, Bit(source.Cpuid(0xD, 1).eax, 2));
  return info;
}

std::unique_ptr<CPUIDInfo> Detect(const CpuidSource& source,
                                  uint64_t* feature_mask) {
  return Detector::Run(source, feature_mask);
}

bool TestFeature(const CPUIDInfo& info, uint64_t feature_mask,
                 CPUFeature feature) {
  const int f = static_cast<int>(feature);
  // A set mask bit wins over detection; a negative value skips the mask and HasFeature then
  // returns false.
  if (f >= 0 && ((feature_mask >> (f % 64)) & 1) != 0) return false;
  return info.HasFeature(feature);
}

// Double-checked locking: the acquire load serves assigned entries without the lock, and only a
// first request for an entry takes the spin lock.
int AssignCoreId(CoreIdTable* table, const CPUIDInfo& info,
                 uint32_t logical_id) {
  if (info.num_cores() < 2) return 0;
  // Threads of one core share an entry: with smt_shift 1, logical ids 4 and 5 both map to index 2.
  const uint32_t index = logical_id >> info.smt_shift();
  std::atomic<int32_t>& entry = table->sparse_to_dense[index];
  int32_t value = entry.load(std::memory_order_acquire);
  // Any nonzero entry is assigned, and its low 12 bits hold the dense id.
  if (value != 0) return value & 0xFFF;
  while (table->busy.exchange(true, std::memory_order_acquire)) {
    std::this_thread::yield();
  }
  // Rechecked under the lock because another thread may have assigned the entry between the first
  // load and acquiring the lock.
  value = entry.load(std::memory_order_relaxed);
  if (value == 0) {
    // Bit 0x1000 keeps dense id 0 distinct from an unassigned zero entry; the modulo wraps, so
    // with 4 cores the fifth distinct index receives 0.
    value = static_cast<int32_t>(table->next_dense_id %
                                 static_cast<uint32_t>(info.num_cores())) |
            0x1000;
    ++table->next_dense_id;
    // The release store pairs with the acquire load above, so a lock-free reader sees only a
    // finished value.
    entry.store(value, std::memory_order_release);
  }
  table->busy.store(false, std::memory_order_release);
  return value & 0xFFF;
}

}  // namespace cpuid_internal

void CPUIDInfo::SetFeature(CPUFeature feature, bool present) {
  // Requires the feature value to be below 64 for the shift to be defined; present false clears
  // the bit.
  const uint64_t bit = uint64_t{1} << static_cast<int>(feature);
  features_ = present ? (features_ | bit) : (features_ & ~bit);
}

bool CPUIDInfo::HasFeature(CPUFeature feature) const {
  const int f = static_cast<int>(feature);
  if (f < 0 || f >= kNumFeatures) return false;
  return ((features_ >> f) & 1) != 0;
}

void CPUIDInfo::DecodeTopology(const cpuid_internal::CpuidSource& source,
                               bool hyperthreading) {
  // Without leaf 11, threads_per_core_ and logical_per_package_ keep their defaults of 1.
  if (highest_eax_ < 11) return;
  // Scans at most four subleaves and stops at the first with level type 0; type 1 supplies the
  // thread count only when the leaf-1 hyperthreading bit was set.
  for (uint32_t subleaf = 0; subleaf < 4; ++subleaf) {
    const cpuid_internal::CpuidRegs r = source.Cpuid(0xB, subleaf);
    const uint32_t level_type = cpuid_internal::Bits(r.ecx, 8, 8);
    const int count = static_cast<int>(cpuid_internal::Bits(r.ebx, 0, 16));
    if (level_type == 0) break;
    if (level_type == 1) {
      if (hyperthreading) threads_per_core_ = count;
    } else if (level_type == 2) {
      // A core level that reports no logical processors would make the
      // package count a division by zero; keep the previous value then.
      if (count > 0) logical_per_package_ = count;
    }
  }
}

void CPUIDInfo::DecodeCPUInfoIntel(const cpuid_internal::CpuidSource& source,
                                   uint32_t eax, uint32_t ebx, uint32_t edx) {
  if (family_ == 15) family_ = ext_family_ + 15;
  // For example, family 6 with model nibble 14 and ext_model 5 gives model 94, which the table
  // below names Skylake; family 15 first becomes ext_family + 15.
  if (family_ == 15 || family_ == 6) model_ += ext_model_ * 16;
  DecodeTopology(source, cpuid_internal::Bit(edx, 28));

  struct Name {
    const char* text;
    int code;
  };
  constexpr Name kGeneric = {" Generic", 1}, kCeleron = {" Celeron", 2},
                 kPentiumIII = {" PentiumIII", 3}, kPentium4 = {" Pentium4", 4};
  Name name = kGeneric;
  // A brand index of 0 means the name comes from family and model instead.
  const uint32_t brand_index = ebx & 0xFF;
  // The stepping, model and family fields of leaf-1 eax, before the extended adjustments.
  const uint32_t signature = eax & 0xFFF;
  switch (brand_index) {
    case 0:
      if (family_ == 15) {
        name = kPentium4;
      } else if (family_ == 6) {
        switch (model_) {
          case 6: name = kCeleron; break;
          case 7: case 8: case 10: case 11: name = kPentiumIII; break;
          case 15: case 22: case 23: case 29: name = {" Core2", 5}; break;
          case 26: name = {" Nehalem", 12}; break;
          case 28: name = {" Atom", 13}; break;
          case 44: name = {" Westmere", 14}; break;
          case 45: name = {" Sandybridge", 15}; break;
          case 62: name = {" Ivybridge", 16}; break;
          case 60: case 63: name = {" Haswell", 18}; break;
          case 79: case 86: name = {" Broadwell", 19}; break;
          case 94: name = {" Skylake", 20}; break;
          case 85:
            name = stepping_ <= 4 ? Name{" Skylake Xeon", 21}
                                  : Name{" Cascadelake Xeon", 22};
            break;
          case 106: name = {" Icelake", 23}; break;
          case 143: name = {" Sapphirerapids", 24}; break;
          case 207: name = {" Emeraldrapids", 39}; break;
          case 173: name = {" Graniterapids", 43}; break;
          default: name = kGeneric; break;
        }
      } else {
        name = kGeneric;
      }
      break;
    case 1: case 7: case 10: case 15: name = kCeleron; break;
    case 2: case 4: case 6: name = kPentiumIII; break;
    case 3: name = signature == 0x6B1 ? kCeleron : kPentiumIII; break;
    case 8: name = signature >= 0xF13 ? kGeneric : kPentium4; break;
    case 9: case 11: case 12: case 14: name = kPentium4; break;
    default: name = kGeneric; break;
  }
  cpu_string_ += name.text;
  cpu_model_ = name.code;
  // Uses threads_per_core_ as set by DecodeTopology above.
  if (threads_per_core_ >= 2) cpu_string_ += " with HyperThreading";
  if (source.TdxGuestDirectoryExists()) SetFeature(CPUFeature::TDX_GUEST, true);
  DecodeLeaf2Intel(source);
}

void CPUIDInfo::DecodeCPUInfoAMD(const cpuid_internal::CpuidSource& source,
                                 uint32_t ebx, uint32_t edx) {
  using cpuid_internal::Bit;
  using cpuid_internal::Bits;
  // Only family 15 combines the extended family and model fields.
  if (family_ == 15) {
    family_ = ext_family_ + 15;
    model_ += ext_model_ * 16;
  }
  DecodeTopology(source, Bit(edx, 28));

  const uint32_t ext_ebx = source.Cpuid(0x80000001, 0).ebx;
  uint32_t brand_id;
  uint32_t package;
  // Uses the extended leaf's brand and package fields when its low 12 bits are nonzero, otherwise
  // the leaf-1 ebx fields.
  if (Bits(ext_ebx, 0, 12) != 0) {
    brand_id = Bits(ext_ebx, 0, 8);
    package = Bits(ext_ebx, 8, 4);
  } else {
    brand_id = Bits(ebx, 0, 5);
    package = Bits(ebx, 5, 3);
  }
  // For example, brand_id 6 gives v = 50 and suffix "50 ", so package 3 names " Opteron 150 ".
  const uint32_t v = (2 * brand_id + 38) % 100;
  const std::string suffix = {static_cast<char>('0' + v / 10),
                              static_cast<char>('0' + v % 10), ' '};

  // Must run before naming, because model 6 below chooses between Athlon and Duron by l2_size_kb_.
  DecodeCacheInfoAMD(source);

  // These bits only set features; a clear bit leaves the feature as it was.
  const uint32_t sev = source.Cpuid(0x8000001F, 0).eax;
  if (Bit(sev, 1)) SetFeature(CPUFeature::SEV, true);
  if (Bit(sev, 3)) SetFeature(CPUFeature::SEV_ES, true);
  if (Bit(sev, 4)) SetFeature(CPUFeature::SEV_SNP, true);

  std::string name = " Generic";
  int code = 6;
  if ((family_ == 6 || family_ == 7) && model_ <= 10) {
    if (model_ == 1 || model_ == 2 || model_ == 4 || model_ == 8 ||
        model_ == 10) {
      name = " Athlon", code = 8;
    } else if (model_ == 3 || model_ == 7) {
      name = " Duron", code = 7;
    } else if (model_ == 6) {
      // An unknown L2 size of -1 falls to Duron.
      if (l2_size_kb_ > 255) {
        name = " Athlon", code = 8;
      } else {
        name = " Duron", code = 7;
      }
    }
  } else if (family_ == 15) {
    code = 9;
    name = " Opteron";
    if (package == 3) {
      name += " 1" + suffix;
    } else if (package == 4) {
      name += " 2" + suffix;
    } else if (package == 5) {
      name += " 8" + suffix;
    } else {
      name += " Engineering Sample";
    }
  } else if (family_ == 16 && model_ == 2) {
    name = " Barcelona", code = 10;
  } else if (family_ == 16 && model_ == 4) {
    name = " Shanghai", code = 10;
  } else if (family_ == 16 && model_ == 8) {
    name = " Istanbul", code = 10;
  } else if (family_ == 21 && model_ == 1) {
    name = " Interlagos", code = 11;
  } else if (family_ == 23 && (model_ == 0 || model_ == 1)) {
    name = " Naples", code = 27;
  } else if (family_ == 23 && (model_ == 48 || model_ == 49)) {
    name = " Rome", code = 28;
  } else if (family_ == 25 && (model_ == 0 || model_ == 1)) {
    name = " Milan", code = 31;
  } else if (family_ == 25 && (model_ == 16 || model_ == 17)) {
    name = " Genoa", code = 34;
  } else if (family_ == 25 && model_ == 68) {
    name = " Ryzen V3000", code = 38;
  } else if (family_ == 25 && model_ == 160) {
    name = " Siena", code = 45;
  } else if (family_ == 26 && model_ == 2) {
    name = " Turin", code = 40;
  }
  cpu_string_ += name;
  cpu_model_ = code;
}

// --- Process-wide record -------------------------------------------------

namespace {

// Shared process state, written only by Initialize inside the once flag and read-only afterwards.
absl::once_flag once;
const CPUIDInfo* cpuid = nullptr;
uint64_t test_feature_mask = 0;
cpuid_internal::CoreIdTable* core_ids = nullptr;

}  // namespace

void CPUIDInfo::Initialize() {
  // Fails if the record already exists, so Initialize is meant to run only through GetCPUIDInfo's
  // call_once.
  CHECK(cpuid == nullptr) << "Initialize" << " ran more than once";
  // Detect writes the parsed CPU_FEATURE_MASK straight into test_feature_mask.
  cpuid = cpuid_internal::Detect(cpuid_internal::HostCpuidSource(),
                                 &test_feature_mask)
              .release();
  core_ids = new cpuid_internal::CoreIdTable();
}

const CPUIDInfo& GetCPUIDInfo() {
  // Concurrent first callers wait until Initialize finishes, so the dereference always sees the
  // record.
  absl::call_once(once, &CPUIDInfo::Initialize);
  return *cpuid;
}

bool CPUIDInfo::TestFeature(CPUFeature feature) {
  const CPUIDInfo& info = GetCPUIDInfo();
  return cpuid_internal::TestFeature(info, test_feature_mask, feature);
}

std::string CPUVendorIDString() { return GetCPUIDInfo().vendor_id(); }
bool IsIntelCPU() { return GetCPUIDInfo().vendor() == CPUIDInfo::kIntel; }
bool IsAMDCPU() { return GetCPUIDInfo().vendor() == CPUIDInfo::kAMD; }
bool IsIBMCPU() { return false; }
bool IsArmCPU() { return false; }
bool IsHyperthreadingOn() { return GetCPUIDInfo().threads_per_core() >= 2; }
int NumContextsPerCPU() { return GetCPUIDInfo().threads_per_core(); }
int NumCPUCores() { return GetCPUIDInfo().num_cores(); }
int NumPhysicalPackages() {
  const CPUIDInfo& info = GetCPUIDInfo();
  // For example, 16 cores over a core-level count of 16 give 1; logical_per_package_ stays 1 when
  // leaf 11 gave no usable count.
  return info.num_cores() / info.logical_per_package();
}
int NumImplementedPhysicalBits() { return GetCPUIDInfo().physical_bits(); }
int NumImplementedVirtualBits() { return GetCPUIDInfo().virtual_bits(); }
int L1CacheSize() { return GetCPUIDInfo().l1_size_kb(); }
int L1CacheLineSize() { return GetCPUIDInfo().l1_line_size(); }
int L1CacheAssoc() { return GetCPUIDInfo().l1_assoc(); }
int L2CacheSize() { return GetCPUIDInfo().l2_size_kb(); }
int L2CacheLineSize() { return GetCPUIDInfo().l2_line_size(); }
int L2CacheAssoc() { return GetCPUIDInfo().l2_assoc(); }
int L3CacheSize() { return GetCPUIDInfo().l3_size_kb(); }
int L3CacheLineSize() { return GetCPUIDInfo().l3_line_size(); }
int L3CacheAssoc() { return GetCPUIDInfo().l3_assoc(); }
int CPUFamilyNumber() { return GetCPUIDInfo().family(); }
int CPUModelNumber() { return GetCPUIDInfo().model(); }

int CPULogicalId() {
  const uint32_t edx = cpuid_internal::HostCpuidSource().Cpuid(0xB, 0).edx;
  // The limit matches the 4096 entries of CoreIdTable, which SlowCPUCoreId indexes with this
  // value.
  if (edx >= 0x00001000) {
    ABSL_RAW_LOG(FATAL, "Check %s failed: %s", "edx < 0x00001000",
                 "Not more than 4096 CPUs are supported!");
  }
  return static_cast<int>(edx);
}

int SlowCPUCoreId() {
  const CPUIDInfo& info = GetCPUIDInfo();
  // Returns before executing CPUID leaf 11 at all when there is only one core.
  if (info.num_cores() < 2) return 0;
  return cpuid_internal::AssignCoreId(core_ids, info,
                                      static_cast<uint32_t>(CPULogicalId()));
}

int CPUCoreId() { return SlowCPUCoreId(); }

std::string CPUIDInfoString() {
  return cpuid_internal::CPUIDInfoString(GetCPUIDInfo());
}

std::string CompactCPUIDInfoString() {
  return cpuid_internal::CompactCPUIDInfoString(GetCPUIDInfo());
}

}  // namespace base
