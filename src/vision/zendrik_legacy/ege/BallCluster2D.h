// ege_BallCluster2D (class id 0x3004): a 2D cluster whose points carry a
// radius each (a set of discs). The operations keep one radius a point;
// radii grow and shrink with scaling, rescaling and transforms, and are 0
// for points that come without one. Record: the cluster's record, then
// "ege_BallCluster2D version = 1.00" and "radius arr = " with the radii as
// an ets_FloatVec; binary int32 100 and the radii. A record whose radius
// count differs from its point count is refused.
// ege_BallCluster2DPtr is the counted pointer that takes only ball clusters.
#ifndef VISION_ZENDRIK_LEGACY_EGE_BALL_CLUSTER_2D_H_
#define VISION_ZENDRIK_LEGACY_EGE_BALL_CLUSTER_2D_H_

#include "vision/zendrik_legacy/ege/Cluster2D.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"

class ege_BallCluster2D : public ege_Cluster2D {
 public:
  ege_BallCluster2D() {}
  ege_BallCluster2D(const ege_BallCluster2D& clusterA);
  explicit ege_BallCluster2D(const ebs_Object& objectA);
  // Read from the file.
  explicit ege_BallCluster2D(const char* fileA);
  ~ege_BallCluster2D() override {}

  // A ball cluster is copied whole, any other 2D cluster gives its points
  // (radii 0 where the storage grows); another class raises ert_Error.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  ege_BallCluster2D& operator=(const ege_BallCluster2D& clusterA);
  ege_Cluster2D& operator=(const ege_Cluster2D& clusterA) override;
  // That of the points: the radii are not compared.
  using ege_Cluster2D::operator==;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override;

  // Circles of the truncated radii at the rounded points plus the offset,
  // in (0, 255, 0).
  void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const override;
  using ege_Cluster2D::paint;
  ege_BallCluster2D& scale(float factorA, const ets_Float2DVec& centerA) override;
  // About the centre.
  virtual ege_BallCluster2D& scale(float factorA);
  // The radii scale by the mean of the two factors; the points come from
  // srcA (its radii are not taken).
  ege_BallCluster2D& rescale(const ege_Object2D& srcA, const ets_FloatRect& sectionA, float widthA,
                             float heightA) override;
  ege_BallCluster2D& invRescale(const ege_Object2D& srcA, const ets_FloatRect& sectionA,
                                float widthA, float heightA) override;
  // The radii scale by the square root of the magnitude of the map's
  // determinant (an ets_Float2DAlt's or ets_Float2DMat's; 1 for other maps).
  ege_BallCluster2D& transform(const ets_VectorMap2D& mapA) override;

  // The points; the radii follow (kept where the storage holds them, else
  // 0).
  void size(int32 sizeA) override;
  using ege_Cluster2D::size;
  // The point with radius 0.
  ege_BallCluster2D& add(const ets_Float2DVec& pointA) override;
  ege_BallCluster2D& add(const ets_Float2DVec& pointA, float radiusA);
  // The points with their radii (0 from a plain cluster); the cluster itself
  // adds a copy of its former discs.
  ege_BallCluster2D& add(const ege_Cluster2D& clusterA) override;
  // The grids of ege_Cluster2D, every radius 0; the trailing float is not
  // used.
  using ege_Cluster2D::create;
  ege_BallCluster2D& create(float x0A, float y0A, int32 nxA, int32 nyA, float dxA, float dyA,
                            float unusedA);
  ege_BallCluster2D& create(int32 nxA, int32 nyA, const ets_FloatRect& rectA, float unusedA);
  // Point iA = point kA of clusterA, with its radius when it is a ball
  // cluster.
  ege_BallCluster2D& copyElement(int32 iA, const ege_Cluster2D& clusterA, int32 kA) override;

  using ege_Cluster2D::boundingBox;
  // The square of side 2 r around disc iA.
  ets_FloatRect boundingBox(int32 iA) const;

  float radius(int32 iA) const { return radiusArrE[iA]; }
  const ets_FloatVec& radiusArr() const { return radiusArrE; }

 private:
  void scaleRadii(float factorA);

  ets_FloatVec radiusArrE;
};

class ege_BallCluster2DPtr : public ege_TmplObjectPtr<ege_BallCluster2D> {
 public:
  using ege_TmplObjectPtr<ege_BallCluster2D>::operator=;
  ege_BallCluster2DPtr& operator=(const ebs_ObjectPtr& ptrA);
  // A new ball cluster read from the stream.
  ege_BallCluster2DPtr& load(esm_InStream& inA);
  ege_BallCluster2DPtr& load(const char* fileA);
};

#endif  // VISION_ZENDRIK_LEGACY_EGE_BALL_CLUSTER_2D_H_
