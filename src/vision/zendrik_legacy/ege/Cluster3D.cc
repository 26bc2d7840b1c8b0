/*
 * Implements the 3D counterparts of the 2D point sets: ege_Object3D, an abstract 3D object whose
 * record is only a class header, and ege_Cluster3D, an index-ordered list of 3D points in which
 * point k of one cluster pairs with point k of another. A cluster record is the Object3D header,
 * then a version number, then the points, all written through shared ege_ helpers, so read() must
 * follow the same order as write(). Centre, expansion, moves, scaling, differences and distances
 * also go through those shared templates. alt() fits a transform of a requested kind from centred
 * point pairs and falls back to simpler kinds when there are too few points. ege_rigidAlt fits a
 * scaled rotation from 3D points onto 2D points, and the pointer classes assign, create or load
 * objects by class id.
 */
#include "vision/zendrik_legacy/ege/Cluster3D.h"

#include <cfloat>
#include <algorithm>
#include <cmath>

#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/ege/ClassRegistry.h"
#include "vision/zendrik_legacy/ege/Cluster2D.h"
#include "vision/zendrik_legacy/ege/ClusterRows.h"
#include "vision/zendrik_legacy/ege/RBFMap.h"
#include "vision/zendrik_legacy/esm/OutStreamRef.h"
#include "vision/zendrik_legacy/est/Svd.h"
#include "vision/zendrik_legacy/ets/FloatMat.h"

namespace {

// The class id of ege_Object3D from the shared class-id table; pid(), the record header, the
// conversion check in operator= and the pointer checks all use this one id.
const ebs_ClassId& object3DRow() { return ege_classIdArrG[5]; }

// Written by both the Object3D header and the cluster record, and checked again on reading, so
// both sides must use the same number.
constexpr int32 kCluster3DVersion = 100;
// More rings than this on one sphere are refused.
constexpr double kMaxSphereRings = 16777216.0;

// Copies the top-left 3 x 3 entries row by row, so matA must have at least three rows and three
// columns.
ets_Float3DMat fromFloatMat(const ets_FloatMat& matA) {
  return ets_Float3DMat(matA[0][0], matA[0][1], matA[0][2], matA[1][0], matA[1][1], matA[1][2],
                        matA[2][0], matA[2][1], matA[2][2]);
}

ets_Float3DMat diagonalMat(float xA, float yA, float zA) {
  return ets_Float3DMat(xA, 0, 0, 0, yA, 0, 0, 0, zA);
}

// The 3 x 3 float sums of the products a_r b_c over the point pairs.
ets_FloatMat moments(const std::vector<ets_Float3DVec>& aA, const std::vector<ets_Float3DVec>& bA) {
  // Accumulated in float; entry [r][c] is the sum over i of coordinate r of aA[i] times coordinate
  // c of bA[i], so moments(d, d) is symmetric and moments(e, d) is the cross term.
  ets_FloatMat sums(3, 3);
  sums.init(0.0f);
  // Loops over aA only, so bA must have at least as many entries as aA.
  for (size_t i = 0; i < aA.size(); ++i) {
    for (int32 r = 0; r < 3; ++r) {
      for (int32 c = 0; c < 3; ++c) sums[r][c] += ege_coord(aA[i], r) * ege_coord(bA[i], c);
    }
  }
  return sums;
}

// The transform with matrix matA that maps the centre c1 onto c2.
ets_Float3DAlt centredAlt3D(const ets_Float3DMat& matA, const ets_Float3DVec& c1A,
                            const ets_Float3DVec& c2A) {
  // The translation c2 - M c1 makes p map to M (p - c1) + c2; for example M = 2I, c1 = (1, 0, 0)
  // and c2 = (0, 0, 0) give translation (-2, 0, 0), and c1 goes to (0, 0, 0).
  return ets_Float3DAlt(c2A - matA * c1A, matA);
}

}  // namespace

// ---------------------------------------------------------------------------
// ege_Object3D

ebs_Object& ege_Object3D::operator=(const ebs_Object& objectA) {
  // Accepts any class whose id is, or derives from, the Object3D id; nothing is copied because the
  // base has no data.
  if (!objectA.pid().is(object3DRow())) {
    ebs_refuseConversion("ebs_Object& ege_Object3D::operator=( const ebs_Object& objectA )",
                         objectA.pid(), object3DRow());
  }
  return *this;
}

