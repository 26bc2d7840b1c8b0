/*
 * Turns a cue relator's pairwise similarities into one similarity for two clusters, or for a cue
 * and a cluster. vfr_StdClusterRelator computes the pair similarities itself, using every pair or
 * a capped number of pseudo-random pairs, and folds them through SimSummary into a maximum, mean
 * or root mean square. vfr_SimMapClusterRelator hands each call to a wrapped cluster relator and
 * may pass the result through map(), which adds a bonus that depends on how many templates were
 * compared. Both read their records into a copy and check it before assigning, so a failed read
 * leaves the object as it was.
 */
#include "vision/zendrik_legacy/vfr/ClusterRelators.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/Random.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vfr/ClassRows.h"

namespace {

// Passed to ebs_version with the flag set, for both write and read. A record of another version is
// handled by ebs_version, not here.
constexpr int32 kStdVersion = 100;
constexpr int32 kSimMapVersion = 100;

// Only vfr_StdClusterRelator uses this. The error text names that class for a non-cue element of
// either cluster.
const evc_Cue& clusterCue(const ebs_ObjectCollection& clusterA, int32 indexA) {
  return vfr_cueAt(clusterA, indexA, "vfr_StdClusterRelator: cluster");
}

// Maximum (from 0), sum and sum of squares of similarities.
struct SimSummary {
  float maxE = 0.0f;
  double sumE = 0.0;
  double sumSqE = 0.0;

  void add(float sA) {
    maxE = sA > maxE ? sA : maxE;
    sumE += sA;
    sumSqE += static_cast<double>(sA) * sA;
  }
  // countA is never 0 here, since both callers return early on empty input. For similarities 0.2
  // and 0.6: MAX 0.6, AVG 0.4, RMS sqrt((0.04 + 0.36) / 2) = 0.447.
  float result(vfr_SimNorm normA, double countA) const {
    switch (normA) {
      case vfr_SIM_NORM_MAX:
        return maxE;
      case vfr_SIM_NORM_AVG:
        return static_cast<float>(sumE / countA);
      case vfr_SIM_NORM_RMS:
        return static_cast<float>(std::sqrt(sumSqE / countA));
      default:
        return 0.0f;
    }
  }
};

// -1 means no cap. Any value of 1 or more is a cap, and 0 or anything below -1 is refused.
void checkPairsCap(int32 capA, const char* functionA) {
  if (capA == 0 || capA < -1) {
    throw ert_Error("%s:\ncompare clusters pairs cap %i is neither -1 nor positive", functionA,
                    capA);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// vfr_StdClusterRelator

vfr_StdClusterRelator::vfr_StdClusterRelator(const vfr_StdClusterRelator& relatorA)
    : ert_RefCounter(), evc_ClusterRelator(relatorA) {
  *this = relatorA;
}

vfr_StdClusterRelator::vfr_StdClusterRelator(const ebs_Object& objectA)
    : vfr_StdClusterRelator() {
  *this = objectA;
}

ebs_Object& vfr_StdClusterRelator::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, vfr_stdClusterRelatorRow(),
                      "ebs_Object& vfr_StdClusterRelator::operator=( const ebs_Object& objectA ) ");
}

evc_ClusterRelator& vfr_StdClusterRelator::operator=(const evc_ClusterRelator& relatorA) {
  operator=(static_cast<const ebs_Object&>(relatorA));
  return *this;
}

// Copies only this class's three settings. The copy constructor has already copied the base part.
vfr_StdClusterRelator& vfr_StdClusterRelator::operator=(const vfr_StdClusterRelator& relatorA) {
  comparePairsCapE = relatorA.comparePairsCapE;
  compareClustersNormE = relatorA.compareClustersNormE;
  compareToClusterNormE = relatorA.compareToClusterNormE;
  return *this;
}

const ebs_ClassId& vfr_StdClusterRelator::pid() const { return vfr_stdClusterRelatorRow(); }

void vfr_StdClusterRelator::comparePairsCap(int32 capA) {
  checkPairsCap(capA, "void vfr_StdClusterRelator::comparePairsCap( int32 capA )");
  comparePairsCapE = capA;
}

// In text form the norms go through operator<< (by name, as the record format says). In binary
// form they go through vfr_write.
esm_OutStream& vfr_StdClusterRelator::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kStdVersion, true);
  ebs_writeField(outA, "compare clusters pairs cap = ", comparePairsCapE);
  if (outA.ascii()) {
    outA.write("compare clusters norm =      ");
    outA << compareClustersNormE;
    outA.write("\ncompare to cluster norm =    ");
    outA << compareToClusterNormE;
    outA.write('\n');
  } else {
    vfr_write(outA, compareClustersNormE);
    vfr_write(outA, compareToClusterNormE);
  }
  return outA;
}

