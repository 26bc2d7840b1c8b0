/*
 * Compares two jet templates by a fixed-point similarity averaged over their jets, where jets
 * scoring below the threshold add nothing but still count. Compact templates are used directly,
 * while reduced ones are first decoded into the mutable work copies work1E and work2E, so the
 * calls on one relator share those buffers. Each jet scores either the plain sum of magnitude
 * products or a displacement-compensated score. The compensated score fits a displacement level by
 * level from the phase differences and needs the kernel vectors that templateSim caches in kArrE,
 * keyed by kArrParamE. The word-array entry decodes blobs into the same work copies, or walks cue
 * arrays (nesting capped at 16) and keeps the best score.
 */
#include "vision/zendrik_legacy/egc/CompactRelator.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egc/ClassRows.h"
#include "vision/zendrik_legacy/egc/DispRelator.h"
#include "vision/zendrik_legacy/evc/CueCommon.h"
#include "vision/zendrik_legacy/evc/Template.h"

namespace {

// Streams of version 100 have no "use disp sim" line, so read keeps the relator's current flag for
// them.
constexpr int32 kRelatorVersion = 101;
// Cue arrays nested deeper than this in a word array are refused.
constexpr int32 kMaxArrayDepth = 16;

// Function signatures quoted at the head of the error messages.
const char* const kCueSim =
    "float egc_APhCompactCueArrRelator::sim( const evc_Cue& cue1A, const evc_Cue& cue2A ) const";
const char* const kArrSim =
    "float egc_APhCompactCueArrRelator::sim( const uint32* arr1A, int32 arr1SizeA, const uint32* "
    "arr2A, int32 arr2SizeA ) const";

// 32-bit two's-complement arithmetic: products and sums wrap, right shifts
// are arithmetic.
inline int32 mul(int32 aA, int32 bA) {
  // Unsigned arithmetic is modular, so these helpers give wrapped 32-bit results without signed
  // overflow; the fixed-point loops below rely on that wrapping.
  return static_cast<int32>(static_cast<uint32>(aA) * static_cast<uint32>(bA));
}
inline int32 add(int32 aA, int32 bA) {
  return static_cast<int32>(static_cast<uint32>(aA) + static_cast<uint32>(bA));
}
inline int32 sub(int32 aA, int32 bA) {
  return static_cast<int32>(static_cast<uint32>(aA) - static_cast<uint32>(bA));
}
// The low 16 bits as a signed number.
inline int32 low16(int32 vA) { return static_cast<int16>(static_cast<uint16>(vA & 0xFFFF)); }

// Only the exact compact and reduced class ids count; derived classes are not recognised in a word
// array.
bool isTemplateId(uint32 idA) {
  return idA == aPhCompactCueArrRow().id() || idA == aPhReducedCueArrRow().id();
}

const char* classNameOf(uint32 idA) {
  return ebs_validClassId(idA) ? ebs_classId(idA).name() : "unknown";
}

// The words of the cue array at arrA (its size word counts bytes), refused
// when it is longer than sizeA.
int32 cueArrWords(const uint32* arrA, int32 sizeA) {
  // The size word counts bytes, so 64 bytes mean 16 words, and those need sizeA >= 16 and at least
  // kArrHeaderWords; anything else is refused.
  if (sizeA < kArrHeaderWords || arrA[0] / 4 > static_cast<uint32>(sizeA) ||
      arrA[0] / 4 < static_cast<uint32>(kArrHeaderWords)) {
    throw ert_Error("%s:\nBuffer too small\n", kArrSim);
  }
  return static_cast<int32>(arrA[0] / 4);
}

// The words of the element at arrA within sizeA: a template counts words, a
// cue array bytes.
int32 elementWords(const uint32* arrA, int32 sizeA) {
  if (sizeA < 2) throw ert_Error("%s:\nBuffer too small\n", kArrSim);
  // A nested cue array gives its length in bytes, a template blob in words; either way the element
  // must fit the remaining words.
  const uint32 words = arrA[1] == evc_CUE_ARR_ID ? arrA[0] / 4 : arrA[0];
  if (words < 2 || words > static_cast<uint32>(sizeA)) {
    throw ert_Error("%s:\nBuffer too small\n", kArrSim);
  }
  return static_cast<int32>(words);
}

}  // namespace

