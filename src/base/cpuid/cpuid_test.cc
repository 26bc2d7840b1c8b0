/*
 * Tests processor detection by feeding cpuid_internal::Detect a TableSource and checking the
 * CPUIDInfo it returns. A TableSource is a hand-built table of CPUID leaves, an XCR0 value, a
 * processor count, a TDX flag and feature-mask text. The helpers Intel, Amd and IntelLeaf2 fill
 * the leaves a decoder reads for vendor, signature, topology and caches, and each test then
 * overwrites single leaves with Set to steer one branch. A leaf absent from the table reads as a
 * default-constructed CpuidRegs. Only CpuidHostTest.Smoke looks at the real host.
 */
#include "base/cpuid/cpuid.h"

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "base/cpuid/cpuid_internal.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace base {
namespace {

using cpuid_internal::CpuidRegs;
using ::testing::HasSubstr;

// A processor typed by hand: CPUID leaves, XCR0, the processor count.
class TableSource : public cpuid_internal::CpuidSource {
 public:
  // Lookup is by the exact (leaf, subleaf) pair, so a leaf set only for subleaf 0 is not returned
  // for other subleaves.
  CpuidRegs Cpuid(uint32_t leaf, uint32_t subleaf) const override {
    auto it = leaves.find({leaf, subleaf});
    return it == leaves.end() ? CpuidRegs() : it->second;
  }
  // Fails the test if the decoder reads any extended control register other than XCR0.
  uint64_t Xgetbv(uint32_t xcr) const override {
    EXPECT_EQ(xcr, 0u);
    return xcr0;
  }
  int NumCPUs() const override { return cpus; }
  bool TdxGuestDirectoryExists() const override { return tdx; }
  // Null when `mask` is disengaged, so the FeatureMask cases can model both an unset variable and
  // one holding empty text.
  const char* FeatureMaskVariable() const override {
    return mask ? mask->c_str() : nullptr;
  }

  void Set(uint32_t leaf, uint32_t subleaf, uint32_t eax, uint32_t ebx,
           uint32_t ecx, uint32_t edx) {
    // Replaces any registers already stored for the pair; this is how tests change one leaf of a
    // helper-built source.
    leaves[{leaf, subleaf}] = CpuidRegs{eax, ebx, ecx, edx};
  }
  // Leaf 0 with the highest leaf and a 12-character vendor identification.
  void SetVendor(uint32_t highest, const char (&id)[13]) {
    // Only the 12 text bytes are copied, not the array's terminating NUL; characters 0-3, 4-7 and
    // 8-11 land in r[0], r[1] and r[2], and r[1] then goes to EDX and r[2] to ECX.
    uint32_t r[3];
    std::memcpy(r, id, 12);
    Set(0, 0, highest, r[0], r[2], r[1]);  // EBX, EDX, ECX order
  }