// Reads into a copy so that a stream error, or a cap refused after reading, leaves this relator
// unchanged.
esm_InStream& vfr_StdClusterRelator::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kStdVersion, true);
  vfr_StdClusterRelator in(*this);
  ebs_readField(inA, "compare clusters pairs cap =", in.comparePairsCapE);
  if (inA.ascii()) {
    inA.check("compare clusters norm =");
    inA >> in.compareClustersNormE;
    inA.check("compare to cluster norm =");
    inA >> in.compareToClusterNormE;
  } else {
    vfr_read(inA, in.compareClustersNormE);
    vfr_read(inA, in.compareToClusterNormE);
  }
  checkPairsCap(in.comparePairsCapE, "esm_InStream& vfr_StdClusterRelator::read( esm_InStream& inA )");
  *this = in;
  return inA;
}

float vfr_StdClusterRelator::compareClusters(const evc_Relator& relatorA,
                                             const ebs_ObjectCollection& cluster1A,
                                             const ebs_ObjectCollection& cluster2A) const {
  // The product is taken in int64 so that two large clusters cannot overflow it; it decides
  // between exact and sampled evaluation.
  const int64 m = cluster1A.size();
  const int64 k = cluster2A.size();
  const int64 pairs = m * k;
  if (pairs == 0) return 0.0f;
  SimSummary summary;
  int64 count = pairs;
  // All pairs are used only when the cap is -1 or the product is below the cap. With the default
  // 10000, clusters of 100 and 200 (20000 pairs) are sampled 10000 times. An exact 10000 pairs is
  // also sampled, not enumerated.
  if (comparePairsCapE == -1 || pairs < comparePairsCapE) {
    for (int32 i = 0; i < m; ++i) {
      for (int32 j = 0; j < k; ++j) {
        summary.add(relatorA.sim(clusterCue(cluster1A, i), clusterCue(cluster2A, j)));
      }
    }
  } else {
    count = comparePairsCapE;
    // The seed is reset on each call, so equal cluster sizes always draw the same index pairs and
    // the result can be repeated. Pairs are drawn with replacement.
    uint32 r = 0;
    for (int64 c = 0; c < count; ++c) {
      const uint32 a = ebs_random32(r);
      const uint32 b = ebs_random32(a);
      r = b;
      // Scales the draw to a row of the first cluster, e.g. a = 1073741823 with m = 10 gives
      // 10737418230 / 2147483647 = 4.99…, so i = 4.
      const int32 i = static_cast<int32>(static_cast<int64>(a) * m / 2147483647);
      const int32 j = static_cast<int32>(static_cast<int64>(b) * k / 2147483647);
      summary.add(relatorA.sim(clusterCue(cluster1A, i), clusterCue(cluster2A, j)));
    }
  }
  // In the sampled branch the divisor is the cap, which is the number of similarities actually
  // added.
  return summary.result(compareClustersNormE, static_cast<double>(count));
}

float vfr_StdClusterRelator::compareToCluster(const evc_Relator& relatorA, const evc_Cue& cueA,
                                              const ebs_ObjectCollection& clusterA) const {
  // Every element is compared with the cue. There is no cap on this path.
  const int32 n = clusterA.size();
  if (n == 0) return 0.0f;
  SimSummary summary;
  for (int32 i = 0; i < n; ++i) summary.add(relatorA.sim(cueA, clusterCue(clusterA, i)));
  return summary.result(compareToClusterNormE, n);
}