ege_Object3D& ege_Object3D::operator=(const ege_Object3D&) { return *this; }

bool ege_Object3D::operator==(const ebs_Object& objectA) const {
  // Only the class ids are compared; derived classes compare their data themselves.
  return objectA.pid().id() == pid().id();
}

const ebs_ClassId& ege_Object3D::pid() const { return object3DRow(); }

esm_OutStream& ege_Object3D::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, object3DRow(), kCluster3DVersion, false);
  return outA;
}

esm_InStream& ege_Object3D::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, object3DRow(), kCluster3DVersion, false);
  return inA;
}

void ege_Object3D::paint(const egr_Graphics&, int32, int32) const {
  // The base class has nothing to draw, so every call that reaches this version throws.
  throw ert_NotImplementedError("ege_Object3D::paint( egr_Graphics&, int32, int32 ): not implemented");
}

void ege_Object3D::paint(const egr_Graphics& graphicsA, const ets_Int2DVec& vecA) const {
  // Forwards to the virtual (x, y) overload, so a derived class needs to override only that one.
  paint(graphicsA, vecA.xE, vecA.yE);
}

// ---------------------------------------------------------------------------
// ege_Cluster3D: construction, records, storage

ege_Cluster3D::ege_Cluster3D(const ege_Cluster3D& clusterA)
    : ert_RefCounter(), ebs_Object(clusterA), ege_Object3D(clusterA), ert_TmplArr<ets_Float3DVec>() {
  *this = clusterA;
}

// Goes through operator=(const ebs_Object&), so the object must be a 3D or 2D cluster.
ege_Cluster3D::ege_Cluster3D(const ebs_Object& objectA) { *this = objectA; }

ege_Cluster3D::ege_Cluster3D(const ege_Cluster2D& clusterA) { *this = clusterA; }

ebs_Object& ege_Cluster3D::operator=(const ebs_Object& objectA) {
  // A 3D cluster is tried first and a 2D cluster second, so each gets its own operator=.
  if (const ege_Cluster3D* cluster = ebs_objectAs<ege_Cluster3D>(objectA, cluster3DRow())) {
    return *this = *cluster;
  }
  if (const ege_Cluster2D* cluster = ebs_objectAs<ege_Cluster2D>(objectA, cluster2DRow())) {
    return *this = *cluster;
  }
  ebs_refuseConversion("ebs_Object& ege_Cluster3D::operator=( const ebs_Object& objectA )",
                       objectA.pid(), pid());
}

ege_Cluster3D& ege_Cluster3D::operator=(const ege_Cluster3D& clusterA) {
  if (this == &clusterA) return *this;
  // The points are copied one by one after size(); a self-assignment returns before size() is
  // called.
  size(clusterA.size());
  for (int32 i = 0; i < clusterA.size(); ++i) (*this)[i] = clusterA[i];
  return *this;
}

ege_Cluster3D& ege_Cluster3D::operator=(const ege_Cluster2D& clusterA) {
  size(clusterA.size());
  // Each point is built by ets_Float3DVec's conversion from the 2D point.
  for (int32 i = 0; i < clusterA.size(); ++i) (*this)[i] = ets_Float3DVec(clusterA[i]);
  return *this;
}

// Overwrites only x and y of each point and keeps every z; the two clusters must already have the
// same size.
void ege_Cluster3D::xy(const ege_Cluster2D& clusterA) {
  if (clusterA.size() != size()) {
    throw ert_Error(
        "void ege_Cluster3D::xy( const ege_Cluster2D& cluster2DA ): *this and clusterA differ in "
        "size (%i vs. %i)",
        size(), clusterA.size());
  }
  for (int32 i = 0; i < size(); ++i) {
    (*this)[i].xE = clusterA[i].xE;
    (*this)[i].yE = clusterA[i].yE;
  }
}

