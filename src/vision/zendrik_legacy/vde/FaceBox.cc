/*
 * Derives measures from landmark graphs. vde_BoxParam turns a graph's centre and spread into a
 * rectangle, shifted by a fixed offset and by a pose offset turned with the graph's principal
 * matrix. vde_RefDistance measures the distance between the first nodes carrying two ids, or gives
 * -1 when either id is missing. vde_mergeGraphs keeps the graphs whose confidence lies within a
 * margin of the best and averages their nodes by confidence. Both classes are ebs_Objects with
 * text and binary records; the box record is at version 1.01, and older binary records have no
 * pose offset.
 */
#include "vision/zendrik_legacy/vde/FaceBox.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/Version.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/vde/ClassRegistry.h"
#include "vision/zendrik_legacy/vde/ClassRows.h"
#include "vision/zendrik_legacy/vde/RecordList.h"

namespace {

const ebs_ClassId& refDistanceRow() { return vde_classIdArrG[0x012]; }

// Version 1.01. Only binary records at this version or later carry the pose offset.
constexpr int32 kBoxVersion = 101;

// The positions of the first nodes with the two ids, searched in node order
// until both are found; false when one is missing.
bool referencePoints(const egp_SpatialGraph& graphA, int32 id1A, int32 id2A, ets_Float3DVec& p1A,
                     ets_Float3DVec& p2A) {
  // The else-if means that when id1A equals id2A, a node only ever counts as the first point, so
  // the result is false.
  bool found1 = false;
  bool found2 = false;
  // The scan stops once both ids are found, so later duplicates of an id are never seen.
  for (int32 i = 0; i < graphA.numberOfNodes() && !(found1 && found2); ++i) {
    int32 id = graphA.id(i);
    if (id == id1A) {
      p1A = graphA.position(i);
      found1 = true;
    } else if (id == id2A) {
      p2A = graphA.position(i);
      found2 = true;
    }
  }
  return found1 && found2;
}

// The sum is taken in double. When withZA is false, z is ignored and the result is the distance in
// the image plane.
float distance(const ets_Float3DVec& p1A, const ets_Float3DVec& p2A, bool withZA) {
  double dx = static_cast<double>(p1A.xE) - p2A.xE;
  double dy = static_cast<double>(p1A.yE) - p2A.yE;
  double dz = withZA ? static_cast<double>(p1A.zE) - p2A.zE : 0.0;
  return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
}

float refDistance(const egp_SpatialGraph& graphA, int32 id1A, int32 id2A, bool withZA) {
  ets_Float3DVec p1;
  ets_Float3DVec p2;
  // -1 marks a missing id; a real distance is never negative.
  if (!referencePoints(graphA, id1A, id2A, p1, p2)) return -1;
  return distance(p1, p2, withZA);
}

}  // namespace

// ---------------------------------------------------------------------------
// vde_BoxParam

vde_BoxParam::vde_BoxParam(const vde_BoxParam& paramA) : vde_BoxParam() { *this = paramA; }

vde_BoxParam::vde_BoxParam(const ebs_Object& objectA) : vde_BoxParam() { *this = objectA; }

ebs_Object& vde_BoxParam::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, vde_boxParamRow(),
                      "ebs_Object& vde_BoxParam::operator=( const ebs_Object& objectA ) ");
}

vde_BoxParam& vde_BoxParam::operator=(const vde_BoxParam& paramA) {
  aspectRatioE = paramA.aspectRatioE;
  scaleE = paramA.scaleE;
  offsetE = paramA.offsetE;
  poseOffsetE = paramA.poseOffsetE;
  return *this;
}

// True for any object of this class, whatever its values.
bool vde_BoxParam::operator==(const ebs_Object& objectA) const {
  return ebs_objectAs<vde_BoxParam>(objectA, vde_boxParamRow()) != nullptr;
}

const ebs_ClassId& vde_BoxParam::pid() const { return vde_boxParamRow(); }

