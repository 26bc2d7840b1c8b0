/*
 * Keeps a radius vector, radiusArrE, beside the point array inherited from ege_Cluster2D, so each
 * point is a disc. Point counts change through the size() override, which resizes the radii with
 * the points, or, in add(cluster), by sizing both arrays directly. Scaling, rescaling and
 * transform multiply the radii first and then let ege_Cluster2D move the points. The record is the
 * cluster's record followed by a version line and the radius vector, and reading checks the two
 * counts against each other.
 */
#include "vision/zendrik_legacy/ege/BallCluster2D.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/ebs/ObjectCollection.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/ege/ClassRegistry.h"
#include "vision/zendrik_legacy/ege/ClusterRows.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"

namespace {

constexpr int32 kBallClusterVersion = 100;

// Row 4 of the ege table, the 0x3004 ball cluster class; the pid and every type check in this file
// use it.
inline const ebs_ClassId& ballClusterRow() { return ege_classIdArrG[4]; }
inline const ebs_ClassId& float2DMatRow() { return ets_classIdArrG[0x0A]; }
inline const ebs_ClassId& float2DAltRow() { return ets_classIdArrG[0x1F]; }

// The square root of the magnitude of the map's determinant: a mirroring
// map keeps the radii positive.
float areaFactor(const ets_VectorMap2D& mapA) {
  // The ets_Float2DAlt test comes first, and only its matrix enters, not the translation. Example:
  // 2·R(θ) has determinant 4, so radii double; diag(-3, 3) has determinant -9 and gives factor 3.
  if (const ets_Float2DAlt* alt = ebs_objectAs<ets_Float2DAlt>(mapA, float2DAltRow())) {
    return std::sqrt(std::fabs(alt->matE.det()));
  }
  if (const ets_Float2DMat* mat = ebs_objectAs<ets_Float2DMat>(mapA, float2DMatRow())) {
    return std::sqrt(std::fabs(mat->det()));
  }
  return 1.0f;
}

}  // namespace

// The counter base is default-constructed, not copied; points and radii come from the assignment,
// which here runs ege_BallCluster2D's own operator=.
ege_BallCluster2D::ege_BallCluster2D(const ege_BallCluster2D& clusterA)
    : ert_RefCounter(), ebs_Object(clusterA), ege_Cluster2D() {
  *this = clusterA;
}

ege_BallCluster2D::ege_BallCluster2D(const ebs_Object& objectA) { *this = objectA; }

ege_BallCluster2D::ege_BallCluster2D(const char* fileA) { ebs_Object::read(fileA); }

ebs_Object& ege_BallCluster2D::operator=(const ebs_Object& objectA) {
  // The ball test must come first: a ball cluster is also a 2D cluster and would lose its radii in
  // the branch below.
  if (const ege_BallCluster2D* ball = ebs_objectAs<ege_BallCluster2D>(objectA, ballClusterRow())) {
    return *this = *ball;
  }
  if (const ege_Cluster2D* cluster = ebs_objectAs<ege_Cluster2D>(objectA, cluster2DRow())) {
    return *this = *cluster;
  }
  ebs_refuseConversion("ebs_Object& ege_BallCluster2D::operator=( const ebs_Object& objectA )",
                       objectA.pid(), pid());
}

ege_BallCluster2D& ege_BallCluster2D::operator=(const ege_BallCluster2D& clusterA) {
  if (this == &clusterA) return *this;
  radiusArrE = clusterA.radiusArrE;
  ege_Cluster2D::operator=(static_cast<const ege_Cluster2D&>(clusterA));
  return *this;
}

ege_Cluster2D& ege_BallCluster2D::operator=(const ege_Cluster2D& clusterA) {
  if (const ege_BallCluster2D* ball = ebs_objectAs<ege_BallCluster2D>(clusterA, ballClusterRow())) {
    return *this = *ball;
  }
  // A plain cluster gives only its points; through the size() override the radii shrink to the new
  // count or, when it exceeds the radius storage, all become 0.
  return ege_Cluster2D::operator=(clusterA);
}

const ebs_ClassId& ege_BallCluster2D::pid() const { return ballClusterRow(); }

