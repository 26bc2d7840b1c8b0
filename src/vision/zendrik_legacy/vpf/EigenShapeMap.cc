/*
 * Constrains a landmark graph to a statistical shape model. map aligns a copy of the input to the
 * reference graph by a rigid map that may mirror, then completes it with a linear radial-basis
 * warp. It then projects the flattened shape onto the eigen rows, rebuilds it and maps it back
 * through the inverse alignment. read and write share one field order, and read checks a complete
 * temporary before it replaces any field.
 */
#include "vision/zendrik_legacy/vpf/EigenShapeMap.h"

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egp/Alignment.h"
#include "vision/zendrik_legacy/ets/Float3DAlt.h"
#include "vision/zendrik_legacy/vpf/ClassRegistry.h"
#include "vision/zendrik_legacy/vpf/ScanSupport.h"

namespace {

const ebs_ClassId& shapeMapRow() { return vpf_classIdArrG[22]; }

constexpr int32 kEigenShapeMapVersion = 100;

}  // namespace

// The typed assignment copies the model fields; warpE is not copied, since map refits it on each
// call.
vpf_EigenShapeMap::vpf_EigenShapeMap(const vpf_EigenShapeMap& mapA)
    : ert_RefCounter(), egp_SpatialMap(mapA), subDimE(-1) {
  *this = mapA;
}

vpf_EigenShapeMap::vpf_EigenShapeMap(const ebs_Object& objectA) : vpf_EigenShapeMap() {
  *this = objectA;
}

ebs_Object& vpf_EigenShapeMap::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, shapeMapRow(),
                      "ebs_Object& vpf_EigenShapeMap::operator=( const ebs_Object& objectA ) ");
}

// Routed through the ebs_Object overload so that a spatial map of another class gets the same
// class check.
egp_SpatialMap& vpf_EigenShapeMap::operator=(const egp_SpatialMap& mapA) {
  operator=(static_cast<const ebs_Object&>(mapA));
  return *this;
}

vpf_EigenShapeMap& vpf_EigenShapeMap::operator=(const vpf_EigenShapeMap& mapA) {
  if (this == &mapA) return *this;
  refGraphE = mapA.refGraphE;
  avgE = mapA.avgE;
  eigenMatE = mapA.eigenMatE;
  subDimE = mapA.subDimE;
  return *this;
}

const ebs_ClassId& vpf_EigenShapeMap::pid() const { return shapeMapRow(); }

esm_OutStream& vpf_EigenShapeMap::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kEigenShapeMapVersion, true);
  ebs_writeField(outA, "ref graph = ", refGraphE);
  ebs_writeField(outA, "avg =       ", avgE);
  ebs_writeField(outA, "eigen mat = ", eigenMatE);
  ebs_writeField(outA, "sub dim =   ", subDimE);
  return outA;
}

esm_InStream& vpf_EigenShapeMap::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kEigenShapeMapVersion, true);
  // A record that fails checkIntegrity throws before the assignment below, leaving this map
  // unchanged.
  vpf_EigenShapeMap in;
  ebs_readField(inA, "ref graph =", in.refGraphE);
  ebs_readField(inA, "avg =", in.avgE);
  ebs_readField(inA, "eigen mat =", in.eigenMatE);
  ebs_readField(inA, "sub dim =", in.subDimE);
  in.checkIntegrity("esm_InStream& vpf_EigenShapeMap::read( esm_InStream& inA )");
  *this = in;
  return inA;
}

void vpf_EigenShapeMap::checkIntegrity(const char* functionA) const {
  int32 nodes = refGraphE.numberOfNodes();
  for (int32 i = 0; i < nodes; ++i) {
    if (refGraphE.node(i)->groupBF().bits() == 0) {
      throw ert_Error("%s:\nreference node %i carries no group bit", functionA, i);
    }
  }
  // Every node gives an x and a y, so 4 reference nodes need a mean and eigen rows of 8 values
  // each; an eigen matrix of height 0 passes.
  int64 length = 2 * static_cast<int64>(nodes);
  if (avgE.size() != length) {
    throw ert_Error("%s:\nmean shape of %i values for %i reference nodes", functionA,
                    avgE.size(), nodes);
  }
  for (int32 j = 0; j < eigenMatE.height(); ++j) {
    if (eigenMatE[j].size() != length) {
      throw ert_Error("%s:\neigen shape %i has %i values for %i reference nodes", functionA, j,
                      eigenMatE[j].size(), nodes);
    }
  }
}

void vpf_EigenShapeMap::map(const egp_SpatialGraph& inGraphA, egp_SpatialGraph& outGraphA) const {
  checkIntegrity(
      "void vpf_EigenShapeMap::map( const egp_SpatialGraph& inGraphA, egp_SpatialGraph& "
      "outGraphA ) const");
  egp_SpatialGraph g(inGraphA);
  ets_Float2DAlt align = egp_float2DAlt(g, refGraphE, ets_RIGID_MIRROR);
  g.transform(ets_Float3DAlt(align), vpf_allNodesG);
  // Mapping all reference nodes through the fitted warp gives a position even for nodes absent
  // from the input.
  egp_rbfMap2D(refGraphE, g, warpE, ets_RIGID_MIRROR, ege_RBF_LINEAR);
  ege_Cluster2D reference = refGraphE.clusterXY(vpf_allNodesG);
  ege_Cluster2D points;
  warpE.map(reference, points);

  int32 n = points.ert_TmplArr<ets_Float2DVec>::size();
  ets_FloatVec shape;
  shape.size(2 * n, false);
  for (int32 i = 0; i < n; ++i) {
    shape[2 * i] = points[i].xE;
    shape[2 * i + 1] = points[i].yE;
  }
  // With subDimE 1 and coefficients (0.4, 0.2), the second coefficient is zeroed, so the rebuilt
  // shape is the mean plus 0.4 times the first row; subDimE 0 or less keeps all.
  ets_FloatVec coefficients = eigenMatE * (shape - avgE);
  if (subDimE > 0) {
    for (int32 j = subDimE; j < coefficients.size(); ++j) coefficients[j] = 0.0f;
  }
  ets_FloatVec rebuilt = eigenMatE.transposed() * coefficients + avgE;
  ets_Float2DAlt back = align.inverted();
  for (int32 i = 0; i < n; ++i) points[i] = back * ets_Float2DVec(rebuilt[2 * i], rebuilt[2 * i + 1]);

  // Copying the reference gives the output its nodes, ids and order, with z set to 0; outGraphA is
  // assigned last, so a throw leaves it untouched.
  egp_SpatialGraph out(refGraphE);
  for (int32 i = 0; i < n; ++i) {
    out.position(i, ets_Float3DVec(points[i].xE, points[i].yE, 0.0f));
  }
  outGraphA = out;
}
