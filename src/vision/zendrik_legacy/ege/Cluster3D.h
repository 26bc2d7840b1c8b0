// 3D point sets of the geometry module.
//
// - ege_Object3D (class id 0x3005): the abstract 3D geometric object, with a
//   centre, drawing, moves, scaling and transforms. Record: the class header
//   and "ege_Object3D version = 1.00".
// - ege_Cluster3D (0x3006): an ordered list of 3D points; graphs hand out
//   their node positions as one, and alt() fits the affine transform of a
//   chosen kind that maps one cluster onto another (the rigid kind through a
//   singular value decomposition).
//
// Record of a cluster: the class header, "ege_Object3D version = 1.00",
// "version nr. of ege_Cluster3D = 1.00", "size = " N and one point "( x, y, z
// )" a line; binary int32 100, int32 100, int32 N and three floats a point.
// A count the data cannot hold is a read error.
//
// Operations that pair the cluster with another point list (operator-,
// distance2Arr, move, invMove, moveXY, subCluster) check the list's size
// and every index and raise ert_RangeError; adding a cluster to itself
// appends a copy of its former points.
#ifndef VISION_ZENDRIK_LEGACY_EGE_CLUSTER_3D_H_
#define VISION_ZENDRIK_LEGACY_EGE_CLUSTER_3D_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ege/ClusterTemplates.h"
#include "vision/zendrik_legacy/ets/Float2DVecArr.h"
#include "vision/zendrik_legacy/ets/Float3DAlt.h"
#include "vision/zendrik_legacy/ets/Float3DArr.h"
#include "vision/zendrik_legacy/ets/IntVec.h"
#include "vision/zendrik_legacy/ets/Rect.h"
#include "vision/zendrik_legacy/ets/VectorMap.h"

class egr_Graphics;
class ege_Cluster2D;
class ege_RBFMap3D;
enum ege_RBFType : int32;

class ege_Object3D : public virtual ebs_Object {
 public:
  ege_Object3D() {}
  ege_Object3D(const ege_Object3D& objectA) : ert_RefCounter(), ebs_Object(objectA) {}
  ~ege_Object3D() override {}

  // Accepts ege_Object3D and its derived classes (copies nothing here).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // The same class.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  virtual ets_Float3DVec center() const = 0;
  // Not implemented here.
  virtual void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const;
  virtual void paint(const egr_Graphics& graphicsA, const ets_Int2DVec& vecA) const;
  virtual ege_Object3D& move(const ets_Float3DVec& vecA) = 0;
  virtual ege_Object3D& scale(float factorA, const ets_Float3DVec& centerA) = 0;
  virtual ege_Object3D& transform(const ets_VectorMap3D& mapA) = 0;

  // Copies nothing.
  ege_Object3D& operator=(const ege_Object3D& objectA);
};

class ege_Cluster3D : public ege_Object3D, public ert_TmplArr<ets_Float3DVec> {
 public:
  using PointType = ets_Float3DVec;

  ege_Cluster3D() {}
  ege_Cluster3D(const ege_Cluster3D& clusterA);
  explicit ege_Cluster3D(const ebs_Object& objectA);
  // Every point (x, y, 0).
  explicit ege_Cluster3D(const ege_Cluster2D& clusterA);
  ~ege_Cluster3D() override {}

  // Accepts ege_Cluster3D and ege_Cluster2D (z = 0) and their derived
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

  // (0, 0, 0) when empty, else the mean point.
  ets_Float3DVec center() const override;
  // The x-y projection, as the 2D cluster draws itself.
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const override;
  using ege_Object3D::paint;
  ege_Cluster3D& move(const ets_Float3DVec& vecA) override;
  ege_Cluster3D& scale(float factorA, const ets_Float3DVec& centerA) override;
  ege_Cluster3D& transform(const ets_VectorMap3D& mapA) override;

  using ert_TmplArr<ets_Float3DVec>::size;
  // sizeA points (contents not kept when the storage grows).
  virtual void size(int32 sizeA);
  // Appends the point; the storage doubles when full.
  virtual ege_Cluster3D& add(const ets_Float3DVec& pointA);
  virtual ege_Cluster3D& add(const ege_Cluster3D& clusterA);
  // A lattice of nx x ny x nz points from (x0, y0, z0), x fastest.
  virtual ege_Cluster3D& create(float x0A, float y0A, float z0A, int32 nxA, int32 nyA, int32 nzA,
                                float dxA, float dyA, float dzA);
  virtual ege_Cluster3D& create(float x0A, float y0A, float z0A, int32 nxA, int32 nyA, int32 nzA,
                                float stepA);
  // Point iA = point kA of clusterA.
  virtual ege_Cluster3D& copyElement(int32 iA, const ege_Cluster3D& clusterA, int32 kA);

