/*
 * Implements the object plumbing of the local refiner interface (class-checked assignment,
 * equality and class id) and the per-node cascade record vbf_LocalScanInfo. A scan calls reset,
 * then update(index, act) for each level-0 window and closeLevel(0), then for each later level
 * update(level, k, act) on every candidate followed by closeLevel(level). Rejected candidates are
 * only marked -1 during a level, so candidate indices k stay valid until closeLevel compacts them.
 * act() turns the record into the node's activity. write and read keep one field order behind a
 * version header.
 */
#include "vision/zendrik_legacy/vbf/LocalDetector.h"

#include <cfloat>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vbf/ClassRegistry.h"
#include "vision/zendrik_legacy/vbf/Functions.h"
#include "vision/zendrik_legacy/vbf/LocalScanner.h"

namespace {

const ebs_ClassId& localDetectorRow() { return vbf_classIdArrG[0x24]; }
const ebs_ClassId& scanInfoRow() { return vbf_classIdArrG[0x26]; }

constexpr int32 kLocalDetectorVersion = 100;

}  // namespace

// ---------------------------------------------------------------------------
// vbf_LocalDetector

ebs_Object& vbf_LocalDetector::operator=(const ebs_Object& objectA) {
  // ebs_objectAs gives null unless objectA is of this class row or derived from it; refused
  // objects are handed to ebs_refuseConversion with their own class id.
  const vbf_LocalDetector* detector = ebs_objectAs<vbf_LocalDetector>(objectA, localDetectorRow());
  if (detector == nullptr) {
    ebs_refuseConversion("ebs_Object& vbf_LocalDetector::operator=( const ebs_Object& objectA ) ",
                         objectA.pid(), localDetectorRow());
  }
  return operator=(*detector);
}

// The interface holds no state of its own, so there is nothing to copy.
vbf_LocalDetector& vbf_LocalDetector::operator=(const vbf_LocalDetector&) { return *this; }

bool vbf_LocalDetector::operator==(const ebs_Object& objectA) const {
  return ebs_objectAs<vbf_LocalDetector>(objectA, localDetectorRow()) != nullptr;
}

const ebs_ClassId& vbf_LocalDetector::pid() const { return localDetectorRow(); }

ebs_FloatArr vbf_LocalDetector::actArr() const {
  throw ert_Error("%s:\nFunction is not implemented",
                  "const ebs_FloatArr& vbf_LocalDetector::actArr() const");
}

// ---------------------------------------------------------------------------
// vbf_LocalScanInfo

vbf_LocalScanInfo::vbf_LocalScanInfo(const vbf_LocalScanInfo& infoA)
    : ert_RefCounter(), ebs_Object(infoA) {
  // Puts every field in a defined state before the copy overwrites them.
  rawInit();
  *this = infoA;
}

vbf_LocalScanInfo::vbf_LocalScanInfo(const ebs_Object& objectA) : vbf_LocalScanInfo() {
  *this = objectA;
}

// Differs from reset: best activity -1 instead of the lowest float, zero levels instead of one,
// and it also clears the weighted flag, which reset leaves as set.
void vbf_LocalScanInfo::rawInit() {
  bestIdxE = 0;
  bestActE = -1.0f;
  bestLvlE = 0;
  levelsE = 0;
  bestPosE = ets_Float2DVec(0.0f, 0.0f);
  weightedE = false;
}

ebs_Object& vbf_LocalScanInfo::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, scanInfoRow(),
                      "ebs_Object& vbf_LocalScanInfo::operator=( const ebs_Object& objectA ) ");
}

vbf_LocalScanInfo& vbf_LocalScanInfo::operator=(const vbf_LocalScanInfo& infoA) {
  if (this == &infoA) return *this;
  idxArrE = infoA.idxArrE;
  actArrE = infoA.actArrE;
  bestIdxE = infoA.bestIdxE;
  bestActE = infoA.bestActE;
  bestLvlE = infoA.bestLvlE;
  levelsE = infoA.levelsE;
  bestPosE = infoA.bestPosE;
  weightedE = infoA.weightedE;
  return *this;
}

bool vbf_LocalScanInfo::operator==(const ebs_Object& objectA) const {
  return ebs_objectAs<vbf_LocalScanInfo>(objectA, scanInfoRow()) != nullptr;
}

const ebs_ClassId& vbf_LocalScanInfo::pid() const { return scanInfoRow(); }

