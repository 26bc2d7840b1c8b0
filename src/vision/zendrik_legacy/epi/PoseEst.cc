/*
 * Estimates a pose as a scaled rotation that maps 3D reference-graph positions onto a carrier's 2D
 * landmark graph, and stores it as the output graph's principal matrix. inProcess checks the
 * carrier and the reference, builds indexLookupE (each reference node index to the graph node with
 * the same id), prepares the per-triangle frontal frames once through init, then runs
 * linearRansacProcess and falls back to computeTransformMat when that finds no pose. The frontal
 * arrays, the lookup and the weighted sums are mutable members that these const calls overwrite,
 * so every call on one object shares them. Setters, assignment, read and free clear preparedE, so
 * the frames are rebuilt from the current reference and triangles.
 */
#include "vision/zendrik_legacy/epi/PoseEst.h"

#include <cfloat>
#include <cmath>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/egp/Alignment.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/epi/ClassRegistry.h"
#include "vision/zendrik_legacy/epi/ClassRows.h"
#include "vision/zendrik_legacy/epi/ConverterRecord.h"

namespace {

// epi_PoseEst's own class id, returned by pid() and passed to ebs_assignAs.
const ebs_ClassId& poseEstRow() { return epi_classIdArrG[0x014]; }
// The raw-graph class id; raw graphs are refused by comparing ids, before any cast to
// egp_SpatialGraph is tried.
const ebs_ClassId& poseRawGraphRow() { return egp_classIdArrG[0x00C]; }

// Written as the record version; read() branches on the version it finds (above 200 and 201 or
// below).
constexpr int32 kPoseEstVersion = 202;
// Every accessible() check passes this same value, so equality, collectivate and processing agree
// on whether the reference counts as readable.
constexpr int32 kReferenceReadable = 4;

// Function signatures used as prefixes of the error messages raised below.
const char kPoseInProcess[] = "void epi_PoseEst::inProcess() const";
const char kPoseRead[] = "esm_InStream& epi_PoseEst::read( esm_InStream& inA )";
const char kRansacInit[] = "void epi_PoseEst::linearRansacInit() const";

// Built on first use; linearRansacProcess resets the principal matrix to it before searching.
const ets_Float3DMat& identity() {
  static const ets_Float3DMat identityG(1, 0, 0, 0, 1, 0, 0, 0, 1);
  return identityG;
}

// Takes the vector by value, so the caller's vector is not changed.
ets_Float3DVec scaledVec(ets_Float3DVec vecA, float factorA) {
  vecA *= factorA;
  return vecA;
}

// Drops z: the image coordinates of a point under the orthographic projection that the pose model
// assumes.
ets_Float2DVec xyOf(const ets_Float3DVec& vecA) { return ets_Float2DVec(vecA.xE, vecA.yE); }

// Corner 0 is xE, 1 is yE, any other k is zE.
int32 corner(const ets_Int3DVec& triangleA, int32 kA) {
  return kA == 0 ? triangleA.xE : kA == 1 ? triangleA.yE : triangleA.zE;
}

// The frontal frame of a triangle with edges k1 and k2: rows e1 = k1 / |k1|,
// e2 = the unit part of k2 orthogonal to e1, and e1 x e2.
ets_Float3DMat frontalMatrix(const ets_Float3DVec& k1A, const ets_Float3DVec& k2A) {
  // Gram-Schmidt step. Example: k1 = (2,0,0) and k2 = (1,1,0) give e1 = (1,0,0), u = (0,1,0), e2 =
  // (0,1,0) and e3 = (0,0,1), which is the identity.
  const float length2 = k1A * k1A;
  const ets_Float3DVec e1 = scaledVec(k1A, 1.0f / std::sqrt(length2));
  const ets_Float3DVec u = k2A - scaledVec(e1, e1 * k2A);
  const float u2 = u * u;
  // Written as !(x >= eps) so that NaN also throws: a zero k1 makes e1, and then u2, NaN before
  // this test runs.
  if (!(length2 >= 1e-20f) || !(u2 >= 1e-20f)) {
    throw ert_Error(
        "epi_PosEstCnv::computeFrontalMatrix( ets_Float3DMat&, const ets_Float3DVec&, const "
        "ets_Float3DVec& ): cannot compute transformation into image plane because vectors are "
        "colinear");
  }
  const ets_Float3DVec e2 = scaledVec(u, 1.0f / std::sqrt(u2));
  const ets_Float3DVec e3 = e1 % e2;
  return ets_Float3DMat(e1.xE, e1.yE, e1.zE, e2.xE, e2.yE, e2.zE, e3.xE, e3.yE, e3.zE);
}

}  // namespace

