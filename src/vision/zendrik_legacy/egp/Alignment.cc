/*
 * Pairs the nodes of two spatial graphs by shared id and feeds clusters of those pairs to the
 * cluster-level fits, to the similarity score and to the radial-basis warps. It also takes pose
 * angles from a graph's principal matrix and fits a least-squares linear map between two position
 * arrays. Each graph function either builds an egp_SharedIds itself or uses one given by the
 * caller, then builds both clusters from its two index arrays in the same order. The rigid-fit and
 * graph-metric classes are streamable objects whose class ids are rows of egp_classIdArrG.
 */
#include "vision/zendrik_legacy/egp/Alignment.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/egp/GraphRows.h"

namespace {

// Each class id is a fixed row of egp_classIdArrG; pid() and the assignment checks below read
// these rows.
const ebs_ClassId& graphMetricRow() { return egp_classIdArrG[20]; }
const ebs_ClassId& stdGraphMetricRow() { return egp_classIdArrG[21]; }
const ebs_ClassId& rigidFitRow() { return egp_classIdArrG[24]; }
const ebs_ClassId& stdRigidFitRow() { return egp_classIdArrG[25]; }

// One version number shared by the egp_StdRigidFit and egp_StdGraphMetric records, written and
// checked with the same call.
constexpr int32 kFitVersion = 100;

// Normalising the columns removes their lengths, so the angle functions see directions only.
ets_Float3DMat normalizedPrincipal(const egp_SpatialGraph& graphA) {
  return graphA.principalMat().normalizedCols();
}

}  // namespace

// Goes through id indexes, so pairs built from graphs and pairs built from indexes come from the
// same pairing code.
egp_SharedIds::egp_SharedIds(const egp_RawGraph& graph1A, const egp_RawGraph& graph2A)
    : egp_SharedIds(egp_IdIndex(graph1A), egp_IdIndex(graph2A)) {}

egp_SharedIds::egp_SharedIds(const egp_IdIndex& index1A, const egp_IdIndex& index2A) {
  index1A.pairs(index2A, index1E, index2E);
}

ets_Float2DAlt egp_float2DAlt(const egp_SpatialGraph& graph1A, const egp_SpatialGraph& graph2A,
                              ets_AltType altTypeA) {
  return egp_float2DAlt(graph1A, graph2A, egp_SharedIds(graph1A, graph2A), altTypeA);
}

ets_Float2DAlt egp_float2DAlt(const egp_SpatialGraph& graph1A, const egp_SpatialGraph& graph2A,
                              const egp_SharedIds& idsA, ets_AltType altTypeA) {
  // Both clusters are built from parallel index arrays, so point k of one is the partner of point
  // k of the other.
  return graph1A.clusterXY(idsA.index1E).alt(graph2A.clusterXY(idsA.index2E), altTypeA);
}

ets_Float3DAlt egp_float3DAlt(const egp_SpatialGraph& graph1A, const egp_SpatialGraph& graph2A,
                              ets_AltType altTypeA) {
  egp_SharedIds ids(graph1A, graph2A);
  return graph1A.cluster(ids.index1E).alt(graph2A.cluster(ids.index2E), altTypeA);
}

ets_Float3DAlt egp_rigidAlt2DFit(const egp_SpatialGraph& graph1A, const egp_SpatialGraph& graph2A) {
  return egp_rigidAlt2DFit(graph1A, graph2A, egp_SharedIds(graph1A, graph2A));
}

ets_Float3DAlt egp_rigidAlt2DFit(const egp_SpatialGraph& graph1A, const egp_SpatialGraph& graph2A,
                                 const egp_SharedIds& idsA) {
  // The source keeps its 3D positions while the destination contributes x-y only.
  return ege_rigidAlt(graph1A.cluster(idsA.index1E), graph2A.clusterXY(idsA.index2E));
}