bool ege_Cluster3D::operator==(const ebs_Object& objectA) const {
  // Class id first, so a derived class with the same points is unequal; then the same size, then
  // each point by ets_Float3DVec::operator==.
  if (objectA.pid().id() != pid().id()) return false;
  const ege_Cluster3D* other = dynamic_cast<const ege_Cluster3D*>(&objectA);
  if (other == nullptr || other->size() != size()) return false;
  for (int32 i = 0; i < size(); ++i) {
    if (!((*this)[i] == (*other)[i])) return false;
  }
  return true;
}

const ebs_ClassId& ege_Cluster3D::pid() const { return cluster3DRow(); }

esm_OutStream& ege_Cluster3D::write(esm_OutStream& outA) const {
  ege_Object3D::write(outA);
  // The label is written only in ASCII; read() checks the same words without the trailing space,
  // so the two must change together.
  if (outA.ascii()) outA.write("version nr. of ege_Cluster3D = ");
  ebs_version(outA, pid(), kCluster3DVersion, true);
  ege_writePoints(outA, *this);
  return outA;
}

esm_InStream& ege_Cluster3D::read(esm_InStream& inA) {
  ege_Object3D::read(inA);
  if (inA.ascii()) inA.check("version nr. of ege_Cluster3D =");
  ebs_version(inA, pid(), kCluster3DVersion, true);
  ege_readPoints(inA, *this);
  return inA;
}

void ege_Cluster3D::free() { ert_TmplArr<ets_Float3DVec>::free(); }

void ege_Cluster3D::size(int32 sizeA) { ert_TmplArr<ets_Float3DVec>::size(sizeA, false); }

ege_Cluster3D& ege_Cluster3D::add(const ets_Float3DVec& pointA) { return ege_addPoint(*this, pointA); }

ege_Cluster3D& ege_Cluster3D::add(const ege_Cluster3D& clusterA) {
  return ege_addCluster(*this, clusterA);
}

ege_Cluster3D& ege_Cluster3D::copyElement(int32 iA, const ege_Cluster3D& clusterA, int32 kA) {
  const char* function =
      "ege_Cluster3D& ege_Cluster3D::copyElement( int32 indexA, const ege_Cluster3D& clusterA, "
      "int32 index2A )";
  // Both indices are checked before anything is written, so a bad index leaves the cluster
  // unchanged.
  ege_checkIndex(iA, size(), function);
  ege_checkIndex(kA, clusterA.size(), function);
  (*this)[iA] = clusterA[kA];
  return *this;
}

ege_Cluster3D& ege_Cluster3D::subCluster(const ege_Cluster3D& clusterA,
                                         const ebs_IntArr& indexArrA) {
  return ege_subCluster(*this, clusterA, indexArrA,
                        "ege_Cluster3D& ege_Cluster3D::subCluster( const ege_Cluster3D& clusterA, "
                        "const ebs_IntArr& indexArrA )");
}

ege_Cluster3D& ege_Cluster3D::create(float x0A, float y0A, float z0A, int32 nxA, int32 nyA,
                                     int32 nzA, float dxA, float dyA, float dzA) {
  // The product is formed in 64 bits, so e.g. 2000 x 2000 x 1000 = 4e9 is seen as over the int32
  // limit instead of wrapping.
  int64 count = static_cast<int64>(nxA) * nyA * nzA;
  // Negative counts are refused; a zero count is allowed and leaves the cluster empty.
  if (nxA < 0 || nyA < 0 || nzA < 0 || count > 0x7FFFFFFF) {
    throw ert_RangeError(
        "ege_Cluster3D& ege_Cluster3D::create( float x0A, float y0A, float z0A, int32 nxA, int32 "
        "nyA, int32 nzA, float dxA, float dyA, float dzA ): a lattice of %i x %i x %i points is "
        "out of range",
        nxA, nyA, nzA);
  }
  free();
  size(static_cast<int32>(count));
  for (int32 i = 0; i < nzA; ++i) {
    for (int32 j = 0; j < nyA; ++j) {
      // x runs fastest, then y, then z: with nx = 2 and ny = 3, point (k = 1, j = 2, i = 3) lands
      // at (3 * 3 + 2) * 2 + 1 = 23.
      for (int32 k = 0; k < nxA; ++k) {
        (*this)[(i * nyA + j) * nxA + k] = ets_Float3DVec(x0A + k * dxA, y0A + j * dyA, z0A + i * dzA);
      }
    }
  }
  return *this;
}