// Defaults: read from and write to the main spatial graph, every group bit selected, and a
// deviation limit of 0, which picks the single best hypothesis instead of averaging.
epi_PoseEst::epi_PoseEst()
    : inGraphIdE(epi_MAIN_SPATIAL_GRAPH),
      outGraphIdE(epi_MAIN_SPATIAL_GRAPH),
      selectGroupMaskE(0xFFFFFFFFu),
      evaluationGroupMaskE(0xFFFFFFFFu),
      poseEstModeE(epi_LINEAR_RANSAC),
      maxAvgNodeDeviationE(0),
      preparedE(false),
      scaleSumE(0),
      zSumE(0),
      ySumE(0),
      xSumE(0),
      totalWeightE(0),
      poseFoundE(false) {}

// Runs the default constructor first, so the mutable caches start out empty and unprepared before
// the configuration is copied.
epi_PoseEst::epi_PoseEst(const epi_PoseEst& estA) : epi_PoseEst() { *this = estA; }

epi_PoseEst::epi_PoseEst(const ebs_Object& objectA) : epi_PoseEst() { *this = objectA; }

ebs_Object& epi_PoseEst::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<epi_PoseEst>(*this, objectA, poseEstRow(),
                                   "ebs_Object& epi_PoseEst::operator=( const ebs_Object& objectA ) ");
}

// Routes module assignment through the ebs_Object overload and its class check.
epi_Module& epi_PoseEst::operator=(const epi_Module& moduleA) {
  operator=(static_cast<const ebs_Object&>(moduleA));
  return *this;
}

// Copies only the configuration; the caches are not copied and preparedE is cleared, so the next
// inProcess rebuilds the frontal frames from the copied reference.
epi_PoseEst& epi_PoseEst::operator=(const epi_PoseEst& estA) {
  if (this == &estA) return *this;
  epi_Module::operator=(static_cast<const epi_Module&>(estA));
  inGraphIdE = estA.inGraphIdE;
  outGraphIdE = estA.outGraphIdE;
  selectGroupMaskE = estA.selectGroupMaskE;
  evaluationGroupMaskE = estA.evaluationGroupMaskE;
  poseEstModeE = estA.poseEstModeE;
  referenceGraphE = estA.referenceGraphE;
  triangleArrE = estA.triangleArrE;
  maxAvgNodeDeviationE = estA.maxAvgNodeDeviationE;
  preparedE = false;
  return *this;
}

bool epi_PoseEst::operator==(const epi_PoseEst& estA) const {
  if (inGraphIdE != estA.inGraphIdE || outGraphIdE != estA.outGraphIdE ||
      selectGroupMaskE != estA.selectGroupMaskE || poseEstModeE != estA.poseEstModeE ||
      !(triangleArrE == estA.triangleArrE) || evaluationGroupMaskE != estA.evaluationGroupMaskE ||
      maxAvgNodeDeviationE != estA.maxAvgNodeDeviationE) {
    return false;
  }
  // The reference is compared last: a difference in accessibility makes the two unequal; two
  // inaccessible references are equal only when their file names match; two accessible ones with
  // the same name are equal without loading; otherwise the loaded objects are compared by value.
  const ebs_ObjectFRPtr& mine = referenceGraphE.objectFRPtr();
  const ebs_ObjectFRPtr& other = estA.referenceGraphE.objectFRPtr();
  const bool sameName = mine.file() == other.file();
  const bool accessible = referenceGraphE.accessible(kReferenceReadable);
  if (accessible != estA.referenceGraphE.accessible(kReferenceReadable)) return false;
  if (!accessible) return sameName;
  if (sameName && mine.named()) return true;
  const ebs_Object* mineObject = referenceGraphE.ptr();
  const ebs_Object* otherObject = estA.referenceGraphE.ptr();
  return mineObject != nullptr && otherObject != nullptr && *mineObject == *otherObject;
}