esm_OutStream& ege_BallCluster2D::write(esm_OutStream& outA) const {
  ege_Cluster2D::write(outA);
  // The ball part follows the whole cluster record, whose header already names the ball class
  // because ege_Cluster2D::write uses the virtual pid().
  ebs_version(outA, ballClusterRow(), kBallClusterVersion, false);
  if (outA.ascii()) outA.write("radius arr = ");
  radiusArrE.write(outA);
  if (outA.ascii()) outA.write('\n');
  return outA;
}

esm_InStream& ege_BallCluster2D::read(esm_InStream& inA) {
  free();
  ege_Cluster2D::read(inA);
  ebs_version(inA, ballClusterRow(), kBallClusterVersion, false);
  if (inA.ascii()) inA.check("radius arr =");
  // Reading into a local keeps radiusArrE from ever taking a vector whose count differs from the
  // points'; "size = 1 ( 2.5 )" for two points fails with "1 radii for 2 points".
  ets_FloatVec radii;
  radii.read(inA);
  if (radii.size() != size()) {
    inA.parseError(
        "esm_InStream& ege_BallCluster2D::read( esm_InStream& inA ): %i radii for %i "
        "points",
        radii.size(), size());
  }
  radiusArrE = radii;
  return inA;
}

void ege_BallCluster2D::free() {
  ege_Cluster2D::free();
  radiusArrE.free();
}

void ege_BallCluster2D::size(int32 sizeA) {
  ege_Cluster2D::size(sizeA);
  // The allocated size is taken before resizing: when the new count exceeds it, every radius, not
  // only the new ones, becomes 0. Example: two discs grown to 3 give radii 0, 0, 0; shrunk to 1
  // they keep the first.
  int32 allocated = radiusArrE.allocatedSize();
  radiusArrE.size(sizeA, false);
  if (allocated < sizeA) radiusArrE.init(0.0f);
}

ege_BallCluster2D& ege_BallCluster2D::add(const ets_Float2DVec& pointA) {
  return add(pointA, 0.0f);
}

ege_BallCluster2D& ege_BallCluster2D::add(const ets_Float2DVec& pointA, float radiusA) {
  // The points grow through size(), whose growth the cluster's add undoes
  // by assigning a clone back, so the radii come through with the points.
  ege_Cluster2D::add(pointA);
  radiusArrE[size() - 1] = radiusA;
  return *this;
}

ege_BallCluster2D& ege_BallCluster2D::add(const ege_Cluster2D& clusterA) {
  // Self-addition goes through a copy, since after the resizing below clusterA.size() would
  // already be the doubled count and the loop would read past the former points.
  if (&clusterA == this) {
    ege_BallCluster2D copy(*this);
    return add(copy);
  }
  const ege_BallCluster2D* ball = ebs_objectAs<ege_BallCluster2D>(clusterA, ballClusterRow());
  int32 count = size();
  int32 total = count + clusterA.size();
  // Both arrays are sized directly with true, which keeps their contents, instead of through the
  // size() override, which would zero every radius once the count outgrew the radius storage.
  radiusArrE.size(total, true);
  ert_TmplArr<ets_Float2DVec>::size(total, true);
  for (int32 k = 0; k < clusterA.size(); ++k) {
    (*this)[count + k] = clusterA[k];
    radiusArrE[count + k] = ball != nullptr ? ball->radiusArrE[k] : 0.0f;
  }
  return *this;
}

ege_BallCluster2D& ege_BallCluster2D::create(float x0A, float y0A, int32 nxA, int32 nyA, float dxA,
                                             float dyA, float) {
  ege_Cluster2D::create(x0A, y0A, nxA, nyA, dxA, dyA);
  return *this;
}

ege_BallCluster2D& ege_BallCluster2D::create(int32 nxA, int32 nyA, const ets_FloatRect& rectA,
                                             float) {
  ege_Cluster2D::create(nxA, nyA, rectA);
  return *this;
}

ege_BallCluster2D& ege_BallCluster2D::copyElement(int32 iA, const ege_Cluster2D& clusterA,
                                                  int32 kA) {
  ege_Cluster2D::copyElement(iA, clusterA, kA);
  // A plain source leaves radius iA as it was; the base call has already checked both indices.
  if (const ege_BallCluster2D* ball = ebs_objectAs<ege_BallCluster2D>(clusterA, ballClusterRow())) {
    radiusArrE[iA] = ball->radiusArrE[kA];
  }
  return *this;
}

