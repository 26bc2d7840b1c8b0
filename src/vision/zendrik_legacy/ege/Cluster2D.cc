/*
 * Implements the 2D object base and the point cluster that the ball cluster extends, together with
 * the counted pointers for both. ege_Cluster2D is an ert_TmplArr of ets_Float2DVec; its
 * assignments, rescaling and grid creation resize through the virtual size(), so a derived class
 * can keep its own data at the same count. Geometry and moves are done here or by shared ege_
 * helpers. alt() fits a transform of a chosen ets_AltType from this cluster onto another of equal
 * size, reducing the type when there are too few points, and map() hands both clusters to an
 * ege_RBFMap2D.
 */
#include "vision/zendrik_legacy/ege/Cluster2D.h"

#include <cfloat>
#include <cmath>

#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/ege/ClassRegistry.h"
#include "vision/zendrik_legacy/ege/Cluster3D.h"
#include "vision/zendrik_legacy/ege/ClusterRows.h"
#include "vision/zendrik_legacy/ege/RBFMap.h"

namespace {

// Row 1 of the ege table, the 0x3001 ege_Object2D class, used by ege_Object2D::pid and the
// Object2D pointer checks.
const ebs_ClassId& object2DRow() { return ege_classIdArrG[1]; }

constexpr int32 kCluster2DVersion = 100;

// A point pair (cos, sin) from the tangent of the angle: cos = sqrt(1 / (t^2
// + 1)) in double with t^2 in float, sin = sqrtf(1 - cos^2); both >= 0. A
// denominator below the threshold gives (0, 1).
void cosSinOf(float numeratorA, float denominatorA, float& cosA, float& sinA) {
  // Below the threshold the angle is taken as a right angle. Both results are non-negative, so
  // callers choose signs by scoring the four combinations. Example: equal numerator and
  // denominator give tau 1, cos = sqrt(0.5) ≈ 0.7071 and sin ≈ 0.7071.
  if (std::fabs(denominatorA) < ege_EPSILON) {
    cosA = 0.0f;
    sinA = 1.0f;
    return;
  }
  float tau = numeratorA / denominatorA;
  cosA = static_cast<float>(std::sqrt(1.0 / (static_cast<double>(tau * tau) + 1.0)));
  sinA = std::sqrt(1.0f - cosA * cosA);
}

// Both use the row order a11, a12, a21, a22 seen in scaled(); the rotation has determinant 1, the
// reflection -1.
ets_Float2DMat rotation(float cosA, float sinA) { return ets_Float2DMat(cosA, -sinA, sinA, cosA); }
ets_Float2DMat reflection(float cosA, float sinA) { return ets_Float2DMat(cosA, sinA, sinA, -cosA); }

ets_Float2DMat scaled(const ets_Float2DMat& matA, float factorA) {
  return ets_Float2DMat(factorA * matA.a11E, factorA * matA.a12E, factorA * matA.a21E,
                        factorA * matA.a22E);
}

// The transform with matrix matA that maps the centre c1 onto c2.
ets_Float2DAlt centredAlt2D(const ets_Float2DMat& matA, const ets_Float2DVec& c1A,
                            const ets_Float2DVec& c2A) {
  // The translation c2 - M c1 makes the map send c1 exactly onto c2.
  return ets_Float2DAlt(c2A - matA * c1A, matA);
}

// The least-squares similarity (reflectedA: reflected similarity) of the
// centred lists d -> e, the identity when S11 is below the threshold.
ets_Float2DMat similarity(const std::vector<ets_Float2DVec>& dA,
                          const std::vector<ets_Float2DVec>& eA, bool reflectedA) {
  // With d and e centred, the fit is (a, -b; b, a) / S11, a summing dot and b cross products; the
  // reflected case takes them against d mirrored in y. Example: d = (1, 0), e = (0, 2) give S11 =
  // 1, a = 0, b = 2 and (0, -2; 2, 0), which maps (1, 0) to (0, 2).
  float s11 = 0.0f;
  float a = 0.0f;
  float b = 0.0f;
  for (size_t i = 0; i < dA.size(); ++i) {
    s11 = ege_addNorm2(s11, dA[i].norm2());
    if (reflectedA) {
      a += dA[i].xE * eA[i].xE - dA[i].yE * eA[i].yE;
      b += dA[i].xE * eA[i].yE + dA[i].yE * eA[i].xE;
    } else {
      a += dA[i] * eA[i];
      b += dA[i].xE * eA[i].yE - dA[i].yE * eA[i].xE;
    }
  }
  // S11 near zero means every point sits on its centre; the identity is returned instead of
  // dividing.
  if (std::fabs(s11) < ege_EPSILON) return ets_Float2DMat(1, 0, 0, 1);
  a /= s11;
  b /= s11;
  return reflectedA ? ets_Float2DMat(a, b, b, -a) : ets_Float2DMat(a, -b, b, a);
}

// The squared residual sum of the transform over the point pairs.
float residual(const ets_Float2DAlt& altA, const ege_Cluster2D& pA, const ege_Cluster2D& qA) {
  // Pairs point i of pA with point i of qA, so both need the same count; alt() checks it before
  // calling.
  float sum = 0.0f;
  for (int32 i = 0; i < pA.size(); ++i) {
    ets_Float2DVec mapped;
    altA.map(pA[i], mapped);
    sum = ege_addNorm2(sum, (mapped - qA[i]).norm2());
  }
  return sum;
}

}  // namespace

