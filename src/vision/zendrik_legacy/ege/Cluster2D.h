// 2D point sets of the geometry module.
//
// - ege_Object2D (class id 0x3001): the abstract 2D geometric object, with a
//   centre, drawing, moves, scaling, rotation, rescaling between frames and
//   transforms. Its record is the class header alone.
// - ege_Cluster2D (0x3002): an ordered list of 2D points in which the index
//   is meaningful: point k of one cluster corresponds to point k of another.
//   Graphs hand out node positions as clusters, cue images extract one cue
//   per point, and alt() fits the affine transform of a chosen kind that
//   maps one cluster onto another of the same size (least squares).
//
// Record of a cluster: the class header, the version 1.00 (number only),
// "size = " N and one point "( x, y )" a line; binary int32 100, int32 N and
// two floats a point. Reading first empties the cluster; a count the data
// cannot hold is a read error.
//
// Operations that pair the cluster with another point list (operator-,
// distance2Arr, move, invMove, subCluster) check the list's size and every
// index and raise ert_RangeError; adding a cluster to itself appends a copy
// of its former points.
#ifndef VISION_ZENDRIK_LEGACY_EGE_CLUSTER_2D_H_
#define VISION_ZENDRIK_LEGACY_EGE_CLUSTER_2D_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ege/ClusterTemplates.h"
#include "vision/zendrik_legacy/ets/Float2DAlt.h"
#include "vision/zendrik_legacy/ets/Float2DVecArr.h"
#include "vision/zendrik_legacy/ets/IntVec.h"
#include "vision/zendrik_legacy/ets/Polygon.h"
#include "vision/zendrik_legacy/ets/Rect.h"
#include "vision/zendrik_legacy/ets/VectorMap.h"

class egr_Graphics;
class ege_Cluster3D;
class ege_RBFMap2D;
enum ege_RBFType : int32;

class ege_Object2D : public virtual ebs_Object {
 public:
  ege_Object2D() {}
  ege_Object2D(const ege_Object2D& objectA) : ert_RefCounter(), ebs_Object(objectA) {}
  ~ege_Object2D() override {}

  // Accepts ege_Object2D and its derived classes (copies nothing here).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // The same class.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  // The class header only.
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  virtual ets_Float2DVec center() const = 0;
  // Not implemented here.
  virtual void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const;
  virtual void paint(const egr_Graphics& graphicsA, const ets_Int2DVec& vecA) const;
  virtual ege_Object2D& move(const ets_Float2DVec& vecA) = 0;
  virtual ege_Object2D& scale(float factorA, const ets_Float2DVec& centerA) = 0;
  virtual ege_Object2D& rotate(float angleA, const ets_Float2DVec& centerA) = 0;
  // The object becomes srcA mapped from the section of its frame onto a
  // frame of the given size (and back for invRescale).
  virtual ege_Object2D& rescale(const ege_Object2D& srcA, const ets_FloatRect& sectionA,
                                float widthA, float heightA) = 0;
  virtual ege_Object2D& invRescale(const ege_Object2D& srcA, const ets_FloatRect& sectionA,
                                   float widthA, float heightA) = 0;
  virtual ege_Object2D& transform(const ets_VectorMap2D& mapA) = 0;

  // Copies nothing.
  ege_Object2D& operator=(const ege_Object2D& objectA);
};

class ege_Cluster2D : public ege_Object2D, public ert_TmplArr<ets_Float2DVec> {
 public:
  using PointType = ets_Float2DVec;

  ege_Cluster2D() {}
  ege_Cluster2D(const ege_Cluster2D& clusterA);
  explicit ege_Cluster2D(const ebs_Object& objectA);
  // x and y of every point.
  explicit ege_Cluster2D(const ege_Cluster3D& clusterA);
  explicit ege_Cluster2D(const ets_Float2DVecArr& arrA);
  // Read from the file.
  explicit ege_Cluster2D(const char* fileA);
  ~ege_Cluster2D() override {}

  // Accepts ege_Cluster2D and ege_Cluster3D (x and y) and their derived
  // classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // Same class, same size, points equal within the tolerance.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override;

  // (0, 0) when empty, else the mean point.
  ets_Float2DVec center() const override;
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const override;
  using ege_Object2D::paint;
  ege_Cluster2D& move(const ets_Float2DVec& vecA) override;
  ege_Cluster2D& scale(float factorA, const ets_Float2DVec& centerA) override;
  ege_Cluster2D& rotate(float angleA, const ets_Float2DVec& centerA) override;
  ege_Cluster2D& rescale(const ege_Object2D& srcA, const ets_FloatRect& sectionA, float widthA,
                         float heightA) override;
  ege_Cluster2D& invRescale(const ege_Object2D& srcA, const ets_FloatRect& sectionA, float widthA,
                            float heightA) override;
  ege_Cluster2D& transform(const ets_VectorMap2D& mapA) override;