ege_Cluster3D& ege_Cluster3D::create(float x0A, float y0A, float z0A, int32 nxA, int32 nyA,
                                     int32 nzA, float stepA) {
  return create(x0A, y0A, z0A, nxA, nyA, nzA, stepA, stepA, stepA);
}

ege_Cluster3D& ege_Cluster3D::createSphere(float rA, float dA, float sA) {
  // Starts at latitude pi/2, so rings go from the top of the sphere (largest y) down towards
  // -pi/2.
  const float pi2 = 1.5707964f;
  // The angle between neighbouring rings, chosen so neighbouring rings lie sA apart along the
  // sphere surface.
  float step = sA / rA;
  // The negated comparison also rejects a NaN step; the ring count pi / step is limited to
  // kMaxSphereRings.
  if (!(step > 0.0f) || M_PI / step > kMaxSphereRings) {
    throw ert_RangeError(
        "ege_Cluster3D& ege_Cluster3D::createSphere( float radiusA, float distA, float "
        "stepA ): the ring step %g of radius %g is out of range",
        sA, rA);
  }
  // The sphere replaces any earlier points instead of adding to them.
  size(0);
  for (float theta = pi2; static_cast<double>(theta) > -M_PI / 2; theta -= step) {
    // rho is the ring radius and the circumference 2 pi rho divided by dA gives the point count; r
    // = 10, d = 1 at theta = 0 gives 62.8, so 62 points.
    float rho = std::cos(theta) * rA;
    double ringPoints = (rho + rho) * M_PI / dA;
    // Written as a negated test so that infinity (dA = 0) and NaN are refused along with counts at
    // or above 2^31.
    if (!(ringPoints < 2147483648.0)) {
      throw ert_RangeError(
          "ege_Cluster3D& ege_Cluster3D::createSphere( float radiusA, float distA, float "
          "stepA ): the point distance %g of radius %g is out of range",
          dA, rA);
    }
    int32 n = static_cast<int32>(ringPoints);
    // Rings near the poles, where rho is too small for one point, are skipped.
    if (n <= 0) continue;
    float phiStep = static_cast<float>(2 * M_PI / n);
    float y = std::sin(theta) * rA;
    float phi = 0.0f;
    // The axis of the sphere is y; each ring lies in the x-z plane at height r sin(theta).
    for (int32 k = 0; k < n; ++k, phi += phiStep) {
      add(ets_Float3DVec(std::cos(phi) * rho, y, std::sin(phi) * rho));
    }
  }
  return *this;
}

// ---------------------------------------------------------------------------
// ege_Cluster3D: geometry

ets_Float3DVec ege_Cluster3D::center() const { return ege_centerOf(*this); }

ets_FloatRect ege_Cluster3D::boundingBoxXY() const {
  if (size() == 0) return ets_FloatRect(0, 0, 0, 0);
  float lo[2] = {FLT_MAX, FLT_MAX};
  float hi[2] = {-FLT_MAX, -FLT_MAX};
  for (int32 i = 0; i < size(); ++i) {
    for (int32 k = 0; k < 2; ++k) {
      float value = ege_coord((*this)[i], k);
      if (value < lo[k]) lo[k] = value;
      if (value > hi[k]) hi[k] = value;
    }
  }
  // The extremes pass through ebs_truncToInt32 and an ets_IntRect before becoming a float
  // rectangle, so the box corners are whole numbers.
  return ets_FloatRect(ets_IntRect(ebs_truncToInt32(lo[0]), ebs_truncToInt32(lo[1]),
                                   ebs_truncToInt32(hi[0]), ebs_truncToInt32(hi[1])));
}

float ege_Cluster3D::expansion() const { return ege_expansionOf(*this); }

ets_Float3DMat ege_Cluster3D::covMat() const {
  // The same sums as the 2D covMat: centred products, not divided by N.
  std::vector<ets_Float3DVec> d = ege_centred(*this, center());
  return fromFloatMat(moments(d, d));
}

ets_Float3DVecArr ege_Cluster3D::operator-(const ege_Cluster3D& clusterA) const {
  return ege_differences<ets_Float3DVecArr>(
      *this, clusterA,
      "ets_Float3DVecArr ege_Cluster3D::operator-( const ege_Cluster3D& clusterA ) const");
}

