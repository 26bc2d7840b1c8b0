/*
 * Implements the identity similarity map and the log-size map. shift turns a size into the offset
 * d, and fwdMap picks one of three linear pieces by where simA lies against [tMinE, tMaxE]. bwdMap
 * picks its piece by testing simA - d against the same band, so it inverts fwdMap piece by piece.
 * write runs checkConsistency before emitting anything. read fills a copy and assigns it to the
 * map only at the end.
 */
#include "vision/zendrik_legacy/vmm/ModelSimMap.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/BlockRecord.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vmm/ClassRegistry.h"

namespace {

// Written and expected as version 1.00.
constexpr int32 kLogSizeVersion = 100;

}  // namespace

// ---------------------------------------------------------------------------
// vmm_ModelSimMap

ebs_Object& vmm_ModelSimMap::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, pid(),
                      "ebs_Object& vmm_ModelSimMap::operator=( const ebs_Object& objectA ) ");
}

bool vmm_ModelSimMap::operator==(const ebs_Object& objectA) const {
  // Any vmm_ModelSimMap or derived class compares equal; two log-size maps with different
  // parameters are equal too.
  return objectA.pid().is(vmm_classIdArrG[1]);
}

const ebs_ClassId& vmm_ModelSimMap::pid() const { return vmm_classIdArrG[1]; }

vmm_ModelSimMap& vmm_ModelSimMap::operator=(const vmm_ModelSimMap&) { return *this; }

double vmm_ModelSimMap::fwdMap(double simA, double) const { return simA; }

double vmm_ModelSimMap::bwdMap(double simA, double) const { return simA; }

// ---------------------------------------------------------------------------
// vmm_LogSizeSimMap

ebs_Object& vmm_LogSizeSimMap::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, pid(),
                      "ebs_Object& vmm_LogSizeSimMap::operator=( const ebs_Object& objectA ) ");
}

vmm_ModelSimMap& vmm_LogSizeSimMap::operator=(const vmm_ModelSimMap& mapA) {
  // Goes through the class-checked assignment, so the source is accepted or refused by
  // ebs_assignAs rather than sliced.
  operator=(static_cast<const ebs_Object&>(mapA));
  return *this;
}

vmm_LogSizeSimMap& vmm_LogSizeSimMap::operator=(const vmm_LogSizeSimMap& mapA) {
  clusterSizeCapE = mapA.clusterSizeCapE;
  aE = mapA.aE;
  bE = mapA.bE;
  tMinE = mapA.tMinE;
  tMaxE = mapA.tMaxE;
  return *this;
}

const ebs_ClassId& vmm_LogSizeSimMap::pid() const { return vmm_classIdArrG[2]; }

esm_OutStream& vmm_LogSizeSimMap::write(esm_OutStream& outA) const {
  checkConsistency();
  ebs_writeShortHeader(outA, *this, kLogSizeVersion);
  ebs_beginBlock(outA);
  ebs_writeField(outA, "cluster size cap = ", clusterSizeCapE);
  ebs_writeField(outA, "a =                ", aE);
  ebs_writeField(outA, "b =                ", bE);
  ebs_writeField(outA, "t min =            ", tMinE);
  ebs_writeField(outA, "t max =            ", tMaxE);
  ebs_endBlock(outA);
  return outA;
}

esm_InStream& vmm_LogSizeSimMap::read(esm_InStream& inA) {
  ebs_readShortHeader(inA, *this, kLogSizeVersion);
  // Starts from the current values, so text keys that are absent keep them, and an error part way
  // through leaves *this untouched.
  vmm_LogSizeSimMap next(*this);
  if (inA.ascii()) {
    ebs_readBlock(inA, [&] {
      ebs_readBlockField(inA, "cluster size cap", next.clusterSizeCapE);
      ebs_readBlockField(inA, "a", next.aE);
      ebs_readBlockField(inA, "b", next.bE);
      ebs_readBlockField(inA, "t min", next.tMinE);
      ebs_readBlockField(inA, "t max", next.tMaxE);
    });
  } else {
    inA.read(next.clusterSizeCapE);
    inA.read(next.aE);
    inA.read(next.bE);
    inA.read(next.tMinE);
    inA.read(next.tMaxE);
  }
  *this = next;
  return inA;
}

