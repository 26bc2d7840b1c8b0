/*
 * Implements vtp_Detection's per-node detection lists, its stream record with a consistency check
 * on reading, the geometric transforms of its detections, and the terms it adds to the topology
 * fit's linear systems, plus the abstract vtp_Detector base. Every list is a flat float vector of
 * five-float records. The counters detectionsE and positionsE are kept in step by create, reset,
 * resetId, addPrec and add(other). Any code that edits lists directly must update the counters
 * too, or reading the written record back fails. The fit helpers address a 3N-row system with node
 * i at rows 3i and 3i+1, leaving row 3i+2 untouched; addToIsotropicMat alone uses row i.
 */
#include "vision/zendrik_legacy/vtp/Detection.h"

#include "vision/zendrik_legacy/ebs/BlockRecord.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/vtp/ClassRegistry.h"
#include "vision/zendrik_legacy/vtp/ClassRows.h"

namespace {

const ebs_ClassId& detectionRow() { return vtp_classIdArrG[2]; }

constexpr int32 kDetectionVersion = 100;
// Record offsets: 0 = x, 1 = y, 2 = pxx, 3 = pxy, 4 = pyy.
constexpr int32 kRecord = 5;  // x, y, pxx, pxy, pyy

// The symmetric 2 x 2 precision of a detection.
struct Precision {
  // Only the upper triangle is stored; xy serves as both off-diagonal entries.
  float xx, xy, yy;
};

// N^T P N for a symmetric P.
Precision transformed(const Precision& pA, const ets_Float2DMat& nA) {
  // Computes PN first, then N^T (PN), keeping only the (1,1), (1,2) and (2,2) entries because the
  // result is symmetric. Example: P = identity and N = diag(2, 1) give xx = 4, xy = 0, yy = 1.
  float pn11 = pA.xx * nA.a11E + pA.xy * nA.a21E;
  float pn12 = pA.xx * nA.a12E + pA.xy * nA.a22E;
  float pn21 = pA.xy * nA.a11E + pA.yy * nA.a21E;
  float pn22 = pA.xy * nA.a12E + pA.yy * nA.a22E;
  return {nA.a11E * pn11 + nA.a21E * pn21, nA.a11E * pn12 + nA.a21E * pn22,
          nA.a12E * pn12 + nA.a22E * pn22};
}

}  // namespace

// ---------------------------------------------------------------------------
// vtp_Detection

vtp_Detection::vtp_Detection(const vtp_Detection& detectionA)
    : ert_RefCounter(), ebs_Object(detectionA) {
  // rawInit gives the counters values before the assignment copies all four fields from
  // detectionA.
  rawInit();
  *this = detectionA;
}

vtp_Detection::vtp_Detection(const ebs_Object& objectA) : vtp_Detection() { *this = objectA; }

vtp_Detection::vtp_Detection(const ebs_IntArr& idsA) : vtp_Detection() { create(idsA); }

vtp_Detection::vtp_Detection(ebs_IntArr idsA, const egp_SpatialGraph& graphA, float stdDevA)
    : vtp_Detection() {
  create(idsA, graphA, stdDevA);
}

ebs_Object& vtp_Detection::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, detectionRow(),
                      "ebs_Object& vtp_Detection::operator=( const ebs_Object& objectA ) ");
}

vtp_Detection& vtp_Detection::operator=(const vtp_Detection& detectionA) {
  if (this == &detectionA) return *this;
  // The counters are copied together with the lists, so a copy satisfies checkConsistency exactly
  // when the source does.
  idArrE = detectionA.idArrE;
  detArrE = detectionA.detArrE;
  detectionsE = detectionA.detectionsE;
  positionsE = detectionA.positionsE;
  return *this;
}

bool vtp_Detection::operator==(const ebs_Object& objectA) const {
  return ebs_objectAs<vtp_Detection>(objectA, detectionRow()) != nullptr;
}

const ebs_ClassId& vtp_Detection::pid() const { return detectionRow(); }

// The binary branch of read expects exactly this field order: ids, lists, then the two counters.
esm_OutStream& vtp_Detection::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kDetectionVersion, true);
  ebs_beginBlock(outA);
  ebs_writeField(outA, "id arr =     ", idArrE);
  ebs_writeField(outA, "det arr =    ", detArrE);
  ebs_writeField(outA, "detections = ", detectionsE);
  ebs_writeField(outA, "positions =  ", positionsE);
  ebs_endBlock(outA);
  return outA;
}

