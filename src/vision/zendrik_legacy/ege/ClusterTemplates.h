// The pieces the 2D and 3D point clusters share: coordinate access, the
// growth rule of add, sub-clusters, centre and spread, moves and scaling,
// the point list of the records, drawing, and the typed counted pointers.
// Each cluster class calls them with its own texts.
//
// Operations that pair a cluster with another point list check the list's
// size and every index first and raise ert_RangeError, so that nothing is
// read past the other list.
#ifndef VISION_ZENDRIK_LEGACY_EGE_CLUSTER_TEMPLATES_H_
#define VISION_ZENDRIK_LEGACY_EGE_CLUSTER_TEMPLATES_H_

#include <cmath>
#include <vector>

#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ebs/ObjectCollection.h"
#include "vision/zendrik_legacy/egr/Graphics.h"
#include "vision/zendrik_legacy/esm/ArrayForm.h"
#include "vision/zendrik_legacy/ets/Float2DVec.h"
#include "vision/zendrik_legacy/ets/Float3DVec.h"
#include "vision/zendrik_legacy/ets/Polygon.h"

// The number of coordinates of a point type and access to coordinate k.
template <class Point>
struct ege_Dims;
template <>
struct ege_Dims<ets_Float2DVec> {
  static constexpr int32 N = 2;
};
template <>
struct ege_Dims<ets_Float3DVec> {
  static constexpr int32 N = 3;
};
inline float& ege_coord(ets_Float2DVec& pA, int32 kA) { return kA == 0 ? pA.xE : pA.yE; }
inline float ege_coord(const ets_Float2DVec& pA, int32 kA) { return kA == 0 ? pA.xE : pA.yE; }
inline float& ege_coord(ets_Float3DVec& pA, int32 kA) {
  return kA == 0 ? pA.xE : (kA == 1 ? pA.yE : pA.zE);
}
inline float ege_coord(const ets_Float3DVec& pA, int32 kA) {
  return kA == 0 ? pA.xE : (kA == 1 ? pA.yE : pA.zE);
}

// The float nearest to 1e-20: the threshold of the alignments.
constexpr float ege_EPSILON = 1e-20f;

// Raises ert_RangeError naming functionA unless a list of sizeA elements
// holds at least neededA.
inline void ege_checkListSize(int32 sizeA, int32 neededA, const char* functionA) {
  if (sizeA < neededA) {
    throw ert_RangeError("%s: the other list holds %i points, the cluster %i: sizes do not fit",
                         functionA, sizeA, neededA);
  }
}

inline void ege_checkIndex(int32 indexA, int32 sizeA, const char* functionA) {
  if (indexA < 0 || indexA >= sizeA) {
    throw ert_RangeError("%s: index %i is outside [0, %i)", functionA, indexA, sizeA);
  }
}

// add(p): when the storage is full it is doubled (1 for an empty cluster)
// through the cluster's own size(), and its points are assigned back from a
// clone, so that derived clusters keep their per-point data; then the point
// is appended.
template <class Cluster, class Point>
Cluster& ege_addPoint(Cluster& clusterA, const Point& pointA) {
  Point point = pointA;  // pointA may live in the cluster's storage
  int32 size = clusterA.size();
  if (size == clusterA.allocatedSize()) {
    clusterA.exactSize(false);
    ebs_ObjectPtr copy = clusterA.clone();
    clusterA.size(size > 0 ? 2 * size : 1);
    clusterA.size(size);
    static_cast<ebs_Object&>(clusterA) = *copy;
  }
  clusterA.size(size + 1);
  clusterA[size] = point;
  return clusterA;
}

// add(other): the storage grows once to the two sizes together, then each
// point goes through the cluster's add(p). A cluster added to itself appends
// a copy of its former points.
template <class Cluster>
Cluster& ege_addCluster(Cluster& clusterA, const Cluster& otherA) {
  if (&clusterA == &otherA) {
    Cluster copy(otherA);
    return ege_addCluster(clusterA, copy);
  }
  int32 size = clusterA.size();
  if (clusterA.allocatedSize() < size + otherA.size()) {
    clusterA.ert_TmplArr<typename Cluster::PointType>::size(size + otherA.size(), true);
    clusterA.ert_TmplArr<typename Cluster::PointType>::size(size, true);
  }
  for (int32 i = 0; i < otherA.size(); ++i) clusterA.add(otherA[i]);
  return clusterA;
}

// The cluster becomes the points of sourceA at the given indices (a copy of
// sourceA is taken when it is the cluster itself); indices are checked first.
template <class Cluster>
Cluster& ege_subCluster(Cluster& clusterA, const Cluster& sourceA, const ebs_IntArr& indexArrA,
                        const char* functionA) {
  for (int32 i = 0; i < indexArrA.size(); ++i) ege_checkIndex(indexArrA[i], sourceA.size(), functionA);
  if (&clusterA == &sourceA) {
    Cluster copy(sourceA);
    return ege_subCluster(clusterA, copy, indexArrA, functionA);
  }
  clusterA.size(indexArrA.size());
  for (int32 i = 0; i < indexArrA.size(); ++i) clusterA[i] = sourceA[indexArrA[i]];
  return clusterA;
}