double vmm_LogSizeSimMap::shift(double sizeA) const {
  // Clamps the size to [1, cap]: with cap 1000, a size of 5000 gives log10(1000) = 3 and d = a -
  // 3b; a size of 0.5 gives d = a.
  double size = sizeA < clusterSizeCapE ? sizeA : clusterSizeCapE;
  // Written as a negated test so that a NaN size also becomes 1.
  if (!(size >= 1.0)) size = 1.0;
  return aE - bE * std::log10(size);
}

float vmm_LogSizeSimMap::lowFactor(double shiftA) const {
  // Below the band, values are scaled by 1 + d / tMin, which sends tMin to tMin + d and keeps 0 at
  // 0: tMin 0.2 and d 0.1 give the factor 1.5, so 0.2 becomes 0.3. A tMin of 0 or less gives the
  // factor 1.
  return tMinE > 0.0f ? static_cast<float>(shiftA / tMinE + 1.0) : 1.0f;
}

float vmm_LogSizeSimMap::highOffset(double shiftA) const {
  // Above the band, k = d / (1 - tMax) and the value v becomes v(1 - k) + k, which keeps 1 at 1
  // and sends tMax to tMax + d: tMax 0.8 and d 0.1 give k 0.5, so 0.8 becomes 0.9.
  return tMaxE < 1.0f ? static_cast<float>(shiftA / (1.0f - tMaxE)) : 0.0f;
}

double vmm_LogSizeSimMap::fwdMap(double simA, double sizeA) const {
  const double d = shift(sizeA);
  if (simA < tMinE) return simA * lowFactor(d);
  if (simA > tMaxE) {
    const float k = highOffset(d);
    return simA * (1.0f - k) + k;
  }
  // Inside the band, including both ends, the value is shifted by d.
  return simA + d;
}

double vmm_LogSizeSimMap::bwdMap(double simA, double sizeA) const {
  const double d = shift(sizeA);
  // x is what simA would have been if it came from the band; its position against the band chooses
  // the piece to invert.
  const double x = simA - d;
  if (x < tMinE) {
    const float g = lowFactor(d);
    // A factor of 0 or less can't be divided by, and simA is then returned unchanged.
    return g > 0.0f ? simA / g : simA;
  }
  if (x > tMaxE) {
    const float k = highOffset(d);
    // For k of 1 or more the stretch can't be inverted by division, and only the offset is
    // removed.
    return k >= 1.0f ? simA - k : (simA - k) / (1.0f - k);
  }
  return x;
}

void vmm_LogSizeSimMap::checkConsistency() const {
  constexpr const char* kFunction = "void vmm_LogSizeSimMap::checkConsistency() const";
  // Conditions are tested in order and the first that fails is raised; b >= 0 makes d largest at N
  // = 1 (d = a) and smallest at the cap.
  if (clusterSizeCapE < 1) throw ert_Error("%s:\nclusterSizeCapE < 1", kFunction);
  if (bE < 0.0f) throw ert_Error("%s:\nbE < 0", kFunction);
  // With d = a at size 1, the top of the shifted band tMax + d would pass 1.
  if (tMaxE + aE > 1.0) throw ert_Error("%s:\ntMaxE + aE > 1.0", kFunction);
  // At the cap, d is smallest, and the bottom of the band tMin + d would drop below 0.
  if ((aE + tMinE) - bE * std::log10(static_cast<double>(clusterSizeCapE)) < 0.0) {
    throw ert_Error("%s:\ntMinE + aE - bE * log10( double( clusterSizeCapE ) ) < 0.0", kFunction);
  }
}
