/*
 * Implements planar geometry on double vectors: polylines with length-based point lookup,
 * sublines, extrusion into polygons and offsetting; polygons made of one outer loop plus holes,
 * with even-odd containment, area and centroid; two box clippers; and an affine transformer.
 * Anonymous helpers in r2_internal supply the closed box tests, unit normals and ray crossing
 * counts that the classes share. Polygons store loops without a repeated closing point and cache a
 * bounding box of the outer loop, which Init refreshes after each reset and Transform updates.
 * Methods returning pointers allocate the result with new and give it to the caller.
 */
#include "util/geometry2d/r2.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "absl/container/inlined_vector.h"
#include "base/logging.h"
#include "util/math/exactfloat/exactfloat.h"

namespace r2_internal {
namespace {

using V = Vector2<double>;

// Closed comparisons, as the whole library tests boxes.
bool BoxContains(const R2BoundingBox& outer, const R2BoundingBox& inner) {
  // Inner lies in outer when each of its four bounds falls in outer's closed ranges, so sharing an
  // edge still counts as contained.
  return outer.lo_x <= inner.lo_x && inner.lo_x <= outer.hi_x &&
         outer.lo_x <= inner.hi_x && inner.hi_x <= outer.hi_x &&
         outer.lo_y <= inner.lo_y && inner.lo_y <= outer.hi_y &&
         outer.lo_y <= inner.hi_y && inner.hi_y <= outer.hi_y;
}

// Closed overlap test: boxes that only touch at an edge or a corner count as overlapping.
bool BoxesOverlap(const R2BoundingBox& a, const R2BoundingBox& b) {
  return a.hi_x >= b.lo_x && b.hi_x >= a.lo_x && a.hi_y >= b.lo_y &&
         b.hi_y >= a.lo_y;
}

bool BoxHolds(const R2BoundingBox& box, const V& p) {
  return box.lo_x <= p.x() && p.x() <= box.hi_x && box.lo_y <= p.y() &&
         p.y() <= box.hi_y;
}

// Empty input gives a default-constructed box. Otherwise the box starts at the first point, so min
// and max need no sentinel.
R2BoundingBox BoxOf(const std::vector<V>& points) {
  R2BoundingBox box;
  if (points.empty()) return box;
  box = {points[0].x(), points[0].y(), points[0].x(), points[0].y()};
  for (const V& p : points) {
    box.lo_x = std::min(box.lo_x, p.x());
    box.lo_y = std::min(box.lo_y, p.y());
    box.hi_x = std::max(box.hi_x, p.x());
    box.hi_y = std::max(box.hi_y, p.y());
  }
  return box;
}

// Box of a segment, ordered lo to hi whatever the direction from a to b.
R2BoundingBox SegmentBox(const V& a, const V& b) {
  return {std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::max(a.x(), b.x()),
          std::max(a.y(), b.y())};
}

// v scaled to length 1; a zero vector stays zero.
V Unit(const V& v) {
  const double n2 = v.Norm2();
  const double n = std::sqrt(n2);
  // For a zero vector n2 is 0 and the multiplier is n, also 0, so the result is zero instead of a
  // division by zero.
  return v * (n2 != 0 ? 1 / n : n);
}

// Rotates d a quarter turn counterclockwise: (1,0) becomes (0,1).
V LeftNormal(const V& d) { return V(-d.y(), d.x()); }

double Length(const V& v) { return std::sqrt(0 + v.x() * v.x() + v.y() * v.y()); }

// Crossings of `loop` with the ray going up from p; see R2Polygon.
int CountCrossings(const R2Polyline& loop, const V& p) {
  const int n = loop.num_points();
  int count = 0;
  for (int i = 0; i < n; ++i) {
    const V& a = loop.point(i);
    const V& b = loop.point((i + 1) % n);
    // Edges lying wholly at or below p cannot cross the upward ray.
    if (p.y() >= a.y() && p.y() >= b.y()) continue;
    // The edge strictly spans p's x: interpolate its height at p.x and count it only when strictly
    // above p. Example: a=(0,0), b=(4,4), p=(1,0) gives y=1 > 0, one crossing.
    if ((a.x() < p.x() && p.x() < b.x()) || (b.x() < p.x() && p.x() < a.x())) {
      const double y = a.y() + (b.y() - a.y()) * ((p.x() - a.x()) / (b.x() - a.x()));
      if (y > p.y()) ++count;
      continue;
    }
    // An edge ending exactly at p.x is not strictly spanned, so it can only count through this
    // vertex test.
    if (!(a.y() > p.y() && a.x() == p.x())) continue;
    // A vertex straight above p: a vertical run counts at its first vertex,
    // and only when the path goes on to the other side of p.
    const V& previous = loop.point((i + n - 1) % n);
    // Not the first vertex of a vertical run at p.x; the run's first vertex does the counting.
    if (previous.x() == p.x()) continue;
    int k = (i + 1) % n;
    // Step past the vertical run. The n-step bound stops the walk on a loop whose every point has
    // x == p.x.
    for (int steps = 0; steps < n && loop.point(k).x() == p.x(); ++steps) k = (k + 1) % n;
    // Count when the points before and after the run lie on opposite sides of p.x (negative
    // product of offsets); touching and turning back adds nothing.
    if ((previous.x() - p.x()) * (loop.point(k).x() - p.x()) < 0) ++count;
  }
  return count;
}

// Odd crossing count means inside, by the even-odd rule.
bool Inside(const R2Polyline& loop, const V& p) {
  return CountCrossings(loop, p) % 2 == 1;
}

// Sentinel for a clipper stage that has seen no point yet, detected by comparing with ==.
const V kInvalidPoint(std::numeric_limits<double>::infinity(),
                      std::numeric_limits<double>::infinity());

}  // namespace
}  // namespace r2_internal

using r2_internal::BoxContains;
using r2_internal::BoxesOverlap;
using r2_internal::BoxHolds;
using r2_internal::BoxOf;
using r2_internal::Inside;
using r2_internal::kInvalidPoint;
using r2_internal::LeftNormal;
using r2_internal::Length;
using r2_internal::SegmentBox;
using r2_internal::Unit;
using V = Vector2<double>;