const ebs_ClassId& epi_PoseEst::pid() const { return poseEstRow(); }

// Field order and labels must match read(); the padding aligns the values in text output.
esm_OutStream& epi_PoseEst::write(esm_OutStream& outA) const {
  epi_Module::write(outA);
  epi_writeConverterVersion(outA, pid(), kPoseEstVersion, "epi_PoseEst version =            ");
  epi_writeEnumField(outA, "in graph id =                    ", inGraphIdE);
  epi_writeEnumField(outA, "out graph id =                   ", outGraphIdE);
  ebs_writeField(outA, "select group mask =              ", selectGroupMaskE);
  ebs_writeField(outA, "evaluation group mask =          ", evaluationGroupMaskE);
  epi_writeEnumField(outA, "pose estimation mode =           ", poseEstModeE);
  // No "=" in this label: the reference writes its own object or file-reference form after it.
  ebs_writeField(outA, "reference graph ", referenceGraphE);
  ebs_writeField(outA, "triangle arr =                   ", triangleArrE);
  ebs_writeField(outA, "maximal average node deviation = ", maxAvgNodeDeviationE);
  epi_writeConverterEnd(outA, pid());
  return outA;
}

esm_InStream& epi_PoseEst::read(esm_InStream& inA) {
  epi_Module::read(inA);
  const int32 version = epi_readConverterVersion(inA, pid(), kPoseEstVersion);
  epi_readEnumField(inA, "in graph id =", inGraphIdE);
  epi_readEnumField(inA, "out graph id =", outGraphIdE);
  ebs_readField(inA, "select group mask =", selectGroupMaskE);
  ebs_readField(inA, "evaluation group mask =", evaluationGroupMaskE);
  epi_readEnumField(inA, "pose estimation mode =", poseEstModeE);
  // The label is checked here, in text mode only, because the reference is read through its own
  // read() and not through ebs_readField.
  if (inA.ascii()) inA.check("reference graph ");
  if (version > 200) {
    referenceGraphE.read(inA);
  } else {
    // Records of version 200 and older hold the reference in the deprecated file-pointer form; it
    // is converted into the current reference.
    ebs_ObjectFRPtr old;
    ebs_read_deprecated(inA, &old);
    referenceGraphE.objectFRPtr(old);
  }
  ebs_readField(inA, "triangle arr =", triangleArrE);
  // Records of 2.01 and older hold a threshold that is read and discarded so that the fields after
  // it stay aligned.
  if (version <= 201) {
    float dropped = 0;
    ebs_readField(inA, "trafo threshold =", dropped);
  }
  ebs_readField(inA, "maximal average node deviation =", maxAvgNodeDeviationE);
  epi_readConverterEnd(inA);
  preparedE = false;

  const ebs_ObjectFRPtr& reference = referenceGraphE.objectFRPtr();
  // held stays null when the reference is not loaded, so then only negative corners are refused
  // here; linearRansacInit checks the upper bound later.
  const egp_SpatialGraph* held =
      reference.loaded() ? ebs_objectAs<egp_SpatialGraph>(*reference.ptr(), spatialGraphRow())
                         : nullptr;
  for (int32 t = 0; t < triangleArrE.size(); ++t) {
    for (int32 k = 0; k < 3; ++k) {
      const int32 index = corner(triangleArrE[t], k);
      if (index < 0 || (held != nullptr && index >= held->numberOfNodes())) {
        inA.parseError("%s: triangle %i refers to node index %i, which the reference graph lacks",
                       kPoseRead, t, index);
      }
    }
  }
  return inA;
}

void epi_PoseEst::collectivate() {
  // Fails when the reference cannot be read; otherwise its pointer is asked to collectivate.
  if (!referenceGraphE.accessible(kReferenceReadable)) {
    throw ert_Error("void epi_PoseEst::collectivate(): file '%s' not accessible",
                    referenceGraphE.objectFRPtr().file().cStr());
  }
  referenceGraphE.objectFRPtr().collectivate();
}

void epi_PoseEst::free() {
  preparedE = false;
  referenceGraphE.free();
  // Shrinks every array to 0 and clears preparedE, so a later inProcess rebuilds everything.
  triangleArrE.size(0, false);
  frontalMatArrE.size(0, false);
  frontalEdge1ArrE.size(0, false);
  frontalEdge2ArrE.size(0, false);
  indexLookupE.size(0, false);
  epi_Module::free();
}