// ---------------------------------------------------------------------------
// ege_Object2D

ebs_Object& ege_Object2D::operator=(const ebs_Object& objectA) {
  // Any class whose id derives from ege_Object2D passes; nothing is copied.
  if (!objectA.pid().is(object2DRow())) {
    ebs_refuseConversion("ebs_Object& ege_Object2D::operator=( const ebs_Object& objectA )",
                         objectA.pid(), pid());
  }
  return *this;
}

ege_Object2D& ege_Object2D::operator=(const ege_Object2D&) { return *this; }

bool ege_Object2D::operator==(const ebs_Object& objectA) const {
  // Equality is by class id alone.
  return objectA.pid().id() == pid().id();
}

const ebs_ClassId& ege_Object2D::pid() const { return object2DRow(); }

esm_OutStream& ege_Object2D::write(esm_OutStream& outA) const { return ebs_Object::write(outA); }

esm_InStream& ege_Object2D::read(esm_InStream& inA) { return ebs_Object::read(inA); }

void ege_Object2D::paint(const egr_Graphics&, int32, int32) const {
  // A class that does not override this paint raises ert_NotImplementedError when drawn.
  throw ert_NotImplementedError("ege_Object2D::paint( egr_Graphics&, int32, int32 ): not implemented");
}

void ege_Object2D::paint(const egr_Graphics& graphicsA, const ets_Int2DVec& vecA) const {
  // Forwards to the virtual three-argument paint, so overriding that one serves both.
  paint(graphicsA, vecA.xE, vecA.yE);
}

// ---------------------------------------------------------------------------
// ege_Cluster2D: construction, records, storage

ege_Cluster2D::ege_Cluster2D(const ege_Cluster2D& clusterA)
    : ert_RefCounter(), ebs_Object(clusterA), ege_Object2D(clusterA), ert_TmplArr<ets_Float2DVec>() {
  *this = clusterA;
}

ege_Cluster2D::ege_Cluster2D(const ebs_Object& objectA) { *this = objectA; }

ege_Cluster2D::ege_Cluster2D(const ege_Cluster3D& clusterA) { *this = clusterA; }

ege_Cluster2D::ege_Cluster2D(const ets_Float2DVecArr& arrA) { *this = arrA; }

ege_Cluster2D::ege_Cluster2D(const char* fileA) { ebs_Object::read(fileA); }

ebs_Object& ege_Cluster2D::operator=(const ebs_Object& objectA) {
  // A ball cluster passes this test too and gives only its points; an ege_Cluster3D gives points
  // converted by ets_Float2DVec's constructor; anything else is refused with ert_Error.
  if (const ege_Cluster2D* cluster = ebs_objectAs<ege_Cluster2D>(objectA, cluster2DRow())) {
    return *this = *cluster;
  }
  if (const ege_Cluster3D* cluster = ebs_objectAs<ege_Cluster3D>(objectA, cluster3DRow())) {
    return *this = *cluster;
  }
  ebs_refuseConversion("ebs_Object& ege_Cluster2D::operator=( const ebs_Object& objectA )",
                       objectA.pid(), pid());
}

ege_Cluster2D& ege_Cluster2D::operator=(const ege_Cluster2D& clusterA) {
  if (this == &clusterA) return *this;
  // size() is virtual, so a ball cluster assigned a plain cluster resizes its radii here as well.
  size(clusterA.size());
  for (int32 i = 0; i < clusterA.size(); ++i) (*this)[i] = clusterA[i];
  return *this;
}

ege_Cluster2D& ege_Cluster2D::operator=(const ege_Cluster3D& clusterA) {
  size(clusterA.size());
  for (int32 i = 0; i < clusterA.size(); ++i) (*this)[i] = ets_Float2DVec(clusterA[i]);
  return *this;
}