  virtual ege_Cluster2D& operator=(const ege_Cluster2D& clusterA);
  using ert_TmplArr<ets_Float2DVec>::size;
  // sizeA points (contents not kept when the storage grows).
  virtual void size(int32 sizeA);
  // Appends the point; the storage doubles when full.
  virtual ege_Cluster2D& add(const ets_Float2DVec& pointA);
  virtual ege_Cluster2D& add(const ege_Cluster2D& clusterA);
  // A grid of nx x ny points from (x0, y0) with steps dx, dy, x fastest.
  virtual ege_Cluster2D& create(float x0A, float y0A, int32 nxA, int32 nyA, float dxA, float dyA);
  // The grid spanning the rectangle (its first and last columns on its
  // edges).
  virtual ege_Cluster2D& create(int32 nxA, int32 nyA, const ets_FloatRect& rectA);
  virtual ege_Cluster2D& create(float x0A, float y0A, int32 nxA, int32 nyA, float stepA);
  // Point iA = point kA of clusterA.
  virtual ege_Cluster2D& copyElement(int32 iA, const ege_Cluster2D& clusterA, int32 kA);

  ege_Cluster2D& operator=(const ege_Cluster3D& clusterA);
  ege_Cluster2D& operator=(const ets_Float2DVecArr& arrA);
  // The points of clusterA at the given indices.
  ege_Cluster2D& subCluster(const ege_Cluster2D& clusterA, const ebs_IntArr& indexArrA);

  // (0, 0, 0, 0) when empty, else the smallest rectangle holding the
  // points (the maximum corner is the largest coordinate itself).
  ets_FloatRect boundingBox() const;
  // The convex outline by gift wrapping from the point of smallest y.
  ets_FloatPolygon boundingPolygon() const;
  // The root mean square distance of the points from their centre.
  float expansion() const;
  // The sums of the centred products (Sxx, Sxy; Sxy, Syy), not divided by N.
  ets_Float2DMat covMat() const;
  ets_Float2DVecArr operator-(const ege_Cluster2D& clusterA) const;
  // The squared distances to the points of clusterA.
  ebs_FloatArr& distance2Arr(const ege_Cluster2D& clusterA, ebs_FloatArr& distanceArrA) const;
  ebs_FloatArr distance2Arr(const ege_Cluster2D& clusterA) const;
  // The indices of the points inside (outside) the half-open rectangle.
  ebs_IntArr& indexArrInside(const ets_FloatRect& rectA, ebs_IntArr& indexArrA) const;
  ebs_IntArr indexArrInside(const ets_FloatRect& rectA) const;
  ebs_IntArr& indexArrOutside(const ets_FloatRect& rectA, ebs_IntArr& indexArrA) const;
  ebs_IntArr indexArrOutside(const ets_FloatRect& rectA) const;

  ege_Cluster2D& moveX(float dxA);
  ege_Cluster2D& moveY(float dyA);
  // Point i plus (minus) arrA[i].
  ege_Cluster2D& move(const ets_Float2DVecArr& arrA);
  ege_Cluster2D& invMove(const ets_Float2DVecArr& arrA);
  ege_Cluster2D& scaleX(float factorA, const ets_Float2DVec& centerA);
  ege_Cluster2D& scaleY(float factorA, const ets_Float2DVec& centerA);

  // The transform of kind altTypeA that maps this cluster onto clusterA in
  // the least-squares sense (the identity for empty clusters); clusters of
  // different sizes and kinds the 2D fit does not handle raise ert_Error.
  ets_Float2DAlt alt(const ege_Cluster2D& clusterA, ets_AltType altTypeA) const;
  // The radial-basis warp of this cluster onto clusterA with the affine
  // kind and basis type given, solved.
  ege_RBFMap2D map(const ege_Cluster2D& clusterA, ets_AltType altTypeA, ege_RBFType typeA) const;
};

class ege_Object2DPtr : public ege_TmplObjectPtr<ege_Object2D> {
 public:
  using ege_TmplObjectPtr<ege_Object2D>::operator=;
  ege_Object2DPtr& operator=(const ebs_ObjectPtr& ptrA);
  // A new object of the class, which must derive from ege_Object2D.
  ege_Object2DPtr& create(const ebs_ClassId& classIdA);
  // The object of any 2D class whose record follows.
  ege_Object2DPtr& load(esm_InStream& inA);
  ege_Object2DPtr& load(const char* fileA);
};

class ege_Cluster2DPtr : public ege_TmplObjectPtr<ege_Cluster2D> {
 public:
  using ege_TmplObjectPtr<ege_Cluster2D>::operator=;
  ege_Cluster2DPtr& operator=(const ebs_ObjectPtr& ptrA);
  // A new cluster read from the stream.
  ege_Cluster2DPtr& load(esm_InStream& inA);
  ege_Cluster2DPtr& load(const char* fileA);
};

#endif  // VISION_ZENDRIK_LEGACY_EGE_CLUSTER_2D_H_