esm_OutStream& vde_BoxParam::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_Version(kBoxVersion).write(outA);
  // Labels appear only in text records; binary holds the four values in the same order.
  if (outA.ascii()) outA.write("\naspect ratio = ");
  outA.write(aspectRatioE);
  if (outA.ascii()) outA.write("\nscale =        ");
  outA.write(scaleE);
  if (outA.ascii()) outA.write("\noffset =       ");
  offsetE.write(outA);
  if (outA.ascii()) outA.write("\npose offset =  ");
  poseOffsetE.write(outA);
  if (outA.ascii()) outA.write('\n');
  return outA;
}

esm_InStream& vde_BoxParam::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_Version version(inA, ebs_Version(kBoxVersion), pid());
  if (!inA.ascii()) {
    inA.read(aspectRatioE);
    inA.read(scaleE);
    offsetE.read(inA);
    // An older binary record stops after the offset, and poseOffsetE keeps the value it had.
    if (version.value() >= kBoxVersion) poseOffsetE.read(inA);
    return inA;
  }
  // In text the braces are optional; the closing one is required only if an opening one was read.
  bool block = inA.take("{");
  inA.check("aspect ratio =");
  inA.read(aspectRatioE);
  inA.check("scale =");
  inA.read(scaleE);
  inA.check("offset =");
  offsetE.read(inA);
  // A text record may leave out the pose offset.
  if (inA.take("pose offset =")) poseOffsetE.read(inA);
  if (block) inA.check("}");
  return inA;
}

ets_FloatRect vde_BoxParam::box(const egp_SpatialGraph& graphA) const {
  int32 n = graphA.numberOfNodes();
  // An empty graph gives an empty rectangle at the origin, before any division by n.
  if (n == 0) return ets_FloatRect(0, 0, 0, 0);
  ets_Float3DVec centre = graphA.center(ebs_BitField(0xFFFFFFFFu));
  float sum = 0;
  for (int32 i = 0; i < n; ++i) {
    // norm2 of each node's offset from the centre is summed; the square root of its mean, times
    // scaleE, sets the box size.
    sum = static_cast<float>(sum + (graphA.position(i) - centre).norm2());
  }
  float size = std::sqrt(sum / static_cast<float>(n)) * scaleE;
  // The offset is measured in units of the box size, so the shift grows with the face; only x and
  // y move.
  centre += ets_Float3DVec(offsetE.xE * size, offsetE.yE * size, 0);
  // The pose offset is turned by the graph's principal matrix and then scaled like the offset; its
  // z is dropped.
  ets_Float3DVec turned = graphA.principalMat() * poseOffsetE;
  centre += ets_Float3DVec(turned.xE * size, turned.yE * size, 0);
  ets_FloatRect result;
  // The size is split by the aspect ratio; for example, size 10 with ratio 2 gives 20 by 5.
  result.init(ets_Float2DVec(centre.xE, centre.yE), size * aspectRatioE, size / aspectRatioE);
  return result;
}

// ---------------------------------------------------------------------------
// vde_RefDistance

vde_RefDistance::vde_RefDistance(const vde_RefDistance& distanceA) : vde_RefDistance() {
  *this = distanceA;
}

vde_RefDistance::vde_RefDistance(const ebs_Object& objectA) : vde_RefDistance() { *this = objectA; }

ebs_Object& vde_RefDistance::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, refDistanceRow(),
                      "ebs_Object& vde_RefDistance::operator=( const ebs_Object& objectA ) ");
}

vde_RefDistance& vde_RefDistance::operator=(const vde_RefDistance& distanceA) {
  // Copies the three values through init.
  init(distanceA.id1E, distanceA.id2E, distanceA.valueE);
  return *this;
}

bool vde_RefDistance::operator==(const ebs_Object& objectA) const {
  return ebs_objectAs<vde_RefDistance>(objectA, refDistanceRow()) != nullptr;
}

const ebs_ClassId& vde_RefDistance::pid() const { return refDistanceRow(); }

esm_OutStream& vde_RefDistance::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  vde_writeVersion(outA);
  if (outA.ascii()) outA.write("id1 =  ");
  outA.write(id1E);
  if (outA.ascii()) outA.write("\nid2 =  ");
  outA.write(id2E);
  if (outA.ascii()) outA.write("\nvalue = ");
  outA.write(valueE);
  if (outA.ascii()) outA.write('\n');
  return outA;
}