// Writes each kernel vector as two int16 values ×4096, rounded to nearest: 1.4 gives 5734. NaN
// becomes 0 and out-of-range values saturate, and arrA must hold 2 × kernels values.
void egc_createKArr(const egc_GaborParam& paramA, int16* arrA) {
  const ets_Float2DVecArr& k = paramA.kArr();
  auto fixed = [](float vA) {
    const float scaled = std::nearbyint(vA * 4096.0f);
    // Only NaN compares unequal to itself.
    if (!(scaled == scaled)) return static_cast<int16>(0);
    if (scaled >= 32767.0f) return static_cast<int16>(32767);
    if (scaled <= -32768.0f) return static_cast<int16>(-32768);
    return static_cast<int16>(scaled);
  };
  for (int32 j = 0; j < k.size(); ++j) {
    arrA[2 * j] = fixed(k[j].xE);
    arrA[2 * j + 1] = fixed(k[j].yE);
  }
}

// Jets are n = levels × directions pairs (magnitude ×16384, 16-bit phase). Fewer than two elements
// give 0. The first loop walks kernels from the last index down, one level at a time. It adds
// magnitude-weighted normal-equation sums and re-solves the 2x2 system for (dx, dy) after each
// level; the sums are never reset, so every estimate uses all levels seen so far. The second loop
// scores all n elements with the final displacement.
uint32 egc_fixedDispSim(const int16* aA, const int16* bA, uint32 levelsA, uint32 directionsA,
                        const int16* kArrA) {
  const uint64 n64 = static_cast<uint64>(levelsA) * directionsA;
  if (n64 < 2) return 0;
  const int32 n = static_cast<int32>(n64);
  const int32 levels = static_cast<int32>(levelsA);
  const int32 directions = static_cast<int32>(directionsA);
  int32 dx = 0, dy = 0;
  int32 sxxSum = 0, sxySum = 0, syySum = 0, bxSum = 0, bySum = 0;
  int32 j = n - 1;
  for (int32 level = 0; level < levels; ++level) {
    for (int32 d = 0; d < directions; ++d, --j) {
      const int32 kx = kArrA[2 * j], ky = kArrA[2 * j + 1];
      const int32 ma = aA[2 * j], mb = bA[2 * j];
      const int32 pa = aA[2 * j + 1], pb = bA[2 * j + 1];
      // The current displacement projected on the kernel predicts a phase shift; q is that shift
      // in the 16-bit phase units, so delta is the phase difference left over.
      const int32 p = sub(mul(dx, kx), mul(dy, ky)) >> 6;
      const int32 q = (mul(p, 163) >> 10) & 0xFFFF;
      const int32 delta = low16(sub(pa, add(q, pb)));
      const int32 phi = add(mul(delta, 3217) >> 9, p) >> 4;
      // Product of the two magnitudes, rounded back to the ×16384 scale.
      const int32 w = add(mul(ma, mb), 8192) >> 14;
      const int32 wx = mul(w, kx) >> 14;
      const int32 wy = mul(w, -ky) >> 14;
      // Each term is shifted right by 2 to slow the growth of the running sums.
      bxSum = add(bxSum, mul(phi, wx) >> 2);
      bySum = add(bySum, mul(phi, wy) >> 2);
      sxxSum = add(sxxSum, mul(kx, wx) >> 2);
      sxySum = add(sxySum, mul(wx, -ky) >> 2);
      syySum = add(syySum, mul(wy, -ky) >> 2);
    }
    const int32 remaining = levels - level;
    // The shift grows as levels remain fewer: with 5 levels, s is 8 after level 0 and 10 after
    // level 4.
    const int32 s = 10 - (remaining >> 1);
    const int32 sxx = sxxSum >> s, sxy = sxySum >> s, syy = syySum >> s;
    const int32 det = sub(mul(sxx, syy), mul(sxy, sxy));
    // A det of 0 .. 63 would make det >> 6 zero in the division, so the previous (dx, dy) are kept
    // then.
    if (static_cast<uint32>(det) >= 64) {
      const int32 bx = bxSum >> s, by = bySum >> s;
      const uint32 inv = (1u << 30) / static_cast<uint32>(det >> 6);
      dx = mul(sub(mul(syy, bx), mul(by, sxy)) >> 10, static_cast<int32>(inv)) >> 16;
      dy = mul(sub(mul(sxx, by), mul(bx, sxy)) >> 10, static_cast<int32>(inv)) >> 16;
    }
  }
  uint32 sum = 0;
  for (j = 0; j < n; ++j) {
    const int32 kx = kArrA[2 * j], ky = kArrA[2 * j + 1];
    const int32 p = sub(mul(kx, dx), mul(ky, dy));
    const int32 q = (mul(p >> 6, 163) >> 10) & 0xFFFF;
    const int32 delta = low16(sub(aA[2 * j + 1], add(q, bA[2 * j + 1])));
    const int32 d = mul(delta, 3217) >> 13;
    // Example: identical normalised jets with equal phases keep dx = dy = 0 and d = 0. That gives
    // c = 2^24 >> 11 = 8192, and the magnitude products total about 2^28 >> 16 = 4096. The sum
    // comes to about 2^22, which templateSim turns into 1.0.
    const int32 m = mul(aA[2 * j], bA[2 * j]) >> 16;
    const uint32 halfSquare = static_cast<uint32>(mul(d, d)) >> 1;
    // c falls from 8192 as the squared residual phase d grows.
    const int32 c = static_cast<int32>(16777216u - halfSquare) >> 11;
    sum += static_cast<uint32>(add(mul(c, m), 4) >> 3);
  }
  return sum;
}