// ---------------------------------------------------------------------------
// vfr_SimMapClusterRelator

vfr_SimMapClusterRelator::vfr_SimMapClusterRelator(const vfr_SimMapClusterRelator& relatorA)
    : ert_RefCounter(), evc_ClusterRelator(relatorA) {
  *this = relatorA;
}

vfr_SimMapClusterRelator::vfr_SimMapClusterRelator(const ebs_Object& objectA)
    : vfr_SimMapClusterRelator() {
  *this = objectA;
}

ebs_Object& vfr_SimMapClusterRelator::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(
      *this, objectA, vfr_simMapClusterRelatorRow(),
      "ebs_Object& vfr_SimMapClusterRelator::operator=( const ebs_Object& objectA ) ");
}

evc_ClusterRelator& vfr_SimMapClusterRelator::operator=(const evc_ClusterRelator& relatorA) {
  operator=(static_cast<const ebs_Object&>(relatorA));
  return *this;
}

vfr_SimMapClusterRelator& vfr_SimMapClusterRelator::operator=(
    const vfr_SimMapClusterRelator& relatorA) {
  // A self-assignment returns at once, before the reference and settings are copied.
  if (this == &relatorA) return *this;
  clusterRelatorE = relatorA.clusterRelatorE;
  applyToCompareClustersE = relatorA.applyToCompareClustersE;
  applyToCompareToClusterE = relatorA.applyToCompareToClusterE;
  clusterSizeCapE = relatorA.clusterSizeCapE;
  aE = relatorA.aE;
  bE = relatorA.bE;
  tMinE = relatorA.tMinE;
  tMaxE = relatorA.tMaxE;
  return *this;
}

const ebs_ClassId& vfr_SimMapClusterRelator::pid() const { return vfr_simMapClusterRelatorRow(); }

// No consistency check is made here; only read() enforces checkConsistency().
void vfr_SimMapClusterRelator::settings(bool applyToClustersA, bool applyToClusterA, int32 capA,
                                        float aA, float bA, float tMinA, float tMaxA) {
  applyToCompareClustersE = applyToClustersA;
  applyToCompareToClusterE = applyToClusterA;
  clusterSizeCapE = capA;
  aE = aA;
  bE = bA;
  tMinE = tMinA;
  tMaxE = tMaxA;
}

esm_OutStream& vfr_SimMapClusterRelator::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kSimMapVersion, true);
  ebs_writeField(outA, "cluster relator =           ", clusterRelatorE);
  ebs_writeField(outA, "apply to compareClusters =  ", applyToCompareClustersE);
  ebs_writeField(outA, "apply to compareToCluster = ", applyToCompareToClusterE);
  ebs_writeField(outA, "cluster size cap =          ", clusterSizeCapE);
  ebs_writeField(outA, "a =     ", aE);
  ebs_writeField(outA, "b =     ", bE);
  ebs_writeField(outA, "t min = ", tMinE);
  ebs_writeField(outA, "t max = ", tMaxE);
  return outA;
}

esm_InStream& vfr_SimMapClusterRelator::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kSimMapVersion, true);
  vfr_SimMapClusterRelator in(*this);
  ebs_readField(inA, "cluster relator =", in.clusterRelatorE);
  ebs_readField(inA, "apply to compareClusters =", in.applyToCompareClustersE);
  ebs_readField(inA, "apply to compareToCluster =", in.applyToCompareToClusterE);
  ebs_readField(inA, "cluster size cap =", in.clusterSizeCapE);
  ebs_readField(inA, "a =", in.aE);
  ebs_readField(inA, "b =", in.bE);
  ebs_readField(inA, "t min =", in.tMinE);
  ebs_readField(inA, "t max =", in.tMaxE);
  in.checkConsistency();
  *this = in;
  return inA;
}