// Fields are read straight into the members, so the check at the end is what keeps a bad record
// from leaving a mismatched object behind.
esm_InStream& vtp_Detection::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kDetectionVersion, true);
  if (inA.ascii()) {
    ebs_readBlock(inA, [&] {
      ebs_readBlockField(inA, "id arr", idArrE);
      ebs_readBlockField(inA, "det arr", detArrE);
      ebs_readBlockField(inA, "detections", detectionsE);
      ebs_readBlockField(inA, "positions", positionsE);
    });
  } else {
    idArrE.read(inA);
    detArrE.read(inA);
    inA.read(detectionsE);
    inA.read(positionsE);
  }
  checkConsistency("esm_InStream& vtp_Detection::read( esm_InStream& inA )");
  return inA;
}

// Rules: the id and list arrays have equal sizes, every list length is a multiple of 5,
// detectionsE equals the sum of length / 5, and positionsE equals the number of non-empty lists.
// Example: lists of 10, 0 and 5 floats require detectionsE = 3 and positionsE = 2. The sum is kept
// in int64.
void vtp_Detection::checkConsistency(const char* functionA) {
  const char* problem = nullptr;
  int64 detections = 0;
  int32 positions = 0;
  if (idArrE.size() != detArrE.size()) {
    problem = "the detection lists do not match the ids";
  } else {
    // The loop stops at the first partial list, so later lists are not counted once a problem is
    // found.
    for (int32 i = 0; i < detArrE.size() && problem == nullptr; ++i) {
      if (detArrE[i].size() % kRecord != 0) problem = "a detection list holds a partial detection";
      detections += detArrE[i].size() / kRecord;
      if (detArrE[i].size() > 0) ++positions;
    }
  }
  if (problem == nullptr && (detections != detectionsE || positions != positionsE)) {
    problem = "the counters do not match the detection lists";
  }
  if (problem == nullptr) return;
  // Emptying both arrays and zeroing the counters leaves a state that meets every rule before the
  // ert_Error names the caller and the problem.
  idArrE.size(0, false);
  detArrE.size(0, false);
  rawInit();
  throw ert_Error("%s:\n%s", functionA, problem);
}

void vtp_Detection::checkNode(int32 nodeA, const char* functionA) const {
  // The index is checked against the list array, not the id array. With no lists the message reads
  // "0 .. -1".
  if (nodeA < 0 || nodeA >= detArrE.size()) {
    throw ert_RangeError("%s:\nnode index %i is outside 0 .. %i", functionA, nodeA,
                         detArrE.size() - 1);
  }
}

void vtp_Detection::create(const ebs_IntArr& idsA) {
  idArrE = idsA;
  // reset then empties every list and zeroes the counters, whatever the resize left in them.
  detArrE.size(idArrE.size(), false);
  reset();
}

void vtp_Detection::create(ebs_IntArr idsA, const egp_SpatialGraph& graphA, float stdDevA) {
  create(idsA);
  add(graphA, stdDevA);
}

void vtp_Detection::add(const egp_SpatialGraph& graphA, float stdDevA) {
  // Example: stdDev 2 gives precision 0.25 on both diagonal entries, with pxy = 0.
  float precision = stdDevA > 0.0f ? 1.0f / (stdDevA * stdDevA) : 0.0f;
  for (int32 i = 0; i < graphA.numberOfNodes(); ++i) {
    int32 node = idArrE.firstIndexEqual(graphA.id(i));
    // Graph ids absent from idArrE are skipped. For an id listed twice, only its first index
    // receives detections. The position's z is dropped.
    if (node >= idArrE.size()) continue;
    const ets_Float3DVec& position = graphA.position(i);
    addPrec(node, position.xE, position.yE, precision, 0.0f, precision);
  }
}

void vtp_Detection::reset() {
  // Bounded by both sizes, so it never indexes past a shorter list array.
  for (int32 i = 0; i < idArrE.size() && i < detArrE.size(); ++i) detArrE[i].size(0, true);
  detectionsE = 0;
  positionsE = 0;
}