ebs_FloatArr& ege_Cluster3D::distance2Arr(const ege_Cluster3D& clusterA,
                                          ebs_FloatArr& distanceArrA) const {
  ege_distance2Arr(*this, clusterA, distanceArrA,
                   "ebs_FloatArr& ege_Cluster3D::distance2Arr( const ege_Cluster3D& clusterA, "
                   "ebs_FloatArr& distArrA ) const");
  return distanceArrA;
}

ebs_FloatArr ege_Cluster3D::distance2Arr(const ege_Cluster3D& clusterA) const {
  ebs_FloatArr result;
  distance2Arr(clusterA, result);
  return result;
}

ebs_IntArr& ege_Cluster3D::indexArrZLarger(float zA, ebs_IntArr& indexArrA) const {
  // Collects the indices of points whose z is strictly greater than zA; points with z equal to zA
  // are left out.
  ege_indexArr(*this, indexArrA, [&](const ets_Float3DVec& pA) { return pA.zE > zA; });
  return indexArrA;
}

ebs_IntArr ege_Cluster3D::indexArrZLarger(float zA) const {
  ebs_IntArr result;
  return indexArrZLarger(zA, result);
}

// ---------------------------------------------------------------------------
// ege_Cluster3D: moves and maps

ege_Cluster3D& ege_Cluster3D::moveX(float dxA) {
  ege_moveCoord(*this, 0, dxA);
  return *this;
}

ege_Cluster3D& ege_Cluster3D::moveY(float dyA) {
  ege_moveCoord(*this, 1, dyA);
  return *this;
}

ege_Cluster3D& ege_Cluster3D::moveZ(float dzA) {
  ege_moveCoord(*this, 2, dzA);
  return *this;
}

// Applied as three separate passes over the points, one coordinate at a time.
ege_Cluster3D& ege_Cluster3D::move(const ets_Float3DVec& vecA) {
  moveX(vecA.xE);
  moveY(vecA.yE);
  return moveZ(vecA.zE);
}

ege_Cluster3D& ege_Cluster3D::move(const ets_Float3DVecArr& arrA) {
  ege_movePoints(*this, arrA, false,
                 "ege_Cluster3D& ege_Cluster3D::move( const ets_Float3DVecArr& vecArrA )");
  return *this;
}

ege_Cluster3D& ege_Cluster3D::invMove(const ets_Float3DVecArr& arrA) {
  ege_movePoints(*this, arrA, true,
                 "ege_Cluster3D& ege_Cluster3D::invMove( const ets_Float3DVecArr& vecArrA )");
  return *this;
}

ege_Cluster3D& ege_Cluster3D::moveXY(const ets_Float2DVecArr& arrA) {
  // The list must hold exactly one offset per point; z is left unchanged.
  ege_checkListSize(arrA.size(), size(),
                    "ege_Cluster3D& ege_Cluster3D::moveXY( const ets_Float2DVecArr& vecArrA )");
  for (int32 i = 0; i < size(); ++i) {
    (*this)[i].xE += arrA[i].xE;
    (*this)[i].yE += arrA[i].yE;
  }
  return *this;
}

ege_Cluster3D& ege_Cluster3D::scale(float factorA, const ets_Float3DVec& centerA) {
  // Each coordinate is scaled about the matching coordinate of the centre, so the centre itself
  // stays in place.
  for (int32 k = 0; k < 3; ++k) ege_scaleCoord(*this, k, factorA, ege_coord(centerA, k));
  return *this;
}

ege_Cluster3D& ege_Cluster3D::scaleX(float factorA, float centerA) {
  ege_scaleCoord(*this, 0, factorA, centerA);
  return *this;
}

ege_Cluster3D& ege_Cluster3D::scaleY(float factorA, float centerA) {
  ege_scaleCoord(*this, 1, factorA, centerA);
  return *this;
}

ege_Cluster3D& ege_Cluster3D::scaleZ(float factorA, float centerA) {
  ege_scaleCoord(*this, 2, factorA, centerA);
  return *this;
}