namespace R2 {

// Orientation of a, b, c computed in ExactFloat, so rounding cannot flip the sign: positive when
// they turn counterclockwise, negative clockwise, 0 when collinear.
double ExactSign(const V& a, const V& b, const V& c) {
  // Repeated points are collinear; returning early skips the exact arithmetic.
  if (a == b || b == c || c == a) return 0;
  const Vector2<ExactFloat> ea = a.Cast<ExactFloat>();
  const Vector2<ExactFloat> eb = b.Cast<ExactFloat>();
  const Vector2<ExactFloat> ec = c.Cast<ExactFloat>();
  const ExactFloat s = (ec - ea).CrossProd(ec - eb);
  // NaN coordinates also give 0.
  if (s.is_zero() || s.is_nan()) return 0;
  return s.sign();
}

// Proper crossing only: c and d strictly on opposite sides of line ab, and a and b strictly on
// opposite sides of line cd. Touching, collinear overlap and shared endpoints give false.
bool SegmentsCross(const V& a, const V& b, const V& c, const V& d) {
  const double oc = (c - a).CrossProd(c - b);
  const double od = (d - a).CrossProd(d - b);
  const double oa = (a - c).CrossProd(a - d);
  const double ob = (b - c).CrossProd(b - d);
  return oc * od < 0 && oa * ob < 0;
}

bool SegmentsIntersect(const V& a, const V& b, const V& c, const V& d, V* point) {
  const double oa = (a - c).CrossProd(a - d);
  const double ob = (b - c).CrossProd(b - d);
  const double oc = (c - a).CrossProd(c - b);
  const double od = (d - a).CrossProd(d - b);
  // pcd < 0 means a and b straddle line cd; pab < 0 means c and d straddle line ab.
  const double pcd = oa * ob;
  const double pab = oc * od;
  bool result;
  // c or d lies on line ab: it touches when it lies between a and b, so its vectors to a and b
  // point opposite ways (dot ≤ 0). Example: a=(0,0), b=(2,0), c=(1,0) gives (1,0)·(-1,0) = -1, so
  // they meet. The a != b test matters because a degenerate ab makes both cross products zero.
  if (pab == 0 && a != b) {
    result = (oc == 0 && (c - a).DotProd(c - b) <= 0) ||
             (od == 0 && (d - a).DotProd(d - b) <= 0);
  } else if (pcd == 0 && c != d) {
    result = (oa == 0 && (a - c).DotProd(a - d) <= 0) ||
             (ob == 0 && (b - c).DotProd(b - d) <= 0);
  } else {
    result = pcd < 0 && pab < 0;
  }
  if (!result || point == nullptr) return result;
  // den is zero for parallel segments; then the point is whichever of a, c, b lies on the other
  // segment, tried in that order. Otherwise the line-line formula from the two cross products
  // applies.
  const double den = (a - b).CrossProd(c - d);
  if (den != 0) {
    *point = ((c - d) * a.CrossProd(b) - (a - b) * c.CrossProd(d)) / den;
  } else if (SegmentPointDistance(c, d, a) == 0) {
    *point = a;
  } else if (SegmentPointDistance(a, b, c) == 0) {
    *point = c;
  } else if (SegmentPointDistance(c, d, b) == 0) {
    *point = b;
  }
  return true;
}

// Closest point of segment ab to p: project onto the line and clamp the parameter t to [0,1].
// Example: a=(0,0), b=(4,0), p=(1,3) gives t=0.25 and (1,0); p=(6,1) gives t=1.5, clamped to b.
Vector2<double> SegmentPointProject(const V& a, const V& b, const V& p) {
  const V v = b - a;
  const double len2 = 0 + v.x() * v.x() + v.y() * v.y();
  // A segment whose squared length is below this small threshold is treated as the point a, which
  // avoids dividing by a tiny length.
  if (len2 < 2.220446049250313e-16) return a;
  const double t = (p - a).DotProd(v) / len2;
  if (t <= 0) return a;
  if (t >= 1) return b;
  return a + v * t;
}

double SegmentPointDistance(const V& a, const V& b, const V& p) {
  return Length(p - SegmentPointProject(a, b, p));
}

}  // namespace R2

// ---------------------------------------------------------------------------
// R2Polyline

double R2Polyline::SegmentLength(int i) const {
  // Length from point i to point i+1; i must be below num_points() - 1.
  return Length(points_[i + 1] - points_[i]);
}

// Sum of the segment lengths; 0 for fewer than two points.
double R2Polyline::GetLength() const {
  double length = 0;
  for (int i = 0; i + 1 < num_points(); ++i) length += SegmentLength(i);
  return length;
}

Vector2<double> R2Polyline::GetPoint(double distance) const {
  int next_index;
  return GetPoint(distance, next_index);
}

// Walks the segments, subtracting their lengths from distance until it falls inside one.
// next_index is set to the index of the first point after the returned position.
Vector2<double> R2Polyline::GetPoint(double distance, int& next_index) const {
  CHECK(!points_.empty());
  double d = distance;
  for (int i = 0; i + 1 < num_points(); ++i) {
    const double length = SegmentLength(i);
    // A distance within 1e-15 of the segment's end snaps to that vertex, and next_index skips past
    // it. Example: segments of length 3 and 4 and distance 3 return points_[1] with next_index 2.
    if (std::fabs(length - d) <= 1e-15) {
      next_index = i + 2;
      return points_[i + 1];
    }
    // A negative distance lands here on the first segment and extrapolates before points_[0].
    if (d <= length) {
      next_index = i + 1;
      return points_[i] + (points_[i + 1] - points_[i]) * (d / length);
    }
    d -= length;
  }
  // Past the end, or only one point: clamps to the last point, with next_index equal to
  // num_points().
  next_index = num_points();
  return points_.back();
}

Vector2<double> R2Polyline::Interpolate(double fraction) const {
  int next_index;
  return Interpolate(fraction, next_index);
}

Vector2<double> R2Polyline::Interpolate(double fraction, int& next_index) const {
  CHECK(!points_.empty());
  // fraction is of the total length, so 0.5 gives the midpoint by distance, not by point count.
  return GetPoint(fraction * GetLength(), next_index);
}

// Inverse of Interpolate for the next_index it reported: sums the whole segments before point
// next_index-1, adds the distance from that point, divides by the total length and caps the result
// at 1.
double R2Polyline::UnInterpolate(const V& point, int next_index) const {
  if (num_points() < 2) return 0;
  CHECK(next_index >= 1 && next_index <= num_points());
  double length = 0;
  for (int i = 0; i + 1 < next_index; ++i) length += SegmentLength(i);
  length += Length(point - points_[next_index - 1]);
  const double fraction = length / GetLength();
  return fraction < 1 ? fraction : 1;
}

R2BoundingBox R2Polyline::GetBoundingBox() const { return BoxOf(points_); }

// Returns a new polyline covering `length` units from distance `start`. The first loop finds the
// segment that holds start, keeping in r the remaining offset inside it.
R2Polyline* R2Polyline::GetSubline(double start, double length) const {
  CHECK(!points_.empty());
  auto* result = new R2Polyline;
  const int n = num_points();
  double r = start;
  int i = 0;
  for (; i + 1 < n; ++i) {
    // A start exactly at a vertex moves on to the next segment, because only a strictly longer
    // segment stops the walk.
    if (SegmentLength(i) > r) break;
    r -= SegmentLength(i);
  }
  // A start at or past the end gives a one-point polyline at the last point.
  if (i + 1 >= n) {
    result->AddPoint(points_.back());
    return result;
  }
  result->AddPoint(points_[i] + (points_[i + 1] - points_[i]) * (r / SegmentLength(i)));
  // e is measured from the start of segment i, so it includes the offset r already used inside
  // that segment.
  double e = length + r;
  for (int k = i; k + 1 < n; ++k) {
    // Interior vertices are copied as passed. Duplicates are dropped so that a start or an end on
    // a vertex is not repeated.
    if (k > i) result->AddPointDropDuplicates(points_[k]);
    const double segment = SegmentLength(k);
    if (segment >= e) {
      // An end within 1e-15 of the segment's end snaps exactly to points_[k+1].
      const double t = segment - e < 1e-15 ? 1 : e / segment;
      result->AddPointDropDuplicates(points_[k] + (points_[k + 1] - points_[k]) * t);
      return result;
    }
    e -= segment;
  }
  // length ran past the end, so the subline ends at the last point.
  result->AddPointDropDuplicates(points_.back());
  return result;
}