ege_Cluster2D& ege_Cluster2D::operator=(const ets_Float2DVecArr& arrA) {
  size(arrA.size());
  for (int32 i = 0; i < arrA.size(); ++i) (*this)[i] = arrA[i];
  return *this;
}

bool ege_Cluster2D::operator==(const ebs_Object& objectA) const {
  // Ids must match exactly, so a plain and a ball cluster with the same points compare unequal;
  // ball clusters' radii are not compared.
  if (objectA.pid().id() != pid().id()) return false;
  const ege_Cluster2D* other = dynamic_cast<const ege_Cluster2D*>(&objectA);
  if (other == nullptr || other->size() != size()) return false;
  for (int32 i = 0; i < size(); ++i) {
    if (!((*this)[i] == (*other)[i])) return false;
  }
  return true;
}

const ebs_ClassId& ege_Cluster2D::pid() const { return cluster2DRow(); }

esm_OutStream& ege_Cluster2D::write(esm_OutStream& outA) const {
  ege_Object2D::write(outA);
  // pid() is virtual, so in a ball cluster's record this part already carries the ball class, as
  // in its text "ege_BallCluster2D 1.00".
  ebs_version(outA, pid(), kCluster2DVersion, true);
  ege_writePoints(outA, *this);
  return outA;
}

esm_InStream& ege_Cluster2D::read(esm_InStream& inA) {
  // free() is virtual, so a ball cluster drops its radii here as well, and nothing of the former
  // content is left behind if the read fails.
  free();
  ege_Object2D::read(inA);
  ebs_version(inA, pid(), kCluster2DVersion, true);
  ege_readPoints(inA, *this);
  return inA;
}

void ege_Cluster2D::free() { ert_TmplArr<ets_Float2DVec>::free(); }

void ege_Cluster2D::size(int32 sizeA) { ert_TmplArr<ets_Float2DVec>::size(sizeA, false); }

ege_Cluster2D& ege_Cluster2D::add(const ets_Float2DVec& pointA) { return ege_addPoint(*this, pointA); }

ege_Cluster2D& ege_Cluster2D::add(const ege_Cluster2D& clusterA) {
  return ege_addCluster(*this, clusterA);
}

ege_Cluster2D& ege_Cluster2D::copyElement(int32 iA, const ege_Cluster2D& clusterA, int32 kA) {
  const char* function =
      "ege_Cluster2D& ege_Cluster2D::copyElement( int32 indexA, const ege_Cluster2D& clusterA, "
      "int32 index2A )";
  // Both indices are checked before the write, so a bad kA leaves the cluster unchanged.
  ege_checkIndex(iA, size(), function);
  ege_checkIndex(kA, clusterA.size(), function);
  (*this)[iA] = clusterA[kA];
  return *this;
}

ege_Cluster2D& ege_Cluster2D::subCluster(const ege_Cluster2D& clusterA,
                                         const ebs_IntArr& indexArrA) {
  return ege_subCluster(*this, clusterA, indexArrA,
                        "ege_Cluster2D& ege_Cluster2D::subCluster( const ege_Cluster2D& clusterA, "
                        "const ebs_IntArr& indexArrA )");
}

ege_Cluster2D& ege_Cluster2D::create(float x0A, float y0A, int32 nxA, int32 nyA, float dxA,
                                     float dyA) {
  // The product is formed in int64 so that a grid such as 65536 x 65536, 2^32 points, is refused
  // instead of wrapping in int32; negative counts are refused too, and 0 gives an empty cluster.
  int64 count = static_cast<int64>(nxA) * nyA;
  if (nxA < 0 || nyA < 0 || count > 0x7FFFFFFF) {
    throw ert_RangeError(
        "ege_Cluster2D& ege_Cluster2D::create( float x0A, float y0A, int32 nxA, int32 nyA, float "
        "dxA, float dyA ): a grid of %i x %i points is out of range",
        nxA, nyA);
  }
  // free() before size() is how a ball cluster's radii all come out 0 for the new grid.
  free();
  size(static_cast<int32>(count));
  // Row-major: point i * nxA + j lies at (x0A + j dxA, y0A + i dyA).
  for (int32 i = 0; i < nyA; ++i) {
    for (int32 j = 0; j < nxA; ++j) {
      (*this)[i * nxA + j] = ets_Float2DVec(x0A + j * dxA, y0A + i * dyA);
    }
  }
  return *this;
}

