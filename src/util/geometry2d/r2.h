// Planar geometry in double precision: point and segment predicates (the
// orientation test exact through ExactFloat), polylines, polygons with
// holes, clipping against axis-aligned boxes and affine transforms.
//
// Orientation words assume a y axis pointing up: counter-clockwise is
// positive and the left normal of a direction d is (-d.y, d.x). Objects
// handed out as raw pointers belong to the caller.
#ifndef UTIL_GEOMETRY2D_R2_H_
#define UTIL_GEOMETRY2D_R2_H_

#include <ostream>
#include <vector>

#include "absl/types/span.h"
#include "util/geometry2d/r2_bounding_box.h"
#include "util/math/vector2.h"

class R2Polygon;
class R2Transformer;

namespace R2 {

// +1 when a, b, c turn counter-clockwise, -1 clockwise, 0 when collinear,
// when two of them are equal, or with a NaN coordinate; exact.
double ExactSign(const Vector2<double>& a, const Vector2<double>& b,
                 const Vector2<double>& c);
// The segments ab and cd cross at one point interior to both.
bool SegmentsCross(const Vector2<double>& a, const Vector2<double>& b,
                   const Vector2<double>& c, const Vector2<double>& d);
// The closed segments share a point; then a shared point is written to
// `point` when it is not null. A point segment intersects only a proper
// segment through it.
bool SegmentsIntersect(const Vector2<double>& a, const Vector2<double>& b,
                       const Vector2<double>& c, const Vector2<double>& d,
                       Vector2<double>* point);
// Distance from p to the closed segment ab, and the point of ab nearest p.
// Segments shorter than 1.5e-8 count as the point a.
double SegmentPointDistance(const Vector2<double>& a, const Vector2<double>& b,
                            const Vector2<double>& p);
Vector2<double> SegmentPointProject(const Vector2<double>& a,
                                    const Vector2<double>& b,
                                    const Vector2<double>& p);

}  // namespace R2

// An ordered sequence of points: an open path, or inside R2Polygon a loop
// whose closing segment is implied. Segment i runs from point i to i + 1.
// The "next index" of the sampling and projection operations is the index of
// the first vertex strictly after the reported point.
class R2Polyline {
 public:
  R2Polyline() = default;
  explicit R2Polyline(std::vector<Vector2<double>> points)
      : points_(std::move(points)) {}

  int num_points() const { return static_cast<int>(points_.size()); }
  bool empty() const { return points_.empty(); }
  const Vector2<double>& point(int i) const { return points_[i]; }
  const std::vector<Vector2<double>>& points() const { return points_; }

  double GetLength() const;
  // The point at arc length `distance`: extrapolated before the start for a
  // negative distance, the last point past the end. A polyline without points
  // is a fatal error, here and in Interpolate, GetSubline and Project.
  Vector2<double> GetPoint(double distance) const;
  Vector2<double> GetPoint(double distance, int& next_index) const;
  Vector2<double> Interpolate(double fraction) const;
  Vector2<double> Interpolate(double fraction, int& next_index) const;
  // The fraction of the length at `point` (on the path, before vertex
  // next_index, 1 <= next_index <= num_points()), at most 1.
  double UnInterpolate(const Vector2<double>& point, int next_index) const;
  R2BoundingBox GetBoundingBox() const;
  // The part from arc length `start`, `length` long.
  R2Polyline* GetSubline(double start, double length) const;

  void AddPoint(const Vector2<double>& point) { points_.push_back(point); }
  // Appends unless equal to the last point.
  bool AddPointDropDuplicates(const Vector2<double>& point);
  // Inserts before `index` (0..num_points()) unless equal to a neighbour.
  bool InsertPointDropDuplicates(int index, const Vector2<double>& point);
  void RemovePoint(int index);
  void Reverse();
  void Reserve(int n) { points_.reserve(n); }
  // Takes the vector's points, leaving it empty.
  void DestructiveReset(std::vector<Vector2<double>>* points);
  void CopyFrom(const R2Polyline& other);
  static R2Polyline* Copy(const R2Polyline& other);
  bool Equals(const R2Polyline& other) const;