esm_OutStream& vbf_LocalScanInfo::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kLocalDetectorVersion, true);
  ebs_writeField(outA, "idx arr =  ", idxArrE);
  ebs_writeField(outA, "act arr =  ", actArrE);
  ebs_writeField(outA, "best idx = ", bestIdxE);
  ebs_writeField(outA, "best act = ", bestActE);
  ebs_writeField(outA, "best lvl = ", bestLvlE);
  ebs_writeField(outA, "levels =   ", levelsE);
  ebs_writeField(outA, "best pos = ", bestPosE);
  ebs_writeField(outA, "weighted best position = ", weightedE);
  return outA;
}

esm_InStream& vbf_LocalScanInfo::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kLocalDetectorVersion, true);
  ebs_readField(inA, "idx arr =", idxArrE);
  ebs_readField(inA, "act arr =", actArrE);
  ebs_readField(inA, "best idx =", bestIdxE);
  ebs_readField(inA, "best act =", bestActE);
  ebs_readField(inA, "best lvl =", bestLvlE);
  ebs_readField(inA, "levels =", levelsE);
  ebs_readField(inA, "best pos =", bestPosE);
  ebs_readField(inA, "weighted best position =", weightedE);
  // The index and activity arrays must stay parallel, so a record whose counts differ is emptied
  // before the parse error is raised.
  if (idxArrE.size() != actArrE.size()) {
    int32 indices = idxArrE.size();
    idxArrE.size(0, false);
    actArrE.size(0, false);
    inA.parseError("esm_InStream& vbf_LocalScanInfo::read( esm_InStream& inA ): %i window "
                   "indices for %i activities",
                   indices, actArrE.size());
  }
  return inA;
}

void vbf_LocalScanInfo::reset() {
  idxArrE.size(0, true);
  actArrE.size(0, true);
  bestIdxE = 0;
  bestActE = -FLT_MAX;
  bestLvlE = 0;
  levelsE = 1;
}

// E.g. after reset, update(7, 0.3) keeps window 7 and makes it best at level 0; a later update(8,
// -0.2) neither keeps nor beats it. The first call always becomes the best, even with a negative
// activity.
void vbf_LocalScanInfo::update(int32 indexA, float actA) {
  if (actA > 0.0f) {
    vbf_add(idxArrE, indexA);
    vbf_add(actArrE, actA);
  }
  if (actA > bestActE) {
    bestActE = actA;
    bestIdxE = indexA;
    bestLvlE = 0;
  }
}

void vbf_LocalScanInfo::update(int32 levelA, int32 kA, float actA) {
  if (kA < 0 || kA >= idxArrE.size()) {
    throw ert_RangeError("%s:\ncandidate %i of %i",
                         "void vbf_LocalScanInfo::update( int32 levelA, int32 kA, float actA )",
                         kA, idxArrE.size());
  }
  // Being scored at a deeper level outranks any activity, so the best always belongs to the
  // deepest level reached. The candidate's stored activity stays its level-0 value.
  if (bestLvlE < levelA || actA > bestActE) {
    bestActE = actA;
    bestIdxE = idxArrE[kA];
    bestLvlE = levelA;
  }
  // Marked in place rather than removed; the negated test also rejects NaN.
  if (!(actA > 0.0f)) idxArrE[kA] = -1;
}

void vbf_LocalScanInfo::closeLevel(int32 levelA, const vbf_LocalScanner& scannerA) {
  // Level 0 never marks candidates, so compaction is only needed from level 1 on.
  if (levelA > 0) {
    int32 kept = 0;
    for (int32 k = 0; k < idxArrE.size(); ++k) {
      if (idxArrE[k] == -1) continue;
      idxArrE[kept] = idxArrE[k];
      actArrE[kept] = actArrE[k];
      ++kept;
    }
    idxArrE.size(kept, true);
    actArrE.size(kept, true);
  }
  levelsE = levelA + 1;
  if (weightedE && idxArrE.size() > 0) {
    // The scanner's weighted position replaces the best activity as well as the position.
    bestActE = scannerA.weightedPosition(idxArrE, actArrE, bestPosE);
    return;
  }
  // The position is the best window's corner plus half a window, i.e. the window centre.
  bestPosE = scannerA.pos(bestIdxE) + scannerA.halfWindow();
}

float vbf_LocalScanInfo::act() const {
  if (bestActE > 0.0f) return bestActE;
  // E.g. best act -0.4 at level 1 of 3 levels: (-0.4 + 1 + 1) / 3 - 1 = -0.467, while the same
  // activity at level 0 gives -0.8, so failing deeper scores higher.
  float sum = bestActE + static_cast<float>(bestLvlE);
  return static_cast<float>((static_cast<double>(sum) + 1.0) / static_cast<double>(levelsE) - 1.0);
}