ege_Cluster2D& ege_Cluster2D::create(int32 nxA, int32 nyA, const ets_FloatRect& rectA) {
  const ets_Float2DVec& lo = rectA.vecMinE;
  const ets_Float2DVec& hi = rectA.vecMaxE;
  // The step puts points on both edges; fewer than 2 points get step 0. Example: x from 0 to 2
  // with nxA = 3 gives dx = 1 and x = 0, 1, 2.
  float dx = nxA >= 2 ? (hi.xE - lo.xE) / (nxA - 1) : 0.0f;
  float dy = nyA >= 2 ? (hi.yE - lo.yE) / (nyA - 1) : 0.0f;
  return create(lo.xE, lo.yE, nxA, nyA, dx, dy);
}

ege_Cluster2D& ege_Cluster2D::create(float x0A, float y0A, int32 nxA, int32 nyA, float stepA) {
  return create(x0A, y0A, nxA, nyA, stepA, stepA);
}

// ---------------------------------------------------------------------------
// ege_Cluster2D: geometry

ets_Float2DVec ege_Cluster2D::center() const { return ege_centerOf(*this); }

ets_FloatRect ege_Cluster2D::boundingBox() const {
  // An empty cluster gives the zero rectangle instead of the inverted FLT_MAX bounds.
  if (size() == 0) return ets_FloatRect(0, 0, 0, 0);
  ets_Float2DVec lo(FLT_MAX, FLT_MAX);
  ets_Float2DVec hi(-FLT_MAX, -FLT_MAX);
  for (int32 i = 0; i < size(); ++i) {
    const ets_Float2DVec& p = (*this)[i];
    if (p.xE < lo.xE) lo.xE = p.xE;
    if (p.yE < lo.yE) lo.yE = p.yE;
    if (p.xE > hi.xE) hi.xE = p.xE;
    if (p.yE > hi.yE) hi.yE = p.yE;
  }
  return ets_FloatRect(lo, hi);
}

ets_FloatPolygon ege_Cluster2D::boundingPolygon() const { return ege_giftWrap(*this, false); }

ets_FloatPolygon ege_giftWrap(const ert_TmplArr<ets_Float2DVec>& pointsA, bool skipCoincidentA) {
  ets_FloatPolygon polygon;
  int32 n = pointsA.size();
  if (n == 0) return polygon;
  // The start is a lowest point: point 0 if it ties for lowest, otherwise the highest index among
  // the lowest, since the scan runs downward and only a strictly lower y replaces it.
  int32 start = 0;
  for (int32 k = n - 1; k >= 1; --k) {
    if (pointsA[k].yE < pointsA[start].yE) start = k;
  }
  ert_TmplArr<int32> chain;
  chain.size(n, false);
  chain[0] = start;
  // The walk starts heading along +x, and each step keeps the candidate whose unit direction has
  // the largest dot product with the heading, the smallest turn; a candidate exactly opposite
  // scores -1 and is never taken.
  ets_Float2DVec direction(1.0f, 0.0f);
  for (int32 j = 0;; ++j) {
    const ets_Float2DVec& current = pointsA[chain[j]];
    float best = -1.0f;
    int32 kept = chain[j];
    ets_Float2DVec keptDirection = direction;
    for (int32 k = n - 1; k >= 0; --k) {
      if (k == chain[j]) continue;
      if (skipCoincidentA && pointsA[k].xE == current.xE && pointsA[k].yE == current.yE) continue;
      ets_Float2DVec v = pointsA[k] - current;
      v.normalize();
      float score = direction * v;
      if (score > best) {
        best = score;
        kept = k;
        keptDirection = v;
      }
    }
    direction = keptDirection;
    int32 found = -1;
    // The walk stops at the first point chosen twice, and the polygon is the loop from its first
    // occurrence, dropping any lead-in; after n points without a repeat the whole chain is
    // returned, and a single point gives a one-point polygon.
    for (int32 i = j; i >= 0 && found < 0; --i) {
      if (chain[i] == kept) found = i;
    }
    if (found >= 0 || j + 1 >= n) {
      int32 first = found >= 0 ? found : 0;
      polygon.size(j - first + 1, false);
      for (int32 i = first; i <= j; ++i) polygon[i - first] = pointsA[chain[i]];
      return polygon;
    }
    chain[j + 1] = kept;
  }
}

float ege_Cluster2D::expansion() const { return ege_expansionOf(*this); }

ets_Float2DMat ege_Cluster2D::covMat() const {
  // The sums are not divided by the count: points (0, 0) and (2, 0) give sxx = 2, not 1.
  ets_Float2DVec c = center();
  float sxx = 0.0f;
  float sxy = 0.0f;
  float syy = 0.0f;
  for (int32 i = 0; i < size(); ++i) {
    ets_Float2DVec d = (*this)[i] - c;
    sxx += d.xE * d.xE;
    sxy += d.xE * d.yE;
    syy += d.yE * d.yE;
  }
  return ets_Float2DMat(sxx, sxy, sxy, syy);
}

