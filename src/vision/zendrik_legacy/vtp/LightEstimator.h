// vtp_LightEstimator (class id 0x42F008): the light estimator of the
// module. It lays its face mesh on the landmark graph, textures it with the
// image reduced so that the reference distance spans between value and
// twice value texture pixels (never enlarged, at most the image's longer
// side), and returns the textured model's light estimate (lx, ly, lz, a);
// (0, 0, 0, 1) when a reference node is missing or the graph's reference
// distance exceeds ten image widths. A reference value of 0 or less cannot
// set a texture scale and is refused when an estimate is made.
//
// Record: the version 1.00 alone, then text "{", "mesh =", "relative =",
// "ref distance =" (keys padded to 11 characters, read in any order), "}";
// binary the three values. The mesh must be a vtp_Mesh (or derived).
#ifndef VISION_ZENDRIK_LEGACY_VTP_LIGHT_ESTIMATOR_H_
#define VISION_ZENDRIK_LEGACY_VTP_LIGHT_ESTIMATOR_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/vde/FaceBox.h"
#include "vision/zendrik_legacy/vde/Interfaces.h"

class vtp_LightEstimator : public vde_LightEstimator {
 public:
  vtp_LightEstimator() { rawInit(); }
  vtp_LightEstimator(const vtp_LightEstimator& estimatorA);
  explicit vtp_LightEstimator(const ebs_Object& objectA);
  ~vtp_LightEstimator() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  vde_LightEstimator& operator=(const vde_LightEstimator& estimatorA) override;
  virtual vtp_LightEstimator& operator=(const vtp_LightEstimator& estimatorA);
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  void rawInit() { relativeE = false; }

  ets_FloatVec lightVec(const eim_Image& imageA, const egp_SpatialGraph& graphA) const override;

  // The face mesh (a vtp_Mesh), the frame flag of vtp_Model::light and the
  // scale reference.
  ebs_ObjectRef meshE;
  bool relativeE;
  vde_RefDistance refDistanceE;
};

#endif  // VISION_ZENDRIK_LEGACY_VTP_LIGHT_ESTIMATOR_H_