// Skips only a point equal to the current last one; repeats further back are kept.
bool R2Polyline::AddPointDropDuplicates(const V& point) {
  if (!points_.empty() && points_.back() == point) return false;
  points_.push_back(point);
  return true;
}

// Rejects a point equal to either neighbor at the insertion position; the result says whether it
// was inserted.
bool R2Polyline::InsertPointDropDuplicates(int index, const V& point) {
  CHECK(index >= 0 && index <= num_points());
  if (index > 0 && points_[index - 1] == point) return false;
  if (index < num_points() && points_[index] == point) return false;
  points_.insert(points_.begin() + index, point);
  return true;
}

void R2Polyline::RemovePoint(int index) {
  CHECK(index >= 0 && index < num_points());
  points_.erase(points_.begin() + index);
}

void R2Polyline::Reverse() { std::reverse(points_.begin(), points_.end()); }

// Takes over the caller's vector. The clear() leaves it in a defined, empty state after the move.
void R2Polyline::DestructiveReset(std::vector<V>* points) {
  points_ = std::move(*points);
  points->clear();
}

void R2Polyline::CopyFrom(const R2Polyline& other) {
  if (&other != this) points_ = other.points_;
}

R2Polyline* R2Polyline::Copy(const R2Polyline& other) { return new R2Polyline(other); }

bool R2Polyline::Equals(const R2Polyline& other) const {
  return points_ == other.points_;
}

// Moves only the two end points, outward along their segments by the given distances; negative
// distances pull them inward. Null for fewer than two points.
R2Polyline* R2Polyline::GetExtended(double start_extension, double end_extension) const {
  const int n = num_points();
  if (n < 2) return nullptr;
  auto* result = new R2Polyline(*this);
  const V first = points_[1] - points_[0];
  const V last = points_[n - 1] - points_[n - 2];
  result->points_[0] = points_[0] - first * (start_extension / Length(first));
  result->points_[n - 1] = points_[n - 1] + last * (end_extension / Length(last));
  return result;
}

// Angle in radians, from atan2 and counterclockwise from +x, of the chord from the point at
// distance1 to the point at distance2.
double R2Polyline::GetRotationAngle(double distance1, double distance2) const {
  const V v = GetPoint(distance2) - GetPoint(distance1);
  return std::atan2(v.y(), v.x());
}

R2Polygon* R2Polyline::Extrude(double width) const {
  return ExtendAndExtrude(0, width);
}

R2Polygon* R2Polyline::ExtendAndExtrude(double extension, double width) const {
  // The caller owns the result, which stays default-constructed when the inputs are rejected.
  auto* polygon = new R2Polygon;
  ExtendAndExtrude(extension, width, polygon);
  return polygon;
}

void R2Polyline::Extrude(double width, R2Polygon* polygon) const {
  ExtendAndExtrude(0, width, polygon);
}

// Builds a closed outline `width` away on each side. Slots 0..n-1 run along the right side from
// start to end, and slots n..2n-1 come back along the left side, so the result is a single
// counterclockwise ring.
void R2Polyline::ExtendAndExtrude(double extension, double width,
                                  R2Polygon* polygon) const {
  const int n = num_points();
  // Nothing is written for a negative extension, a non-positive width or fewer than two points.
  if (extension < 0 || width <= 0 || n < 2) return;
  std::vector<V> slots(2 * n);
  const V d0 = points_[1] - points_[0];
  V start = points_[0];
  // Only the first and last points are pushed outward along their segments by extension.
  if (extension > 0) start = start - d0 * (extension / Length(d0));
  const V u0 = Unit(LeftNormal(d0));
  slots[0] = start - u0 * width;
  slots[2 * n - 1] = start + u0 * width;
  for (int k = 1; k + 1 < n; ++k) {
    const V u = Unit(LeftNormal(points_[k] - points_[k - 1]));
    const V u_next = Unit(LeftNormal(points_[k + 1] - points_[k]));
    // Interior points move along the bisector of the two segment normals by width itself, with no
    // miter scaling, so at a turn that side lies closer than width to the segments.
    const V b = Unit(u + u_next);
    slots[k] = points_[k] - b * width;
    slots[2 * n - 1 - k] = points_[k] + b * width;
  }
  const V dl = points_[n - 1] - points_[n - 2];
  V end = points_[n - 1];
  if (extension > 0) end = end + dl * (extension / Length(dl));
  const V ul = Unit(LeftNormal(dl));
  slots[n - 1] = end - ul * width;
  slots[n] = end + ul * width;
  R2Polyline loop;
  // The slot vector moves into a loop and the loop into the polygon, whose DestructiveReset clears
  // its holes and runs Init.
  loop.DestructiveReset(&slots);
  polygon->DestructiveReset(&loop);
}

Vector2<double> R2Polyline::Project(const V& point) const {
  int next_index;
  return Project(point, next_index);
}

// Projects onto the closest segment. On ties the earlier segment wins, since only a strictly
// smaller distance replaces the best. next_index is the index of the first point after the
// projection.
Vector2<double> R2Polyline::Project(const V& point, int& next_index) const {
  CHECK(!points_.empty());
  if (num_points() == 1) {
    next_index = 1;
    return points_[0];
  }
  double best = 1.7976931348623157e308;
  int best_segment = 0;
  for (int i = 0; i + 1 < num_points(); ++i) {
    const double distance = R2::SegmentPointDistance(points_[i], points_[i + 1], point);
    if (distance < best) {
      best = distance;
      best_segment = i;
    }
  }
  next_index = best_segment + 1;
  const V& a = points_[best_segment];
  const V v = points_[best_segment + 1] - a;
  const double t = (point - a).DotProd(v) / v.Norm2();
  // A projection onto the segment's far end reports next_index past that vertex, the same way
  // GetPoint does when it snaps.
  if (t >= 1) {
    next_index = best_segment + 2;
    return points_[best_segment + 1];
  }
  if (t > 0) return a + v * t;
  return a;
}

bool R2Polyline::Intersects(const R2Polyline& other, bool closed) const {
  return Intersects(other, closed, closed);
}