ets_Float2DVecArr ege_Cluster2D::operator-(const ege_Cluster2D& clusterA) const {
  return ege_differences<ets_Float2DVecArr>(
      *this, clusterA,
      "ets_Float2DVecArr ege_Cluster2D::operator-( const ege_Cluster2D& clusterA ) const");
}

ebs_FloatArr& ege_Cluster2D::distance2Arr(const ege_Cluster2D& clusterA,
                                          ebs_FloatArr& distanceArrA) const {
  ege_distance2Arr(*this, clusterA, distanceArrA,
                   "ebs_FloatArr& ege_Cluster2D::distance2Arr( const ege_Cluster2D& clusterA, "
                   "ebs_FloatArr& distArrA ) const");
  return distanceArrA;
}

ebs_FloatArr ege_Cluster2D::distance2Arr(const ege_Cluster2D& clusterA) const {
  ebs_FloatArr result;
  distance2Arr(clusterA, result);
  return result;
}

ebs_IntArr& ege_Cluster2D::indexArrInside(const ets_FloatRect& rectA, ebs_IntArr& indexArrA) const {
  ege_indexArr(*this, indexArrA,
               [&](const ets_Float2DVec& pA) { return rectA.contains(pA.xE, pA.yE); });
  return indexArrA;
}

ebs_IntArr ege_Cluster2D::indexArrInside(const ets_FloatRect& rectA) const {
  ebs_IntArr result;
  return indexArrInside(rectA, result);
}

ebs_IntArr& ege_Cluster2D::indexArrOutside(const ets_FloatRect& rectA,
                                           ebs_IntArr& indexArrA) const {
  ege_indexArr(*this, indexArrA,
               [&](const ets_Float2DVec& pA) { return !rectA.contains(pA.xE, pA.yE); });
  return indexArrA;
}

ebs_IntArr ege_Cluster2D::indexArrOutside(const ets_FloatRect& rectA) const {
  ebs_IntArr result;
  return indexArrOutside(rectA, result);
}

// ---------------------------------------------------------------------------
// ege_Cluster2D: moves and maps

ege_Cluster2D& ege_Cluster2D::moveX(float dxA) {
  // Axis 0 is x and axis 1 is y for the shared coordinate helpers.
  ege_moveCoord(*this, 0, dxA);
  return *this;
}

ege_Cluster2D& ege_Cluster2D::moveY(float dyA) {
  ege_moveCoord(*this, 1, dyA);
  return *this;
}

ege_Cluster2D& ege_Cluster2D::move(const ets_Float2DVec& vecA) {
  moveX(vecA.xE);
  return moveY(vecA.yE);
}

ege_Cluster2D& ege_Cluster2D::move(const ets_Float2DVecArr& arrA) {
  ege_movePoints(*this, arrA, false,
                 "ege_Cluster2D& ege_Cluster2D::move( const ets_Float2DVecArr& vecArrA )");
  return *this;
}

ege_Cluster2D& ege_Cluster2D::invMove(const ets_Float2DVecArr& arrA) {
  ege_movePoints(*this, arrA, true,
                 "ege_Cluster2D& ege_Cluster2D::invMove( const ets_Float2DVecArr& vecArrA )");
  return *this;
}

ege_Cluster2D& ege_Cluster2D::scale(float factorA, const ets_Float2DVec& centerA) {
  scaleX(factorA, centerA);
  return scaleY(factorA, centerA);
}

ege_Cluster2D& ege_Cluster2D::scaleX(float factorA, const ets_Float2DVec& centerA) {
  ege_scaleCoord(*this, 0, factorA, centerA.xE);
  return *this;
}

ege_Cluster2D& ege_Cluster2D::scaleY(float factorA, const ets_Float2DVec& centerA) {
  ege_scaleCoord(*this, 1, factorA, centerA.yE);
  return *this;
}

ege_Cluster2D& ege_Cluster2D::rotate(float angleA, const ets_Float2DVec& centerA) {
  // The float results widen to double and the new coordinates are formed in double before
  // narrowing; positive angles turn counter-clockwise with y up, so (1, 0) about the origin by pi
  // / 2 goes to about (0, 1).
  double s = std::sin(angleA);  // the single-precision sine and cosine
  double c = std::cos(angleA);
  for (int32 i = 0; i < size(); ++i) {
    ets_Float2DVec& p = (*this)[i];
    double dx = p.xE - centerA.xE;
    double dy = p.yE - centerA.yE;
    p.xE = static_cast<float>(dx * c + centerA.xE - dy * s);
    p.yE = static_cast<float>(dx * s + centerA.yE + dy * c);
  }
  return *this;
}