float egp_sim(const egp_SpatialGraph& graph1A, const egp_SpatialGraph& graph2A) {
  egp_SharedIds ids(graph1A, graph2A);
  int32 n = ids.index1E.size();
  // With fewer than two shared points there is no spread to compare against.
  if (n < 2) return 0;
  ege_Cluster2D c1 = graph1A.clusterXY(ids.index1E);
  ege_Cluster2D c2 = graph2A.clusterXY(ids.index2E);
  float e1 = c1.expansion();
  float e2 = c2.expansion();
  float e = e1 < e2 ? e1 : e2;
  // Keeps the ratio finite when either cluster has collapsed to one point.
  if (e < 1e-10) return 0;
  float d = 0;
  for (int32 k = 0; k < n; ++k) {
    ets_Float2DVec diff = c1[k] - c2[k];
    d += diff.xE * diff.xE + diff.yE * diff.yE;
  }
  // d / n is the mean squared displacement; with e = 10 and an rms of 10 the score is 0.5, and
  // identical positions score 1.
  return e / (std::sqrt(d / n) + e);
}

float egp_theta(const egp_SpatialGraph& graphA) { return ets_zTheta(normalizedPrincipal(graphA)); }

float egp_phi(const egp_SpatialGraph& graphA) { return ets_zPhi(normalizedPrincipal(graphA)); }

float egp_slant(const egp_SpatialGraph& graphA) { return ets_zAngle(normalizedPrincipal(graphA)); }

// The two-graph forms give graph1A's angles relative to graph2A's principal matrix.
float egp_theta(const egp_SpatialGraph& graph1A, const egp_SpatialGraph& graph2A) {
  return ets_zTheta(normalizedPrincipal(graph1A), normalizedPrincipal(graph2A));
}

float egp_phi(const egp_SpatialGraph& graph1A, const egp_SpatialGraph& graph2A) {
  return ets_zPhi(normalizedPrincipal(graph1A), normalizedPrincipal(graph2A));
}

float egp_slant(const egp_SpatialGraph& graph1A, const egp_SpatialGraph& graph2A) {
  return ets_zAngle(normalizedPrincipal(graph1A), normalizedPrincipal(graph2A));
}

namespace {

ets_Float3DVec mean(const ets_Float3DVecArr& arrA) {
  ets_Float3DVec sum;
  int32 n = arrA.size();
  // An empty array gives the default-constructed vector instead of dividing by zero.
  if (n == 0) return sum;
  for (int32 k = 0; k < n; ++k) sum = sum + arrA[k];
  float factor = 1.0f / n;
  return ets_Float3DVec(sum.xE * factor, sum.yE * factor, sum.zE * factor);
}

// Adds the outer product a b^T to the matrix.
void addOuter(ets_Float3DMat& matA, const ets_Float3DVec& aA, const ets_Float3DVec& bA) {
  matA += ets_Float3DMat(aA.xE * bA.xE, aA.xE * bA.yE, aA.xE * bA.zE, aA.yE * bA.xE, aA.yE * bA.yE,
                         aA.yE * bA.zE, aA.zE * bA.xE, aA.zE * bA.yE, aA.zE * bA.zE);
}

}  // namespace

