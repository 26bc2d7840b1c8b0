/*
 * Holds a Gabor kernel set as three per-kernel arrays (wave vectors, sigmas, precisions) plus a
 * cached array of wave-vector lengths, and optionally also as six numbers that create() expands
 * into those arrays. kernels() and kernel() fill the arrays one kernel at a time and clear the
 * compact and sorted flags; create() fills them all and then sets both flags from its numbers. The
 * level-range queries walk the cached lengths and need the sorted flag, so explicit sets read from
 * a record get their lengths rebuilt by validate(). A record holds either the six numbers or the
 * three arrays, and a compact record is read back through create(), so its kernels come from the
 * stored floats.
 */
#include "vision/zendrik_legacy/egc/GaborParam.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egc/ClassRows.h"

namespace {

// ebs_version writes and checks this number; the text record shows it as 1.00.
constexpr int32 kGaborParamVersion = 100;

// |a - b| <= 1e-4 max(|a|, |b|).
bool nearlyEqualNumber(float aA, float bA) {
  float larger = std::fabs(aA) > std::fabs(bA) ? std::fabs(aA) : std::fabs(bA);
  return std::fabs(aA - bA) <= 0.0001f * larger;
}

}  // namespace

// Every scalar starts at zero or false and the arrays start empty, so a default set has no kernels
// and is neither compact nor sorted.
egc_GaborParam::egc_GaborParam()
    : compactE(false),
      sortedE(false),
      levelsE(0),
      directionsE(0),
      maximumE(0),
      factorE(0),
      sigmaE(0),
      precisionE(0) {}

// Delegating to the default constructor first gives every member a value before the assignment
// copies over it.
egc_GaborParam::egc_GaborParam(const egc_GaborParam& paramA) : egc_GaborParam() { *this = paramA; }

egc_GaborParam::egc_GaborParam(const ebs_Object& objectA) : egc_GaborParam() { *this = objectA; }

ebs_Object& egc_GaborParam::operator=(const ebs_Object& objectA) {
  // ebs_assignAs refuses any object outside this class family with an ert_Error that carries the
  // signature string passed here.
  return ebs_assignAs(*this, objectA, gaborParamRow(),
                      "ebs_Object& egc_GaborParam::operator=( const ebs_Object& objectA ) ");
}

egc_GaborParam& egc_GaborParam::operator=(const egc_GaborParam& paramA) {
  // The self-assignment guard keeps the member-by-member copy from doing needless work on the same
  // object.
  if (this == &paramA) return *this;
  kArrE = paramA.kArrE;
  sigmaArrE = paramA.sigmaArrE;
  precisionArrE = paramA.precisionArrE;
  // The cached lengths are copied as well, so the copy needs no validate() call.
  kLengthArrE = paramA.kLengthArrE;
  compactE = paramA.compactE;
  sortedE = paramA.sortedE;
  levelsE = paramA.levelsE;
  directionsE = paramA.directionsE;
  maximumE = paramA.maximumE;
  factorE = paramA.factorE;
  sigmaE = paramA.sigmaE;
  precisionE = paramA.precisionE;
  return *this;
}

const ebs_ClassId& egc_GaborParam::pid() const { return gaborParamRow(); }

bool egc_GaborParam::sameKernels(const egc_GaborParam& paramA, bool withPrecisionA) const {
  // A compact and an explicit set holding identical kernels still compare unequal, because the
  // flags are checked first.
  if (compactE != paramA.compactE) return false;
  if (compactE) {
    // Compact sets are compared only through their six numbers, not their arrays, since create()
    // built the arrays from those numbers.
    return levelsE == paramA.levelsE && directionsE == paramA.directionsE &&
           nearlyEqualNumber(maximumE, paramA.maximumE) &&
           nearlyEqualNumber(factorE, paramA.factorE) && nearlyEqualNumber(sigmaE, paramA.sigmaE) &&
           (!withPrecisionA || nearlyEqualNumber(precisionE, paramA.precisionE));
  }
  // Explicit sets need equal sorted flags, so the same arrays read from text (sortedness
  // recomputed) and from binary (flag kept) can differ.
  return sortedE == paramA.sortedE && kArrE == paramA.kArrE && sigmaArrE == paramA.sigmaArrE &&
         (!withPrecisionA || precisionArrE == paramA.precisionArrE);
}