ege_Cluster2D& ege_Cluster2D::transform(const ets_VectorMap2D& mapA) {
  for (int32 i = 0; i < size(); ++i) {
    ets_Float2DVec mapped;
    mapA.map((*this)[i], mapped);
    (*this)[i] = mapped;
  }
  return *this;
}

ege_Cluster2D& ege_Cluster2D::rescale(const ege_Object2D& srcA, const ets_FloatRect& sectionA,
                                      float widthA, float heightA) {
  const ege_Cluster2D* src = ebs_objectAs<ege_Cluster2D>(srcA, cluster2DRow());
  if (src == nullptr) {
    throw ert_Error(
        "ege_Cluster2D::rescale( const ege_Object2D& object2DA, const ets_FloatRect& sectionA, "
        "int32 tgtWidthA, int32 tgtHeightA ): object2DA '%s' is not an ege_Cluster2D ",
        srcA.pid().name());
  }
  const ets_Float2DVec lo = sectionA.vecMinE;
  // A section of zero width or height gives an infinite factor.
  float sx = widthA / (sectionA.vecMaxE.xE - lo.xE);
  float sy = heightA / (sectionA.vecMaxE.yE - lo.yE);
  // The source is copied before this cluster is resized, since srcA may be this very cluster.
  ege_Cluster2D source(*src);
  size(source.size());
  // Example: section corner (0, 0), 10 wide and 20 high, onto 100 x 100 sends (4, 6) to (40, 30).
  for (int32 i = 0; i < size(); ++i) {
    (*this)[i] = ets_Float2DVec(sx * (source[i].xE - lo.xE), sy * (source[i].yE - lo.yE));
  }
  return *this;
}

ege_Cluster2D& ege_Cluster2D::invRescale(const ege_Object2D& srcA, const ets_FloatRect& sectionA,
                                         float widthA, float heightA) {
  const ege_Cluster2D* src = ebs_objectAs<ege_Cluster2D>(srcA, cluster2DRow());
  if (src == nullptr) {
    throw ert_Error(
        "ege_Cluster2D::invRescale( const ege_Object2D& object2DA, const ets_FloatRect& "
        "sectionA, int32 srcWidthA, int32 srcHeightA ): object2DA '%s' is not an ege_Cluster2D ",
        srcA.pid().name());
  }
  const ets_Float2DVec lo = sectionA.vecMinE;
  // The inverse factors: a point rescaled onto the target and passed back here with the same
  // section and size returns to where it was.
  float sx = (sectionA.vecMaxE.xE - lo.xE) / widthA;
  float sy = (sectionA.vecMaxE.yE - lo.yE) / heightA;
  ege_Cluster2D source(*src);
  size(source.size());
  for (int32 i = 0; i < size(); ++i) {
    (*this)[i] = ets_Float2DVec(sx * source[i].xE + lo.xE, sy * source[i].yE + lo.yE);
  }
  return *this;
}

void ege_Cluster2D::paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const {
  ege_paintPoints(*this, graphicsA, xA, yA);
}

// ---------------------------------------------------------------------------
// ege_Cluster2D: alignment