void vtp_Detection::resetId(int32 idA) {
  int32 node = idArrE.firstIndexEqual(idA);
  // Only the first node carrying the id is emptied.
  if (node >= idArrE.size() || node >= detArrE.size()) return;
  int32 length = detArrE[node].size();
  // The counters drop by the removed list's whole records and by one position if the list had any.
  detectionsE -= length / kRecord;
  if (length > 0) --positionsE;
  detArrE[node].size(0, true);
}

void vtp_Detection::addPrec(int32 nodeA, float xA, float yA, float pxxA, float pxyA,
                            float pyyA) {
  checkNode(nodeA,
            "void vtp_Detection::addPrec( int32 nodeA, float xA, float yA, float pxxA, float "
            "pxyA, float pyyA )");
  ets_FloatVec& list = detArrE[nodeA];
  // Precision values are not checked; each call appends one record and counts one detection.
  if (list.size() == 0) ++positionsE;
  for (float value : {xA, yA, pxxA, pxyA, pyyA}) list.add(value);
  ++detectionsE;
}

void vtp_Detection::addCov(int32 nodeA, float xA, float yA, float cxxA, float cxyA,
                           float cyyA) {
  checkNode(nodeA,
            "void vtp_Detection::addCov( int32 nodeA, float xA, float yA, float cxxA, float "
            "cxyA, float cyyA )");
  // The inverse of [[cxx, cxy], [cxy, cyy]] is (1/det)[[cyy, -cxy], [-cxy, cxx]]. Example: cxx =
  // 4, cxy = 0, cyy = 1 gives det = 4 and precision (0.25, 0, 1). Only an exactly zero determinant
  // is skipped. The node check runs first, so a bad index raises an error even then.
  float determinant = cxxA * cyyA - cxyA * cxyA;
  if (determinant == 0.0f) return;
  float inverse = 1.0f / determinant;
  addPrec(nodeA, xA, yA, cyyA * inverse, -cxyA * inverse, cxxA * inverse);
}

void vtp_Detection::add(const vtp_Detection& otherA) {
  // When a detection is added to itself, every list and detectionsE double, while positionsE stays
  // the same.
  const vtp_Detection other(otherA);  // the other may be this detection
  for (int32 i = 0; i < idArrE.size() && i < detArrE.size(); ++i) {
    // Nodes are matched by id; node i takes the other's first node with the same id. Ids present
    // only in the other are dropped, and empty or missing lists add nothing.
    int32 j = other.idArrE.firstIndexEqual(idArrE[i]);
    if (j >= other.idArrE.size() || j >= other.detArrE.size() || other.detArrE[j].size() == 0) {
      continue;
    }
    // positionsE rises only when a node gets its first detections here.
    if (detArrE[i].size() == 0) ++positionsE;
    detectionsE += other.detArrE[j].size() / kRecord;
    detArrE[i].add(other.detArrE[j]);
  }
}

// A covariance C maps to A C A^T under the map's matrix A, so the precision maps to N^T P N with N
// = A^{-1}. Record and counter totals do not change.
void vtp_Detection::transform(const ets_Float2DAlt& altA) {
  ets_Float2DMat inverse = altA.matE.inverted();
  for (int32 i = 0; i < detArrE.size(); ++i) {
    ets_FloatVec& list = detArrE[i];
    // A trailing partial record, which a checked read never leaves, would be left untouched.
    for (int32 k = 0; k + kRecord <= list.size(); k += kRecord) {
      ets_Float2DVec position = altA * ets_Float2DVec(list[k], list[k + 1]);
      Precision p = transformed({list[k + 2], list[k + 3], list[k + 4]}, inverse);
      list[k] = position.xE;
      list[k + 1] = position.yE;
      list[k + 2] = p.xx;
      list[k + 3] = p.xy;
      list[k + 4] = p.yy;
    }
  }
}

void vtp_Detection::mirrorX(int32 widthA) {
  // The inverse of diag(-1, 1) is itself, and N^T P N with it keeps pxx and pyy and negates pxy.
  transform(ets_Float2DAlt(ets_Float2DVec(static_cast<float>(widthA), 0.0f),
                           ets_Float2DMat(-1.0f, 0.0f, 0.0f, 1.0f)));
}