void epi_PoseEst::referenceGraphFRef(const ebs_ObjectFRef& refA) {
  referenceGraphE = refA;
  preparedE = false;
}

void epi_PoseEst::triangleArr(const ets_Int3DVecArr& trianglesA) {
  triangleArrE = trianglesA;
  preparedE = false;
}

const egp_SpatialGraph& epi_PoseEst::referenceGraph() const {
  const ebs_Object* object = referenceGraphE.ptr();
  if (object == nullptr) {
    throw ert_Error("%s: no reference graph specified, or file '%s' not accessible", kPoseInProcess,
                    referenceGraphE.objectFRPtr().file().cStr());
  }
  // Raw graphs are caught by class id before the cast, so they get their own message instead of
  // the generic class error.
  if (object->pid().id() == poseRawGraphRow().id()) {
    throw ert_Error("%s: reference graph is RawGraph, cannot compute node transformation",
                    kPoseInProcess);
  }
  const egp_SpatialGraph* graph = ebs_objectAs<egp_SpatialGraph>(*object, spatialGraphRow());
  if (graph == nullptr) {
    throw ert_Error("%s: reference graph of class '%s' is not a spatial graph", kPoseInProcess,
                    object->pid().name());
  }
  return *graph;
}

// preparedE becomes true only after linearRansacInit returns; when it throws, the module stays
// unprepared and the next inProcess tries again. Modes other than epi_LINEAR_RANSAC prepare
// nothing.
void epi_PoseEst::init() const {
  if (poseEstModeE == epi_LINEAR_RANSAC) linearRansacInit();
  preparedE = true;
}

// Builds its results into local arrays and assigns the members only at the end, so a throw midway
// leaves the earlier frames untouched.
void epi_PoseEst::linearRansacInit() const {
  if (triangleArrE.size() == 0) {
    throw ert_RangeError("%s: cannot apply RANSAC algorithm because triangle array is empty",
                         kRansacInit);
  }
  if (!referenceGraphE.accessible(kReferenceReadable)) {
    throw ert_RangeError("%s: cannot initialize because reference graph is not accessible",
                         kRansacInit);
  }
  const egp_SpatialGraph& reference = referenceGraph();
  const int32 count = triangleArrE.size();
  ets_Float3DMatArr frontal;
  ets_Float2DVecArr edges1;
  ets_Float2DVecArr edges2;
  frontal.size(count, false);
  edges1.size(count, false);
  edges2.size(count, false);
  for (int32 t = 0; t < count; ++t) {
    for (int32 k = 0; k < 3; ++k) {
      const int32 index = corner(triangleArrE[t], k);
      if (index < 0 || index >= reference.numberOfNodes()) {
        throw ert_Error("%s: triangle %i refers to node index %i outside the reference graph of %i "
                        "nodes",
                        kRansacInit, t, index, reference.numberOfNodes());
      }
    }
    // Corner xE is the anchor; k1 and k2 are the edges from it. Both lie in the e1-e2 plane of
    // their frontal frame, so dropping z loses nothing. Example: k1 = (2,0,0) and k2 = (1,1,0)
    // give edges (2,0) and (1,1). Edge 1 always has y = 0.
    const ets_Float3DVec& a = reference.position(triangleArrE[t].xE);
    const ets_Float3DVec k1 = reference.position(triangleArrE[t].yE) - a;
    const ets_Float3DVec k2 = reference.position(triangleArrE[t].zE) - a;
    frontal[t] = frontalMatrix(k1, k2);
    edges1[t] = xyOf(frontal[t] * k1);
    edges2[t] = xyOf(frontal[t] * k2);
  }
  frontalMatArrE = frontal;
  frontalEdge1ArrE = edges1;
  frontalEdge2ArrE = edges2;
}

// For each reference node i, the index of the first node of graphA with the same id, or -1. When
// an id repeats in graphA, the first match wins; the search costs reference nodes times graph
// nodes.
void epi_PoseEst::initIndexLookup(const egp_SpatialGraph& graphA) const {
  const egp_SpatialGraph& reference = referenceGraph();
  indexLookupE.size(reference.numberOfNodes(), false);
  for (int32 i = 0; i < reference.numberOfNodes(); ++i) {
    const int32 id = reference.id(i);
    indexLookupE[i] = -1;
    for (int32 j = 0; j < graphA.numberOfNodes(); ++j) {
      if (graphA.id(j) == id) {
        indexLookupE[i] = j;
        break;
      }
    }
  }
}