// A closed polyline adds the edge from its last point back to its first. The other polyline's
// segment boxes are built once, so each pair of segments is screened by a cheap overlap test
// before SegmentsIntersect runs.
bool R2Polyline::Intersects(const R2Polyline& other, bool closed,
                            bool other_closed) const {
  const int n = num_points(), m = other.num_points();
  // A single point gives zero segments when open, but one degenerate segment from the point to
  // itself when closed.
  const int segments = n == 0 ? 0 : (closed ? n : n - 1);
  const int other_segments = m == 0 ? 0 : (other_closed ? m : m - 1);
  absl::InlinedVector<R2BoundingBox, 16> other_boxes;
  other_boxes.reserve(other_segments);
  for (int t = 0; t < other_segments; ++t) {
    other_boxes.push_back(SegmentBox(other.point(t), other.point((t + 1) % m)));
  }
  for (int s = 0; s < segments; ++s) {
    const V& a = points_[s];
    const V& b = points_[(s + 1) % n];
    const R2BoundingBox box = SegmentBox(a, b);
    for (int t = 0; t < other_segments; ++t) {
      if (BoxesOverlap(box, other_boxes[t]) &&
          R2::SegmentsIntersect(a, b, other.point(t), other.point((t + 1) % m), nullptr)) {
        return true;
      }
    }
  }
  return false;
}

// Emits a point every step along the polyline; a is the offset into the current segment, and
// leftover distance carries into the next segment, so spacing is measured along the line.
void R2Polyline::Resample(double step, bool preserve, std::vector<V>* out) const {
  if (step <= 0 || num_points() < 2) return;
  double a = 0;
  for (int i = 0; i + 1 < num_points(); ++i) {
    const double length = SegmentLength(i);
    while (a <= length) {
      out->push_back(points_[i] + (points_[i + 1] - points_[i]) * (a / length));
      a += step;
    }
    // With preserve, each original vertex is emitted too, and the next sample comes a full step
    // after it. Example: a segment of length 2.5 and step 1 emit 0, 1, 2, then the vertex at 2.5,
    // then the next sample one unit past that vertex.
    if (preserve && out->back() != points_[i + 1]) {
      out->push_back(points_[i + 1]);
      a = step;
    } else {
      // a - length is how far into the next segment the next sample falls. Example: length 2.5 and
      // step 1 leave a at 3, so the next segment starts at offset 0.5.
      a -= length;
    }
  }
}

void R2Polyline::ResamplePoints(double step, std::vector<V>* out) const {
  Resample(step, false, out);
}

void R2Polyline::ResamplePointsPreserveOriginals(double step, std::vector<V>* out) const {
  Resample(step, true, out);
}

// Appends to out a copy shifted offset units along the left normal (a negative offset shifts
// right). Each interior vertex becomes a miter point, a three-point bevel on the outside of a
// turn, or nothing.
void R2Polyline::OrthogonalShift(double offset, R2Polyline* out) const {
  const int n = num_points();
  if (n < 2) return;
  out->Reserve(out->num_points() + n);
  out->AddPoint(points_[0] + Unit(LeftNormal(points_[1] - points_[0])) * offset);
  for (int k = 1; k + 1 < n; ++k) {
    const V& p = points_[k];
    const V d = p - points_[k - 1];
    const V d_next = points_[k + 1] - p;
    const V u = Unit(LeftNormal(d));
    const V u_next = Unit(LeftNormal(d_next));
    const V b = Unit(u + u_next);
    // Miter vector: along the bisector, scaled by 1 / (u·b), the cosine of the half angle, so both
    // shifted segment lines pass through its end.
    const V miter = b * offset / u.DotProd(b);
    // A NaN miter, as when the path doubles straight back and u + u_next is zero, makes the vertex
    // be skipped.
    if (std::isnan(miter.x()) || std::isnan(miter.y())) continue;
    if (u.CrossProd(u_next) * offset < 0) {
      // The outside of the turn: a bevel.
      out->AddPoint(p + u * offset);
      out->AddPoint(p + b * offset);
      out->AddPoint(p + u_next * offset);
    } else if (std::fabs(Unit(d).DotProd(miter)) < std::min(Length(d), Length(d_next))) {
      out->AddPoint(p + miter);
    }
  }
  out->AddPoint(points_[n - 1] + Unit(LeftNormal(points_[n - 1] - points_[n - 2])) * offset);
}

bool R2Polyline::HasSubRange(const R2Polyline& other) const {
  // other's points must occur consecutively and in order; an empty other is always found.
  if (other.empty()) return true;
  const int n = num_points(), m = other.num_points();
  if (m > n) return false;
  for (int i = 0; i + m <= n; ++i) {
    if (std::equal(other.points_.begin(), other.points_.end(), points_.begin() + i)) {
      return true;
    }
  }
  return false;
}

bool R2Polyline::HasLoopedSubRange(const R2Polyline& other) const {
  // Also accepts a match that wraps from the end of this polyline to its start, as on a loop. The
  // first `tail` points of other must match the last `tail` points here, and the rest must match
  // from the start.
  if (HasSubRange(other)) return true;
  const int n = num_points(), m = other.num_points();
  if (m < 2 || m > n) return false;
  // Only starts where other would run past the end are tried; HasSubRange has already covered the
  // earlier starts.
  for (int i = n - m + 1; i < n; ++i) {
    const int tail = n - i;  // points from i to the end
    if (std::equal(points_.begin() + i, points_.end(), other.points_.begin()) &&
        std::equal(other.points_.begin() + tail, other.points_.end(), points_.begin())) {
      return true;
    }
  }
  return false;
}

std::ostream& operator<<(std::ostream& os, const R2Polyline& line) {
  // Prints as {p0, p1, ...} using Vector2's stream output.
  os << "{";
  for (int i = 0; i < line.num_points(); ++i) {
    if (i > 0) os << ", ";
    os << line.point(i);
  }
  return os << "}";
}

void PrintTo(const R2Polyline& line, std::ostream* os) { *os << line; }

void PrintTo(const R2BoundingBox& box, std::ostream* os) {
  *os << "[" << V(box.lo_x, box.lo_y) << ", " << V(box.hi_x, box.hi_y) << "]";
}

// ---------------------------------------------------------------------------
// R2Polygon

R2Polygon& R2Polygon::operator=(R2Polygon other) {
  // Copy-and-swap: other arrives by value, so self-assignment works and the old contents leave
  // with other.
  std::swap(outer_, other.outer_);
  std::swap(holes_, other.holes_);
  std::swap(bounding_box_, other.bounding_box_);
  return *this;
}

int R2Polygon::num_loops() const {
  // The outer loop counts only when it is non-empty; holes count regardless.
  return (outer_.empty() ? 0 : 1) + static_cast<int>(holes_.size());
}

// Drops a repeated closing point of the outer loop and recomputes the cached bounding box. Holes
// must already be cleared.
void R2Polygon::Init() {
  CHECK(holes_.empty());
  if (!outer_.empty() && outer_.point(outer_.num_points() - 1) == outer_.point(0)) {
    const V first = outer_.point(0);
    outer_.RemovePoint(outer_.num_points() - 1);
    // When removing the closing point empties the loop (a single-point input), the box is set to
    // that point before returning.
    bounding_box_ = {first.x(), first.y(), first.x(), first.y()};
    if (outer_.empty()) return;
  }
  bounding_box_ = outer_.GetBoundingBox();
}