void vtp_Detection::mapNodeIds(const ebs_ObjectISet& symmetryMapA) {
  // Only ids change. Coordinates are not touched, and each list stays at its index, so it now
  // belongs to the mapped id. Ids without an entry, or whose entry is empty, are kept.
  for (int32 i = 0; i < idArrE.size(); ++i) {
    int32 entry = symmetryMapA.index(idArrE[i]);
    if (entry != -1 && !symmetryMapA[entry].empty()) idArrE[i] = symmetryMapA.toInt32(idArrE[i]);
  }
}

// Each detection weighs w = 0.5 (pxx + pyy). Example: (10, 0) with w = 1 and (20, 0) with w = 3
// give x = (10 + 60) / 4 = 17.5. If the weights do not sum above zero, the weighted sums are
// returned undivided.
ets_Float2DVec vtp_Detection::pos(int32 nodeA) const {
  checkNode(nodeA, "ets_Float2DVec vtp_Detection::pos( int32 nodeA ) const");
  const ets_FloatVec& list = detArrE[nodeA];
  float sumX = 0.0f, sumY = 0.0f, weights = 0.0f;
  for (int32 k = 0; k + kRecord <= list.size(); k += kRecord) {
    float weight = 0.5f * (list[k + 2] + list[k + 4]);
    sumX += weight * list[k];
    sumY += weight * list[k + 1];
    weights += weight;
  }
  if (weights > 0.0f) return ets_Float2DVec(sumX / weights, sumY / weights);
  return ets_Float2DVec(sumX, sumY);
}

// Summed precisions combine the node's detections; addToTensionMat adds this sum as the node's 2 x
// 2 block.
ets_Float3DVec vtp_Detection::prec(int32 nodeA) const {
  checkNode(nodeA, "ets_Float3DVec vtp_Detection::prec( int32 nodeA ) const");
  const ets_FloatVec& list = detArrE[nodeA];
  ets_Float3DVec sum;
  for (int32 k = 0; k + kRecord <= list.size(); k += kRecord) {
    sum.xE += list[k + 2];
    sum.yE += list[k + 3];
    sum.zE += list[k + 4];
  }
  return sum;
}

namespace {

// Both dimensions must reach neededA; vectors pass their size as both.
void checkRows(const char* functionA, int32 rowsA, int32 columnsA, int32 neededA) {
  if (rowsA < neededA || columnsA < neededA) {
    throw ert_Error("%s:\na %i x %i matrix or vector is smaller than the %i rows needed",
                    functionA, rowsA, columnsA, neededA);
  }
}

}  // namespace

// Node i's summed precision goes to rows and columns 3i and 3i+1, with pxy placed at both
// off-diagonal positions. Nodes without detections add nothing.
void vtp_Detection::addToTensionMat(ets_FloatMat& matA) const {
  checkRows("void vtp_Detection::addToTensionMat( ets_FloatMat& matA ) const", matA.height(),
            matA.width(), 3 * detArrE.size());
  for (int32 i = 0; i < detArrE.size(); ++i) {
    if (detArrE[i].size() == 0) continue;
    ets_Float3DVec sum = prec(i);
    matA[3 * i][3 * i] += sum.xE;
    matA[3 * i][3 * i + 1] += sum.yE;
    matA[3 * i + 1][3 * i] += sum.yE;
    matA[3 * i + 1][3 * i + 1] += sum.zE;
  }
}

// Adds the sum of P d over node i's detections d. With addToTensionMat this gives the normal
// equations (sum P) u = sum P d that minimize the sum of (u - d)^T P (u - d).
void vtp_Detection::addToTensionVec(ets_FloatVec& vecA) const {
  checkRows("void vtp_Detection::addToTensionVec( ets_FloatVec& vecA ) const", vecA.size(),
            vecA.size(), 3 * detArrE.size());
  for (int32 i = 0; i < detArrE.size(); ++i) {
    const ets_FloatVec& list = detArrE[i];
    float sumX = 0.0f, sumY = 0.0f;
    for (int32 k = 0; k + kRecord <= list.size(); k += kRecord) {
      sumX += list[k + 2] * list[k] + list[k + 3] * list[k + 1];
      sumY += list[k + 3] * list[k] + list[k + 4] * list[k + 1];
    }
    vecA[3 * i] += sumX;
    vecA[3 * i + 1] += sumY;
  }
}