// The mean point: float sums times (float)(1.0 / N); the origin when empty.
template <class Point>
Point ege_centerOf(const ert_TmplArr<Point>& pointsA) {
  Point center;
  if (pointsA.size() == 0) return center;
  float factor = static_cast<float>(1.0 / pointsA.size());
  for (int32 k = 0; k < ege_Dims<Point>::N; ++k) {
    float sum = 0.0f;
    for (int32 i = 0; i < pointsA.size(); ++i) sum += ege_coord(pointsA[i], k);
    ege_coord(center, k) = sum * factor;
  }
  return center;
}

// The root mean square distance from the centre; 0 below two points.
template <class Point>
float ege_expansionOf(const ert_TmplArr<Point>& pointsA) {
  if (pointsA.size() < 2) return 0.0f;
  Point center = ege_centerOf(pointsA);
  double sum = 0;
  for (int32 i = 0; i < pointsA.size(); ++i) sum += (pointsA[i] - center).norm2();
  return static_cast<float>(std::sqrt(sum / pointsA.size()));
}

// A running sum of squared lengths: each norm2 added in double and rounded
// back to float.
inline float ege_addNorm2(float sumA, double norm2A) {
  return static_cast<float>(static_cast<double>(sumA) + norm2A);
}

// The spread ratio of two centred point lists: sqrt(S22 / S11) of their
// summed squared lengths, sqrt(S22 / 1e-20) in double when |S11| is below
// the threshold.
template <class Point>
float ege_spreadRatio(const std::vector<Point>& dA, const std::vector<Point>& eA) {
  float s11 = 0.0f;
  float s22 = 0.0f;
  for (size_t i = 0; i < dA.size(); ++i) {
    s11 = ege_addNorm2(s11, dA[i].norm2());
    s22 = ege_addNorm2(s22, eA[i].norm2());
  }
  if (std::fabs(s11) < ege_EPSILON) return static_cast<float>(std::sqrt(s22 / 1e-20));
  return std::sqrt(s22 / s11);
}

// The points of a cluster relative to a centre.
template <class Point>
std::vector<Point> ege_centred(const ert_TmplArr<Point>& pointsA, const Point& centerA) {
  std::vector<Point> result(static_cast<size_t>(pointsA.size()));
  for (int32 i = 0; i < pointsA.size(); ++i) result[i] = pointsA[i] - centerA;
  return result;
}

// Adds amountA to coordinate kA of every point; exactly 0 changes nothing.
template <class Point>
void ege_moveCoord(ert_TmplArr<Point>& pointsA, int32 kA, float amountA) {
  if (amountA == 0.0f) return;
  for (int32 i = 0; i < pointsA.size(); ++i) ege_coord(pointsA[i], kA) += amountA;
}

// Point i plus (minus) moveA[i]; moveA must hold a move for every point.
template <class Point, class Moves>
void ege_movePoints(ert_TmplArr<Point>& pointsA, const Moves& moveA, bool subtractA,
                    const char* functionA) {
  ege_checkListSize(moveA.size(), pointsA.size(), functionA);
  for (int32 i = 0; i < pointsA.size(); ++i) {
    for (int32 k = 0; k < ege_Dims<Point>::N; ++k) {
      float amount = ege_coord(moveA[i], k);
      ege_coord(pointsA[i], k) = subtractA ? ege_coord(pointsA[i], k) - amount
                                           : ege_coord(pointsA[i], k) + amount;
    }
  }
}

// Coordinate kA becomes (p - c) s + c.
template <class Point>
void ege_scaleCoord(ert_TmplArr<Point>& pointsA, int32 kA, float factorA, float centerA) {
  for (int32 i = 0; i < pointsA.size(); ++i) {
    float& value = ege_coord(pointsA[i], kA);
    value = (value - centerA) * factorA + centerA;
  }
}

// The squared distances to the points of otherA (which must hold as many),
// into distanceArrA.
template <class Point>
void ege_distance2Arr(const ert_TmplArr<Point>& pointsA, const ert_TmplArr<Point>& otherA,
                      ert_TmplArr<float>& distanceArrA, const char* functionA) {
  ege_checkListSize(otherA.size(), pointsA.size(), functionA);
  distanceArrA.size(pointsA.size(), false);
  for (int32 i = 0; i < pointsA.size(); ++i) {
    float sum = 0.0f;
    for (int32 k = 0; k < ege_Dims<Point>::N; ++k) {
      float d = ege_coord(pointsA[i], k) - ege_coord(otherA[i], k);
      sum += d * d;
    }
    distanceArrA[i] = sum;
  }
}