void R2Polygon::Reset(const R2Polyline& loop) {
  holes_.clear();
  outer_.CopyFrom(loop);
  Init();
}

void R2Polygon::Reset(const R2BoundingBox& box) {
  holes_.clear();
  // The outer loop runs counterclockwise from the low corner of an ordered box.
  outer_ = R2Polyline({V(box.lo_x, box.lo_y), V(box.hi_x, box.lo_y),
                       V(box.hi_x, box.hi_y), V(box.lo_x, box.hi_y)});
  Init();
}

void R2Polygon::DestructiveReset(R2Polyline* loop) {
  holes_.clear();
  // Takes the loop's points and leaves the loop empty.
  std::swap(outer_, *loop);
  *loop = R2Polyline();
  Init();
}

R2Polygon* R2Polygon::Copy(const R2Polygon& other) { return new R2Polygon(other); }

void R2Polygon::CopyFrom(const R2Polygon& other) {
  if (&other != this) *this = other;
}

// A hole is stored as given, apart from a repeated closing point. It leaves the cached bounding
// box, which covers the outer loop, unchanged.
void R2Polygon::AddHole(const R2Polyline& loop) {
  holes_.push_back(loop);
  R2Polyline& hole = holes_.back();
  if (hole.num_points() > 0 && hole.point(hole.num_points() - 1) == hole.point(0)) {
    hole.RemovePoint(hole.num_points() - 1);
  }
}

// Assigning a default polygon clears the outer loop, the holes and the box.
void R2Polygon::ClearLoops() { CopyFrom(R2Polygon()); }

// Shoelace sum over every loop, taken relative to the first outer point, which reduces rounding
// for coordinates far from the origin. Hole sums are subtracted. Example: the square
// (0,0),(1,0),(1,1),(0,1) sums to 2, giving area 1; the result is positive for a counterclockwise
// outer loop.
double R2Polygon::SignedArea() const {
  if (outer_.empty()) return 0;
  const V r = outer_.point(0);
  double total = 0;
  for (int l = 0; l < num_loops(); ++l) {
    const R2Polyline& loop = this->loop(l);
    double sum = 0;
    const int n = loop.num_points();
    for (int i = 0; i < n; ++i) {
      sum += (loop.point(i) - r).CrossProd(loop.point((i + 1) % n) - r);
    }
    total += l == 0 ? sum : -sum;
  }
  return total / 2;
}

// Area-weighted mean of the triangles fanned from the first outer point. Each triangle (r, a, b)
// has its centroid at (a+b)/3 relative to r, weighted by its doubled signed area; hole triangles
// take negated weight.
Vector2<double> R2Polygon::GetCentroid() const {
  if (outer_.empty()) return V(0, 0);
  const V r = outer_.point(0);
  double area = 0;
  V weighted(0, 0);
  for (int l = 0; l < num_loops(); ++l) {
    const R2Polyline& loop = this->loop(l);
    const int n = loop.num_points();
    for (int i = 0; i < n; ++i) {
      const V a = loop.point(i) - r, b = loop.point((i + 1) % n) - r;
      const double h = l == 0 ? a.CrossProd(b) : -a.CrossProd(b);
      area += h;
      weighted += (a + b) * h;
    }
  }
  return weighted / (3 * area) + r;
}

// Even-odd over all loops together: a point inside a hole gets crossings from both the outer loop
// and the hole, an even total.
bool R2Polygon::Contains(const V& point) const {
  if (num_loops() == 0) return false;
  int crossings = 0;
  for (int l = 0; l < num_loops(); ++l) {
    crossings += r2_internal::CountCrossings(loop(l), point);
  }
  return crossings % 2 == 1;
}

bool R2Polygon::Contains(const R2BoundingBox& box) const {
  // The box becomes a temporary polygon and is tested like any other polygon.
  return Contains(R2Polygon(box));
}

// other lies inside when its first point is inside the outer loop and the two outer loops never
// touch. For each hole, other's first point must not be in it, other must not contain the hole's
// first point, and no loop of other may touch it.
bool R2Polygon::Contains(const R2Polygon& other) const {
  if (other.num_loops() == 0) return true;
  if (num_loops() == 0) return false;
  const V& first = other.outer_.point(0);
  // Touching counts as intersecting, so a polygon that shares any boundary point with the outer
  // loop is not contained.
  if (!Inside(outer_, first) || outer_.Intersects(other.outer_, true)) return false;
  for (const R2Polyline& hole : holes_) {
    if (Inside(hole, first) || other.Contains(hole.point(0))) return false;
    for (int l = 0; l < other.num_loops(); ++l) {
      if (other.loop(l).Intersects(hole, true)) return false;
    }
  }
  return true;
}

// The line is open, so no edge joins its last point to its first. Containment needs its first
// point inside and no contact with any loop.
bool R2Polygon::Contains(const R2Polyline& line) const {
  if (line.empty()) return true;
  if (num_loops() == 0) return false;
  const V& first = line.point(0);
  if (!Inside(outer_, first) || outer_.Intersects(line, true, false)) return false;
  for (const R2Polyline& hole : holes_) {
    if (Inside(hole, first) || line.Intersects(hole, false, true)) return false;
  }
  return true;
}

bool R2Polygon::Intersects(const R2Polygon& other) const {
  if (num_loops() == 0 || other.num_loops() == 0) return false;
  // Overlap without boundary contact means one polygon holds the other's first outer point;
  // otherwise some pair of loops must touch or cross.
  if (Contains(other.outer_.point(0)) || other.Contains(outer_.point(0))) return true;
  for (int l = 0; l < num_loops(); ++l) {
    for (int k = 0; k < other.num_loops(); ++k) {
      if (loop(l).Intersects(other.loop(k), true)) return true;
    }
  }
  return false;
}

bool R2Polygon::Intersects(const R2Polyline& line) const {
  if (num_loops() == 0) return false;
  // Uses the line's first point, so the line needs at least one point.
  if (Contains(line.point(0))) return true;
  for (int l = 0; l < num_loops(); ++l) {
    if (line.Intersects(loop(l), false, true)) return true;
  }
  return false;
}

// Compares loop by loop and point by point in stored order. The same shape starting at another
// vertex or wound the other way is not equal.
bool R2Polygon::Equals(const R2Polygon& other) const {
  if (num_loops() != other.num_loops()) return false;
  for (int l = 0; l < num_loops(); ++l) {
    if (!loop(l).Equals(other.loop(l))) return false;
  }
  return true;
}

void R2Polygon::Transform(const R2Transformer& transformer) {
  if (outer_.empty() && holes_.empty()) return;
  transformer.TransformPolyline(&outer_);
  for (R2Polyline& hole : holes_) transformer.TransformPolyline(&hole);
  // An axis-aligned transform (non-negative scales, no shear or rotation) maps the cached box
  // directly; otherwise the box is rebuilt from the transformed outer loop.
  bounding_box_ = transformer.IsAxisAligned()
                      ? transformer.TransformBoundingBox(bounding_box_)
                      : outer_.GetBoundingBox();
}