// b ≥ 0 and a clamped count of at least 1 keep the bonus at most a. So t max + a ≤ 1 keeps the
// unscaled result at s = t max from going above 1. The last check keeps t min plus the bonus at
// the capped count, a − b·log10(cap), at least 0.
void vfr_SimMapClusterRelator::checkConsistency() const {
  constexpr const char* kFunction = "void vfr_SimMapClusterRelator::checkConsistency() const";
  if (clusterRelatorE.empty()) throw ert_Error("%s:\nthe cluster relator is missing", kFunction);
  if (!clusterRelatorE.ptr()->pid().is(vfr_clusterRelatorRow())) {
    throw ert_Error("%s:\nthe cluster relator is a '%s', not an %s", kFunction,
                    clusterRelatorE.ptr()->pid().name(), vfr_clusterRelatorRow().name());
  }
  if (clusterSizeCapE < 1) {
    throw ert_Error("%s:\nthe cluster size cap %i is below 1", kFunction, clusterSizeCapE);
  }
  if (bE < 0.0f) throw ert_Error("%s:\nb %g is negative", kFunction, static_cast<double>(bE));
  if (tMaxE + aE > 1.0f) {
    throw ert_Error("%s:\nt max %g and a %g add up to more than 1", kFunction,
                    static_cast<double>(tMaxE), static_cast<double>(aE));
  }
  if (static_cast<double>(aE + tMinE) - std::log10(static_cast<double>(clusterSizeCapE)) * bE <
      0.0) {
    throw ert_Error("%s:\nt min %g and a %g less b %g times log10 of the cluster size cap %i "
                    "fall below 0",
                    kFunction, static_cast<double>(tMinE), static_cast<double>(aE),
                    static_cast<double>(bE), clusterSizeCapE);
  }
}

// A reference of the wrong class also yields null here, and checkConsistency then raises its class
// error.
const evc_ClusterRelator& vfr_SimMapClusterRelator::wrapped() const {
  const evc_ClusterRelator* relator =
      clusterRelatorE.empty()
          ? nullptr
          : ebs_objectAs<evc_ClusterRelator>(*clusterRelatorE.ptr(), vfr_clusterRelatorRow());
  if (relator == nullptr) checkConsistency();  // raises the missing-relator error
  return *relator;
}

// The count is clamped to 1 through the cluster size cap. With a = 0.1, b = 0.02, t min 0.2, t max
// 0.8 and 100 templates, the bonus is 0.1 − 0.04 = 0.06: s = 0.5 gives 0.56, s = 0.1 gives 0.1 +
// 0.03, and s = 0.9 gives 0.9 + 0.06·0.1/0.2 = 0.93.
float vfr_SimMapClusterRelator::map(double sA, double nA) const {
  const double count = std::fmax(1.0, std::fmin(nA, static_cast<double>(clusterSizeCapE)));
  double bonus = static_cast<double>(aE) - static_cast<double>(bE) * std::log10(count);
  if (sA < tMinE) {
    bonus *= sA / tMinE;
  } else if (sA > tMaxE) {
    bonus *= (1.0 - sA) / (1.0 - tMaxE);
  }
  return static_cast<float>(sA + bonus);
}

float vfr_SimMapClusterRelator::compareClusters(const evc_Relator& relatorA,
                                                const ebs_ObjectCollection& cluster1A,
                                                const ebs_ObjectCollection& cluster2A) const {
  // The wrapped relator is always asked first, and its result is returned unchanged when the flag
  // is off.
  const float s = wrapped().compareClusters(relatorA, cluster1A, cluster2A);
  if (!applyToCompareClustersE) return s;
  // The count is the product of the cluster sizes, taken in double, even when the wrapped relator
  // sampled fewer pairs. For sizes 100 and 200 it is 20000, which map() clamps to the cap.
  return map(s, static_cast<double>(cluster1A.size()) * static_cast<double>(cluster2A.size()));
}

float vfr_SimMapClusterRelator::compareToCluster(const evc_Relator& relatorA, const evc_Cue& cueA,
                                                 const ebs_ObjectCollection& clusterA) const {
  const float s = wrapped().compareToCluster(relatorA, cueA, clusterA);
  if (!applyToCompareToClusterE) return s;
  // The count is the size of the cluster, since the single cue is compared with each member.
  return map(s, clusterA.size());
}