bool egc_GaborParam::operator==(const ebs_Object& objectA) const {
  // ebs_objectAs yields null for an object of another class, which makes the comparison false
  // instead of throwing.
  const egc_GaborParam* other = ebs_objectAs<egc_GaborParam>(objectA, gaborParamRow());
  return other != nullptr && sameKernels(*other, true);
}

bool egc_GaborParam::isEquivalent(const ebs_Object& objectA) const {
  // Same as operator== but passes false, so sets that differ only in precision are equivalent.
  const egc_GaborParam* other = ebs_objectAs<egc_GaborParam>(objectA, gaborParamRow());
  return other != nullptr && sameKernels(*other, false);
}

void egc_GaborParam::free() {
  kArrE.free();
  sigmaArrE.free();
  precisionArrE.free();
  kLengthArrE.free();
}

// ---------------------------------------------------------------------------
// Kernels

egc_GaborParam& egc_GaborParam::create(int32 levelsA, int32 directionsA, double maximumA,
                                       double factorA, double sigmaA, double precisionA) {
  // Both counts are checked before anything changes, so a refused call leaves the set intact. The
  // product levelsA x directionsA is at most 64 x 256 = 16384 and is never formed for out-of-range
  // counts such as 1 << 20.
  if (levelsA < 0 || levelsA > egc_MAX_GABOR_LEVELS || directionsA < 0 ||
      directionsA > egc_MAX_GABOR_DIRECTIONS) {
    throw ert_RangeError(
        "egc_GaborParam& egc_GaborParam::create( int32 levelsA, int32 directionsA, double "
        "maximumA, double factorA, double sigmaA, double precisionA ): %i levels or %i directions "
        "outside [0, %i] and [0, %i]",
        levelsA, directionsA, egc_MAX_GABOR_LEVELS, egc_MAX_GABOR_DIRECTIONS);
  }
  // kernels() sizes all four arrays and clears both flags; the flags are set again once the loop
  // has filled the kernels.
  kernels(levelsA * directionsA);
  // The set is made from the numbers it stores, so that a stored set reads
  // back with the same kernels.
  const float maximum = static_cast<float>(maximumA);
  const float factor = static_cast<float>(factorA);
  const float sigma = static_cast<float>(sigmaA);
  const float precision = static_cast<float>(precisionA);
  for (int32 level = 0; level < levelsA; ++level) {
    // Level lengths fall geometrically: with maximum 1.4 and factor 0.8333, level 0 has 1.4 and
    // level 1 about 1.1666.
    const double length = std::pow(static_cast<double>(factor), level) * maximum;
    for (int32 direction = 0; direction < directionsA; ++direction) {
      // Directions cover half a turn: with 4 directions the angles are 0, pi/4, pi/2 and 3 pi/4.
      // Direction 0 gives y exactly 0, which convertToCompact relies on to find where each level
      // starts.
      const double angle = direction * M_PI / directionsA;
      kernel(level * directionsA + direction,
             ets_Float2DVec(static_cast<float>(length * std::cos(angle)),
                            static_cast<float>(length * std::sin(angle))),
             sigma, precision);
    }
  }
  levelsE = levelsA;
  directionsE = directionsA;
  maximumE = maximum;
  factorE = factor;
  sigmaE = sigma;
  precisionE = precision;
  compactE = true;
  // A factor of at most 1 never lets |k| grow from one level to the next, and all directions in a
  // level share one length, so the set is sorted; factor 1.2 gives an unsorted set.
  sortedE = factor <= 1.0f;
  return *this;
}

void egc_GaborParam::kernels(int32 nA) {
  // A negative count is refused before any array changes.
  if (nA < 0) {
    throw ert_RangeError("void egc_GaborParam::kernels( int32 nA ): %i kernels", nA);
  }
  kArrE.size(nA, false);
  sigmaArrE.size(nA, false);
  precisionArrE.size(nA, false);
  kLengthArrE.size(nA, false);
  compactE = false;
  sortedE = false;
}

void egc_GaborParam::kernel(int32 indexA, const ets_Float2DVec& kA, float sigmaA,
                            float precisionA) {
  kArrE[indexA] = kA;
  // The length is cached here, so a set filled through kernel() needs no separate validate().
  kLengthArrE[indexA] = static_cast<float>(kA.norm());
  sigmaArrE[indexA] = sigmaA;
  precisionArrE[indexA] = precisionA;
  // Changing a single kernel may break the compact description or the ordering, so both flags are
  // cleared.
  compactE = false;
  sortedE = false;
}