// The differences point i - otherA[i] (otherA must hold as many).
template <class PointArr, class Point>
PointArr ege_differences(const ert_TmplArr<Point>& pointsA, const ert_TmplArr<Point>& otherA,
                         const char* functionA) {
  ege_checkListSize(otherA.size(), pointsA.size(), functionA);
  PointArr result;
  result.size(pointsA.size(), false);
  for (int32 i = 0; i < pointsA.size(); ++i) result[i] = pointsA[i] - otherA[i];
  return result;
}

// The indices of the points that pass testA, ascending.
template <class Point, class Test>
void ege_indexArr(const ert_TmplArr<Point>& pointsA, ebs_IntArr& indexArrA, Test testA) {
  indexArrA.exactSize(false);
  indexArrA.size(pointsA.size(), false);
  int32 count = 0;
  for (int32 i = 0; i < pointsA.size(); ++i) {
    if (testA(pointsA[i])) indexArrA[count++] = i;
  }
  indexArrA.size(count, false);
}

// The point list of the records: text "size = " N and one point a line,
// binary int32 N and the points. The count is checked against the data
// before the cluster is sized through its own size(n); on a stream that
// cannot tell its length the points are collected first.
template <class Cluster>
void ege_writePoints(esm_OutStream& outA, const Cluster& clusterA) {
  if (outA.ascii()) outA.write("size = ");
  outA.write(clusterA.size());
  if (outA.ascii()) outA.write('\n');
  for (int32 i = 0; i < clusterA.size(); ++i) {
    clusterA[i].write(outA);
    if (outA.ascii()) outA.write('\n');
  }
}

template <class Cluster>
void ege_readPoints(esm_InStream& inA, Cluster& clusterA) {
  using Point = typename Cluster::PointType;
  if (inA.ascii()) inA.check("size = ");
  int32 count = 0;
  inA.read(count);
  int64 minBytes = inA.ascii() ? 5 : static_cast<int64>(sizeof(float)) * ege_Dims<Point>::N;
  esm_checkArrSize(inA, count, minBytes);
  if (inA.bytesLeft() >= 0) {
    clusterA.size(count);
    for (int32 i = 0; i < count; ++i) clusterA[i].read(inA);
    return;
  }
  std::vector<Point> points;
  for (int32 i = 0; i < count; ++i) {
    Point point;
    point.read(inA);
    points.push_back(point);
  }
  clusterA.size(count);
  for (int32 i = 0; i < count; ++i) clusterA[i] = points[i];
}

// Draws the x-y projection through a copy of the drawing target: the colour
// (0, 255, 0), then a point marker of size 2 at every rounded point plus the
// offset.
template <class Point>
void ege_paintPoints(const ert_TmplArr<Point>& pointsA, const egr_Graphics& graphicsA, int32 xA,
                     int32 yA) {
  egr_GraphicsPtr graphics;
  graphics = graphicsA.clone();
  graphics->color(0, 255, 0);
  for (int32 i = 0; i < pointsA.size(); ++i) {
    int32 x = ebs_truncToInt32(std::floor(pointsA[i].xE + 0.5) + xA);
    int32 y = ebs_truncToInt32(std::floor(pointsA[i].yE + 0.5) + yA);
    graphics->drawMark(x, y, 2);
  }
}

// The convex outline of a point list by gift wrapping: from the point of
// smallest y (point 0 wins ties, else the highest index) heading in +x, each
// step takes the point (scanned from the last to the first) whose direction
// turns least, the first of equal turns; the outline closes when a point
// comes round again. With skipCoincidentA points at the current point's
// position are not candidates (a spatial graph's outline); otherwise they
// count with a zero direction (a cluster's outline).
ets_FloatPolygon ege_giftWrap(const ert_TmplArr<ets_Float2DVec>& pointsA, bool skipCoincidentA);

// A counted pointer to an object class T of the geometry module, which
// shares (ebs_assignTypedPtr) and creates (ebs_createTypedPtr) only objects
// of T or a derived class, and loads them from files.
template <class T>
class ege_TmplObjectPtr : public ert_TmplPtr<T> {
 public:
  ege_TmplObjectPtr() {}
  ~ege_TmplObjectPtr() override {}
  using ert_TmplPtr<T>::operator=;

 protected:
  // Opens the file (type detected) and calls loadA with the stream; a
  // stream that is not open raises errorA (one %s: the path).
  template <class Load>
  void loadFile(const char* fileA, const char* errorA, Load loadA) {
    ert_TmplPtr<esm_InStream> in = esm_inStreamOpen(fileA, esm_IO_AUTO);
    if (in.null() || !in->open()) throw ert_Error(errorA, fileA);
    loadA(*in);
  }
};

#endif  // VISION_ZENDRIK_LEGACY_EGE_CLUSTER_TEMPLATES_H_