// Each node adds its total weight, the sum of 0.5 (pxx + pyy), to the diagonal entry (i, i),
// accumulated in double and rounded to float once. Example: weights 1 and 3 add 4.
void vtp_Detection::addToIsotropicMat(ets_FloatMat& matA) const {
  checkRows("void vtp_Detection::addToIsotropicMat( ets_FloatMat& matA ) const", matA.height(),
            matA.width(), detArrE.size());
  for (int32 i = 0; i < detArrE.size(); ++i) {
    const ets_FloatVec& list = detArrE[i];
    if (list.size() == 0) continue;
    double sum = 0.0;
    for (int32 k = 0; k + kRecord <= list.size(); k += kRecord) {
      sum += static_cast<double>(list[k + 2]) + static_cast<double>(list[k + 4]);
    }
    matA[i][i] = static_cast<float>(static_cast<double>(matA[i][i]) + 0.5 * sum);
  }
}

// Unlike addToIsotropicMat, this uses the 3N layout, adding node i's values at entries 3i and
// 3i+1.
void vtp_Detection::addToIsotropicVec(ets_FloatVec& vecA) const {
  checkRows("void vtp_Detection::addToIsotropicVec( ets_FloatVec& vecA ) const", vecA.size(),
            vecA.size(), 3 * detArrE.size());
  ets_FloatVec xs, ys;
  createIsotropicVec(xs, ys);
  for (int32 i = 0; i < detArrE.size(); ++i) {
    vecA[3 * i] += xs[i];
    vecA[3 * i + 1] += ys[i];
  }
}

// xs[i] and ys[i] are the numerators of pos(i), the weight-scaled sums of x and y; they are 0 for
// a node without detections.
void vtp_Detection::createIsotropicVec(ets_FloatVec& xsA, ets_FloatVec& ysA) const {
  int32 n = detArrE.size();
  xsA.size(n, false);
  ysA.size(n, false);
  for (int32 i = 0; i < n; ++i) {
    const ets_FloatVec& list = detArrE[i];
    float sumX = 0.0f, sumY = 0.0f;
    for (int32 k = 0; k + kRecord <= list.size(); k += kRecord) {
      float weight = 0.5f * (list[k + 2] + list[k + 4]);
      sumX += weight * list[k];
      sumY += weight * list[k + 1];
    }
    xsA[i] = sumX;
    ysA[i] = sumY;
  }
}

// ---------------------------------------------------------------------------
// vtp_Detector

vtp_Detector::vtp_Detector(const ebs_Object& objectA) : vtp_Detector() { *this = objectA; }

ebs_Object& vtp_Detector::operator=(const ebs_Object& objectA) {
  // Only objects that ebs_objectAs accepts as vtp_Detector are assigned; anything else goes to
  // ebs_refuseConversion with both class ids.
  const vtp_Detector* detector = ebs_objectAs<vtp_Detector>(objectA, vtp_detectorRow());
  if (detector == nullptr) {
    ebs_refuseConversion("ebs_Object& vtp_Detector::operator=( const ebs_Object& objectA ) ",
                         objectA.pid(), vtp_detectorRow());
  }
  return operator=(*detector);
}

// The base class holds no fields of its own, so there is nothing to copy.
vtp_Detector& vtp_Detector::operator=(const vtp_Detector&) { return *this; }

bool vtp_Detector::operator==(const ebs_Object& objectA) const {
  return ebs_objectAs<vtp_Detector>(objectA, vtp_detectorRow()) != nullptr;
}

const ebs_ClassId& vtp_Detector::pid() const { return vtp_detectorRow(); }

bool vtp_Detector::allowMirroring() const { return false; }

float vtp_Detector::process(const eim_Image&, const egp_SpatialGraph&, vtp_Detection&) const {
  // pid().name() names the object's actual class, so a derived detector that does not override
  // process reports its own name.
  throw ert_Error("%s:\nFunction is not available in %s",
                  "float vtp_Detector::process( const eim_Image& imageA, const egp_SpatialGraph& "
                  "graphA, vtp_Detection& detectionA ) const",
                  pid().name());
}
