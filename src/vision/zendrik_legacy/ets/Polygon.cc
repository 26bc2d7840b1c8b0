/*
 * Implements geometry for closed float and integer polygons stored as point arrays: bounding box,
 * mean vertex, signed area, even-odd containment, perimeter and arc-length positions, affine
 * changes, section-to-grid conversions and vertex removal on integer outlines. Copying, comparing,
 * streaming and freeing all defer to the base arrays, so a polygon's record is its array's record.
 * Float and integer forms convert vertex by vertex through the target point type's constructor.
 * Simplify keeps a linked ring of surviving vertices and a priority queue of arc errors with stale
 * entries skipped, then compacts the survivors into the array.
 */
#include "vision/zendrik_legacy/ets/Polygon.h"

#include <cfloat>
#include <cmath>
#include <queue>
#include <utility>
#include <vector>

#include "vision/zendrik_legacy/ets/ClassRegistry.h"

namespace {

// The four corners of a rectangle, counter-clockwise with y up.
template <class Arr, class Vec>
void setCorners(Arr& arrA, const Vec& minA, const Vec& maxA) {
  // Resizes to exactly four before filling, so any previous vertices are dropped.
  arrA.size(4, false);
  arrA[0] = Vec(minA.xE, minA.yE);
  arrA[1] = Vec(maxA.xE, minA.yE);
  arrA[2] = Vec(maxA.xE, maxA.yE);
  arrA[3] = Vec(minA.xE, maxA.yE);
}

template <class To, class From>
void assignConverted(ert_TmplArr<To>& toA, const ert_TmplArr<From>& fromA) {
  // The target takes the source's count first, so a shorter source also shrinks the target.
  toA.size(fromA.size(), false);
  for (int32 i = 0; i < fromA.size(); ++i) toA[i] = To(fromA[i]);
}

// The distance of two integer points, the differences in 64 bits, rounded
// to float.
float distance(const ets_Int2DVec& aA, const ets_Int2DVec& bA) {
  // Subtracting in 64 bits keeps int32 extremes from overflowing: 2147483647 - (-2147483648) gives
  // 4294967295.
  double dx = static_cast<double>(static_cast<int64>(aA.xE) - bA.xE);
  double dy = static_cast<double>(static_cast<int64>(aA.yE) - bA.yE);
  return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

// The cost of omitting c between its neighbours p and q: each removed
// edge's length times its angle to the chord pq; 0 where an edge has no
// length, a full turn where the chord has none.
float arcError(const ets_Int2DVec& pA, const ets_Int2DVec& cA, const ets_Int2DVec& qA) {
  float g = distance(cA, pA);
  float h = distance(qA, cA);
  float l = distance(pA, qA);
  // These early returns also keep the denominators (h + h) * l and (l + l) * g below away from
  // zero.
  if (std::fabs(g) < 1e-20f || std::fabs(h) < 1e-20f) return 0.0f;
  if (std::fabs(l) < 1e-20f) return 6.2831854820251465f;
  // By the law of cosines, a1 is the angle at q between qc and qp, and a2 the angle at p between
  // pc and pq. For p = (0,0), c = (1,1), q = (2,0): g = h = √2 and l = 2, both cosines are 4 /
  // (4√2) = 1/√2, each angle is π/4, and the error is 2 · (π/4) · √2 ≈ 2.22. Rounding can push a
  // cosine just past ±1 for nearly collinear points, and acos then gives NaN.
  float a1 = std::acos((h * h + l * l - g * g) / ((h + h) * l));
  float a2 = std::acos((g * g + l * l - h * h) / ((l + l) * g));
  return a1 * h + a2 * g;
}

// The frame of an integer section conversion and the grid over it must not
// be empty.
void checkPolygonSection(const ets_IntRect& frameA, int32 widthA, int32 heightA,
                         const char* functionA, int64& frameWidthA, int64& frameHeightA) {
  // Taken in 64 bits so a frame spanning the whole int32 range does not overflow; the caller gets
  // these widths back for its scale factors.
  frameWidthA = static_cast<int64>(frameA.vecMaxE.xE) - frameA.vecMinE.xE;
  frameHeightA = static_cast<int64>(frameA.vecMaxE.yE) - frameA.vecMinE.yE;
  if (frameWidthA == 0 || frameHeightA == 0 || widthA == 0 || heightA == 0) {
    throw ert_RangeError("%s: frame of %lli x %lli or grid of %i x %i is empty", functionA,
                         static_cast<long long>(frameWidthA), static_cast<long long>(frameHeightA),
                         widthA, heightA);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// ets_FloatPolygon

ets_FloatPolygon::ets_FloatPolygon(const ets_FloatPolygon& polygonA)
    : ert_RefCounter(), ets_Float2DVecArr(polygonA) {}

ets_FloatPolygon::ets_FloatPolygon(const ets_FloatRect& rectA) { *this = rectA; }

ets_FloatPolygon::ets_FloatPolygon(const ets_IntRect& rectA) { *this = rectA; }

ets_FloatPolygon::ets_FloatPolygon(const ets_IntPolygon& polygonA) { *this = polygonA; }

ets_FloatPolygon& ets_FloatPolygon::operator=(const ets_FloatPolygon& polygonA) {
  ets_Float2DVecArr::operator=(polygonA);
  return *this;
}

ets_FloatPolygon& ets_FloatPolygon::operator=(const ets_FloatRect& rectA) {
  setCorners(*this, rectA.vecMinE, rectA.vecMaxE);
  return *this;
}

ets_FloatPolygon& ets_FloatPolygon::operator=(const ets_IntRect& rectA) {
  return *this = ets_FloatRect(rectA);
}

ets_FloatPolygon& ets_FloatPolygon::operator=(const ets_IntPolygon& polygonA) {
  assignConverted(*this, polygonA);
  return *this;
}

ets_FloatPolygon& ets_FloatPolygon::operator=(const ets_Float2DVecArr& arrA) {
  ets_Float2DVecArr::operator=(arrA);
  return *this;
}

ets_FloatPolygon& ets_FloatPolygon::operator=(const ets_Int2DVecArr& arrA) {
  ets_Float2DVecArr::operator=(arrA);
  return *this;
}

bool ets_FloatPolygon::operator==(const ets_FloatPolygon& polygonA) const {
  return ets_Float2DVecArr::operator==(polygonA);
}

const ebs_ClassId& ets_FloatPolygon::pid() const { return ets_classIdArrG[0x12]; }

esm_OutStream& ets_FloatPolygon::write(esm_OutStream& outA) const {
  return ets_Float2DVecArr::write(outA);
}

esm_InStream& ets_FloatPolygon::read(esm_InStream& inA) { return ets_Float2DVecArr::read(inA); }

void ets_FloatPolygon::free() { ets_Float2DVecArr::free(); }

ets_FloatRect ets_FloatPolygon::boundingBox() const {
  // Starting from the inverted extremes lets the first vertex set all four bounds.
  ets_FloatRect box(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
  for (int32 i = 0; i < size(); ++i) {
    const ets_Float2DVec& p = (*this)[i];
    if (p.xE < box.vecMinE.xE) box.vecMinE.xE = p.xE;
    if (p.yE < box.vecMinE.yE) box.vecMinE.yE = p.yE;
    if (p.xE > box.vecMaxE.xE) box.vecMaxE.xE = p.xE;
    if (p.yE > box.vecMaxE.yE) box.vecMaxE.yE = p.yE;
  }
  return box;
}

ets_Float2DVec ets_FloatPolygon::center() const {
  if (size() == 0) return ets_Float2DVec();
  ets_Float2DVec sum;
  for (int32 i = 0; i < size(); ++i) sum += (*this)[i];
  // For (0,0), (2,0), (2,2) the sum (4,2) times 1/3 gives about (1.333, 0.667).
  return sum *= static_cast<float>(1.0 / size());
}

float ets_FloatPolygon::area() const {
  int32 n = size();
  if (n < 3) return 0.0f;
  float sum = 0.0f;
  for (int32 i = 0; i < n; ++i) {
    const ets_Float2DVec& a = (*this)[i];
    const ets_Float2DVec& b = (*this)[(i + 1) % n];
    // Shoelace sum of cross products, with the modulo closing the last edge back to vertex 0. The
    // unit square (0,0), (1,0), (1,1), (0,1) sums to 2, giving area 1.
    sum += a.xE * b.yE - a.yE * b.xE;
  }
  return sum * 0.5f;
}

bool ets_FloatPolygon::contains(float xA, float yA) const {
  int32 n = size();
  if (n < 3) return false;
  bool inside = false;
  for (int32 i = 0; i < n; ++i) {
    const ets_Float2DVec& a = (*this)[i];
    const ets_Float2DVec& b = (*this)[(i + 1) % n];
    float dy = a.yE - b.yE;
    // A horizontal edge cannot cross the horizontal ray and would divide by a near-zero
    // difference.
    if (std::fabs(dy) < 1e-20f) continue;
    float t = (a.yE - yA) / dy;
    // t runs from 0 at a to 1 at b; the half-open range counts a vertex shared by two edges only
    // as the start of its own edge, and the negated test also drops NaN.
    if (!(t >= 0.0f && t < 1.0f)) continue;
    // The crossing lies at a.x + t (b.x - a.x); each crossing at or to the right of the point
    // flips the parity.
    if ((b.xE - a.xE) * t + a.xE >= xA) inside = !inside;
  }
  return inside;
}

float ets_FloatPolygon::circumference() const {
  int32 n = size();
  float sum = 0.0f;
  for (int32 i = 0; i < n; ++i) {
    double length = ((*this)[(i + 1) % n] - (*this)[i]).norm();
    // Each length is added in double and the sum rounded back to float after every edge.
    sum = static_cast<float>(length + static_cast<double>(sum));
  }
  return sum;
}

ets_Float2DVec ets_FloatPolygon::position(float lengthA) const {
  int32 n = size();
  if (n == 0) return ets_Float2DVec();
  float perimeter = circumference();
  // Truncation keeps the remainder's sign: on a perimeter of 10, 12 gives 2 and -3 stays -3.
  float rest = lengthA - std::trunc(lengthA / perimeter) * perimeter;
  ets_Float2DVec edge;
  float length = 0.0f;
  int32 i = 0;
  for (; i < n; ++i) {
    edge = (*this)[(i + 1) % n] - (*this)[i];
    length = static_cast<float>(edge.norm());
    // Stops on the first edge longer than what is left. On a unit square with lengthA = 1.5, edge
    // 0 leaves 0.5, edge 1 stops the loop, and the result is (1, 0.5).
    if (length > rest) break;
    rest -= length;
  }
  // If rounding leaves a remainder that no edge exceeds, i reaches n and the start wraps to vertex
  // 0.
  const ets_Float2DVec& start = (*this)[i % n];
  // A zero-length edge at the stop returns its start instead of dividing by zero.
  if (std::fabs(length) < 1e-20f) return start;
  float ratio = rest / length;
  return ets_Float2DVec(start.xE + edge.xE * ratio, start.yE + edge.yE * ratio);
}

ets_FloatPolygon& ets_FloatPolygon::scale(float factorA, const ets_Float2DVec& centreA,
                                          const ets_FloatPolygon& srcA) {
  // Each point is read into p before its slot is written, so writing slot i never disturbs a later
  // read from srcA.
  size(srcA.size(), false);
  for (int32 i = 0; i < size(); ++i) {
    const ets_Float2DVec p = srcA[i];
    (*this)[i] = ets_Float2DVec((p.xE - centreA.xE) * factorA + centreA.xE,
                                (p.yE - centreA.yE) * factorA + centreA.yE);
  }
  return *this;
}

ets_FloatPolygon& ets_FloatPolygon::scaleX(float factorA, const ets_Float2DVec& centreA,
                                           const ets_FloatPolygon& srcA) {
  // scaleX, scaleY and move copy srcA and then change *this in place; the identity check skips the
  // copy when srcA is *this.
  if (this != &srcA) *this = srcA;
  for (int32 i = 0; i < size(); ++i) {
    float& x = (*this)[i].xE;
    x = (x - centreA.xE) * factorA + centreA.xE;
  }
  return *this;
}

ets_FloatPolygon& ets_FloatPolygon::scaleY(float factorA, const ets_Float2DVec& centreA,
                                           const ets_FloatPolygon& srcA) {
  if (this != &srcA) *this = srcA;
  for (int32 i = 0; i < size(); ++i) {
    float& y = (*this)[i].yE;
    y = (y - centreA.yE) * factorA + centreA.yE;
  }
  return *this;
}

ets_FloatPolygon& ets_FloatPolygon::rotate(float angleA, const ets_Float2DVec& centreA,
                                           const ets_FloatPolygon& srcA) {
  // Counter-clockwise rotation by angleA radians with y up, computed in double: (1,0) turned by
  // π/2 about (0,0) becomes (0,1).
  double s = std::sin(angleA);
  double k = std::cos(angleA);
  size(srcA.size(), false);
  for (int32 i = 0; i < size(); ++i) {
    ets_Float2DVec d = srcA[i] - centreA;
    double dx = d.xE;
    double dy = d.yE;
    (*this)[i] = ets_Float2DVec(static_cast<float>(dx * k + centreA.xE - dy * s),
                                static_cast<float>(dx * s + centreA.yE + dy * k));
  }
  return *this;
}

ets_FloatPolygon& ets_FloatPolygon::rescale(const ets_FloatPolygon& srcA,
                                            const ets_FloatRect& frameA, int32 widthA,
                                            int32 heightA) {
  // Maps the frame onto the grid: for a frame x from 10 to 30 and widthA 100, fx is 5, so x = 14
  // becomes 20.
  float fx = static_cast<float>(widthA) / (frameA.vecMaxE.xE - frameA.vecMinE.xE);
  float fy = static_cast<float>(heightA) / (frameA.vecMaxE.yE - frameA.vecMinE.yE);
  size(srcA.size(), false);
  for (int32 i = 0; i < size(); ++i) {
    const ets_Float2DVec p = srcA[i];
    (*this)[i] = ets_Float2DVec((p.xE - frameA.vecMinE.xE) * fx, (p.yE - frameA.vecMinE.yE) * fy);
  }
  return *this;
}

ets_FloatPolygon& ets_FloatPolygon::invRescale(const ets_FloatPolygon& srcA,
                                               const ets_FloatRect& frameA, int32 widthA,
                                               int32 heightA) {
  // The inverse of rescale: with the same frame and width, grid x = 20 gives 20 · 0.2 + 10 = 14.
  float gx = (frameA.vecMaxE.xE - frameA.vecMinE.xE) / static_cast<float>(widthA);
  float gy = (frameA.vecMaxE.yE - frameA.vecMinE.yE) / static_cast<float>(heightA);
  size(srcA.size(), false);
  for (int32 i = 0; i < size(); ++i) {
    const ets_Float2DVec p = srcA[i];
    (*this)[i] = ets_Float2DVec(p.xE * gx + frameA.vecMinE.xE, p.yE * gy + frameA.vecMinE.yE);
  }
  return *this;
}

ets_FloatPolygon& ets_FloatPolygon::move(const ets_Float2DVec& vecA, const ets_FloatPolygon& srcA) {
  if (this != &srcA) *this = srcA;
  for (int32 i = 0; i < size(); ++i) (*this)[i] += vecA;
  return *this;
}

ets_FloatPolygon& ets_FloatPolygon::transform(const ets_Float2DAlt& altA) {
  // Replaces each vertex with altA's product with it.
  for (int32 i = 0; i < size(); ++i) (*this)[i] = altA * (*this)[i];
  return *this;
}

// ---------------------------------------------------------------------------
// ets_IntPolygon

ets_IntPolygon::ets_IntPolygon(const ets_IntPolygon& polygonA)
    : ert_RefCounter(), ets_Int2DVecArr(polygonA) {}

ets_IntPolygon::ets_IntPolygon(const ets_FloatPolygon& polygonA) { *this = polygonA; }

ets_IntPolygon::ets_IntPolygon(const ets_IntRect& rectA) { *this = rectA; }

ets_IntPolygon::ets_IntPolygon(const ets_FloatRect& rectA) { *this = rectA; }

ets_IntPolygon& ets_IntPolygon::operator=(const ets_IntPolygon& polygonA) {
  ets_Int2DVecArr::operator=(polygonA);
  return *this;
}

ets_IntPolygon& ets_IntPolygon::operator=(const ets_FloatPolygon& polygonA) {
  assignConverted(*this, polygonA);
  return *this;
}

ets_IntPolygon& ets_IntPolygon::operator=(const ets_IntRect& rectA) {
  setCorners(*this, rectA.vecMinE, rectA.vecMaxE);
  return *this;
}

ets_IntPolygon& ets_IntPolygon::operator=(const ets_FloatRect& rectA) {
  setCorners(*this, ets_Int2DVec(rectA.vecMinE), ets_Int2DVec(rectA.vecMaxE));
  return *this;
}

ets_IntPolygon& ets_IntPolygon::operator=(const ets_Int2DVecArr& arrA) {
  ets_Int2DVecArr::operator=(arrA);
  return *this;
}

ets_IntPolygon& ets_IntPolygon::operator=(const ets_Float2DVecArr& arrA) {
  ets_Int2DVecArr::operator=(arrA);
  return *this;
}

bool ets_IntPolygon::operator==(const ets_IntPolygon& polygonA) const {
  return ets_Int2DVecArr::operator==(polygonA);
}

ets_IntPolygon& ets_IntPolygon::operator+=(const ets_Int2DVec& vecA) {
  for (int32 i = 0; i < size(); ++i) (*this)[i] += vecA;
  return *this;
}

const ebs_ClassId& ets_IntPolygon::pid() const { return ets_classIdArrG[0x19]; }

esm_OutStream& ets_IntPolygon::write(esm_OutStream& outA) const { return ets_Int2DVecArr::write(outA); }

esm_InStream& ets_IntPolygon::read(esm_InStream& inA) { return ets_Int2DVecArr::read(inA); }

void ets_IntPolygon::free() { ets_Int2DVecArr::free(); }

bool ets_IntPolygon::contains(int32 xA, int32 yA) const {
  int32 n = size();
  if (n < 3) return false;
  bool inside = false;
  for (int32 i = 0; i < n; ++i) {
    const ets_Int2DVec& a = (*this)[i];
    const ets_Int2DVec& b = (*this)[(i + 1) % n];
    // Equal y marks a horizontal edge, which the ray cannot cross and which would make the divisor
    // zero.
    if (a.yE == b.yE) continue;
    // Both differences are formed in 64 bits before the conversion to float, so extreme
    // coordinates do not overflow.
    float t = static_cast<float>(static_cast<int64>(a.yE) - yA) /
              static_cast<float>(static_cast<int64>(a.yE) - b.yE);
    if (!(t >= 0.0f && t < 1.0f)) continue;
    float crossing = static_cast<float>(static_cast<int64>(b.xE) - a.xE) * t + static_cast<float>(a.xE);
    if (crossing >= static_cast<float>(xA)) inside = !inside;
  }
  return inside;
}

ets_IntPolygon& ets_IntPolygon::rescale(const ets_IntPolygon& srcA, const ets_IntRect& frameA,
                                        int32 widthA, int32 heightA) {
  int64 frameWidth = 0;
  int64 frameHeight = 0;
  checkPolygonSection(frameA, widthA, heightA,
                      "ets_IntPolygon& ets_IntPolygon::rescale( const ets_IntPolygon& srcA, const "
                      "ets_IntRect& frameA, int32 widthA, int32 heightA )",
                      frameWidth, frameHeight);
  // Both divisors are nonzero here, because checkPolygonSection throws otherwise.
  float fx = static_cast<float>(widthA) / static_cast<float>(frameWidth);
  float fy = static_cast<float>(heightA) / static_cast<float>(frameHeight);
  size(srcA.size(), false);
  for (int32 i = 0; i < size(); ++i) {
    const ets_Int2DVec p = srcA[i];
    (*this)[i] = ets_Int2DVec(
        ebs_truncToInt32(static_cast<float>(static_cast<int64>(p.xE) - frameA.vecMinE.xE) * fx),
        ebs_truncToInt32(static_cast<float>(static_cast<int64>(p.yE) - frameA.vecMinE.yE) * fy));
  }
  return *this;
}

ets_IntPolygon& ets_IntPolygon::invRescale(const ets_IntPolygon& srcA, const ets_IntRect& frameA,
                                           int32 widthA, int32 heightA) {
  int64 frameWidth = 0;
  int64 frameHeight = 0;
  checkPolygonSection(
      frameA, widthA, heightA,
      "ets_IntPolygon& ets_IntPolygon::invRescale( const ets_IntPolygon& srcA, const "
      "ets_IntRect& frameA, int32 widthA, int32 heightA )",
      frameWidth, frameHeight);
  // The inverse steps: grid x = 20 with that frame gives 10 + 20 · 0.2 = 14.
  float gx = static_cast<float>(frameWidth) / static_cast<float>(widthA);
  float gy = static_cast<float>(frameHeight) / static_cast<float>(heightA);
  size(srcA.size(), false);
  for (int32 i = 0; i < size(); ++i) {
    const ets_Int2DVec p = srcA[i];
    (*this)[i] = ets_Int2DVec(
        ebs_truncToInt32(static_cast<float>(frameA.vecMinE.xE) + static_cast<float>(p.xE) * gx),
        ebs_truncToInt32(static_cast<float>(frameA.vecMinE.yE) + static_cast<float>(p.yE) * gy));
  }
  return *this;
}

int32 ets_IntPolygon::indexSmallest(const ert_TmplList<float>& floatListA) const {
  if (floatListA.size() == 0) {
    throw ert_RangeError(
        "int32 ets_IntPolygon::indexSmallest( const ert_TmplList<float>& floatListA ) const: "
        "float list is empty");
  }
  int32 best = 0;
  for (int32 i = 1; i < floatListA.size(); ++i) {
    // Strict less-than keeps the earliest of equal values: {3, 1, 1} gives index 1.
    if (floatListA[i] < floatListA[best]) best = i;
  }
  return best;
}

float ets_IntPolygon::omissionArcError(const ert_TmplList<ets_Int2DVec>& listA,
                                       int32 indexA) const {
  int32 n = listA.size();
  if (indexA < 0 || indexA >= n) {
    throw ert_RangeError(
        "float ets_IntPolygon::omissionArcError( const ert_TmplList<ets_Int2DVec>& listA, int32 "
        "indexA ) const: index %i out of range [0, %i)",
        indexA, n);
  }
  // Adding n before the modulo keeps the previous index non-negative, so vertex 0's predecessor is
  // n - 1.
  return arcError(listA[(indexA + n - 1) % n], listA[indexA], listA[(indexA + 1) % n]);
}

ets_IntPolygon& ets_IntPolygon::simplify(float thresholdA) {
  const int32 n = size();
  // With fewer than three vertices there is nothing to remove while keeping two.
  if (n < 3) return *this;
  // The vertices left form a ring over their original indexes, which keep
  // their outline order. The queue holds each vertex's error under the
  // vertex's current stamp, ordered by error and then by index, so that its
  // top is the first of the smallest errors; a vertex rated again or
  // removed gets a new stamp, which retires its older entries. An error that
  // is not a number is not queued: the scan for the first smallest error
  // passes over it everywhere but at the first vertex, where the scan starts
  // and stays, and the comparison with the threshold ends the removals.
  struct Entry {
    float errorE;
    int32 indexE;
    uint32 stampE;
  };
  struct Later {
    bool operator()(const Entry& aA, const Entry& bA) const {
      // A "greater" comparison makes std::priority_queue's top the smallest error and, among equal
      // errors, the smallest index.
      if (aA.errorE != bA.errorE) return aA.errorE > bA.errorE;
      return aA.indexE > bA.indexE;
    }
  };
  std::vector<int32> prev(n);
  std::vector<int32> next(n);
  std::vector<float> errors(n);
  // Every stamp starts at 0, matching the stamp on each initial entry.
  std::vector<uint32> stamps(n, 0);
  std::vector<Entry> queued;
  queued.reserve(n);
  for (int32 i = 0; i < n; ++i) {
    prev[i] = i == 0 ? n - 1 : i - 1;
    next[i] = i == n - 1 ? 0 : i + 1;
    errors[i] = arcError((*this)[prev[i]], (*this)[i], (*this)[next[i]]);
    if (!std::isnan(errors[i])) queued.push_back({errors[i], i, 0});
  }
  // Building from the filled vector makes the heap in one pass instead of pushing entry by entry.
  std::priority_queue<Entry, std::vector<Entry>, Later> queue(Later(), std::move(queued));
  const auto rate = [&](int32 iA) {
    errors[iA] = arcError((*this)[prev[iA]], (*this)[iA], (*this)[next[iA]]);
    ++stamps[iA];
    if (!std::isnan(errors[iA])) queue.push({errors[iA], iA, stamps[iA]});
  };
  int32 first = 0;
  int32 remaining = n;
  while (remaining > 2 && !std::isnan(errors[first])) {
    while (queue.top().stampE != stamps[queue.top().indexE]) queue.pop();
    const Entry smallest = queue.top();
    // With thresholdA 0, the middle of three collinear points, e.g. (1,0) between (0,0) and (2,0),
    // has cosines of exactly 1 and error 0, so it is removed. A NaN threshold stops at once.
    if (!(thresholdA >= smallest.errorE)) break;
    queue.pop();
    const int32 f = smallest.indexE;
    // The new stamp retires any entry of the removed vertex still in the queue.
    ++stamps[f];
    next[prev[f]] = next[f];
    prev[next[f]] = prev[f];
    // first must stay a surviving vertex, because the copy below walks the ring from it; it stays
    // the lowest surviving original index.
    if (f == first) first = next[f];
    --remaining;
    // Only the two neighbours' errors depend on the removed vertex, so only they get new errors
    // and fresh entries.
    rate(prev[f]);
    rate(next[f]);
  }
  // The array is left untouched when no vertex was removed.
  if (remaining < n) {
    std::vector<ets_Int2DVec> kept;
    kept.reserve(remaining);
    // Walking next from first gives the survivors in outline order. They are copied out before the
    // resize, since the ring's indexes refer to the old array.
    for (int32 i = 0, v = first; i < remaining; ++i, v = next[v]) kept.push_back((*this)[v]);
    size(remaining, false);
    for (int32 i = 0; i < remaining; ++i) (*this)[i] = kept[i];
  }
  return *this;
}
