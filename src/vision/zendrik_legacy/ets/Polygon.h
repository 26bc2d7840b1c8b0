// Closed polygons: ets_FloatPolygon (class id 0x1012) with float vertices,
// the outline over which nodes are placed and histograms counted, and
// ets_IntPolygon (0x1019) with pixel vertices, the outline the boundary
// extractor traces and simplifies. The last vertex joins the first.
//
// Both are their base point arrays with geometry added; their records are
// the base arrays' records under the polygon's own class header. Neither is
// created by class id: a polygon is read into an object the caller holds, or
// through the pointers below. The signed area is positive for vertices that
// run counter-clockwise with y up. The integer section conversions refuse an
// empty frame or grid with ert_RangeError.
#ifndef VISION_ZENDRIK_LEGACY_ETS_POLYGON_H_
#define VISION_ZENDRIK_LEGACY_ETS_POLYGON_H_

#include "vision/zendrik_legacy/ert/TmplList.h"
#include "vision/zendrik_legacy/ets/Float2DVecArr.h"
#include "vision/zendrik_legacy/ets/IntVecArr.h"
#include "vision/zendrik_legacy/ets/Rect.h"

class ets_IntPolygon;

class ets_FloatPolygon : public ets_Float2DVecArr {
 public:
  ets_FloatPolygon() {}
  ets_FloatPolygon(const ets_FloatPolygon& polygonA);
  // The corners (xMin, yMin), (xMax, yMin), (xMax, yMax), (xMin, yMax).
  ets_FloatPolygon(const ets_FloatRect& rectA);
  ets_FloatPolygon(const ets_IntRect& rectA);
  ets_FloatPolygon(const ets_IntPolygon& polygonA);
  ~ets_FloatPolygon() override {}
  void rawInit() {}

  ets_FloatPolygon& operator=(const ets_FloatPolygon& polygonA);
  ets_FloatPolygon& operator=(const ets_FloatRect& rectA);
  ets_FloatPolygon& operator=(const ets_IntRect& rectA);
  ets_FloatPolygon& operator=(const ets_IntPolygon& polygonA);
  ets_FloatPolygon& operator=(const ets_Float2DVecArr& arrA);
  ets_FloatPolygon& operator=(const ets_Int2DVecArr& arrA);
  using ets_Float2DVecArr::operator=;
  using ets_Float2DVecArr::operator==;
  bool operator==(const ets_FloatPolygon& polygonA) const;

  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // The same complete record as write and read.
  esm_OutStream& writeData(esm_OutStream& outA) const { return write(outA); }
  esm_InStream& readData(esm_InStream& inA) { return read(inA); }
  void free() override;

  // The smallest and largest vertex coordinates (an empty polygon gives the
  // crossed rectangle of the largest floats).
  ets_FloatRect boundingBox() const;
  // The mean vertex; (0, 0) for no vertex.
  ets_Float2DVec center() const;
  float area() const;
  // Even-odd test with a ray toward +x: the bottom and right edges of a
  // square are inside, the top and left ones outside.
  bool contains(float xA, float yA) const;
  float circumference() const;
  // The point at arc length lengthA along the outline (a negative length
  // runs back beyond vertex 0); (0, 0) for no vertex.
  ets_Float2DVec position(float lengthA) const;
  // Each vertex of srcA moved as (p - c) f + c (scaleX and scaleY on one
  // axis only), rotated about c, converted between section and grid
  // coordinates, moved or transformed.
  ets_FloatPolygon& scale(float factorA, const ets_Float2DVec& centreA, const ets_FloatPolygon& srcA);
  ets_FloatPolygon& scaleX(float factorA, const ets_Float2DVec& centreA,
                           const ets_FloatPolygon& srcA);
  ets_FloatPolygon& scaleY(float factorA, const ets_Float2DVec& centreA,
                           const ets_FloatPolygon& srcA);
  ets_FloatPolygon& rotate(float angleA, const ets_Float2DVec& centreA,
                           const ets_FloatPolygon& srcA);
  ets_FloatPolygon& rescale(const ets_FloatPolygon& srcA, const ets_FloatRect& frameA, int32 widthA,
                            int32 heightA);
  ets_FloatPolygon& invRescale(const ets_FloatPolygon& srcA, const ets_FloatRect& frameA,
                               int32 widthA, int32 heightA);
  ets_FloatPolygon& move(const ets_Float2DVec& vecA, const ets_FloatPolygon& srcA);
  ets_FloatPolygon& transform(const ets_Float2DAlt& altA);
};

class ets_IntPolygon : public ets_Int2DVecArr {
 public:
  ets_IntPolygon() {}
  ets_IntPolygon(const ets_IntPolygon& polygonA);
  // Each coordinate truncated toward zero.
  ets_IntPolygon(const ets_FloatPolygon& polygonA);
  ets_IntPolygon(const ets_IntRect& rectA);
  ets_IntPolygon(const ets_FloatRect& rectA);
  ~ets_IntPolygon() override {}
  void rawInit() {}

  ets_IntPolygon& operator=(const ets_IntPolygon& polygonA);
  ets_IntPolygon& operator=(const ets_FloatPolygon& polygonA);
  ets_IntPolygon& operator=(const ets_IntRect& rectA);
  ets_IntPolygon& operator=(const ets_FloatRect& rectA);
  ets_IntPolygon& operator=(const ets_Int2DVecArr& arrA);
  ets_IntPolygon& operator=(const ets_Float2DVecArr& arrA);
  using ets_Int2DVecArr::operator=;
  using ets_Int2DVecArr::operator==;
  bool operator==(const ets_IntPolygon& polygonA) const;
  // Moves every vertex.
  ets_IntPolygon& operator+=(const ets_Int2DVec& vecA);

  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  esm_OutStream& writeData(esm_OutStream& outA) const { return write(outA); }
  esm_InStream& readData(esm_InStream& inA) { return read(inA); }
  void free() override;

  bool contains(int32 xA, int32 yA) const;
  // Section and grid coordinates as ets_IntRect's; an empty frame or grid
  // raises ert_RangeError.
  ets_IntPolygon& rescale(const ets_IntPolygon& srcA, const ets_IntRect& frameA, int32 widthA,
                          int32 heightA);
  ets_IntPolygon& invRescale(const ets_IntPolygon& srcA, const ets_IntRect& frameA, int32 widthA,
                             int32 heightA);
  // Removes, one at a time, the vertex whose omission changes the outline
  // least (the first of equal ones) while that change is at most
  // thresholdA, keeping two vertices; the neighbours of a removed vertex are
  // rated again. O(n log n) in the vertex count.
  ets_IntPolygon& simplify(float thresholdA);
  // The first position of the smallest value (ert_RangeError for an empty
  // list).
  int32 indexSmallest(const ert_TmplList<float>& floatListA) const;
  // The cost of omitting vertex indexA of the closed outline: each removed
  // edge's length times its angle to the chord that replaces both.
  float omissionArcError(const ert_TmplList<ets_Int2DVec>& listA, int32 indexA) const;
};

// Pointers that load a new polygon of their class from a stream or file.
class ets_FloatPolygonPtr : public ebs_LoadablePtr<ets_FloatPolygon> {
 public:
  using ebs_LoadablePtr<ets_FloatPolygon>::operator=;
};

class ets_IntPolygonPtr : public ebs_LoadablePtr<ets_IntPolygon> {
 public:
  using ebs_LoadablePtr<ets_IntPolygon>::operator=;
};

#endif  // VISION_ZENDRIK_LEGACY_ETS_POLYGON_H_