ege_Cluster3D& ege_Cluster3D::rotatePlane(int32 k1A, int32 k2A, float angleA,
                                          const ets_Float3DVec& centerA) {
  // The centre and the difference of each point from it are kept in double, and the result is
  // rounded back to float once per coordinate.
  double s = std::sin(angleA);  // the single-precision sine and cosine
  double c = std::cos(angleA);
  double c1 = ege_coord(centerA, k1A);
  double c2 = ege_coord(centerA, k2A);
  for (int32 i = 0; i < size(); ++i) {
    float& a = ege_coord((*this)[i], k1A);
    float& b = ege_coord((*this)[i], k2A);
    double da = a - ege_coord(centerA, k1A);
    double db = b - ege_coord(centerA, k2A);
    a = static_cast<float>(da * c - db * s + c1);
    // With angle pi/2 about the origin, rotateZ takes (1, 0, 0) to approximately (0, 1, 0): da =
    // 1, db = 0, so a = cos and b = sin.
    b = static_cast<float>(da * s + db * c + c2);
  }
  return *this;
}

ege_Cluster3D& ege_Cluster3D::rotateX(float angleA, const ets_Float3DVec& centerA) {
  // The coordinate pairs (y, z), (z, x) and (x, y) fix the turning sense of each axis by the
  // right-hand order.
  return rotatePlane(1, 2, angleA, centerA);
}

ege_Cluster3D& ege_Cluster3D::rotateY(float angleA, const ets_Float3DVec& centerA) {
  return rotatePlane(2, 0, angleA, centerA);
}

ege_Cluster3D& ege_Cluster3D::rotateZ(float angleA, const ets_Float3DVec& centerA) {
  return rotatePlane(0, 1, angleA, centerA);
}

ege_Cluster3D& ege_Cluster3D::transform(const ets_VectorMap3D& mapA) {
  for (int32 i = 0; i < size(); ++i) {
    ets_Float3DVec mapped;
    // The result goes to a separate vector first, so the map never writes into the point it is
    // reading.
    mapA.map((*this)[i], mapped);
    (*this)[i] = mapped;
  }
  return *this;
}

void ege_Cluster3D::paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const {
  ege_paintPoints(*this, graphicsA, xA, yA);
}

// ---------------------------------------------------------------------------
// ege_Cluster3D: alignment