// Reads only the magnitudes (even entries): their products are ×2^28, and +32 >> 6 rounds them to
// ×2^22. Identical normalised jets give 2^28 → 2^22, i.e. 1.0 in templateSim.
uint32 egc_fixedAbsSim(const int16* aA, const int16* bA, uint32 nA) {
  if (nA == 0) return 0;
  int32 sum = 0;
  for (uint32 j = 0; j < nA; ++j) sum = add(sum, mul(aA[2 * j], bA[2 * j]));
  return static_cast<uint32>(add(sum, 32) >> 6);
}

// ---------------------------------------------------------------------------
// egc_APhCompactCueArrRelator

egc_APhCompactCueArrRelator::egc_APhCompactCueArrRelator(
    const egc_APhCompactCueArrRelator& relatorA)
    : ert_RefCounter(), evc_Relator(relatorA), thresholdE(0.0f), useDispSimE(true) {
  *this = relatorA;
}

// Delegates to the default constructor, then assigns, so a threshold relator is also accepted
// here.
egc_APhCompactCueArrRelator::egc_APhCompactCueArrRelator(const ebs_Object& objectA)
    : egc_APhCompactCueArrRelator() {
  *this = objectA;
}

ebs_Object& egc_APhCompactCueArrRelator::operator=(const ebs_Object& objectA) {
  // A threshold relator passes only its threshold. useDispSimE is left as it was, and the kernel
  // cache is emptied.
  if (const auto* disp = ebs_objectAs<egc_DispCueArrThrRelator>(objectA, dispCueArrThrRelatorRow())) {
    return *this = *disp;
  }
  return ebs_assignAs(
      *this, objectA, aPhCompactCueArrRelatorRow(),
      "ebs_Object& egc_APhCompactCueArrRelator::operator=( const ebs_Object& objectA ) ");
}