void egc_GaborParam::validate() {
  // The lengths array is resized to match the wave vectors before being refilled.
  kLengthArrE.size(kArrE.size(), false);
  for (int32 i = 0; i < kArrE.size(); ++i) kLengthArrE[i] = static_cast<float>(kArrE[i].norm());
}

bool egc_GaborParam::sortedCheck() const {
  for (int32 i = 1; i < kLengthArrE.size(); ++i) {
    const float length = kLengthArrE[i];
    // The ratio test is passed when the current length exceeds its predecessor by less than about
    // 0.1 %: 0.5 then 1.0 gives a ratio of 0.5 and fails, 0.5 then 0.4995 gives about 1.001 and
    // passes. Zero lengths are skipped so the division never uses zero.
    if (length > 0 && kLengthArrE[i - 1] / length < 0.999f) return false;
  }
  return true;
}

bool egc_GaborParam::levelBoundary(int32 indexA) const {
  // A boundary is a drop of more than 0.001 in length; kernels of one level share a length up to
  // float rounding and so show no boundary.
  return kLengthArrE[indexA - 1] > kLengthArrE[indexA] + 0.001f;
}

int32 egc_GaborParam::highLevelBeginIndex(int32 skipA) const {
  if (!sortedE) {
    throw ert_Error(
        "int32 egc_GaborParam::highLevelBeginIndex( int32 skipHighLevelsA ) const: parameters are "
        "not sorted");
  }
  // Skipping no levels starts at kernel 0; a set of one kernel gives 1 for any positive skip.
  if (skipA == 0) return 0;
  const int32 n = kLengthArrE.size();
  if (n < 2) return 1;
  int32 count = 0;
  // Counts boundaries from the front. With 3 levels of 8 kernels the boundaries lie at 8 and 16:
  // skip 1 gives 8, skip 2 gives 16, and skip 3 never reaches its count, so the result is n = 24.
  for (int32 i = 1; i < n; ++i) {
    if (levelBoundary(i)) ++count;
    if (count == skipA) return i;
  }
  return n;
}

int32 egc_GaborParam::lowLevelEndIndex(int32 skipA) const {
  if (!sortedE) {
    throw ert_Error(
        "int32 egc_GaborParam::lowLevelEndIndex( int32 skipHighLevelsA ) const: parameter are not "
        "sorted");
  }
  const int32 n = kLengthArrE.size();
  // Skipping nothing keeps every kernel, so the end is n.
  if (skipA == 0) return n;
  int32 count = 0;
  // Counts boundaries from the back. With 3 levels of 8, skip 1 gives 16, skip 2 gives 8, and a
  // larger skip leaves the loop and returns 0.
  for (int32 i = n - 1; i >= 1; --i) {
    if (levelBoundary(i)) ++count;
    if (count == skipA) return i;
  }
  // An empty set gives -1; a non-empty set with too few boundaries gives 0.
  return n == 0 ? -1 : 0;
}

void egc_GaborParam::convertToCompact() {
  if (compactE) return;
  const int32 n = size();
  if (n == 0) {
    // An empty explicit set becomes the empty compact set with zero levels and directions.
    create(0, 0, 0, 0, 0, 0);
    return;
  }
  int32 directions = n;
  // The first kernel after index 0 whose y is exactly 0 starts the second level, so its index is
  // the direction count. If there is no such kernel, all kernels are taken as one level.
  for (int32 i = 1; i < n; ++i) {
    if (kArrE[i].yE == 0) {
      directions = i;
      break;
    }
  }
  const int32 levels = n / directions;
  const float maximum = kArrE[0].xE;
  // The factor is the second level's x (direction 0 lies on the x axis) over the first level's;
  // with a single level it is 1.
  const float factor = directions < n && maximum != 0 ? kArrE[directions].xE / maximum : 1.0f;
  egc_GaborParam candidate;
  // Counts above the caps leave the candidate empty, so the size check below refuses them and
  // create() never throws here.
  if (levels <= egc_MAX_GABOR_LEVELS && directions <= egc_MAX_GABOR_DIRECTIONS) {
    candidate.create(levels, directions, maximum, factor, sigmaArrE[0], precisionArrE[0]);
  }
  // The candidate is built on the side and compared with the current arrays, so a refused
  // conversion leaves this set unchanged.
  if (candidate.size() != n || !(candidate.kArrE == kArrE) || !(candidate.sigmaArrE == sigmaArrE) ||
      !(candidate.precisionArrE == precisionArrE)) {
    throw ert_Error("%s:\nCannot convert parameters", "void egc_GaborParam::convertToCompact()");
  }
  *this = candidate;
}