ets_Float3DMat egp_transformMat(const ets_Float3DVecArr& arr1A, const ets_Float3DVecArr& arr2A,
                                bool planarA) {
  if (arr1A.size() != arr2A.size()) {
    throw ert_Error("egp_transformMat(): position arrays have different size");
  }
  ets_Float3DVec c1 = mean(arr1A);
  ets_Float3DVec c2 = mean(arr2A);
  ets_Float3DMat c11;
  ets_Float3DMat c21;
  // Accumulates the centred covariance of the first array (c11) and the cross-covariance of the
  // second against the first (c21).
  for (int32 k = 0; k < arr1A.size(); ++k) {
    ets_Float3DVec d1 = arr1A[k] - c1;
    ets_Float3DVec d2 = arr2A[k] - c2;
    addOuter(c11, d1, d1);
    addOuter(c21, d2, d1);
  }
  // c21 * c11^-1 solves the normal equations of the least-squares fit of m * d1 onto d2.
  ets_Float3DMat m = c21 * ets_invert(c11);
  // A third row that is zero within 1e-20 means the second array has no spread in z.
  if (planarA && std::fabs(m.a31E) < 1e-20 && std::fabs(m.a32E) < 1e-20 &&
      std::fabs(m.a33E) < 1e-20) {
    // Third row such that the third column is orthogonal to the first two
    // and as long as their mean length.
    double u1 = (double)m.a11E * m.a13E + (double)m.a21E * m.a23E;
    double u2 = (double)m.a12E * m.a13E + (double)m.a22E * m.a23E;
    // With a31 = -u1 / c and a32 = -u2 / c, making the third column's squared length the mean of
    // the first two columns' squared lengths gives c^4 - 2h c^2 - (u1^2 + u2^2) / 2 = 0, solved
    // for c^2.
    float h = (float)(0.25 * ((double)m.a11E * m.a11E + (double)m.a12E * m.a12E +
                              (double)m.a21E * m.a21E + (double)m.a22E * m.a22E) -
                      0.5 * ((double)m.a13E * m.a13E + (double)m.a23E * m.a23E));
    // For an identity upper 2x2 block with a13 = a23 = 0: u1 = u2 = 0, h = 0.5, so c = sqrt(0.5 +
    // 0.5) = 1.
    float c = (float)std::sqrt(h + std::sqrt((double)h * h + 0.5 * (u1 * u1 + u2 * u2)));
    // c takes the sign of the upper-left 2x2 determinant.
    if ((double)m.a11E * m.a22E - (double)m.a12E * m.a21E < 0) c = -c;
    // An all-zero upper part gives h = 0 and u1 = u2 = 0, hence c = 0, which would divide by zero
    // below; a NaN c also fails this test.
    if (!(c != 0) || !std::isfinite(c)) {
      throw ert_Error("egp_transformMat(): the planar completion has no upper part to complete "
                      "from");
    }
    m.a33E = c;
    m.a31E = (float)(-u1 / c);
    m.a32E = (float)(-u2 / c);
  }
  return m;
}

ets_Float3DMat egp_transformMat(const egp_SpatialGraph& graph1A, const egp_SpatialGraph& graph2A,
                                bool planarA) {
  // Nodes are paired by list position, not by id; nodes of graph2A beyond n are ignored.
  int32 n = graph1A.numberOfNodes();
  if (graph2A.numberOfNodes() < n) {
    throw ert_Error("egp_transformMat(): the second graph has %i nodes, fewer than the first's %i",
                    graph2A.numberOfNodes(), n);
  }
  // Both graphs build their node pointer arrays before position(i) is read by index.
  graph1A.createNodePtrArr();
  graph2A.createNodePtrArr();
  ets_Float3DVecArr arr1;
  ets_Float3DVecArr arr2;
  arr1.size(n, false);
  arr2.size(n, false);
  for (int32 i = 0; i < n; ++i) {
    arr1[i] = graph1A.position(i);
    arr2[i] = graph2A.position(i);
  }
  return egp_transformMat(arr1, arr2, planarA);
}

namespace {

// Type and affine kind are set before the clusters, and init() solves at once, so a refused solve
// (too many points, coincident points) raises here rather than at the map's first use.
void rbfMap2D(const egp_SpatialGraph& graph1A, const egp_SpatialGraph& graph2A,
              const egp_SharedIds& idsA, ege_RBFMap2D& mapA, ets_AltType altTypeA,
              ege_RBFType typeA) {
  mapA.type(typeA);
  mapA.altType(altTypeA);
  mapA.srcCluster(graph1A.clusterXY(idsA.index1E), true);
  mapA.dstCluster(graph2A.clusterXY(idsA.index2E), true);
  mapA.init();
}

}  // namespace

void egp_rbfMap2D(const egp_SpatialGraph& graph1A, const egp_SpatialGraph& graph2A,
                  ege_RBFMap2D& mapA, ets_AltType altTypeA, ege_RBFType typeA) {
  rbfMap2D(graph1A, graph2A, egp_SharedIds(graph1A, graph2A), mapA, altTypeA, typeA);
}