ets_Float2DAlt ege_Cluster2D::alt(const ege_Cluster2D& clusterA, ets_AltType altTypeA) const {
  const char* function =
      "ets_Float2DAlt ege_Cluster2D::alt( const ege_Cluster2D& clusterA, ets_AltType altTypeA ) "
      "const";
  ets_Float2DAlt result;
  result.setIdentity();
  int32 n = size();
  // Clusters of different sizes are refused with ert_Error.
  if (clusterA.size() != n) {
    throw ert_Error("%s: clusterA.size() = '%i' differs from size() = '%i' ", function,
                    clusterA.size(), n);
  }
  // Too few points reduce the type: with two points ets_LINEAR and ets_RIGID_MIRROR are fitted as
  // ets_RIGID; with one point ets_TRANS_SCALE, ets_RIGID and those reduced to it become ets_TRANS,
  // while types such as ets_RIGID_L2 stay.
  int32 reduced = altTypeA == ets_LINEAR || altTypeA == ets_RIGID_MIRROR ? ets_RIGID : altTypeA;
  int32 kind = altTypeA;
  if (n == 2) kind = reduced;
  if (n <= 1) kind = reduced == ets_TRANS_SCALE || reduced == ets_RIGID ? ets_TRANS : reduced;
  // No points, or an identity request, give the identity set above.
  if (n == 0 || kind == ets_IDENTITY) return result;

  ets_Float2DVec c1 = center();
  ets_Float2DVec c2 = clusterA.center();
  std::vector<ets_Float2DVec> d = ege_centred(*this, c1);
  std::vector<ets_Float2DVec> e = ege_centred(clusterA, c2);
  switch (kind) {
    case ets_TRANS:
      // Only the translation between the centres; the matrix stays the identity from
      // setIdentity().
      result.vecE = c2 - c1;
      return result;
    case ets_TRANS_SCALE: {
      // The factor comes from ege_spreadRatio of the centred lists, and the translation c2 - s c1
      // sends centre to centre.
      float s = ege_spreadRatio(d, e);
      ets_Float2DVec scaledCenter = c1;
      scaledCenter *= s;
      return ets_Float2DAlt(c2 - scaledCenter, ets_Float2DMat(s, 0, 0, s));
    }
    case ets_RIGID: {
      // The best angle is atan2(cross, dot), which the four sign choices below recover from the
      // unsigned cosSinOf result. Example: dot 0 and cross 3 give cos 0, sin 1, a quarter turn
      // counter-clockwise.
      float dot = 0.0f;
      float cross = 0.0f;
      for (int32 i = 0; i < n; ++i) {
        dot += d[i].xE * e[i].xE + d[i].yE * e[i].yE;
        cross += d[i].xE * e[i].yE - d[i].yE * e[i].xE;
      }
      float c = 0.0f;
      float s = 0.0f;
      cosSinOf(cross, dot, c, s);
      const float candidates[4][2] = {{c, s}, {c, -s}, {-c, s}, {-c, -s}};
      int32 chosen = 0;
      float best = candidates[0][0] * dot + candidates[0][1] * cross;
      // Ties keep the earlier candidate, since only a strictly higher score replaces it.
      for (int32 k = 1; k < 4; ++k) {
        float score = candidates[k][0] * dot + candidates[k][1] * cross;
        if (score > best) {
          best = score;
          chosen = k;
        }
      }
      ets_Float2DMat r = rotation(candidates[chosen][0], candidates[chosen][1]);
      float spread = ege_spreadRatio(d, e);
      ets_Float2DVec rc1 = r * c1;
      rc1 *= spread;
      // The rotation scaled by the spread ratio, with c2 - spread R c1 as translation.
      return ets_Float2DAlt(c2 - rc1, scaled(r, spread));
    }
    case ets_LINEAR: {
      float sxx = 0.0f;
      float syy = 0.0f;
      float sxy = 0.0f;
      float b0 = 0.0f;
      float b1 = 0.0f;
      float b2 = 0.0f;
      float b3 = 0.0f;
      for (int32 i = 0; i < n; ++i) {
        // f is offset by c1, not c2; since the d sum to zero, the b sums equal those taken with
        // the centred e.
        ets_Float2DVec f = clusterA[i] - c1;
        sxx += d[i].xE * d[i].xE;
        syy += d[i].yE * d[i].yE;
        sxy += d[i].xE * d[i].yE;
        b0 += f.xE * d[i].xE;
        b1 += f.xE * d[i].yE;
        b2 += f.yE * d[i].xE;
        b3 += f.yE * d[i].yE;
      }
      // M solves M S = B with S = (sxx, sxy; sxy, syy) and B = (b0, b1; b2, b3), so M = B S^-1 by
      // the 2 x 2 inverse.
      float det = sxx * syy - sxy * sxy;
      ets_Float2DMat m(1, 0, 0, 1);
      // Collinear or coincident points make det near 0; the matrix then stays the identity and
      // only the centres are matched.
      if (std::fabs(det) >= ege_EPSILON) {
        m = ets_Float2DMat((b0 * syy - b1 * sxy) / det, (b1 * sxx - b0 * sxy) / det,
                           (b2 * syy - b3 * sxy) / det, (b3 * sxx - b2 * sxy) / det);
      }
      return centredAlt2D(m, c1, c2);
    }
    case ets_RIGID_MIRROR: {
      // A rotation scores cos (w0 + w1) + sin (w2 - w3) and a reflection (c, s; s, -c) scores c
      // (w0 - w1) + s (w2 + w3); each equals the sum of e · M d.
      float w0 = 0.0f;
      float w1 = 0.0f;
      float w2 = 0.0f;
      float w3 = 0.0f;
      for (int32 i = 0; i < n; ++i) {
        w0 += d[i].xE * e[i].xE;
        w1 += d[i].yE * e[i].yE;
        w2 += d[i].xE * e[i].yE;
        w3 += d[i].yE * e[i].xE;
      }
      float c = 0.0f;
      float s = 0.0f;
      cosSinOf(w2 - w3, w0 + w1, c, s);
      float cr = 0.0f;
      float sr = 0.0f;
      cosSinOf(-w2 - w3, w1 - w0, cr, sr);
      const float rotations[4][2] = {{c, s}, {c, -s}, {-c, s}, {-c, -s}};
      const float reflections[4][2] = {{-cr, -sr}, {-cr, sr}, {cr, -sr}, {cr, sr}};
      // Rotations are scored before reflections, and a later candidate wins only with a strictly
      // higher score.
      float best = -FLT_MAX;
      ets_Float2DMat chosen = rotation(c, s);
      for (int32 k = 0; k < 8; ++k) {
        const float* pair = k < 4 ? rotations[k] : reflections[k - 4];
        float score = k < 4 ? pair[0] * (w0 + w1) + pair[1] * (w2 - w3)
                            : pair[0] * (w0 - w1) + pair[1] * (w2 + w3);
        if (score > best) {
          best = score;
          chosen = k < 4 ? rotation(pair[0], pair[1]) : reflection(pair[0], pair[1]);
        }
      }
      // The chosen rotation or reflection is scaled by the spread ratio and centred.
      return centredAlt2D(scaled(chosen, ege_spreadRatio(d, e)), c1, c2);
    }
    case ets_RIGID_L2:
      // The least-squares similarity, which may scale and rotate but never mirror.
      return centredAlt2D(similarity(d, e, false), c1, c2);
    case ets_RIGID_MIRROR_L2: {
      ets_Float2DAlt plain = centredAlt2D(similarity(d, e, false), c1, c2);
      ets_Float2DAlt mirrored = centredAlt2D(similarity(d, e, true), c1, c2);
      // The fit with the smaller squared residual over the point pairs is returned; on a tie the
      // mirrored one is kept.
      return residual(mirrored, *this, clusterA) > residual(plain, *this, clusterA) ? plain
                                                                                     : mirrored;
    }
    default:
      // Any other type is refused with ert_Error naming it.
      throw ert_Error("%s: altType '%s' is not handled", function,
                      ets_string(static_cast<ets_AltType>(altTypeA)).cStr());
  }
}