evc_Relator& egc_APhCompactCueArrRelator::operator=(const evc_Relator& relatorA) {
  // The result is ignored; assignment failures surface as exceptions from ebs_assignAs.
  operator=(static_cast<const ebs_Object&>(relatorA));
  return *this;
}

egc_APhCompactCueArrRelator& egc_APhCompactCueArrRelator::operator=(
    const egc_APhCompactCueArrRelator& relatorA) {
  if (this == &relatorA) return *this;
  thresholdE = relatorA.thresholdE;
  useDispSimE = relatorA.useDispSimE;
  // The cached kernel vectors are copied together with kArrParamE so that the cache stays valid
  // for the copy.
  gaborParamE = relatorA.gaborParamE;
  kArrParamE = relatorA.kArrParamE;
  kArrE = relatorA.kArrE;
  return *this;
}

egc_APhCompactCueArrRelator& egc_APhCompactCueArrRelator::operator=(
    const egc_DispCueArrThrRelator& relatorA) {
  thresholdE = relatorA.threshold();
  gaborParamE = egc_GaborParam();
  kArrParamE = egc_TemplateParam();
  // An empty kArrE with reset numbers never matches a template, so the next templateSim rebuilds
  // the cache.
  kArrE.size(0, false);
  return *this;
}

bool egc_APhCompactCueArrRelator::operator==(const ebs_Object& objectA) const {
  // Only the class ids are compared; threshold and flag are not.
  return objectA.pid().id() == pid().id();
}

const ebs_ClassId& egc_APhCompactCueArrRelator::pid() const {
  return aPhCompactCueArrRelatorRow();
}

bool egc_APhCompactCueArrRelator::cue1(const ebs_ClassId& classIdA) const {
  // is() also admits classes derived from either template.
  return classIdA.is(aPhCompactCueArrRow()) || classIdA.is(aPhReducedCueArrRow());
}

bool egc_APhCompactCueArrRelator::cue2(const ebs_ClassId& classIdA) const {
  return cue1(classIdA);
}

void egc_APhCompactCueArrRelator::init(const egc_GaborParam& paramA, float thresholdA) {
  gaborParamE = paramA;
  thresholdE = thresholdA;
  // Fills the kernel cache from paramA, so templates with matching numbers skip the rebuild.
  kArrParamE.set(paramA);
  kArrE.size(2 * paramA.size(), false);
  egc_createKArr(paramA, kArrE.arrPtr());
}

// Only threshold and flag are stored; the kernel cache is rebuilt from the templates on use.
esm_OutStream& egc_APhCompactCueArrRelator::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kRelatorVersion, false);
  ebs_writeField(outA, "threshold =   ", thresholdE);
  ebs_writeField(outA, "use disp sim = ", useDispSimE);
  return outA;
}

esm_InStream& egc_APhCompactCueArrRelator::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  const int32 version = ebs_version(inA, pid(), kRelatorVersion, false);
  float threshold = 0.0f;
  bool flag = useDispSimE;
  // The fields go into locals first, so the members change only after every field has been read.
  ebs_readField(inA, "threshold =", threshold);
  if (version >= 101) ebs_readField(inA, "use disp sim =", flag);
  thresholdE = threshold;
  useDispSimE = flag;
  return inA;
}