  ege_Cluster3D& operator=(const ege_Cluster3D& clusterA);
  ege_Cluster3D& operator=(const ege_Cluster2D& clusterA);
  // x and y of every point from the 2D cluster of the same size (z kept);
  // another size raises ert_Error and changes nothing.
  void xy(const ege_Cluster2D& clusterA);
  // The points of clusterA at the given indices.
  ege_Cluster3D& subCluster(const ege_Cluster3D& clusterA, const ebs_IntArr& indexArrA);

  // The x-y extent with its corners truncated toward zero to integers;
  // (0, 0, 0, 0) when empty.
  ets_FloatRect boundingBoxXY() const;
  // The root mean square distance of the points from their centre.
  float expansion() const;
  // The sums of the centred products, not divided by N.
  ets_Float3DMat covMat() const;
  ets_Float3DVecArr operator-(const ege_Cluster3D& clusterA) const;
  // The squared distances to the points of clusterA.
  ebs_FloatArr& distance2Arr(const ege_Cluster3D& clusterA, ebs_FloatArr& distanceArrA) const;
  ebs_FloatArr distance2Arr(const ege_Cluster3D& clusterA) const;
  // The indices of the points whose z exceeds zA, ascending.
  ebs_IntArr& indexArrZLarger(float zA, ebs_IntArr& indexArrA) const;
  ebs_IntArr indexArrZLarger(float zA) const;

  ege_Cluster3D& moveX(float dxA);
  ege_Cluster3D& moveY(float dyA);
  ege_Cluster3D& moveZ(float dzA);
  // Point i plus (minus) arrA[i]; moveXY moves x and y only.
  ege_Cluster3D& move(const ets_Float3DVecArr& arrA);
  ege_Cluster3D& invMove(const ets_Float3DVecArr& arrA);
  ege_Cluster3D& moveXY(const ets_Float2DVecArr& arrA);
  ege_Cluster3D& scaleX(float factorA, float centerA);
  ege_Cluster3D& scaleY(float factorA, float centerA);
  ege_Cluster3D& scaleZ(float factorA, float centerA);
  // Rotation by angleA radians about the axis through centerA parallel to
  // x, y or z.
  ege_Cluster3D& rotateX(float angleA, const ets_Float3DVec& centerA);
  ege_Cluster3D& rotateY(float angleA, const ets_Float3DVec& centerA);
  ege_Cluster3D& rotateZ(float angleA, const ets_Float3DVec& centerA);
  // Rings of points on the sphere of radius rA about the origin (pole axis
  // y), sA apart along the surface and dA apart along each ring.
  ege_Cluster3D& createSphere(float rA, float dA, float sA);

  // The transform of kind altTypeA that maps this cluster onto clusterA in
  // the least-squares sense (the identity for empty clusters); clusters of
  // different sizes and kinds the 3D fit does not handle raise ert_Error.
  ets_Float3DAlt alt(const ege_Cluster3D& clusterA, ets_AltType altTypeA) const;
  // The radial-basis warp of this cluster onto clusterA with the affine
  // kind and basis type given, solved.
  ege_RBFMap3D map(const ege_Cluster3D& clusterA, ets_AltType altTypeA, ege_RBFType typeA) const;

 private:
  // Rotation of the coordinates k1, k2 of every point about the centre.
  ege_Cluster3D& rotatePlane(int32 k1A, int32 k2A, float angleA, const ets_Float3DVec& centerA);
};

// The scaled rotation and translation that best project the 3D source
// points onto the 2D destination points: x and y of the image approximate
// the destination, z is a depth at the same scale. Clusters of different
// sizes raise ert_Error.
ets_Float3DAlt ege_rigidAlt(const ege_Cluster3D& srcA, const ege_Cluster2D& dstA);

class ege_Object3DPtr : public ege_TmplObjectPtr<ege_Object3D> {
 public:
  using ege_TmplObjectPtr<ege_Object3D>::operator=;
  ege_Object3DPtr& operator=(const ebs_ObjectPtr& ptrA);
  // A new object of the class, which must derive from ege_Object3D.
  ege_Object3DPtr& create(const ebs_ClassId& classIdA);
  // The object of any 3D class whose record follows.
  ege_Object3DPtr& load(esm_InStream& inA);
  ege_Object3DPtr& load(const char* fileA);
};

class ege_Cluster3DPtr : public ege_TmplObjectPtr<ege_Cluster3D> {
 public:
  using ege_TmplObjectPtr<ege_Cluster3D>::operator=;
  ege_Cluster3DPtr& operator=(const ebs_ObjectPtr& ptrA);
  // A new cluster read from the stream.
  ege_Cluster3DPtr& load(esm_InStream& inA);
  ege_Cluster3DPtr& load(const char* fileA);
};

#endif  // VISION_ZENDRIK_LEGACY_EGE_CLUSTER_3D_H_