ets_FloatRect ege_BallCluster2D::boundingBox(int32 iA) const {
  ege_checkIndex(iA, size(), "ets_FloatRect ege_BallCluster2D::boundingBox( int32 indexA ) const");
  // The rectangle is centred on the point: the disc at (1, 2) with radius 2.5 spans x from -1.5 to
  // 3.5 and y from -0.5 to 4.5.
  float side = 2.0f * radiusArrE[iA];
  return ets_FloatRect((*this)[iA], side, side);
}

void ege_BallCluster2D::scaleRadii(float factorA) {
  for (int32 i = 0; i < radiusArrE.size(); ++i) radiusArrE[i] *= factorA;
}

ege_BallCluster2D& ege_BallCluster2D::scale(float factorA, const ets_Float2DVec& centerA) {
  scaleRadii(factorA);
  ege_Cluster2D::scale(factorA, centerA);
  return *this;
}

ege_BallCluster2D& ege_BallCluster2D::scale(float factorA) { return scale(factorA, center()); }

ege_BallCluster2D& ege_BallCluster2D::rescale(const ege_Object2D& srcA,
                                              const ets_FloatRect& sectionA, float widthA,
                                              float heightA) {
  const ets_Float2DVec& lo = sectionA.vecMinE;
  const ets_Float2DVec& hi = sectionA.vecMaxE;
  // Mean of the two axis factors: a 10 by 20 section onto 100 x 100 gives 0.5 (10 + 5) = 7.5, so
  // radius 2.5 becomes 18.75.
  scaleRadii(0.5f * (widthA / (hi.xE - lo.xE) + heightA / (hi.yE - lo.yE)));
  ege_Cluster2D::rescale(srcA, sectionA, widthA, heightA);
  return *this;
}

ege_BallCluster2D& ege_BallCluster2D::invRescale(const ege_Object2D& srcA,
                                                 const ets_FloatRect& sectionA, float widthA,
                                                 float heightA) {
  const ets_Float2DVec& lo = sectionA.vecMinE;
  const ets_Float2DVec& hi = sectionA.vecMaxE;
  // The mean of the inverse factors, 0.5 (0.1 + 0.2) = 0.15 for that section, which differs from 1
  // / 7.5, so after rescale this turns 18.75 into 2.8125.
  scaleRadii(0.5f * ((hi.xE - lo.xE) / widthA + (hi.yE - lo.yE) / heightA));
  ege_Cluster2D::invRescale(srcA, sectionA, widthA, heightA);
  return *this;
}

ege_BallCluster2D& ege_BallCluster2D::transform(const ets_VectorMap2D& mapA) {
  scaleRadii(areaFactor(mapA));
  ege_Cluster2D::transform(mapA);
  return *this;
}

void ege_BallCluster2D::paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const {
  egr_GraphicsPtr graphics;
  graphics = graphicsA.clone();
  graphics->color(0, 255, 0);
  for (int32 i = 0; i < size(); ++i) {
    // Coordinates round half up before the offset is added, while the radius truncates: (1, 2)
    // radius 2.5 with offset (10, 20) draws radius 2 at (11, 22).
    int32 x = ebs_truncToInt32(std::floor((*this)[i].xE + 0.5) + xA);
    int32 y = ebs_truncToInt32(std::floor((*this)[i].yE + 0.5) + yA);
    graphics->drawBall(x, y, ebs_truncToInt32(radiusArrE[i]));
  }
}

// ---------------------------------------------------------------------------
// ege_BallCluster2DPtr

ege_BallCluster2DPtr& ege_BallCluster2DPtr::operator=(const ebs_ObjectPtr& ptrA) {
  ebs_assignTypedPtr(*this, ptrA, ballClusterRow(), "ege_BallCluster2DPtr");
  return *this;
}

ege_BallCluster2DPtr& ege_BallCluster2DPtr::load(esm_InStream& inA) {
  // Unlike ege_Object2DPtr::load, no class is read ahead; the object is always a new ball cluster.
  adopt(new ege_BallCluster2D());
  ptr()->read(inA);
  return *this;
}

ege_BallCluster2DPtr& ege_BallCluster2DPtr::load(const char* fileA) {
  loadFile(fileA, "ege_BallCluster2DPtr::load: could not open %s",
           [&](esm_InStream& inA) { load(inA); });
  return *this;
}