// Each side is taken as a compact template, a reduced template decoded into a work copy, or any
// other collection. For a collection the best score over its cues is returned, and it is 0 when
// empty or when no cue scores above 0. Any other cue is refused.
float egc_APhCompactCueArrRelator::sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const {
  const egc_APhCompactCueArr* arr1 = ebs_objectAs<egc_APhCompactCueArr>(cue1A,
                                                                         aPhCompactCueArrRow());
  if (arr1 == nullptr) {
    if (const auto* reduced = ebs_objectAs<egc_APhReducedCueArr>(cue1A, aPhReducedCueArrRow())) {
      work1E = *reduced;
      arr1 = &work1E;
    } else if (const auto* many = dynamic_cast<const evc_CueCollection*>(&cue1A)) {
      float best = 0.0f;
      for (int32 i = 0; i < many->size(); ++i) {
        const float s = sim(many->cue(i), cue2A);
        if (s > best) best = s;
      }
      return best;
    } else {
      throw ert_Error(
          "%s:\ncue1A '%s' is incompatible with relator.\nPossibly caused by invalid "
          "combination of modules.",
          kCueSim, cue1A.pid().name());
    }
  }
  const egc_APhCompactCueArr* arr2 = ebs_objectAs<egc_APhCompactCueArr>(cue2A,
                                                                         aPhCompactCueArrRow());
  if (arr2 == nullptr) {
    if (const auto* reduced = ebs_objectAs<egc_APhReducedCueArr>(cue2A, aPhReducedCueArrRow())) {
      work2E = *reduced;
      arr2 = &work2E;
    } else if (const auto* many = dynamic_cast<const evc_CueCollection*>(&cue2A)) {
      float best = 0.0f;
      for (int32 i = 0; i < many->size(); ++i) {
        // arr1 is already a compact template here, so the recursion does not overwrite work1E even
        // when arr1 points at it.
        const float s = sim(*arr1, many->cue(i));
        if (s > best) best = s;
      }
      return best;
    } else {
      throw ert_Error(
          "%s:\ncue2A '%s' is incompatible with relator\nPossibly caused by invalid "
          "combination of modules.",
          kCueSim, cue2A.pid().name());
    }
  }
  return templateSim(*arr1, *arr2);
}

float egc_APhCompactCueArrRelator::templateSim(const egc_APhCompactCueArr& arr1A,
                                               const egc_APhCompactCueArr& arr2A) const {
  const egc_TemplateParam& p1 = arr1A.templateParam();
  const egc_TemplateParam& p2 = arr2A.templateParam();
  // Sigma and precision are not compared; the kernels are built from the first template's sigma.
  if (arr1A.size() != arr2A.size() || p1.levelsE != p2.levelsE ||
      p1.directionsE != p2.directionsE || p1.maximumE != p2.maximumE ||
      p1.factorE != p2.factorE) {
    throw ert_Error("%s:\ncues don't match", kCueSim);
  }
  const int32 n = arr1A.size();
  const int32 block = arr1A.blockSize();
  // Without jets, or with jets too short for a similarity, every jet scores
  // 0 (and a template may announce many jets of no elements).
  if (n == 0 || block == 0 || (useDispSimE && block < 2)) return 0.0f;
  // kArrParamE is reset before the rebuild, so a failing create or a kernel count unequal to B
  // leaves the cache marked stale. The kernels are always built with precision 10.0.
  if (kArrParamE.levelsE != p1.levelsE || kArrParamE.directionsE != p1.directionsE ||
      kArrParamE.maximumE != p1.maximumE || kArrParamE.factorE != p1.factorE ||
      kArrE.size() != 2 * p1.blockSize()) {
    kArrParamE = egc_TemplateParam();
    gaborParamE.create(p1.levelsE, p1.directionsE, p1.maximumE, p1.factorE, p1.sigmaE, 10.0);
    if (gaborParamE.size() != p1.blockSize()) throw ert_Error("%s:\ncues don't match", kCueSim);
    kArrParamE = p1;
    kArrE.size(2 * gaborParamE.size(), false);
    egc_createKArr(gaborParamE, kArrE.arrPtr());
  }
  const int16* a = arr1A.data().arrPtr();
  const int16* b = arr2A.data().arrPtr();
  float sum = 0.0f;
  for (int32 i = 0; i < n; ++i) {
    // Jet i starts at value 2 i B; the 64-bit product keeps that offset from overflowing int32.
    const int16* jetA = a + 2 * static_cast<int64>(i) * block;
    const int16* jetB = b + 2 * static_cast<int64>(i) * block;
    const uint32 fixed =
        useDispSimE ? egc_fixedDispSim(jetA, jetB, static_cast<uint32>(p1.levelsE),
                                       static_cast<uint32>(p1.directionsE), kArrE.arrPtr())
                    : egc_fixedAbsSim(jetA, jetB, static_cast<uint32>(block));
    // The ×2^22 score is shifted to ×2^24 and scaled by 2^-24, so 2^22 reads as 1.0.
    const float v = static_cast<float>(static_cast<int32>(fixed << 2)) * (1.0f / 16777216.0f);
    // Jets below the threshold add nothing but still divide: with threshold 0.5, scores 0.9 and
    // 0.3 average to 0.45.
    if (thresholdE <= v) sum += v;
  }
  return sum / static_cast<float>(n);
}