esm_InStream& vde_RefDistance::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  vde_readVersion(inA, pid());
  // Text records check each key before its value; binary records hold just the three values.
  if (inA.ascii()) inA.check("id1 =");
  inA.read(id1E);
  if (inA.ascii()) inA.check("id2 =");
  inA.read(id2E);
  if (inA.ascii()) inA.check("value =");
  inA.read(valueE);
  return inA;
}

void vde_RefDistance::init(int32 id1A, int32 id2A, float valueA) {
  id1E = id1A;
  id2E = id2A;
  valueE = valueA;
}

float vde_RefDistance::distance3D(const egp_SpatialGraph& graphA) const {
  // Includes z; the result is -1 if either id is missing from the graph.
  return refDistance(graphA, id1E, id2E, true);
}

float vde_RefDistance::distanceXY(const egp_SpatialGraph& graphA) const {
  return refDistance(graphA, id1E, id2E, false);
}

// A free form of distanceXY for ids given directly.
float vde_refDistance(const egp_SpatialGraph& graphA, int32 id1A, int32 id2A) {
  return refDistance(graphA, id1A, id2A, false);
}

// ---------------------------------------------------------------------------
// vde_mergeGraphs

float vde_mergeGraphs(ebs_ObjectCollection& graphsA, ebs_FloatArr confArrA, float marginA,
                      egp_SpatialGraph& outA) {
  static const char kFunction[] =
      "float vde_mergeGraphs( ebs_ObjectCollection& graphArrA, ebs_FloatArr confArrA, float "
      "marginA, egp_SpatialGraph& graphA )";
  float best = confArrA.max();
  ebs_IntArr selected;
  for (int32 j = 0; j < confArrA.size(); ++j) {
    // With confidences (0.9, 0.7, 0.5) and margin 0.25, indices 0 and 1 are selected, because 0.9
    // - 0.5 = 0.4 exceeds the margin.
    if (marginA >= best - confArrA[j]) selected.add(j);
  }
  // There must be a graph for every confidence; extra graphs beyond that are ignored.
  if (graphsA.size() < confArrA.size()) {
    throw ert_RangeError("%s: %i graphs for %i confidences", kFunction, graphsA.size(),
                         confArrA.size());
  }
  ert_TmplArr<const egp_SpatialGraph*> graphs;
  graphs.size(selected.size(), false);
  for (int32 s = 0; s < selected.size(); ++s) {
    const ebs_Object& object = graphsA.object(selected[s]);
    // Only selected elements are checked, so an unselected element of another class is not an
    // error.
    graphs[s] = ebs_objectAs<egp_SpatialGraph>(object, vde_spatialGraphRow());
    if (graphs[s] == nullptr) {
      throw ert_Error("%s: element %i is '%s', not a spatial graph", kFunction, selected[s],
                      object.pid().name());
    }
  }
  ebs_IntArr ids;
  for (int32 s = 0; s < graphs.size(); ++s) {
    for (int32 i = 0; i < graphs[s]->numberOfNodes(); ++i) {
      int32 id = graphs[s]->id(i);
      // Negative ids are skipped. Output nodes follow the order in which ids first appear across
      // the selected graphs.
      if (id >= 0 && !ids.contains(id)) ids.add(id);
    }
  }
  outA.free();
  for (int32 k = 0; k < ids.size(); ++k) {
    ets_Float3DVec position;
    float weights = 0;
    for (int32 s = 0; s < graphs.size(); ++s) {
      // A graph that lacks this id adds nothing to its average.
      int32 at = graphs[s]->index(ids[k]);
      if (at < 0) continue;
      float conf = confArrA[selected[s]];
      ets_Float3DVec weighted = graphs[s]->position(at);
      weighted *= conf;
      position += weighted;
      weights += conf;
    }
    // When every confidence for this id is zero, the sum is left undivided.
    if (weights > 0) {
      position =
          ets_Float3DVec(position.xE / weights, position.yE / weights, position.zE / weights);
    }
    // The new node is the last one, so it is addressed by numberOfNodes() - 1.
    outA.addNode();
    outA.id(outA.numberOfNodes() - 1, ids[k]);
    outA.position(outA.numberOfNodes() - 1, position);
  }
  // Returns the mean confidence of the selected graphs; for the example above, (0.9 + 0.7) / 2 =
  // 0.8.
  return confArrA.subArr(selected).mean();
}