// Turns loose loops into polygons with holes. The polygons are sorted by bounding-box area, then
// each one, from the second largest down, is moved as a hole into the smallest larger polygon that
// contains it and dropped from the list.
std::vector<R2Polygon> R2Polygon::DecomposeLoops(absl::Span<const R2Polyline> loops) {
  std::vector<R2Polygon> polygons;
  polygons.reserve(loops.size());
  for (const R2Polyline& loop : loops) polygons.emplace_back(loop);
  const auto area = [](const R2Polygon& p) {
    const R2BoundingBox& b = p.bounding_box();
    return (b.hi_x - b.lo_x) * (b.hi_y - b.lo_y);
  };
  std::sort(polygons.begin(), polygons.end(),
            [&](const R2Polygon& a, const R2Polygon& b) { return area(a) < area(b); });
  // Erasing index c shifts only entries above it, and the pass for c-1 still visits all of them
  // starting at index c.
  for (int c = static_cast<int>(polygons.size()) - 2; c >= 0; --c) {
    for (size_t i = c + 1; i < polygons.size(); ++i) {
      // The cheap box test runs first; Contains then checks the loops themselves.
      if (BoxContains(polygons[i].bounding_box(), polygons[c].bounding_box()) &&
          polygons[i].Contains(polygons[c])) {
        polygons[i].AddHole(polygons[c].outer());
        polygons.erase(polygons.begin() + c);
        break;
      }
    }
  }
  return polygons;
}

std::ostream& operator<<(std::ostream& os, const R2Polygon& polygon) {
  os << "[";
  for (int l = 0; l < polygon.num_loops(); ++l) {
    if (l > 0) os << ", ";
    os << polygon.loop(l);
  }
  return os << "]";
}

void PrintTo(const R2Polygon& polygon, std::ostream* os) { *os << polygon; }

// ---------------------------------------------------------------------------
// R2Clipper

bool R2Clipper::IsInside(int stage, const R2BoundingBox& box, const V& p) {
  // Each stage keeps the closed half-plane inside one box edge, so boundary points count as
  // inside.
  switch (stage) {
    case kTop: return p.y() <= box.hi_y;
    case kLeft: return p.x() >= box.lo_x;
    case kBottom: return p.y() >= box.lo_y;
    case kRight: return p.x() <= box.hi_x;
    default: return false;
  }
}

Vector2<double> R2Clipper::FindIntersection(int stage, const R2BoundingBox& box,
                                            const V& a, const V& b, double* t) {
  // *t is measured from a toward b, so callers interpolate their along-line coordinate the same
  // way. Example: top edge y=2, a=(0,0), b=(0,4) gives t=0.5 and the point (0,2).
  if (stage == kTop || stage == kBottom) {
    const double edge = stage == kTop ? box.hi_y : box.lo_y;
    *t = (edge - a.y()) / (b.y() - a.y());
    return V(a.x() + *t * (b.x() - a.x()), edge);
  }
  const double edge = stage == kLeft ? box.lo_x : box.hi_x;
  *t = (edge - a.x()) / (b.x() - a.x());
  return V(edge, a.y() + *t * (b.y() - a.y()));
}

// Each point passes from stage to stage + 1 until kOutput. A stage forwards points inside its
// edge, inserts the crossing point when the path enters or leaves, and opens a new piece on entry.
// coordinate is the point's position along the input in point indices, interpolated for crossing
// points.
void R2Clipper::HandlePolylinePoint(std::vector<R2Polyline*>* pieces,
                                    std::vector<double>* starts, int stage,
                                    const R2BoundingBox& box, const V& p,
                                    double coordinate, bool first) {
  if (stage == kOutput) {
    // A piece starts at the input's first point or at an entry point (first true); later points
    // extend the current piece.
    if (first || pieces->empty()) {
      pieces->push_back(new R2Polyline);
      starts->push_back(coordinate);
    }
    pieces->back()->AddPointDropDuplicates(p);
    return;
  }
  StageState& state = stages_[stage];
  const bool inside = IsInside(stage, box, p);
  // state.previous means nothing while first is true; both branches below check first before using
  // it.
  const bool previous_inside = IsInside(stage, box, state.previous);
  double t = 0;
  if (inside) {
    if (!first && !previous_inside) {
      const V entry = FindIntersection(stage, box, p, state.previous, &t);
      // For the entry point, t runs from p back toward the previous point, so the coordinate is
      // interpolated from p's coordinate the same way. first=true opens a new piece downstream.
      HandlePolylinePoint(pieces, starts, stage + 1, box, entry,
                          coordinate + t * (state.previous_coordinate - coordinate), true);
    }
    HandlePolylinePoint(pieces, starts, stage + 1, box, p, coordinate, first);
  } else if (!first && previous_inside) {
    const V exit = FindIntersection(stage, box, state.previous, p, &t);
    // The exit point ends the current piece; only a later entry opens the next one.
    HandlePolylinePoint(pieces, starts, stage + 1, box, exit,
                        state.previous_coordinate + t * (coordinate - state.previous_coordinate),
                        false);
  }
  // Every point, inside or not, becomes the previous one for the next edge test.
  state.previous = p;
  state.previous_coordinate = coordinate;
}

void R2Clipper::ClipPolyline(const R2Polyline& polyline, const R2BoundingBox& box,
                             std::vector<R2Polyline*>* out) {
  ClipPolylineAndGetStartCoordinates(polyline, box, out, nullptr);
}

void R2Clipper::ClipPolylineAndGetStartCoordinates(const R2Polyline& polyline,
                                                   const R2BoundingBox& box,
                                                   std::vector<R2Polyline*>* out,
                                                   std::vector<double>* starts) {
  // starts receives, for each output piece, the input position of its first point in point
  // indices, fractional for clipped entries. Example: a piece entering halfway along the segment
  // from point 2 to point 3 starts at 2.5.
  out->clear();
  if (starts != nullptr) starts->clear();
  const R2BoundingBox line_box = polyline.GetBoundingBox();
  // Wholly inside: one copy with start 0, and the stages are skipped.
  if (!polyline.empty() && BoxContains(box, line_box)) {
    out->push_back(R2Polyline::Copy(polyline));
    if (starts != nullptr) starts->push_back(0);
    return;
  }
  if (polyline.empty() || !BoxesOverlap(box, line_box)) return;
  std::vector<R2Polyline*> pieces;
  std::vector<double> piece_starts;
  for (int i = 0; i < polyline.num_points(); ++i) {
    HandlePolylinePoint(&pieces, &piece_starts, kTop, box, polyline.point(i), i, i == 0);
  }
  for (size_t j = 0; j < pieces.size(); ++j) {
    // Pieces of fewer than two points, such as a touch of the box at one point, are deleted
    // instead of returned.
    if (pieces[j]->num_points() < 2) {
      delete pieces[j];
      continue;
    }
    out->push_back(pieces[j]);
    if (starts != nullptr) starts->push_back(piece_starts[j]);
  }
}