// ---------------------------------------------------------------------------
// Record

esm_OutStream& egc_GaborParam::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kGaborParamVersion, true);
  // Binary records always carry both flags, so a read does not have to infer them.
  if (!outA.ascii()) {
    outA.write(compactE);
    outA.write(sortedE);
    if (compactE) {
      outA.write(levelsE);
      outA.write(directionsE);
      outA.write(maximumE);
      outA.write(factorE);
      outA.write(sigmaE);
      outA.write(precisionE);
    } else {
      kArrE.write(outA);
      sigmaArrE.write(outA);
      precisionArrE.write(outA);
    }
    return outA;
  }
  // The labels are padded so every value starts in the same column.
  if (compactE) {
    outA.write("levels =     ");
    outA.write(levelsE);
    outA.write("\ndirections = ");
    outA.write(directionsE);
    outA.write("\nmaximum =    ");
    outA.write(maximumE);
    outA.write("\nfactor =     ");
    outA.write(factorE);
    outA.write("\nsigma =      ");
    outA.write(sigmaE);
    outA.write("\nprecision =  ");
    outA.write(precisionE);
    outA.write('\n');
    return outA;
  }
  // Explicit text records carry no sorted flag; read() recomputes it.
  outA.write("k arr =         ");
  kArrE.write(outA);
  outA.write("\nsigma arr =     ");
  sigmaArrE.write(outA);
  outA.write("\nprecision arr = ");
  precisionArrE.write(outA);
  outA.write('\n');
  return outA;
}

esm_InStream& egc_GaborParam::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kGaborParamVersion, true);
  const bool text = inA.ascii();
  bool compact = false;
  bool sorted = false;
  if (text) {
    // Text records hold no flags: a record whose next label is not "k arr" is read as compact.
    compact = !inA.match("k arr");
  } else {
    inA.read(compact);
    inA.read(sorted);
  }
  if (compact) {
    int32 levels = 0;
    int32 directions = 0;
    float numbers[4] = {0, 0, 0, 0};
    static const char* const kNumberKeys[4] = {"maximum =", "factor =", "sigma =", "precision ="};
    if (text) inA.check("levels =");
    inA.read(levels);
    if (text) inA.check("directions =");
    inA.read(directions);
    for (int32 i = 0; i < 4; ++i) {
      if (text) inA.check(kNumberKeys[i]);
      inA.read(numbers[i]);
    }
    // create() checks the counts, so a record with 65 levels is refused by ert_RangeError. It also
    // recomputes both flags, so a binary compact record's stored sorted flag is not used.
    create(levels, directions, numbers[0], numbers[1], numbers[2], numbers[3]);
    return inA;
  }
  // The arrays are read into locals and assigned to the members only after their sizes have been
  // checked against each other.
  ets_Float2DVecArr kArr;
  ebs_FloatArr sigmaArr;
  ebs_FloatArr precisionArr;
  if (text) inA.check("k arr =");
  kArr.read(inA);
  if (text) inA.check("sigma arr =");
  sigmaArr.read(inA);
  if (text) inA.check("precision arr =");
  precisionArr.read(inA);
  if (sigmaArr.size() != kArr.size() || precisionArr.size() != kArr.size()) {
    inA.parseError(
        "esm_InStream& egc_GaborParam::read( esm_InStream& inA ): %i wave vectors, %i sigmas and "
        "%i precisions",
        kArr.size(), sigmaArr.size(), precisionArr.size());
  }
  kArrE = kArr;
  sigmaArrE = sigmaArr;
  precisionArrE = precisionArr;
  compactE = false;
  // An explicit set keeps no compact numbers, so all six are zeroed.
  levelsE = 0;
  directionsE = 0;
  maximumE = 0;
  factorE = 0;
  sigmaE = 0;
  precisionE = 0;
  // The lengths are not part of the record and are rebuilt from the wave vectors.
  validate();
  // Binary keeps the stored flag; text, which stores none, derives it from the rebuilt lengths.
  sortedE = text ? sortedCheck() : sorted;
  return inA;
}