ets_Float3DAlt ege_Cluster3D::alt(const ege_Cluster3D& clusterA, ets_AltType altTypeA) const {
  const char* function =
      "ets_Float3DAlt ege_Cluster3D::alt( const ege_Cluster3D& clusterA, ets_AltType altTypeA ) "
      "const";
  ets_Float3DAlt result;
  result.setIdentity();
  int32 n = size();
  if (clusterA.size() != n) {
    throw ert_Error("%s: clusterA.size() = '%i' differs from size() = '%i' ", function,
                    clusterA.size(), n);
  }
  int32 kind = altTypeA;
  // The kinds fall back one after another: LINEAR with 2 points becomes RIGID and then
  // TRANS_SCALE, which stays because 2 is not below 2; a single point ends at TRANS.
  if (kind == ets_LINEAR && n < 4) kind = ets_RIGID;
  if (kind == ets_RIGID && n < 3) kind = ets_TRANS_SCALE;
  if (kind == ets_TRANS_SCALE && n < 2) kind = ets_TRANS;
  // An empty pair or the identity kind returns the identity set up above.
  if (n == 0 || kind == ets_IDENTITY) return result;

  ets_Float3DVec c1 = center();
  ets_Float3DVec c2 = clusterA.center();
  std::vector<ets_Float3DVec> d = ege_centred(*this, c1);
  std::vector<ets_Float3DVec> e = ege_centred(clusterA, c2);
  switch (kind) {
    case ets_TRANS:
      result.vecE = c2 - c1;
      return result;
    case ets_TRANS_SCALE: {
      // One uniform factor from the centred spreads; the translation c2 - s c1 takes the source
      // centre onto the target centre.
      float s = ege_spreadRatio(d, e);
      ets_Float3DVec scaledCenter = c1;
      scaledCenter *= s;
      return ets_Float3DAlt(c2 - scaledCenter, diagonalMat(s, s, s));
    }
    case ets_RIGID: {
      ets_FloatMat u;
      ebs_FloatArr w;
      ets_FloatMat v;
      // The rotation comes from the SVD of the cross sums (target x source): U V transposed, then
      // scaled by the spread ratio.
      est_svd(moments(e, d), u, w, v);
      ets_Float3DMat m = fromFloatMat(u * v.transposed());
      m *= ege_spreadRatio(d, e);
      return centredAlt3D(m, c1, c2);
    }
    case ets_LINEAR: {
      // Least squares: the matrix is (sum e d^T) times the inverse of (sum d d^T), which needs the
      // source points to span all three axes.
      ets_FloatMat b = moments(d, d);
      bool success = false;
      b.invert(&success);
      if (success) return centredAlt3D(fromFloatMat(moments(e, d) * b), c1, c2);
      // A singular source spread is reported on eout, and a uniform scale about the centres is
      // used instead.
      eout.write("no success");
      esm_endl(eout);
      float s = ege_spreadRatio(d, e);
      return centredAlt3D(diagonalMat(s, s, s), c1, c2);
    }
    case ets_TRANS_SCALE_XYZ: {
      float scales[3];
      for (int32 k = 0; k < 3; ++k) {
        float s1 = 0.0f;
        float s2 = 0.0f;
        for (int32 i = 0; i < n; ++i) {
          s1 += ege_coord(d[i], k) * ege_coord(d[i], k);
          s2 += ege_coord(e[i], k) * ege_coord(e[i], k);
        }
        // Each axis gets sqrt(target spread / source spread); when the source spread is below
        // ege_EPSILON, 1e-20 is the divisor instead.
        scales[k] = std::fabs(s1) < ege_EPSILON ? static_cast<float>(std::sqrt(s2 / 1e-20))
                                                 : std::sqrt(s2 / s1);
      }
      return centredAlt3D(diagonalMat(scales[0], scales[1], scales[2]), c1, c2);
    }
    default:
      // Reached for any kind not listed above; the message names the requested kind, not the kind
      // after falling back.
      throw ert_Error("%s: altType '%s' is not handled", function,
                      ets_string(static_cast<ets_AltType>(altTypeA)).cStr());
  }
}

ege_RBFMap3D ege_Cluster3D::map(const ege_Cluster3D& clusterA, ets_AltType altTypeA,
                                 ege_RBFType typeA) const {
  ege_RBFMap3D result;
  result.typeE = typeA;
  result.altTypeE = altTypeA;
  result.srcE = *this;
  result.dstE = clusterA;
  // initialize() is called only after both clusters and both types are set.
  result.initialize();
  return result;
}