// A triangle is usable only when all three corners are in range, have a match in graphA, and share
// at least one group bit with the select mask.
bool epi_PoseEst::triangleValid(const ets_Int3DVec& triangleA,
                                const egp_SpatialGraph& graphA) const {
  for (int32 k = 0; k < 3; ++k) {
    const int32 index = corner(triangleA, k);
    if (index < 0 || index >= indexLookupE.size()) return false;
    const int32 node = indexLookupE[index];
    if (node < 0) return false;
    if ((graphA.groupBF(node).bits() & selectGroupMaskE.bits()) == 0) return false;
  }
  return true;
}

// Root mean square image distance between each matched node picked by both masks and its
// prediction anchor2D + xy(mat * (reference - anchor3D)).
float epi_PoseEst::avgNodeDeviation(const egp_SpatialGraph& graphA, const ets_Float3DMat& matA,
                                    const ets_Float3DVec& anchor3DA,
                                    const ets_Float2DVec& anchor2DA) const {
  const egp_SpatialGraph& reference = referenceGraph();
  float sum = 0;
  int32 count = 0;
  for (int32 i = 0; i < indexLookupE.size(); ++i) {
    const int32 node = indexLookupE[i];
    if (node < 0) continue;
    const uint32 bits = graphA.groupBF(node).bits();
    if ((bits & selectGroupMaskE.bits()) == 0 || (bits & evaluationGroupMaskE.bits()) == 0) continue;
    const ets_Float3DVec offset = matA * (reference.position(i) - anchor3DA);
    const ets_Float3DVec& actual = graphA.position(node);
    const float dx = anchor2DA.xE + offset.xE - actual.xE;
    const float dy = anchor2DA.yE + offset.yE - actual.yE;
    sum += dx * dx + dy * dy;
    ++count;
  }
  // With no node to score, FLT_MAX is returned. It never beats best (strict <) and always exceeds
  // a finite limit, so such hypotheses are never used.
  if (count == 0) return FLT_MAX;
  return std::sqrt(sum / static_cast<float>(count));
}

// Angles for R = Rz(z) Ry(y) Rx(x), the same order computeAvgTrafo composes them in. When a32 and
// a33 both vanish, cos(y) is about 0: z is set to 0, y to pi/2, and x is taken from a12 and a22.
void epi_PoseEst::extractAngles(const ets_Float3DMat& matA, float& zA, float& yA, float& xA) {
  if (std::fabs(matA.a32E) < 1e-20f && std::fabs(matA.a33E) < 1e-20f) {
    zA = 0;
    yA = 1.5707964f;
    xA = std::atan2(matA.a12E, matA.a22E);
    return;
  }
  zA = std::atan2(matA.a21E, matA.a11E);
  yA = std::atan2(-matA.a31E, std::hypot(matA.a11E, matA.a21E));
  xA = std::atan2(matA.a32E, matA.a33E);
}

void epi_PoseEst::accumulateTrafo(const ets_Float3DMat& matA, float scaleA,
                                  float deviationA) const {
  // A deviation equal to the limit passes this test but adds weight 0. Example: limit 4 and
  // deviation 1 give margin 3 and weight 9.
  if (deviationA > maxAvgNodeDeviationE) return;
  float z = 0, y = 0, x = 0;
  // The columns are made unit length first, so the scale leaves the angles unchanged; the scale is
  // averaged separately through scaleA.
  extractAngles(matA.normalizedCols(), z, y, x);
  const float margin = maxAvgNodeDeviationE - deviationA;
  const float weight = margin * margin;
  scaleSumE += scaleA * weight;
  zSumE += z * weight;
  ySumE += y * weight;
  xSumE += x * weight;
  totalWeightE += weight;
}

bool epi_PoseEst::computeAvgTrafo(ets_Float3DMat& matA) const {
  // False when no hypothesis added weight, including when every accepted one sat exactly on the
  // limit.
  if (totalWeightE == 0) return false;
  ets_Float3DMat rz, ry, rx;
  rz.setRotationZ(zSumE / totalWeightE);
  ry.setRotationY(ySumE / totalWeightE);
  rx.setRotationX(xSumE / totalWeightE);
  matA = rz * (ry * rx);
  matA *= scaleSumE / totalWeightE;
  return true;
}