ege_RBFMap2D egp_rbfMap2D(const egp_SpatialGraph& graph1A, const egp_SpatialGraph& graph2A,
                          ets_AltType altTypeA, ege_RBFType typeA) {
  return egp_rbfMap2D(graph1A, graph2A, egp_SharedIds(graph1A, graph2A), altTypeA, typeA);
}

ege_RBFMap2D egp_rbfMap2D(const egp_SpatialGraph& graph1A, const egp_SpatialGraph& graph2A,
                          const egp_SharedIds& idsA, ets_AltType altTypeA, ege_RBFType typeA) {
  ege_RBFMap2D map;
  rbfMap2D(graph1A, graph2A, idsA, map, altTypeA, typeA);
  return map;
}

// The 3D map has no setters, so its fields are set directly and initialize() is called after them;
// sigmaE keeps whatever value the map already had.
void egp_rbfMap3D(const egp_SpatialGraph& graph1A, const egp_SpatialGraph& graph2A,
                  ege_RBFMap3D& mapA, ets_AltType altTypeA, ege_RBFType typeA) {
  egp_SharedIds ids(graph1A, graph2A);
  mapA.typeE = typeA;
  mapA.altTypeE = altTypeA;
  mapA.srcE = graph1A.cluster(ids.index1E);
  mapA.dstE = graph2A.cluster(ids.index2E);
  mapA.initialize();
}

ege_RBFMap3D egp_rbfMap3D(const egp_SpatialGraph& graph1A, const egp_SpatialGraph& graph2A,
                          ets_AltType altTypeA, ege_RBFType typeA) {
  ege_RBFMap3D map;
  egp_rbfMap3D(graph1A, graph2A, map, altTypeA, typeA);
  return map;
}

// ---------------------------------------------------------------------------
// Rigid fits

ebs_Object& egp_RigidFit::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<egp_RigidFit>(
      *this, objectA, rigidFitRow(),
      "ebs_Object& egp_RigidFit::operator=( const ebs_Object& objectA ) ");
}

const ebs_ClassId& egp_RigidFit::pid() const { return rigidFitRow(); }

// The base fit has no fields of its own, so copying does nothing.
egp_RigidFit& egp_RigidFit::operator=(const egp_RigidFit&) { return *this; }

egp_StdRigidFit::egp_StdRigidFit(const ebs_Object& objectA)
    : limitSrcToXYE(false), limitDstToXYE(false) {
  *this = objectA;
}

ebs_Object& egp_StdRigidFit::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<egp_StdRigidFit>(
      *this, objectA, stdRigidFitRow(),
      "ebs_Object& egp_StdRigidFit::operator=( const ebs_Object& objectA ) ");
}

const ebs_ClassId& egp_StdRigidFit::pid() const { return stdRigidFitRow(); }

// Routes through the ebs_Object assignment, so the argument's class is checked against the
// standard fit's row before its flags are copied.
egp_RigidFit& egp_StdRigidFit::operator=(const egp_RigidFit& fitA) {
  egp_StdRigidFit::operator=(static_cast<const ebs_Object&>(fitA));
  return *this;
}

egp_StdRigidFit& egp_StdRigidFit::operator=(const egp_StdRigidFit& fitA) {
  limitSrcToXYE = fitA.limitSrcToXYE;
  limitDstToXYE = fitA.limitDstToXYE;
  return *this;
}

esm_OutStream& egp_StdRigidFit::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kFitVersion, true);
  // Labels are written in text only; binary holds the two flags alone, in this order.
  if (outA.ascii()) outA.write("limit src to xy = ");
  outA.write(limitSrcToXYE);
  if (outA.ascii()) outA.write("\nlimit dst to xy = ");
  outA.write(limitDstToXYE);
  if (outA.ascii()) outA.write('\n');
  return outA;
}

esm_InStream& egp_StdRigidFit::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kFitVersion, true);
  // Binary reads both flags unconditionally; text reads each one only when its key is present.
  if (!inA.ascii()) {
    inA.read(limitSrcToXYE);
    inA.read(limitDstToXYE);
    return inA;
  }
  if (inA.take("limit src to xy =")) inA.read(limitSrcToXYE);
  if (inA.take("limit dst to xy =")) inA.read(limitDstToXYE);
  return inA;
}