ets_Float3DAlt ege_rigidAlt(const ege_Cluster3D& srcA, const ege_Cluster2D& dstA) {
  // The 3D source points and the 2D target points are paired by index, so the counts must match.
  if (srcA.size() != dstA.size()) {
    throw ert_Error("%s:\ncluster-sizes differ",
                    "ets_Float3DAlt ege_rigidAlt( const ege_Cluster3D& srcA, const ege_Cluster2D& "
                    "dstA )");
  }
  ets_Float3DVec cp = srcA.center();
  ets_Float2DVec cq = dstA.center();
  float sxx = 0, sxy = 0, syy = 0, szx = 0, szy = 0, szz = 0;
  ets_Float3DMat b;
  for (int32 k = 0; k < srcA.size(); ++k) {
    ets_Float3DVec d = srcA[k] - cp;
    ets_Float2DVec e = dstA[k] - cq;
    sxx += d.xE * d.xE;
    sxy += d.xE * d.yE;
    syy += d.yE * d.yE;
    szx += d.zE * d.xE;
    szy += d.zE * d.yE;
    szz += d.zE * d.zE;
    // Only the first two rows of b are filled, because the targets have only x and y.
    b.a11E += e.xE * d.xE;
    b.a12E += e.xE * d.yE;
    b.a13E += e.xE * d.zE;
    b.a21E += e.yE * d.xE;
    b.a22E += e.yE * d.yE;
    b.a23E += e.yE * d.zE;
  }
  // When the z spread is tiny next to the x-y spread, the z row and column are replaced by
  // identity so that the normal matrix can still be inverted.
  bool flat = static_cast<double>(sxx) + syy > 1e8 * static_cast<double>(szz);
  ets_Float3DMat a = flat ? ets_Float3DMat(sxx, sxy, 0, sxy, syy, 0, 0, 0, 1)
                          : ets_Float3DMat(sxx, sxy, szx, sxy, syy, szy, szx, szy, szz);
  // The least-squares linear map from the centred 3D points onto the centred 2D points; its two
  // rows are then made orthogonal.
  ets_Float3DMat m = b * a.inverted();
  ets_Float3DVec r1(m.a11E, m.a12E, m.a13E);
  ets_Float3DVec r2(m.a21E, m.a22E, m.a23E);
  ets_Float3DVec s = r1 + r2;
  double s2 = s.norm2();
  if (!(s2 < 1e-20)) {
    float t = static_cast<float>((r1 * r2) / s2);
    // Subtracting k s from both rows makes their dot product s2 (k^2 - k + t), which is zero at
    // the smaller root; t = 0.16 gives k = 0.5 - 0.3 = 0.2. For t above 0.25 the root is clamped,
    // so k = 0.5.
    float k = static_cast<float>(0.5 - std::sqrt(std::max(0.0, 0.25 - static_cast<double>(t))));
    ets_Float3DVec ks = s;
    ks *= k;
    r1 = r1 - ks;
    r2 = r2 - ks;
  }
  // The squared row lengths are taken before normalising and give the scale below; rows shorter
  // than 1e-20 are left as they are.
  double w1 = r1.norm2();
  double w2 = r2.norm2();
  if (!(w1 < 1e-20)) r1.normalize();
  if (!(w2 < 1e-20)) r2.normalize();
  ets_Float3DVec r3 = r1 % r2;
  // The uniform scale is the root mean square of the two row lengths, applied to the whole
  // rotation, third row included.
  float sigma = static_cast<float>(std::sqrt((w1 + w2) / 2));
  ets_Float3DMat r(r1.xE, r1.yE, r1.zE, r2.xE, r2.yE, r2.zE, r3.xE, r3.yE, r3.zE);
  r *= sigma;
  // The translation takes the 3D centre onto the 2D centre, with z set to 0.
  return ets_Float3DAlt(ets_Float3DVec(cq.xE, cq.yE, 0) - r * cp, r);
}

// ---------------------------------------------------------------------------
// Pointers

ege_Object3DPtr& ege_Object3DPtr::operator=(const ebs_ObjectPtr& ptrA) {
  ebs_assignTypedPtr(*this, ptrA, object3DRow(), "ege_Object3DPtr");
  return *this;
}

ege_Object3DPtr& ege_Object3DPtr::create(const ebs_ClassId& classIdA) {
  ebs_createTypedPtr(*this, classIdA, object3DRow(),
                     "ege_Object3DPtr::create( const ebs_ClassId& classIdA ): request to create a "
                     "class '%s' that is not derived from ege_Object3D");
  return *this;
}

ege_Object3DPtr& ege_Object3DPtr::load(esm_InStream& inA) {
  ebs_ClassId header;
  // The class id at the head of the stream decides which class create() builds; that object's
  // read() then parses the record.
  header.peek(inA);
  create(header);
  ptr()->read(inA);
  return *this;
}

ege_Object3DPtr& ege_Object3DPtr::load(const char* fileA) {
  loadFile(fileA, "ege_Object3DPtr::load: could not open %s",
           [&](esm_InStream& inA) { load(inA); });
  return *this;
}

ege_Cluster3DPtr& ege_Cluster3DPtr::operator=(const ebs_ObjectPtr& ptrA) {
  ebs_assignTypedPtr(*this, ptrA, cluster3DRow(), "ege_Cluster3DPtr");
  return *this;
}

ege_Cluster3DPtr& ege_Cluster3DPtr::load(esm_InStream& inA) {
  // Always builds a plain ege_Cluster3D, whatever class the record names, and its read() then
  // parses the record.
  adopt(new ege_Cluster3D());
  ptr()->read(inA);
  return *this;
}

ege_Cluster3DPtr& ege_Cluster3DPtr::load(const char* fileA) {
  loadFile(fileA, "ege_Cluster3DPtr::load: could not open %s",
           [&](esm_InStream& inA) { load(inA); });
  return *this;
}