// Each valid triangle gives the 2x2 map A with A r1 = d1 and A r2 = d2, where r are the frontal
// edges and d the image edges. A is taken as the top-left block of s R, its third row is solved
// for, and both signs of that row are scored.
bool epi_PoseEst::linearRansacProcess(egp_SpatialGraph& graphA) const {
  const egp_SpatialGraph& reference = referenceGraph();
  graphA.principalMat(identity());
  scaleSumE = zSumE = ySumE = xSumE = totalWeightE = 0;
  bool found = false;
  float best = FLT_MAX;
  // Bounded by both arrays, so a triangle added without a new preparation is never indexed past
  // the frontal arrays.
  for (int32 t = 0; t < triangleArrE.size() && t < frontalMatArrE.size(); ++t) {
    const ets_Int3DVec& triangle = triangleArrE[t];
    if (!triangleValid(triangle, graphA)) continue;
    const ets_Float2DVec q = xyOf(graphA.position(indexLookupE[triangle.xE]));
    const ets_Float2DVec d1 = xyOf(graphA.position(indexLookupE[triangle.yE])) - q;
    const ets_Float2DVec d2 = xyOf(graphA.position(indexLookupE[triangle.zE])) - q;
    const ets_Float2DVec& r1 = frontalEdge1ArrE[t];
    const ets_Float2DVec& r2 = frontalEdge2ArrE[t];
    // A = D R^-1. Since r1.y is 0, detR equals |k1| times the height of the triangle over k1.
    const float detR = r1.xE * r2.yE - r2.xE * r1.yE;
    const float a11 = (d1.xE * r2.yE - d2.xE * r1.yE) / detR;
    const float a12 = (d2.xE * r1.xE - d1.xE * r2.xE) / detR;
    const float a21 = (d1.yE * r2.yE - d2.yE * r1.yE) / detR;
    const float a22 = (d2.yE * r1.xE - d1.yE * r2.xE) / detR;

    // Solves w1 and w2, the image of the third row, from two conditions: columns (a11,a21,w1) and
    // (a12,a22,w2) are orthogonal (w1 w2 = -h) and equally long (w1^2 - w2^2 = l). Example: a11 =
    // 1, a22 = 0.6, a12 = a21 = 0 give l = -0.64, h = 0 and w = 0, so w1 = 0, w2 = 0.8 and s = 1.
    const float l = a12 * a12 + a22 * a22 - a11 * a11 - a21 * a21;
    const float h = a11 * a12 + a21 * a22;
    const double w = (std::hypot(static_cast<double>(l), 2.0 * h) + l) / 2.0;
    float w1 = w > 0 ? static_cast<float>(std::sqrt(w)) : 0.0f;
    float w2;
    if (std::fabs(w1) < 1e-20f) {
      w1 = 0;
      w2 = l <= 0 ? std::sqrt(-l) : 0.0f;
    } else {
      w2 = -h / w1;
    }
    // s is the length of column 1; the third column is column1 x column2 / s, so it has length s
    // as well. In the example it is (0, -0.8, 0.6): a rotation about x.
    const float s = std::sqrt(a11 * a11 + a21 * a21 + w1 * w1);
    const float detA = a11 * a22 - a12 * a21;
    ets_Float3DMat candidate(a11, a12, (w2 * a21 - w1 * a22) / s, a21, a22, (w1 * a12 - w2 * a11) / s,
                             w1, w2, detA / s);
    const ets_Float3DVec& anchor = reference.position(triangle.xE);
    // Negating w1 and w2 also satisfies both conditions. That flips a31 and a32, and with them a13
    // and a23, which are linear in w; a33 is unchanged.
    for (int32 mirror = 0; mirror < 2; ++mirror) {
      if (mirror == 1) {
        candidate.a13E = -candidate.a13E;
        candidate.a23E = -candidate.a23E;
        candidate.a31E = -candidate.a31E;
        candidate.a32E = -candidate.a32E;
      }
      const ets_Float3DMat trafo = candidate * frontalMatArrE[t];
      const float deviation = avgNodeDeviation(graphA, trafo, anchor, q);
      // A limit of 0 or less keeps the lowest-deviation hypothesis; a positive limit averages
      // every hypothesis within it.
      if (maxAvgNodeDeviationE <= 0) {
        if (deviation < best) {
          graphA.principalMat(trafo);
          found = true;
          best = deviation;
        }
      } else {
        accumulateTrafo(trafo, s, deviation);
      }
    }
  }
  // In averaging mode the result is stored only when some weight was gathered; otherwise found
  // stays false and the caller falls back.
  if (maxAvgNodeDeviationE > 0) {
    ets_Float3DMat average;
    if (computeAvgTrafo(average)) {
      graphA.principalMat(average);
      found = true;
    }
  }
  return found;
}