ets_Float3DAlt egp_StdRigidFit::alt(const egp_SpatialGraph& srcA,
                                    const egp_SpatialGraph& dstA) const {
  if (limitSrcToXYE && !limitDstToXYE) {
    throw ert_Error("%s:\nlimitSrcToXYE && !limitDstToXYE is not implemented",
                    "ets_Float3DAlt egp_StdRigidFit::alt( const egp_SpatialGraph& srcA, const "
                    "egp_SpatialGraph& dstA ) const");
  }
  egp_SharedIds ids(srcA, dstA);
  // Both flags set: the x-y rigid fit fills the upper block of an identity transform.
  if (limitSrcToXYE) {
    ets_Float3DAlt result;
    result.setIdentity();
    result.xy(srcA.clusterXY(ids.index1E).alt(dstA.clusterXY(ids.index2E), ets_RIGID));
    double det = result.matE.det();
    // With a33 still 1 the determinant equals the 2x2 scale squared, so a fit of scale 2 gives det
    // 4 and z is scaled by 2; a negative determinant gives 0.
    result.matE.a33E = (float)std::sqrt(det > 0 ? det : 0.0);
    return result;
  }
  if (limitDstToXYE) return ege_rigidAlt(srcA.cluster(ids.index1E), dstA.clusterXY(ids.index2E));
  return srcA.cluster(ids.index1E).alt(dstA.cluster(ids.index2E), ets_RIGID);
}

// ---------------------------------------------------------------------------
// Graph metrics

ebs_Object& egp_GraphMetric::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<egp_GraphMetric>(
      *this, objectA, graphMetricRow(),
      "ebs_Object& egp_GraphMetric::operator=( const ebs_Object& objectA ) ");
}

// Equality looks only at the class id: egp_GraphMetric has no fields to compare.
bool egp_GraphMetric::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(graphMetricRow());
}

const ebs_ClassId& egp_GraphMetric::pid() const { return graphMetricRow(); }

egp_GraphMetric& egp_GraphMetric::operator=(const egp_GraphMetric&) { return *this; }

// Calling the metric forwards to the sim of the derived class.
float egp_GraphMetric::operator()(const egp_Graph& graph1A, const egp_Graph& graph2A) const {
  return sim(graph1A, graph2A);
}

ebs_Object& egp_StdGraphMetric::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<egp_StdGraphMetric>(
      *this, objectA, stdGraphMetricRow(),
      "ebs_Object& egp_StdGraphMetric::operator=( const ebs_Object& objectA ) ");
}

const ebs_ClassId& egp_StdGraphMetric::pid() const { return stdGraphMetricRow(); }

esm_OutStream& egp_StdGraphMetric::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kFitVersion, true);
  return outA;
}

esm_InStream& egp_StdGraphMetric::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kFitVersion, true);
  return inA;
}

egp_GraphMetric& egp_StdGraphMetric::operator=(const egp_GraphMetric& metricA) {
  egp_StdGraphMetric::operator=(static_cast<const ebs_Object&>(metricA));
  return *this;
}

egp_StdGraphMetric& egp_StdGraphMetric::operator=(const egp_StdGraphMetric&) { return *this; }

float egp_StdGraphMetric::sim(const egp_Graph& graph1A, const egp_Graph& graph2A) const {
  // ebs_objectAs gives nullptr for a graph that is not an egp_SpatialGraph; both results are
  // checked before egp_sim runs.
  const egp_SpatialGraph* graph1 = ebs_objectAs<egp_SpatialGraph>(graph1A, spatialGraphRow());
  const egp_SpatialGraph* graph2 = ebs_objectAs<egp_SpatialGraph>(graph2A, spatialGraphRow());
  if (graph1 == nullptr || graph2 == nullptr) {
    throw ert_Error("%s:\nboth graphs must be egp_SpatialGraph",
                    "float egp_StdGraphMetric::sim( const egp_Graph& graph1A, const egp_Graph& "
                    "graph2A ) const");
  }
  return egp_sim(*graph1, *graph2);
}
