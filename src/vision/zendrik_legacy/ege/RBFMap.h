// Radial-basis warps: a least-squares affine part (of a chosen ets_AltType)
// plus radial basis functions centred on the source points whose
// coefficients interpolate the residuals, so that every source point maps
// onto its destination point.
//
// - ege_RBFMap2D (class id 0x300E): warps 2D points; it solves lazily, on
//   the first alt() or map() after a change of what the solution depends
//   on (reading a record also asks for a new solve).
// - ege_RBFMap3D (0x300B): warps 3D points; its users fill the fields and
//   call initialize().
//
// Record: "ege_RBFMap2D version = 1.01 ", "src cluster = ", "dst cluster =
// ", "type = " and the basis name, "alt type = " and the affine kind's name,
// "sigma = ", one a line; binary the version, the two cluster records, the
// type and kind as int32 and sigma. The coefficients are not stored. A
// binary type or kind without a name is a read error, as in text.
//
// The automatic widths need distinct source points: coincident points that
// would make sigma 0 (types 5 and 10) or a local scale 0 (type 6) are
// refused with ert_Error. A map whose coefficients do not belong to its
// source points (a 3D map evaluated before initialize()) raises ert_Error
// instead of reading past them.
//
// A solve takes memory in the square and time in the cube of the number of
// points (5 ms for 128 points of a 2D map, 2.5 s and 4 MiB for 1024), and the
// points of a warp between a face and a model graph are as many as the
// nodes of the model that share an id with the face: a model whose nodes
// repeat the face's ids would make each face take minutes and gigabytes.
// A solve of more than ege_MAX_RBF_POINTS points (more than the landmarks of
// any face graph) is refused with ert_Error before anything is allocated.
#ifndef VISION_ZENDRIK_LEGACY_EGE_RBF_MAP_H_
#define VISION_ZENDRIK_LEGACY_EGE_RBF_MAP_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/String.h"
#include "vision/zendrik_legacy/ege/Cluster2D.h"
#include "vision/zendrik_legacy/ege/Cluster3D.h"
#include "vision/zendrik_legacy/ets/VectorMap.h"

constexpr int32 ege_MAX_RBF_POINTS = 128;

enum ege_RBFType : int32 {
  ege_RBF_IDENTITY = 1,
  ege_RBF_LINEAR = 2,
  ege_RBF_THIN_PLATE_SPLINE = 3,
  ege_RBF_GAUSSIAN = 4,
  ege_RBF_GAUSSIAN_AUTO = 5,
  ege_RBF_GAUSSIAN_AUTO_LOCAL = 6,
  ege_RBF_TRANS_FUNC = 7,
  ege_RBF_ONE_SIDE_CUBIC_SPLINE = 8,
  ege_RBF_HAIRY = 9,
  ege_RBF_HAIRY_AUTO = 10,
  ege_RBF_HAIRY_AUTO_LOCAL = 11,
};

// The name of a basis type; a value outside 1 .. 11 raises ert_Error.
ebs_String ege_string(ege_RBFType typeA);
ebs_String ets_string(ege_RBFType typeA);
// The type of that exact name; another text raises ert_Error.
ege_RBFType ege_rbfType(ebs_String stringA);
// The name as characters (text and binary alike) / one word.
esm_OutStream& operator<<(esm_OutStream& outA, ege_RBFType typeA);
esm_InStream& operator>>(esm_InStream& inA, ege_RBFType& typeA);

class ege_RBFMap2D : public ets_VectorMap2D {
 public:
  ege_RBFMap2D();
  ege_RBFMap2D(const ege_RBFMap2D& mapA);
  explicit ege_RBFMap2D(const ebs_Object& objectA);
  ~ege_RBFMap2D() override {}

  // Accepts ege_RBFMap2D and its derived classes; copies the clusters,
  // types and sigma (the copy solves again on first use).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  ets_VectorMap2D& operator=(const ets_VectorMap2D& mapA) override;
  ege_RBFMap2D& operator=(const ege_RBFMap2D& mapA);
  // Same class, types, sigma and clusters (not the solution).
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Releases the clusters and the coefficients.
  void free() override;

  using ets_VectorMap2D::map;
  // The warped point (solving first when needed).
  const ets_VectorMap2D& map(const ets_Float2DVec& inA, ets_Float2DVec& outA) const override;
  // Every point of the cluster warped.
  void map(const ege_Cluster2D& inA, ege_Cluster2D& outA) const;

  // Setters; a change of what the solution depends on asks for a new solve
  // (sigma only for the types that read it as given: 4, 7, 8 and 9).
  void srcCluster(const ege_Cluster2D& clusterA, bool forceA);
  void dstCluster(const ege_Cluster2D& clusterA, bool forceA);
  void type(ege_RBFType typeA);
  void altType(ets_AltType altTypeA);
  void sigma(float sigmaA);

  // Solves the warp.
  void init() const;
  // The affine part (solving first when needed).
  const ets_Float2DAlt& alt() const;

  ege_RBFType type() const { return typeE; }
  ets_AltType altType() const { return altTypeE; }
  float sigma() const { return sigmaE; }
  bool initialized() const { return initializedE; }
  const ege_Cluster2D& srcCluster() const { return srcE; }
  const ege_Cluster2D& dstCluster() const { return dstE; }
  const ebs_FloatArr& xCoeffs() const { return xCoeffsE; }
  const ebs_FloatArr& yCoeffs() const { return yCoeffsE; }

 private:
  ege_RBFType typeE;
  ets_AltType altTypeE;
  ege_Cluster2D srcE;
  ege_Cluster2D dstE;
  mutable float sigmaE;
  mutable ebs_FloatArr localScalesE;
  mutable ebs_FloatArr xCoeffsE;
  mutable ebs_FloatArr yCoeffsE;
  mutable ets_Float2DAlt altE;
  mutable bool initializedE;
};

class ege_RBFMap3D : public ets_VectorMap3D {
 public:
  ege_RBFMap3D();
  ege_RBFMap3D(const ege_RBFMap3D& mapA);
  explicit ege_RBFMap3D(const ebs_Object& objectA);
  ~ege_RBFMap3D() override {}

  // Accepts ege_RBFMap3D and its derived classes; copies the clusters,
  // types and sigma and solves at once.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  ege_RBFMap3D& operator=(const ege_RBFMap3D& mapA);
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override;

  using ets_VectorMap3D::map;
  // The warped point; initialize() must have run since the fields last
  // changed.
  const ets_VectorMap3D& map(const ets_Float3DVec& inA, ets_Float3DVec& outA) const override;
  void map(const ege_Cluster3D& inA, ege_Cluster3D& outA) const;

  // Solves the warp; returns true.
  bool initialize() const;

  ege_RBFType typeE;
  ets_AltType altTypeE;
  ege_Cluster3D srcE;
  ege_Cluster3D dstE;
  mutable float sigmaE;
  mutable ebs_FloatArr localScalesE;
  mutable ebs_FloatArr xCoeffsE;
  mutable ebs_FloatArr yCoeffsE;
  mutable ebs_FloatArr zCoeffsE;
  mutable ets_Float3DAlt altE;
};

#endif  // VISION_ZENDRIK_LEGACY_EGE_RBF_MAP_H_