// Uses every matched node, whatever the group masks, with the image positions given z = 0, and
// stores egp_transformMat's map as the principal matrix.
void epi_PoseEst::computeTransformMat(egp_SpatialGraph& graphA) const {
  const egp_SpatialGraph& reference = referenceGraph();
  int32 count = 0;
  for (int32 i = 0; i < indexLookupE.size(); ++i) count += indexLookupE[i] >= 0 ? 1 : 0;
  ets_Float3DVecArr from;
  ets_Float3DVecArr to;
  from.size(count, false);
  to.size(count, false);
  int32 k = 0;
  for (int32 i = 0; i < indexLookupE.size(); ++i) {
    const int32 node = indexLookupE[i];
    if (node < 0) continue;
    from[k] = reference.position(i);
    to[k] = ets_Float3DVec(graphA.position(node).xE, graphA.position(node).yE, 0);
    ++k;
  }
  graphA.principalMat(egp_transformMat(from, to, true));
}

void epi_PoseEst::inProcess() const {
  epi_CommonDCR& carrier = outDCR();
  if (!carrier.contains(inGraphIdE)) {
    throw ert_Error("%s: input graph '%s' not found in data carrier", kPoseInProcess,
                    epi_name(inGraphIdE));
  }
  // Raw input is refused before spatialGraph() is asked for it.
  if (carrier.graph(inGraphIdE).pid().id() == poseRawGraphRow().id()) {
    throw ert_Error("%s: cannot determine node positions from input RAW graph", kPoseInProcess);
  }
  egp_SpatialGraph& input = carrier.spatialGraph(inGraphIdE);
  egp_SpatialGraph* output = &input;
  // A distinct output may only be the main spatial graph. It is created as a spatial graph and
  // overwritten with a copy of the input, so the pose is set on the copy and the input keeps its
  // matrix.
  if (outGraphIdE != inGraphIdE) {
    if (outGraphIdE != epi_MAIN_SPATIAL_GRAPH) {
      throw ert_Error("%s: cannot write result to graph object of type '%s'", kPoseInProcess,
                      epi_name(outGraphIdE));
    }
    output = &dynamic_cast<egp_SpatialGraph&>(carrier.set(outGraphIdE, spatialGraphRow()));
    *output = input;
  }
  if (!referenceGraphE.accessible(kReferenceReadable)) {
    throw ert_Error("%s: no reference graph specified, or file '%s' not accessible", kPoseInProcess,
                    referenceGraphE.objectFRPtr().file().cStr());
  }
  // Called only for its checks, so that a raw or wrongly typed reference fails before any
  // preparation.
  referenceGraph();
  // Built on the output graph, whose node ids equal the input's, because the estimate writes into
  // it.
  initIndexLookup(*output);
  if (!preparedE) init();

  poseFoundE = false;
  // The mode is checked after init, which prepares nothing for other modes; poseFoundE is already
  // false when this throws.
  if (poseEstModeE != epi_LINEAR_RANSAC) {
    throw ert_Error("%s: cannot process pose estimation mode '%s'", kPoseInProcess,
                    epi_name(poseEstModeE));
  }
  poseFoundE = linearRansacProcess(*output);
  if (!poseFoundE) {
    computeTransformMat(*output);
    poseFoundE = true;
  }
  // Drawing happens only when the module has a graphics target; it shows the principal axes of the
  // output graph.
  if (!graphicsE.null()) {
    output->displayPrincipalAxes(0, 0, *graphicsE);
    graphicsE->flush();
  }
}