float egc_APhCompactCueArrRelator::sim(const uint32* arr1A, int32 arr1SizeA, const uint32* arr2A,
                                       int32 arr2SizeA) const {
  return arraySim(arr1A, arr1SizeA, arr2A, arr2SizeA, 0);
}

float egc_APhCompactCueArrRelator::arraySim(const uint32* arr1A, int32 arr1SizeA,
                                            const uint32* arr2A, int32 arr2SizeA,
                                            int32 depthA) const {
  if (arr1A == nullptr || arr2A == nullptr || arr1SizeA < 2 || arr2SizeA < 2) {
    throw ert_Error("%s:\nBuffer too small\n", kArrSim);
  }
  // Bounds the recursion through nested cue arrays.
  if (depthA > kMaxArrayDepth) throw ert_Error("%s:\nData corrupt\n", kArrSim);
  // A template blob on the first side is imported into work1E, which throws on a bad blob. The
  // second side may be a template or a cue array. The cue array's elements are imported one by one
  // into work2E, each advancing by the size word that importArr returns, so those elements must
  // themselves be templates.
  if (isTemplateId(arr1A[1])) {
    work1E.importArr(arr1A, arr1SizeA);
    if (isTemplateId(arr2A[1])) {
      work2E.importArr(arr2A, arr2SizeA);
      return sim(static_cast<const evc_Cue&>(work1E), static_cast<const evc_Cue&>(work2E));
    }
    if (arr2A[1] != evc_CUE_ARR_ID) {
      throw ert_Error("%s:\nCannot handle object %s\n", kArrSim, classNameOf(arr2A[1]));
    }
    cueArrWords(arr2A, arr2SizeA);
    // Word 2 of the cue array header holds its element count.
    const int32 m = static_cast<int32>(arr2A[2]);
    int32 position = kArrHeaderWords;
    float best = 0.0f;
    for (int32 i = 0; i < m; ++i) {
      const int32 remaining = arr2SizeA - position;
      if (remaining < 2) throw ert_Error("%s:\nBuffer too small\n", kArrSim);
      position += work2E.importArr(arr2A + position, remaining);
      const float s =
          sim(static_cast<const evc_Cue&>(work1E), static_cast<const evc_Cue&>(work2E));
      if (s > best) best = s;
    }
    return best;
  }
  // A cue array on the first side is walked element by element. Each element may itself be a cue
  // array, reached through a deeper recursion, and is compared against the whole second side.
  if (arr1A[1] != evc_CUE_ARR_ID) {
    throw ert_Error("%s:\nCannot handle object %s\n", kArrSim, classNameOf(arr1A[1]));
  }
  cueArrWords(arr1A, arr1SizeA);
  const int32 m = static_cast<int32>(arr1A[2]);
  int32 position = kArrHeaderWords;
  float best = 0.0f;
  for (int32 i = 0; i < m; ++i) {
    const int32 remaining = arr1SizeA - position;
    // elementWords is checked before the recursion so that position advances by the element's own
    // length and not by what the recursion consumed.
    const int32 words = elementWords(arr1A + position, remaining);
    const float s = arraySim(arr1A + position, remaining, arr2A, arr2SizeA, depthA + 1);
    if (s > best) best = s;
    position += words;
  }
  return best;
}