// Polygon version of the pipeline. Each stage remembers its first point so the closing edge can be
// clipped later. flags marks the output points whose following edge runs along the box boundary.
void R2Clipper::HandlePolygonPoint(R2Polyline* loop, int stage,
                                   const R2BoundingBox& box, const V& p, bool flag,
                                   std::vector<bool>* flags) {
  if (stage == kOutput) {
    // A repeat of the last output point is not added again, but its flag is replaced by the newer
    // one.
    if (!loop->empty() && loop->point(loop->num_points() - 1) == p) {
      if (flags != nullptr) flags->back() = flag;
    } else {
      loop->AddPoint(p);
      if (flags != nullptr) flags->push_back(flag);
    }
    return;
  }
  StageState& state = stages_[stage];
  // The first point of a loop at this stage is only remembered; the stage forwards nothing until
  // it has an edge.
  if (state.first == kInvalidPoint) {
    state.first = p;
    state.first_flag = flag;
  } else {
    const bool inside = IsInside(stage, box, p);
    const bool previous_inside = IsInside(stage, box, state.previous);
    double t = 0;
    if (inside && !previous_inside) {
      const V entry = FindIntersection(stage, box, p, state.previous, &t);
      // The entry point inherits the previous point's flag, since it lies on the edge that starts
      // at that point.
      HandlePolygonPoint(loop, stage + 1, box, entry, state.previous_flag, flags);
      HandlePolygonPoint(loop, stage + 1, box, p, flag, flags);
    } else if (inside) {
      HandlePolygonPoint(loop, stage + 1, box, p, flag, flags);
    } else if (previous_inside) {
      // The edge leaving the exit point runs along the box.
      const V exit = FindIntersection(stage, box, state.previous, p, &t);
      HandlePolygonPoint(loop, stage + 1, box, exit, true, flags);
    }
  }
  state.previous = p;
  state.previous_flag = flag;
}

R2Polygon* R2Clipper::ClipPolygon(const R2Polygon& polygon, const R2BoundingBox& box) {
  return ClipPolygonAndGetClippedEdges(polygon, box, nullptr);
}

// Clips each loop separately. The first loop that survives becomes the result's outer loop and
// later ones become holes. clipped_edges lists the points whose following edge lies along the box,
// indexed across all kept loops in order.
R2Polygon* R2Clipper::ClipPolygonAndGetClippedEdges(const R2Polygon& polygon,
                                                    const R2BoundingBox& box,
                                                    std::vector<int>* clipped_edges) {
  for (int l = 0; l < polygon.num_loops(); ++l) {
    // Any loop with fewer than three points gives null.
    if (polygon.loop(l).num_points() < 3) return nullptr;
  }
  // Inside the box gives a copy; disjoint from it gives null.
  if (BoxContains(box, polygon.bounding_box())) return R2Polygon::Copy(polygon);
  if (!BoxesOverlap(box, polygon.bounding_box())) return nullptr;
  R2Polygon* result = nullptr;
  int points_before = 0;
  for (int l = 0; l < polygon.num_loops(); ++l) {
    const R2Polyline& input = polygon.loop(l);
    // Resetting first to the sentinel tells every stage that a new loop begins.
    for (int stage = kTop; stage < kOutput; ++stage) stages_[stage].first = kInvalidPoint;
    R2Polyline loop;
    std::vector<bool> flags;
    std::vector<bool>* flag_list = clipped_edges != nullptr ? &flags : nullptr;
    if (flag_list != nullptr) flags.reserve(input.num_points());
    for (int i = 0; i < input.num_points(); ++i) {
      HandlePolygonPoint(&loop, kTop, box, input.point(i), false, flag_list);
    }
    // Closes the loop: each stage, in pipeline order, gets its own first point again, so the edge
    // from its last point to its first is clipped too. A downstream stage has received all its
    // points before it closes, and a stage that saw no point is skipped.
    for (int stage = kTop; stage < kOutput; ++stage) {
      if (stages_[stage].first != kInvalidPoint) {
        HandlePolygonPoint(&loop, stage, box, stages_[stage].first,
                           stages_[stage].first_flag, flag_list);
      }
    }
    const int n = loop.num_points();
    // Closing can repeat the first output point; the repeat is dropped together with its flag.
    if (n > 2 && loop.point(n - 1) == loop.point(0)) {
      loop.RemovePoint(n - 1);
      if (flag_list != nullptr) flags.pop_back();
    }
    // A loop reduced to fewer than three points is discarded.
    if (loop.num_points() < 3) continue;
    if (result == nullptr) {
      result = new R2Polygon(loop);
    } else {
      result->AddHole(loop);
    }
    if (clipped_edges != nullptr) {
      for (size_t j = 0; j < flags.size(); ++j) {
        if (flags[j]) clipped_edges->push_back(static_cast<int>(j) + points_before);
      }
    }
    // Offsets the indices of later loops by the points already kept.
    points_before += loop.num_points();
  }
  return result;
}

// ---------------------------------------------------------------------------
// R2PolylineClipper

int R2PolylineClipper::ComputeCode(const V& p, const R2BoundingBox& box) {
  // Cohen–Sutherland outcode: one bit for each box side the point lies beyond. Left and right are
  // exclusive, as are bottom and top, and boundary points get no bit.
  int code = kInsideCode;
  if (p.x() < box.lo_x) {
    code |= kLeftCode;
  } else if (p.x() > box.hi_x) {
    code |= kRightCode;
  }
  if (p.y() < box.lo_y) {
    code |= kBottomCode;
  } else if (p.y() > box.hi_y) {
    code |= kTopCode;
  }
  return code;
}