  std::map<std::pair<uint32_t, uint32_t>, CpuidRegs> leaves;
  uint64_t xcr0 = 0;
  // One logical processor unless a helper or test sets more.
  int cpus = 1;
  bool tdx = false;
  std::optional<std::string> mask;
};

// Lets tests that don't inspect the parsed feature mask skip supplying storage for it; when `mask`
// is given, Detect writes the parsed mask there.
std::unique_ptr<CPUIDInfo> Detect(const TableSource& source,
                               uint64_t* mask = nullptr) {
  uint64_t unused;
  return cpuid_internal::Detect(source, mask ? mask : &unused);
}

// Bit positions in the leaf-1 registers; the feature tests show HTT enabling the leaf-0xB thread
// level, and AVX needing OSXSAVE plus XCR0 support besides its own bit.
constexpr uint32_t kHtt = 1u << 28;                       // leaf-1 EDX
constexpr uint32_t kOsxsave = 1u << 27, kAvx = 1u << 28;  // leaf-1 ECX

// An Intel family-6 processor with the given model and stepping, two threads
// per core and `cpus` logical processors.
TableSource Intel(int model, int stepping, int cpus = 16) {
  TableSource s;
  // Highest standard leaf 0xB, so the topology leaf set below is within range.
  s.SetVendor(0xB, "GenuineIntel");
  // Family 6 signature: the model's high nibble goes to the extended-model field at bit 16, its
  // low nibble to bits 4-7 and the stepping to bits 0-3; model 85, stepping 7 gives 0x50000 |
  // 0x600 | 0x50 | 7 = 0x50657.
  const uint32_t eax = ((model >> 4) << 16) | (6 << 8) | ((model & 0xF) << 4) |
                       stepping;
  s.Set(1, 0, eax, 0, 0, kHtt);
  // EBX holds the logical-processor count at each level and ECX bits 8-15 the level type; these
  // give threads_per_core 2 and logical_per_package 16 in the first test.
  s.Set(0xB, 0, 0, 2, 1 << 8, 0);   // thread level: 2
  s.Set(0xB, 1, 0, 16, 2 << 8, 0);  // core level: 16
  s.cpus = cpus;
  return s;
}

// Declares extended leaves up to 0x80000008, so tests can add AMD extended leaves in range.
TableSource Amd(int family, int model) {
  TableSource s;
  s.SetVendor(0xD, "AuthenticAMD");
  // Families from 15 up use base family 15 plus an extended family, and only then fill the
  // extended model. Amd(25, 1) gives 0xA00000 | 0xF00 | 0x10 = 0x00A00F10, the value FeatureFlags
  // writes by hand. Amd(25, 160) puts 10 in the extended-model field.
  const int base_family = family >= 15 ? 15 : family;
  const int ext_family = family >= 15 ? family - 15 : 0;
  const int ext_model = family >= 15 ? model >> 4 : 0;
  const uint32_t eax = (ext_family << 20) | (ext_model << 16) |
                       (base_family << 8) | ((model & 0xF) << 4);
  s.Set(1, 0, eax, 0, 0, 0);
  s.Set(0x80000000, 0, 0x80000008, 0, 0, 0);
  return s;
}

TEST(CpuidTest, IntelFamilyAndModelNames) {
  struct Case {
    int model, stepping;
    const char* name;
    int code;
  };
  // Stepping separates the two model-85 Xeons, and model 200 matches no name and falls back to
  // Generic with code 1.
  const Case cases[] = {
      {85, 7, " Cascadelake Xeon", 22}, {85, 4, " Skylake Xeon", 21},
      {60, 3, " Haswell", 18},          {63, 2, " Haswell", 18},
      {94, 3, " Skylake", 20},          {106, 6, " Icelake", 23},
      {143, 8, " Sapphirerapids", 24},  {207, 2, " Emeraldrapids", 39},
      {173, 1, " Graniterapids", 43},   {26, 5, " Nehalem", 12},
      {23, 6, " Core2", 5},             {6, 0, " Celeron", 2},
      {8, 0, " PentiumIII", 3},         {200, 0, " Generic", 1},
  };
  for (const Case& c : cases) {
    auto info = Detect(Intel(c.model, c.stepping));
    // Every case uses Intel()'s default HTT bit and two-thread level, so every name carries the
    // HyperThreading suffix.
    EXPECT_EQ(info->cpu_string(),
              std::string("Intel") + c.name + " with HyperThreading")
        << c.model;
    EXPECT_EQ(info->cpu_model(), c.code);
    EXPECT_EQ(info->family(), 6);
    EXPECT_EQ(info->model(), c.model);
    EXPECT_EQ(info->stepping(), c.stepping);
  }
  auto info = Detect(Intel(85, 7));
  EXPECT_EQ(info->vendor(), CPUIDInfo::kIntel);
  EXPECT_EQ(info->vendor_id(), "GenuineIntel");
  EXPECT_EQ(info->threads_per_core(), 2);
  EXPECT_EQ(info->logical_per_package(), 16);
  // num_cores is 16 logical processors divided by 2 threads per core, and smt_shift 1 matches two
  // threads per core.
  EXPECT_EQ(info->num_cores(), 8);
  EXPECT_EQ(info->smt_shift(), 1);
}

TEST(CpuidTest, IntelBrandIndexAndFamily15) {
  // Leaf 1 is replaced wholesale below, which drops HTT, so none of these names get the
  // HyperThreading suffix.
  TableSource s = Intel(0, 0);
  s.Set(1, 0, 0x00000F29, /*brand index*/ 9, 0, 0);  // family 15, no HTT
  auto info = Detect(s);
  // 0xF29 has family 15 in bits 8-11, model 2 in bits 4-7 and stepping 9; the brand index sits in
  // EBX.
  EXPECT_EQ(info->family(), 15);
  EXPECT_EQ(info->model(), 2);
  EXPECT_EQ(info->cpu_string(), "Intel Pentium4");
  s.Set(1, 0, 0x000006B1, 3, 0, 0);
  EXPECT_EQ(Detect(s)->cpu_string(), "Intel Celeron");
  // With brand index 8 the stepping decides: 0xF13 (stepping 3) is Generic, while 0xF12 (stepping
  // 2) is Pentium4.
  s.Set(1, 0, 0x00000F13, 8, 0, 0);
  EXPECT_EQ(Detect(s)->cpu_string(), "Intel Generic");
  s.Set(1, 0, 0x00000F12, 8, 0, 0);
  EXPECT_EQ(Detect(s)->cpu_string(), "Intel Pentium4");
  // Extended family: 15 + 2.
  s.Set(1, 0, 0x00200F00, 0, 0, 0);
  EXPECT_EQ(Detect(s)->family(), 17);
  EXPECT_EQ(Detect(s)->cpu_string(), "Intel Generic");
}

TEST(CpuidTest, AmdFamilyAndModelNames) {
  struct Case {
    int family, model;
    const char* name;
    int code;
  };
  // Every family from 15 up goes through the extended fields, family 6 through the base fields
  // only; model 33 of family 25 matches no name and falls back to Generic with code 6.
  const Case cases[] = {
      {23, 1, " Naples", 27},      {23, 49, " Rome", 28},
      {25, 1, " Milan", 31},       {25, 17, " Genoa", 34},
      {25, 68, " Ryzen V3000", 38}, {25, 160, " Siena", 45},
      {26, 2, " Turin", 40},       {16, 4, " Shanghai", 10},
      {21, 1, " Interlagos", 11},  {6, 3, " Duron", 7},
      {6, 4, " Athlon", 8},        {25, 33, " Generic", 6},
  };
  for (const Case& c : cases) {
    auto info = Detect(Amd(c.family, c.model));
    // AMD names carry no HyperThreading suffix, since Amd() sets no HTT bit.
    EXPECT_EQ(info->cpu_string(), std::string("AMD") + c.name) << c.family;
    EXPECT_EQ(info->cpu_model(), c.code);
    EXPECT_EQ(info->family(), c.family);
    EXPECT_EQ(info->model(), c.model);
  }
  // Model 6 of family 6 is an Athlon with more than 255 KB of L2.
  TableSource duron = Amd(6, 6);
  // ECX bits 16-31 of leaf 0x80000006 give the L2 size in KB: 64 keeps the Duron name, 256
  // switches to Athlon.
  duron.Set(0x80000006, 0, 0, 0, (64u << 16) | 64, 0);
  EXPECT_EQ(Detect(duron)->cpu_string(), "AMD Duron");
  TableSource athlon = Amd(6, 6);
  athlon.Set(0x80000006, 0, 0, 0, (256u << 16) | 64, 0);
  EXPECT_EQ(Detect(athlon)->cpu_string(), "AMD Athlon");
}

TEST(CpuidTest, AmdOpteronPackageAndBrandSuffix) {
  TableSource s = Amd(15, 5);
  // Package 4 and brand id 12 in leaf 0x80000001: (2 * 12 + 38) % 100 = 62.
  s.Set(0x80000001, 0, 0, (4u << 8) | 12, 0, 0);
  // The expected text keeps a trailing space after the model number.
  EXPECT_EQ(Detect(s)->cpu_string(), "AMD Opteron 262 ");
  // Without it, leaf-1 EBX: brand id 5 (bits 0-4), package 3 (bits 5-7).
  s.Set(0x80000001, 0, 0, 0, 0, 0);
  // 0xF50 keeps family 15, model 5, while EBX now carries the brand fields; leaf 0x80000001 was
  // zeroed so this fallback path is taken.
  s.Set(1, 0, 0x00000F50, (3u << 5) | 5, 0, 0);
  EXPECT_EQ(Detect(s)->cpu_string(), "AMD Opteron 148 ");
  s.Set(1, 0, 0x00000F50, (7u << 5) | 5, 0, 0);
  // Package value 7 produces the engineering-sample name instead of a number.
  EXPECT_EQ(Detect(s)->cpu_string(), "AMD Opteron Engineering Sample");
}

TEST(CpuidTest, UnknownVendorRunsNoDecoding) {
  // A vendor string matching neither Intel nor AMD. The HTT bit and leaf-0xB thread level are set
  // but ignored, so each of the 4 processors counts as a core, and the compact summary is empty.
  TableSource s;
  s.SetVendor(0xB, "SomeOtherCPU");
  s.Set(1, 0, 0x000306C3, 0, 0, kHtt);
  s.Set(0xB, 0, 0, 2, 1 << 8, 0);
  s.cpus = 4;
  auto info = Detect(s);
  EXPECT_EQ(info->vendor(), CPUIDInfo::kNonX86);
  EXPECT_EQ(info->cpu_string(), "Non-x86 Processor");
  EXPECT_EQ(info->cpu_model(), 0);
  EXPECT_EQ(info->threads_per_core(), 1);
  EXPECT_EQ(info->num_cores(), 4);
  EXPECT_EQ(cpuid_internal::CompactCPUIDInfoString(*info), "");
}

TEST(CpuidTest, FeatureFlagsAndOperatingSystemSupport) {
  using F = CPUFeature;
  TableSource s = Intel(60, 3);
  // Leaf-1 ECX bits for SSE4.2, FMA, F16C and VMX, and leaf-7 EBX bits for AVX2, AVX512F and BMI2.
  const uint32_t sse42 = 1u << 20, fma = 1u << 12, f16c = 1u << 29,
                 vmx = 1u << 5;
  const uint32_t avx2 = 1u << 5, avx512f = 1u << 16, bmi2 = 1u << 8;
  // EDX bit 26 is SSE2. SSE3 (ECX bit 0) stays clear, which is why it is listed among the absent
  // features below.
  s.Set(1, 0, 0x000306C3, 0, kOsxsave | kAvx | sse42 | fma | f16c | vmx,
        kHtt | (1u << 26));
  s.Set(7, 0, 0, avx2 | avx512f | bmi2, 0, 0);
  s.Set(7, 1, 1u << 5, 0, 0, 0);  // AVX512_BF16
  // Leaf 0xD subleaf 1 EAX bit 2 reports XGETBV with ECX=1.
  s.Set(0xD, 1, 1u << 2, 0, 0, 0);
  s.xcr0 = 0x7;  // x87, SSE and AVX state; no AVX-512 state
  auto info = Detect(s);
  for (F f : {F::SSE2, F::SSE4_2, F::AVX, F::AVX2, F::FMA, F::F16C, F::BMI2,
              F::VMX, F::XGETBV_ECX1}) {
    EXPECT_TRUE(info->HasFeature(f)) << static_cast<int>(f);
  }
  for (F f : {F::AVX512F, F::AVX512_BF16, F::SSE3, F::SGX, F::SEV}) {
    EXPECT_FALSE(info->HasFeature(f)) << static_cast<int>(f);
  }
  // 0xE7 adds XCR0 bits 5-7, the AVX-512 opmask and upper-register state, which AVX512F and
  // AVX512_BF16 need besides their CPUID bits.
  s.xcr0 = 0xE7;
  EXPECT_TRUE(Detect(s)->HasFeature(F::AVX512F));
  EXPECT_TRUE(Detect(s)->HasFeature(F::AVX512_BF16));

  // AVX state not enabled by the operating system.
  s.xcr0 = 0x3;
  info = Detect(s);
  for (F f : {F::AVX, F::AVX2, F::FMA, F::F16C}) {
    EXPECT_FALSE(info->HasFeature(f)) << static_cast<int>(f);
  }
  // SSE4.2 needs no XCR0 state, so it survives the missing AVX state.
  EXPECT_TRUE(info->HasFeature(F::SSE4_2));
  // AVX2 reported without AVX.
  s.xcr0 = 0x7;
  s.Set(1, 0, 0x000306C3, 0, kOsxsave | sse42, kHtt);
  EXPECT_FALSE(Detect(s)->HasFeature(F::AVX2));
  // Without OSXSAVE, XCR0 is never read and nothing wide is usable.
  s.Set(1, 0, 0x000306C3, 0, kAvx | sse42, kHtt);
  EXPECT_FALSE(Detect(s)->HasFeature(F::AVX));

  // VMX and SGX are Intel-only; SEV flags come with the AMD decoding.
  TableSource amd = Amd(25, 1);
  // The ECX bit that meant VMX on Intel and leaf-7 EBX bit 2 (SGX on Intel) are set here, and both
  // must still read false on AMD.
  amd.Set(1, 0, 0x00A00F10, 0, vmx, 0);
  amd.Set(7, 0, 0, 1u << 2, 0, 0);
  // Leaf 0x8000001F EAX bits 1, 3 and 4 give SEV, SEV_ES and SEV_SNP; leaf 0x80000001 ECX bits 8
  // and 2 give PREFETCHW and SVM.
  amd.Set(0x8000001F, 0, (1u << 1) | (1u << 3) | (1u << 4), 0, 0, 0);
  amd.Set(0x80000001, 0, 0, 0, (1u << 8) | (1u << 2), 0);
  info = Detect(amd);
  EXPECT_FALSE(info->HasFeature(F::VMX));
  EXPECT_FALSE(info->HasFeature(F::SGX));
  EXPECT_TRUE(info->HasFeature(F::SEV));
  EXPECT_TRUE(info->HasFeature(F::SEV_ES));
  EXPECT_TRUE(info->HasFeature(F::SEV_SNP));
  EXPECT_TRUE(info->HasFeature(F::PREFETCHW));
  EXPECT_TRUE(info->HasFeature(F::SVM));

  TableSource tdx = Intel(143, 8);
  // TDX_GUEST comes from the source's directory check, not from any CPUID leaf.
  tdx.tdx = true;
  EXPECT_TRUE(Detect(tdx)->HasFeature(F::TDX_GUEST));
}

TEST(CpuidTest, FeatureMask) {
  using F = CPUFeature;
  TableSource s = Intel(60, 3);
  // AVX is usable (OSXSAVE, the AVX bit and XCR0 0x7) and SSE4.2 is present, so masking each one
  // can be seen.
  s.Set(1, 0, 0x000306C3, 0, kOsxsave | kAvx | (1u << 20), kHtt);
  s.xcr0 = 0x7;
  struct Case {
    std::optional<std::string> text;
    uint64_t mask;
  };
  // Mask text reads as hexadecimal with an optional 0x prefix, so "1000" and "0x1000" both give
  // 0x1000; a stray character, empty text or an embedded space gives 0.
  const Case cases[] = {
      {std::nullopt, 0},   {"1000", 0x1000}, {"0x1000", 0x1000},
      {"40", 0x40},        {"zz", 0},        {"10zz", 0},
      {"", 0},             {"1 000", 0},
  };
  for (const Case& c : cases) {
    s.mask = c.text;
    // Starts at 99 to show that Detect overwrites the mask in every case, including the unset one.
    uint64_t mask = 99;
    auto info = Detect(s, &mask);
    EXPECT_EQ(mask, c.mask) << c.text.value_or("(unset)");
    // Mask bit 0x1000 hides AVX and bit 0x40 hides SSE4_2; a zero mask hides nothing.
    EXPECT_EQ(cpuid_internal::TestFeature(*info, mask, F::AVX),
              (c.mask & 0x1000) == 0);
    EXPECT_EQ(cpuid_internal::TestFeature(*info, mask, F::SSE4_2),
              (c.mask & 0x40) == 0);
  }
  auto info = Detect(s);
  // Feature numbers outside the known set, here 55 and 76, test false even with an empty mask.
  EXPECT_FALSE(cpuid_internal::TestFeature(*info, 0, static_cast<F>(55)));
  EXPECT_FALSE(cpuid_internal::TestFeature(*info, 0, static_cast<F>(64 + 12)));
}

TEST(CpuidTest, TopologyAndZeroLogicalProcessors) {
  // One thread per core and 4 logical processors per package with 6 processors in all. That gives
  // 6 cores and 6 / 4 = 1 package by integer division, and no HyperThreading suffix.
  TableSource s = Intel(60, 3, /*cpus=*/6);
  s.Set(0xB, 0, 0, 1, 1 << 8, 0);
  s.Set(0xB, 1, 0, 4, 2 << 8, 0);
  auto info = Detect(s);
  EXPECT_EQ(info->num_cores(), 6);
  EXPECT_EQ(info->num_cores() / info->logical_per_package(), 1);
  EXPECT_EQ(info->cpu_string(), "Intel Haswell");

  // A core level that reports no logical processors keeps the count at 1.
  s.Set(0xB, 1, 0, 0, 2 << 8, 0);
  info = Detect(s);
  EXPECT_EQ(info->logical_per_package(), 1);
  // Without the hyper-threading flag, the thread level is ignored.
  s.Set(1, 0, 0x000306C3, 0, 0, 0);
  s.Set(0xB, 0, 0, 2, 1 << 8, 0);
  EXPECT_EQ(Detect(s)->threads_per_core(), 1);
  // A single processor is one core.
  s.cpus = 1;
  EXPECT_EQ(Detect(s)->num_cores(), 1);
}

TEST(CpuidTest, DenseCoreIds) {
  // With a single core, every logical id maps to 0.
  TableSource single = Intel(60, 3, 1);
  auto one_core = Detect(single);
  cpuid_internal::CoreIdTable table;
  EXPECT_EQ(cpuid_internal::AssignCoreId(&table, *one_core, 7), 0);
  EXPECT_EQ(cpuid_internal::AssignCoreId(&table, *one_core, 9), 0);

  // 6 processors at 2 threads per core give 3 cores; the table already used by the single-core
  // calls is reused.
  auto info = Detect(Intel(60, 3, 6));  // 3 cores, 2 threads each
  ASSERT_EQ(info->num_cores(), 3);
  // Logical ids 10 and 11 share a core; numbers go in order of asking and
  // wrap at the core count.
  EXPECT_EQ(cpuid_internal::AssignCoreId(&table, *info, 10), 0);
  EXPECT_EQ(cpuid_internal::AssignCoreId(&table, *info, 11), 0);
  EXPECT_EQ(cpuid_internal::AssignCoreId(&table, *info, 2), 1);
  EXPECT_EQ(cpuid_internal::AssignCoreId(&table, *info, 4), 2);
  // After three numbers have been handed out, 6 wraps to 0, and 3 reuses the number given to 2.
  EXPECT_EQ(cpuid_internal::AssignCoreId(&table, *info, 6), 0);
  EXPECT_EQ(cpuid_internal::AssignCoreId(&table, *info, 3), 1);
}

TEST(CpuidTest, ExtendedLeavesBrandAndAddressWidths) {
  TableSource s = Intel(60, 3);
  // Declares extended leaves up to 0x80000008, so the brand-string and address-width leaves are
  // read.
  s.Set(0x80000000, 0, 0x80000008, 0, 0, 0);
  // A 48-byte brand with leading spaces and two trailing NULs, split into twelve words, four per
  // leaf from 0x80000002 to 0x80000004 in EAX, EBX, ECX, EDX order.
  const char brand[49] = "      Intel(R) Core(TM) i7-4770 CPU @ 3.40GHz\0\0";
  uint32_t words[12];
  std::memcpy(words, brand, 48);
  for (int i = 0; i < 3; ++i) {
    s.Set(0x80000002 + i, 0, words[4 * i], words[4 * i + 1], words[4 * i + 2],
          words[4 * i + 3]);
  }
  // The low byte of EAX is the physical width (39), the next byte the virtual width (48).
  s.Set(0x80000008, 0, (48 << 8) | 39, 0, 0, 0);
  auto info = Detect(s);
  // The brand comes back as all 48 bytes, leading spaces and NULs included.
  EXPECT_EQ(info->brand_string(), std::string(brand, 48));
  EXPECT_EQ(info->physical_bits(), 39);
  EXPECT_EQ(info->virtual_bits(), 48);
}

// Leaf 2 with `eax` (repeat count in the low byte) and further registers.
TableSource IntelLeaf2(int highest, uint32_t eax, uint32_t ebx = 0,
                       uint32_t ecx = 0, uint32_t edx = 0, int family = 6) {
  // Starts from an 8-processor Intel source; a highest leaf below 0xB puts its topology leaf out
  // of range.
  TableSource s = Intel(60, 3, 8);
  s.SetVendor(highest, "GenuineIntel");
  // For any other family, leaf 1 becomes a bare family field with model 0 and no HTT.
  if (family != 6) s.Set(1, 0, family << 8, 0, 0, 0);
  s.Set(2, 0, eax, ebx, ecx, edx);
  return s;
}

TEST(CacheInfoTest, Leaf2Descriptors) {
  // Repeat count 0: nothing decoded.
  auto info = Detect(IntelLeaf2(3, 0x03020100));
  EXPECT_EQ(info->itlb_text(), "");
  EXPECT_EQ(info->dtlb_text(), "");

  // EAX bytes 1-3 and the other registers, lowest byte first; TLB texts
  // accumulate.
  info = Detect(IntelLeaf2(3, 0x03020101, 0x0000002C, 0x00000000, 0x00DC0A1D));
  EXPECT_EQ(info->itlb_text(),
            "iTLB: 32 entries, 4-way, 4KB pages; "
            "iTLB: 2 entries, fully assoc., 4MB pages; ");
  EXPECT_EQ(info->dtlb_text(), "dTLB: 64 entries, 4-way, 4KB pages; ");
  // 0x0A came after 0x2C and replaced it.
  EXPECT_EQ(info->l1d_text(), "L1 D-cache: 8KB, 2-way, 32 byte line");
  EXPECT_EQ(info->l1_size_kb(), 8);
  EXPECT_EQ(info->l1_line_size(), 32);
  EXPECT_EQ(info->l1_assoc(), 2);
  EXPECT_EQ(info->l2_text(), "L2 cache: 128KB, 2-way, 64 byte line");
  EXPECT_EQ(info->l2_size_kb(), 128);
  // The L3 size is 1536 KB, printed as 1.5MB in its text.
  EXPECT_EQ(info->l3_text(), "L3 cache: 1.5MB, 12-way, 64 byte line");
  EXPECT_EQ(info->l3_size_kb(), 1536);
  EXPECT_EQ(info->l3_assoc(), 12);

  // A register with bit 31 set holds no descriptors.
  info = Detect(IntelLeaf2(3, 0x00000001, 0x80000003, 0x00000070));
  EXPECT_EQ(info->dtlb_text(), "");
  EXPECT_EQ(info->l1i_text(), "Trace cache: 12K-micro-op, 8-way");

  // 0x49 is the L2 on family 6, the L3 elsewhere; 0x0D appends.
  info = Detect(IntelLeaf2(3, 0x00000001, 0x00000D49));
  EXPECT_EQ(info->l2_text(), "L2 cache: 4MB, 16-way, 64 byte line");
  // No L3 descriptor was given, and -1 marks a level that is absent.
  EXPECT_EQ(info->l3_size_kb(), -1);
  EXPECT_EQ(info->l1d_text(), "L1 D-cache: 16KB, 4-way, 64 byte line");
  info = Detect(IntelLeaf2(3, 0x00000001, 0x00000049, 0, 0, /*family=*/15));
  EXPECT_EQ(info->l3_text(), "L3 cache: 4MB, 16-way, 64 byte line");
  EXPECT_EQ(info->l3_size_kb(), 4096);
  EXPECT_EQ(info->l2_size_kb(), -1);
  info = Detect(IntelLeaf2(3, 0x00000001, 0x00C363EC, 0x00000078));
  EXPECT_EQ(info->dtlb_text(),
            "dTLB: 32 entries, 4-way, 2MB/4MB pages and 4 entries, 4-way, 1GB "
            "pages; dTLB2: shared, 1536 entries, 6-way, 4KB/2MB pages and 16 "
            "entries, 4-way, 1GB pages; ");
  EXPECT_EQ(info->l3_text(), "L3 cache: 24MB, 24-way, 64 byte line");
  EXPECT_EQ(info->l2_text(), "L2 cache: 1MB, 4-way, sectored, 64 byte line");
}

// One leaf-4 subleaf: type, level, ways, partitions, line size, sets.
cpuid_internal::CpuidRegs Leaf4(int type, int level, int ways, int line,
                                int sets) {
  // Packs the fields as CPUID reports them, each count minus one: type in EAX bits 0-4 and level
  // from bit 5, line size in EBX bits 0-11 and ways from bit 22, sets in ECX. The partitions field
  // stays 0, meaning one partition, so Leaf4(1, 1, 8, 64, 64) describes 8 * 64 * 64 = 32768 bytes.
  return {static_cast<uint32_t>(type | (level << 5)),
          static_cast<uint32_t>((line - 1) | ((ways - 1) << 22)),
          static_cast<uint32_t>(sets - 1), 0};
}

TEST(CacheInfoTest, Leaf4ReplacesLeaf2) {
  // Highest leaf 4 puts leaf 4 in range; its results replace the L1 data cache that the leaf-2
  // descriptor gave.
  TableSource s = IntelLeaf2(4, 0x00000001, 0x0000002C);
  // Type 1 is data, 2 instruction and 3 unified; the level-2 and level-3 unified caches still
  // print as D-cache.
  s.leaves[{4, 0}] = Leaf4(1, 1, 8, 64, 64);     // 32 KB L1 data
  s.leaves[{4, 1}] = Leaf4(2, 1, 8, 64, 64);     // 32 KB L1 instruction
  s.leaves[{4, 2}] = Leaf4(3, 2, 4, 64, 1024);   // 256 KB L2
  // 16 * 64 * 8192 bytes = 8192 KB, which the compact string shows as 8MB.
  s.leaves[{4, 3}] = Leaf4(3, 3, 16, 64, 8192);  // 8 MB L3
  auto info = Detect(s);
  EXPECT_EQ(info->l1d_text(), "L1 D-cache:  32KB, 8-way, 64 byte line");
  EXPECT_EQ(info->l1i_text(), "L1 I-cache:  32KB, 8-way, 64 byte line");
  EXPECT_EQ(info->l2_text(), "L2 D-cache:  256KB, 4-way, 64 byte line");
  EXPECT_EQ(info->l3_text(), "L3 D-cache:  8192KB, 16-way, 64 byte line");
  EXPECT_EQ(info->l2_assoc(), 4);
  EXPECT_EQ(info->l3_size_kb(), 8192);
  // Highest leaf 4: no leaf 0xB, so one thread per core and 8 cores.
  EXPECT_EQ(cpuid_internal::CompactCPUIDInfoString(*info),
            "Intel Haswell (8 cores) dL1:32KB dL2:256KB dL3:8MB");
  // Physical and virtual bits are 0 because Intel() declares no extended leaves.
  EXPECT_EQ(cpuid_internal::CPUIDInfoString(*info),
            "Intel Haswell\n"
            "family: 6 model: 60 stepping: 3\n"
            "implemented physical bits: 0\n"
            "implemented virtual bits: 0\n"
            "L1 I-cache:  32KB, 8-way, 64 byte line\n"
            "L1 D-cache:  32KB, 8-way, 64 byte line\n"
            "L2 D-cache:  256KB, 4-way, 64 byte line\n"
            "L3 D-cache:  8192KB, 16-way, 64 byte line\n");
}

TEST(CacheInfoTest, AmdCachesAndTlbs) {
  TableSource s = Amd(25, 1);
  s.cpus = 16;
  // L1: 2M/4M TLBs 64 data 0xFF-way, 32 instruction 0xFF-way; 4K TLBs 64
  // data 0xFF-way and 64 instruction 0xFF-way; 32 KB 8-way data and
  // instruction caches with 64-byte lines.
  s.Set(0x80000005, 0, 0xFF40FF20, 0xFF40FF40, 0x20080140, 0x20080140);
  // L2 TLBs: 2048 data code 6, 512 instruction code 6 (4K); 2048 / 512 (2M).
  // L2 512 KB code 14 (128-way) line 64; L3 32 MB (64 units) code 15.
  s.Set(0x80000006, 0, 0x68006200, 0x68006200, (512u << 16) | (14u << 12) | 64,
        (64u << 18) | (15u << 12) | 64);
  auto info = Detect(s);
  EXPECT_EQ(info->l1d_text(), "L1 D-cache: 32KB, 8-way, 64 byte line");
  EXPECT_EQ(info->l1i_text(), "L1 I-cache: 32KB, 8-way, 64 byte line");
  EXPECT_EQ(info->l1_size_kb(), 32);
  EXPECT_EQ(info->l2_text(), "L2 cache: 512KB, 128-way, 64 byte line");
  EXPECT_EQ(info->l2_assoc(), 128);
  EXPECT_EQ(info->l3_text(), "L3 cache: 32768KB, fully assoc., 64 byte line");
  EXPECT_EQ(info->l3_assoc(), -1);
  EXPECT_EQ(info->dtlb_text(),
            "L1 dTLB: 64 entries, fully assoc. for 4KB pages\n"
            "         64 entries, fully assoc. for 2MB/4MB pages\n"
            "L2 dTLB: 2048 entries, 8-way for 4KB pages\n"
            "         2048 entries, 8-way for 2MB/4MB pages");
  EXPECT_EQ(info->itlb_text(),
            "L1 iTLB: 64 entries, fully assoc. for 4KB pages\n"
            "         32 entries, fully assoc. for 2MB/4MB pages\n"
            "L2 iTLB: 512 entries, 8-way for 4KB pages\n"
            "         512 entries, 8-way for 2MB/4MB pages");
  EXPECT_EQ(cpuid_internal::CompactCPUIDInfoString(*info),
            "AMD Milan (16 cores) dL1:32KB dL2:512KB dL3:32MB");

  // An L3 field below 0x10000: no L3; an L3 of 512 KB shows as 0 MB.
  s.Set(0x80000006, 0, 0, 0, (512u << 16) | (8u << 12) | 32, 0xFFFF);
  info = Detect(s);
  EXPECT_EQ(info->l3_size_kb(), -1);
  EXPECT_EQ(info->l3_text(), "");
  EXPECT_EQ(cpuid_internal::CompactCPUIDInfoString(*info),
            "AMD Milan (16 cores) dL1:32KB dL2:512KB/32B");
  s.Set(0x80000006, 0, 0, 0, 0, (1u << 18) | (4u << 12) | 64);
  EXPECT_THAT(cpuid_internal::CompactCPUIDInfoString(*Detect(s)),
              HasSubstr(" dL3:0MB"));
}

TEST(CpuidHostTest, Smoke) {
  // Runs on the real processor; GetCPUIDInfo must return the same object on each call.
  const CPUIDInfo& info = GetCPUIDInfo();
  EXPECT_EQ(&info, &GetCPUIDInfo());
#if defined(__x86_64__)
  // Only on x86-64 is the vendor expected to be Intel or AMD and SSE2 expected to be present.
  EXPECT_TRUE(IsIntelCPU() || IsAMDCPU()) << CPUVendorIDString();
  EXPECT_TRUE(CPUIDInfo::TestFeature(CPUFeature::SSE2));
  EXPECT_GT(CPUFamilyNumber(), 0);
  EXPECT_GE(NumCPUCores(), 1);
  EXPECT_GE(NumPhysicalPackages(), 0);
  EXPECT_GE(NumImplementedPhysicalBits(), 32);
  EXPECT_THAT(CPUIDInfoString(), HasSubstr("family: "));
  const int core = CPUCoreId();
  EXPECT_GE(core, 0);
  // The core id must stay below the core count, with at least 1 as the bound.
  EXPECT_LT(core, std::max(1, NumCPUCores()));
#endif
  EXPECT_FALSE(IsIBMCPU());
  EXPECT_FALSE(IsArmCPU());
  // Feature number 60 must test false on any host.
  EXPECT_FALSE(CPUIDInfo::TestFeature(static_cast<CPUFeature>(60)));
}

}  // namespace
}  // namespace base