  // The path with its first segment lengthened backwards by
  // `start_extension` and its last forwards by `end_extension` (negative
  // values shorten); null with fewer than two points.
  R2Polyline* GetExtended(double start_extension, double end_extension) const;
  // The direction, in radians, from the point at distance1 to the one at
  // distance2.
  double GetRotationAngle(double distance1, double distance2) const;
  // A band of half-width `width` around the path lengthened by `extension`
  // at both ends, as a counter-clockwise loop; nothing for a negative
  // extension, a width of 0 or less, or fewer than two points.
  R2Polygon* Extrude(double width) const;
  R2Polygon* ExtendAndExtrude(double extension, double width) const;
  void Extrude(double width, R2Polygon* polygon) const;
  void ExtendAndExtrude(double extension, double width,
                        R2Polygon* polygon) const;
  // The nearest point of the path (the first of equally near segments).
  Vector2<double> Project(const Vector2<double>& point) const;
  Vector2<double> Project(const Vector2<double>& point, int& next_index) const;
  // Whether the paths share a point; a closed path includes the segment
  // from its last point back to its first.
  bool Intersects(const R2Polyline& other, bool closed) const;
  bool Intersects(const R2Polyline& other, bool closed,
                  bool other_closed) const;
  // Append samples `step` apart along the path to *out; the preserving form
  // also appends every vertex and restarts the spacing there.
  void ResamplePoints(double step, std::vector<Vector2<double>>* out) const;
  void ResamplePointsPreserveOriginals(double step,
                                       std::vector<Vector2<double>>* out) const;
  // Appends to *out the path moved `offset` along its left normal, with
  // mitred inner corners and bevelled outer ones.
  void OrthogonalShift(double offset, R2Polyline* out) const;
  // Whether other's points occur in order in this path, and with
  // wrap-around when it is read as a loop.
  bool HasSubRange(const R2Polyline& other) const;
  bool HasLoopedSubRange(const R2Polyline& other) const;

 private:
  double SegmentLength(int i) const;
  void Resample(double step, bool preserve,
                std::vector<Vector2<double>>* out) const;

  std::vector<Vector2<double>> points_;
};

// "{[x, y], [x, y]}".
std::ostream& operator<<(std::ostream& os, const R2Polyline& line);
void PrintTo(const R2Polyline& line, std::ostream* os);
// "[[lo.x, lo.y], [hi.x, hi.y]]".
void PrintTo(const R2BoundingBox& box, std::ostream* os);

// A polygon of one outer loop and any number of holes running in the same
// direction (their areas are subtracted). Loops store no closing point.
// Holes exist only beside a non-empty outer loop. Containment follows an
// upward ray with strict tests: a point on a lower edge is inside, on an
// upper edge outside.
class R2Polygon {
 public:
  R2Polygon() = default;
  explicit R2Polygon(const R2Polyline& loop) { Reset(loop); }
  explicit R2Polygon(const R2BoundingBox& box) { Reset(box); }
  R2Polygon(const R2Polygon& other) = default;
  R2Polygon& operator=(R2Polygon other);

  const R2Polyline& outer() const { return outer_; }
  const std::vector<R2Polyline>& holes() const { return holes_; }
  const R2BoundingBox& bounding_box() const { return bounding_box_; }
  // 0 for the outer loop, 1... for the holes.
  int num_loops() const;
  const R2Polyline& loop(int i) const { return i == 0 ? outer_ : holes_[i - 1]; }

  void Reset(const R2Polyline& loop);
  // The box as the counter-clockwise loop lo, (hi.x, lo.y), hi, (lo.x, hi.y).
  void Reset(const R2BoundingBox& box);
  void DestructiveReset(R2Polyline* loop);
  // Drops a closing point of the outer loop and computes the box; the
  // polygon must have no holes (a fatal error otherwise).
  void Init();
  static R2Polygon* Copy(const R2Polygon& other);
  void CopyFrom(const R2Polygon& other);
  void AddHole(const R2Polyline& loop);
  void ClearLoops();

  double SignedArea() const;
  Vector2<double> GetCentroid() const;
  bool Contains(const Vector2<double>& point) const;
  bool Contains(const R2BoundingBox& box) const;
  bool Contains(const R2Polygon& other) const;
  bool Contains(const R2Polyline& line) const;
  bool Intersects(const R2Polygon& other) const;
  // `line` must not be empty.
  bool Intersects(const R2Polyline& line) const;
  bool Equals(const R2Polygon& other) const;
  // Maps the loops and the box in place.
  void Transform(const R2Transformer& transformer);

  // Polygons with holes from a set of loops: a loop inside another becomes
  // its hole; a loop inside a hole stays a polygon of its own.
  static std::vector<R2Polygon> DecomposeLoops(absl::Span<const R2Polyline> loops);

 private:
  R2Polyline outer_;
  std::vector<R2Polyline> holes_;
  R2BoundingBox bounding_box_;
};

// "[loop, loop]", each loop in the polyline form.
std::ostream& operator<<(std::ostream& os, const R2Polygon& polygon);
void PrintTo(const R2Polygon& polygon, std::ostream* os);

// Clips polylines and polygons to the inside of a closed box, one stage per
// box edge. An object serves one call at a time.
class R2Clipper {
 public:
  enum ClipStage { kTop = 0, kLeft = 1, kBottom = 2, kRight = 3, kOutput = 4 };