Vector2<double> R2PolylineClipper::FindFirstIntersection(const V& p, int code, const V& q,
                                                         const R2BoundingBox& box) {
  // Moves p along the line toward q onto the edge line of one set bit, testing top, bottom, right
  // and left in that order. With no bit set, the result has NaN coordinates.
  if (code & kTopCode) {
    return V(p.x() + (box.hi_y - p.y()) * (q.x() - p.x()) / (q.y() - p.y()), box.hi_y);
  }
  if (code & kBottomCode) {
    return V(p.x() + (box.lo_y - p.y()) * (q.x() - p.x()) / (q.y() - p.y()), box.lo_y);
  }
  if (code & kRightCode) {
    return V(box.hi_x, p.y() + (q.y() - p.y()) * (box.hi_x - p.x()) / (q.x() - p.x()));
  }
  if (code & kLeftCode) {
    return V(box.lo_x, p.y() + (q.y() - p.y()) * (box.lo_x - p.x()) / (q.x() - p.x()));
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  return V(nan, nan);
}

bool R2PolylineClipper::IsPointOnRegionEdge(const V& p, const R2BoundingBox& box) {
  // Points on the closed boundary, corners included.
  return BoxHolds(box, p) && (p.x() == box.lo_x || p.x() == box.hi_x ||
                              p.y() == box.lo_y || p.y() == box.hi_y);
}

bool R2PolylineClipper::ShouldOutputPoint(const V& p, const R2BoundingBox& box) const {
  // kInside keeps points within the closed box and kOutside those beyond it; any other type
  // outputs nothing.
  if (type_ == kInside) return BoxHolds(box, p);
  if (type_ == kOutside) return !BoxHolds(box, p);
  return false;
}

int R2PolylineClipper::GetProcessingType(const R2BoundingBox& polyline_box,
                                         const R2BoundingBox& box) const {
  // 0 copies the whole polyline, 1 outputs nothing and 2 clips segment by segment; the choice uses
  // only the polyline's bounding box. Inside mode copies a contained polyline and skips a disjoint
  // one, and outside mode does the reverse.
  if (BoxContains(box, polyline_box)) return type_ == kInside ? 0 : 1;
  if (BoxesOverlap(box, polyline_box)) return 2;
  return type_ == kInside ? 1 : 0;
}

void R2PolylineClipper::SplitSegmentWhereCrosses(const V& a, const V& b,
                                                 const R2BoundingBox& box,
                                                 std::vector<V>* points) {
  // Clips a copy of ab Cohen–Sutherland style. points then gets a, the clipped ends and b, with
  // consecutive duplicates dropped, so the pieces between neighbors are split at the box boundary.
  int ca = ComputeCode(a, box), cb = ComputeCode(b, box);
  V a_clipped = a, b_clipped = b;
  // Each step moves one end onto a box edge line; four suffice for both.
  for (int steps = 0; steps < 8 && (ca | cb) != 0 && (ca & cb) == 0; ++steps) {
    if (ca != 0) {
      a_clipped = FindFirstIntersection(a_clipped, ca, b_clipped, box);
      ca = ComputeCode(a_clipped, box);
    } else {
      b_clipped = FindFirstIntersection(b_clipped, cb, a_clipped, box);
      cb = ComputeCode(b_clipped, box);
    }
  }
  points->clear();
  points->push_back(a);
  // Equal clipped ends add nothing between a and b.
  if (a_clipped != b_clipped) {
    if (a_clipped != points->back()) points->push_back(a_clipped);
    if (b_clipped != points->back()) points->push_back(b_clipped);
  }
  if (b != points->back()) points->push_back(b);
}

void R2PolylineClipper::MaybeAppendSegment(const V& a, const V& b,
                                           const R2BoundingBox& box,
                                           std::vector<R2Polyline*>* out) const {
  // Keeps a piece when each end is wanted by the mode or lies on the boundary. A piece that starts
  // where the last output ended extends that polyline instead of starting a new one.
  const bool a_on_edge = IsPointOnRegionEdge(a, box);
  const bool b_on_edge = IsPointOnRegionEdge(b, box);
  if (!(ShouldOutputPoint(a, box) || a_on_edge) || !(ShouldOutputPoint(b, box) || b_on_edge)) {
    return;
  }
  // In outside mode, a piece with both ends on the boundary is the part inside the box or a run
  // along an edge, so it is dropped.
  if (type_ == kOutside && a_on_edge && b_on_edge) return;
  if (!out->empty() && !out->back()->empty() &&
      out->back()->point(out->back()->num_points() - 1) == a) {
    out->back()->AddPoint(b);
  } else {
    out->push_back(new R2Polyline({a, b}));
  }
}

void R2PolylineClipper::ClipPolyline(const R2Polyline& polyline, const R2BoundingBox& box,
                                     std::vector<R2Polyline*>* out) const {
  // out is cleared first, and each returned polyline is newly allocated.
  out->clear();
  switch (GetProcessingType(polyline.GetBoundingBox(), box)) {
    case 0:
      out->push_back(R2Polyline::Copy(polyline));
      return;
    case 1:
      return;
    default:
      break;
  }
  std::vector<V> points;
  for (int i = 0; i + 1 < polyline.num_points(); ++i) {
    SplitSegmentWhereCrosses(polyline.point(i), polyline.point(i + 1), box, &points);
    // Consecutive kept pieces chain into one polyline through MaybeAppendSegment.
    for (size_t j = 0; j + 1 < points.size(); ++j) {
      MaybeAppendSegment(points[j], points[j + 1], box, out);
    }
  }
}

// ---------------------------------------------------------------------------
// R2Transformer

Vector2<double> R2Transformer::Transform(const V& p) const {
  // Affine map: the 2x2 matrix of the m fields, then the translation (tx_, ty_).
  return V(m00_ * p.x() + m01_ * p.y() + tx_, m10_ * p.x() + m11_ * p.y() + ty_);
}

bool R2Transformer::IsAxisAligned() const {
  // Non-negative diagonal and zero off-diagonal: the axes keep their directions, so box corners
  // map to box corners with lo still at or below hi.
  return m00_ >= 0 && m11_ >= 0 && m01_ == 0 && m10_ == 0;
}

R2BoundingBox R2Transformer::TransformBoundingBox(const R2BoundingBox& box) const {
  if (IsAxisAligned()) {
    const V lo = Transform(V(box.lo_x, box.lo_y));
    const V hi = Transform(V(box.hi_x, box.hi_y));
    return {lo.x(), lo.y(), hi.x(), hi.y()};
  }
  // Otherwise takes the box of the four mapped corners, which contains the mapped box.
  return BoxOf({Transform(V(box.lo_x, box.lo_y)), Transform(V(box.hi_x, box.lo_y)),
                Transform(V(box.hi_x, box.hi_y)), Transform(V(box.lo_x, box.hi_y))});
}

void R2Transformer::TransformPolyline(R2Polyline* polyline) const {
  // Copies the points, maps them, then hands them back through DestructiveReset.
  std::vector<V> points = polyline->points();
  for (V& p : points) p = Transform(p);
  polyline->DestructiveReset(&points);
}

void R2Transformer::TransformPolyline(const R2Polyline& in, R2Polyline* out) const {
  std::vector<V> points;
  points.reserve(in.num_points());
  for (const V& p : in.points()) points.push_back(Transform(p));
  out->DestructiveReset(&points);
}

void R2Transformer::TransformPolygon(R2Polygon* polygon) const {
  // Forwards to R2Polygon::Transform, which also updates the cached box.
  polygon->Transform(*this);
}

void R2Transformer::TransformPolygon(const R2Polygon& in, R2Polygon* out) const {
  // out is replaced as a whole; an input without loops gives a default polygon.
  if (in.num_loops() == 0) {
    *out = R2Polygon();
    return;
  }
  R2Polyline outer;
  TransformPolyline(in.outer(), &outer);
  // Holes are mapped one by one and added to a polygon built from the mapped outer loop.
  R2Polygon result(outer);
  for (const R2Polyline& hole : in.holes()) {
    R2Polyline mapped;
    TransformPolyline(hole, &mapped);
    result.AddHole(mapped);
  }
  *out = std::move(result);
}