ege_RBFMap2D ege_Cluster2D::map(const ege_Cluster2D& clusterA, ets_AltType altTypeA,
                                 ege_RBFType typeA) const {
  // Type, alt type and both clusters are set on the map before init() is called on it.
  ege_RBFMap2D result;
  result.type(typeA);
  result.altType(altTypeA);
  result.srcCluster(*this, true);
  result.dstCluster(clusterA, true);
  result.init();
  return result;
}

// ---------------------------------------------------------------------------
// Pointers

ege_Object2DPtr& ege_Object2DPtr::operator=(const ebs_ObjectPtr& ptrA) {
  // The pointee's class is checked against the ege_Object2D row before it is taken.
  ebs_assignTypedPtr(*this, ptrA, object2DRow(), "ege_Object2DPtr");
  return *this;
}

ege_Object2DPtr& ege_Object2DPtr::create(const ebs_ClassId& classIdA) {
  ebs_createTypedPtr(*this, classIdA, object2DRow(),
                     "ege_Object2DPtr::create( const ebs_ClassId& classIdA ): request to create a "
                     "class '%s' that is not derived from ege_Object2D");
  return *this;
}

ege_Object2DPtr& ege_Object2DPtr::load(esm_InStream& inA) {
  ebs_ClassId header;
  // The class id is peeked so that create() makes an object of the record's class, refusing one
  // not derived from ege_Object2D, whose read() then takes the whole record, header included.
  header.peek(inA);
  create(header);
  ptr()->read(inA);
  return *this;
}

ege_Object2DPtr& ege_Object2DPtr::load(const char* fileA) {
  loadFile(fileA, "ege_Object2DPtr::load: could not open %s",
           [&](esm_InStream& inA) { load(inA); });
  return *this;
}

ege_Cluster2DPtr& ege_Cluster2DPtr::operator=(const ebs_ObjectPtr& ptrA) {
  ebs_assignTypedPtr(*this, ptrA, cluster2DRow(), "ege_Cluster2DPtr");
  return *this;
}

ege_Cluster2DPtr& ege_Cluster2DPtr::load(esm_InStream& inA) {
  // No class is read ahead: the object is always a plain ege_Cluster2D.
  adopt(new ege_Cluster2D());
  ptr()->read(inA);
  return *this;
}

ege_Cluster2DPtr& ege_Cluster2DPtr::load(const char* fileA) {
  loadFile(fileA, "ege_Cluster2DPtr::load: could not open %s",
           [&](esm_InStream& inA) { load(inA); });
  return *this;
}