  // Appends to *out the pieces of `polyline` inside `box` (cleared first);
  // `starts`, when not null, receives where each piece starts on the input
  // as a fractional vertex index (2.5: halfway from vertex 2 to 3).
  void ClipPolyline(const R2Polyline& polyline, const R2BoundingBox& box,
                    std::vector<R2Polyline*>* out);
  void ClipPolylineAndGetStartCoordinates(const R2Polyline& polyline,
                                          const R2BoundingBox& box,
                                          std::vector<R2Polyline*>* out,
                                          std::vector<double>* starts);
  // The part of `polygon` inside `box`, or null when nothing remains or a
  // loop has fewer than three points. `clipped_edges`, when not null, gets
  // the indices (over all loops, outer first) of output points whose
  // outgoing edge runs along the box.
  R2Polygon* ClipPolygon(const R2Polygon& polygon, const R2BoundingBox& box);
  R2Polygon* ClipPolygonAndGetClippedEdges(const R2Polygon& polygon,
                                           const R2BoundingBox& box,
                                           std::vector<int>* clipped_edges);

  // The pipeline steps.
  void HandlePolylinePoint(std::vector<R2Polyline*>* pieces,
                           std::vector<double>* starts, int stage,
                           const R2BoundingBox& box, const Vector2<double>& p,
                           double coordinate, bool first);
  void HandlePolygonPoint(R2Polyline* loop, int stage, const R2BoundingBox& box,
                          const Vector2<double>& p, bool flag,
                          std::vector<bool>* flags);
  static bool IsInside(int stage, const R2BoundingBox& box,
                       const Vector2<double>& p);
  static Vector2<double> FindIntersection(int stage, const R2BoundingBox& box,
                                          const Vector2<double>& a,
                                          const Vector2<double>& b, double* t);

 private:
  struct StageState {
    Vector2<double> first;
    bool first_flag = false;
    Vector2<double> previous;
    double previous_coordinate = 0;
    bool previous_flag = false;
  };
  StageState stages_[kOutput + 1];
};

// Clips a polyline segment by segment, keeping the parts inside a closed box
// or the parts outside it.
class R2PolylineClipper {
 public:
  enum ClippingType { kInside = 0, kOutside = 1 };
  static constexpr int kInsideCode = 0;
  static constexpr int kLeftCode = 1;
  static constexpr int kRightCode = 2;
  static constexpr int kBottomCode = 4;
  static constexpr int kTopCode = 8;

  explicit R2PolylineClipper(ClippingType type) : type_(type) {}

  // Replaces *out with the kept pieces.
  void ClipPolyline(const R2Polyline& polyline, const R2BoundingBox& box,
                    std::vector<R2Polyline*>* out) const;

  // 0: copy the whole polyline, 1: output nothing, 2: clip segment by
  // segment.
  int GetProcessingType(const R2BoundingBox& polyline_box,
                        const R2BoundingBox& box) const;
  // The segment's end points with the points where it enters and leaves
  // the box between them.
  static void SplitSegmentWhereCrosses(const Vector2<double>& a,
                                       const Vector2<double>& b,
                                       const R2BoundingBox& box,
                                       std::vector<Vector2<double>>* points);
  void MaybeAppendSegment(const Vector2<double>& a, const Vector2<double>& b,
                          const R2BoundingBox& box,
                          std::vector<R2Polyline*>* out) const;
  static int ComputeCode(const Vector2<double>& p, const R2BoundingBox& box);
  static Vector2<double> FindFirstIntersection(const Vector2<double>& p,
                                               int code,
                                               const Vector2<double>& q,
                                               const R2BoundingBox& box);
  bool ShouldOutputPoint(const Vector2<double>& p,
                         const R2BoundingBox& box) const;
  static bool IsPointOnRegionEdge(const Vector2<double>& p,
                                  const R2BoundingBox& box);

 private:
  ClippingType type_;
};

// The affine map (x, y) -> (m00 x + m01 y + tx, m10 x + m11 y + ty).
class R2Transformer {
 public:
  R2Transformer(double m00, double m01, double m10, double m11, double tx,
                double ty)
      : m00_(m00), m01_(m01), m10_(m10), m11_(m11), tx_(tx), ty_(ty) {}

  Vector2<double> Transform(const Vector2<double>& p) const;
  // No rotation, shear or mirroring: m00 >= 0, m11 >= 0, m01 = m10 = 0.
  bool IsAxisAligned() const;
  // The box of the mapped box.
  R2BoundingBox TransformBoundingBox(const R2BoundingBox& box) const;
  void TransformPolyline(R2Polyline* polyline) const;
  void TransformPolyline(const R2Polyline& in, R2Polyline* out) const;
  void TransformPolygon(R2Polygon* polygon) const;
  void TransformPolygon(const R2Polygon& in, R2Polygon* out) const;

 private:
  double m00_, m01_, m10_, m11_, tx_, ty_;
};

#endif  // UTIL_GEOMETRY2D_R2_H_
