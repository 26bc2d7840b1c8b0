// The module's feature-vector creators that sample a face at the cues of a
// cue model.
//
// - vfv_CueModelFvc (class id 0x428004, abstract): the creator interface
//   with the cue model it samples.
// - vfv_AdvancedFvc (0x428008): renders the face into a crop normalised
//   for roll (tilt and pan stay) around the cues of the model and their
//   mirror images, lays the reference graph onto the landmarks with a
//   radial-basis map and samples, for every cue and its mirror, a unit
//   Gabor magnitude jet; the two jets of a pair are weighted by how much
//   each surface faces the viewer (weights summing to 1). Record version
//   1.00: "ref graph", "eye distance", "border", "cue model", "hist
//   equalization", "max gabor depth angle", "weight exp", "vector map",
//   keys padded to 26 characters with " = ".
// - vfv_CompactFvc (0x428006): cuts the region the cues' windows cover out
//   of the image, shrinks it by an integer factor for large faces and
//   samples one unit jet per cue (per cue and its mirror when symmetric),
//   weighted by how far the surface turns from the viewer. Record version
//   1.01: "ref graph", "eye distance", "scale margin", "cue model",
//   "symmetric", "hist equalization", "max depth angle", "weight
//   influence" (from 1.01), "vector map", keys padded to 20 characters.
//
// Both need a byte image, a cue model and a reference graph with eye nodes
// 0 and 1; a model without cues gives an empty vector. References read
// must hold a graph, a cue model and a vector map, else the record is
// refused and the creator keeps its settings. Confidence 1.
#ifndef VISION_ZENDRIK_LEGACY_VFV_CUE_MODEL_FVC_H_
#define VISION_ZENDRIK_LEGACY_VFV_CUE_MODEL_FVC_H_

#include <vector>

#include "vision/zendrik_legacy/ebs/ByteArr.h"
#include "vision/zendrik_legacy/ege/RBFMap.h"
#include "vision/zendrik_legacy/eim/ImageTrafo.h"
#include "vision/zendrik_legacy/vfr/FeatureVectorCreator.h"
#include "vision/zendrik_legacy/vfv/CueModel.h"
#include "vision/zendrik_legacy/vfv/Gabor.h"
#include "vision/zendrik_legacy/vfv/PoseFrame.h"

class vfv_CueModelFvc : public vfr_FeatureVectorCreator {
 public:
  vfv_CueModelFvc() {}
  vfv_CueModelFvc(const vfv_CueModelFvc& creatorA)
      : ert_RefCounter(), ebs_Object(creatorA), vfr_FeatureVectorCreator(creatorA) {}
  ~vfv_CueModelFvc() override {}

  // Accepts this class and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  vfr_FeatureVectorCreator& operator=(const vfr_FeatureVectorCreator& creatorA) override;
  // Copies nothing here.
  virtual vfv_CueModelFvc& operator=(const vfv_CueModelFvc& creatorA);
  const ebs_ClassId& pid() const override;
  void free() override {}

  virtual const vfv_CueModel& cueModel() const = 0;
  virtual void cueModel(const vfv_CueModel& modelA) = 0;
};

class vfv_AdvancedFvc : public vfv_CueModelFvc, public vfv_PoseSampler {
 public:
  vfv_AdvancedFvc();
  vfv_AdvancedFvc(const vfv_AdvancedFvc& creatorA);
  explicit vfv_AdvancedFvc(const ebs_Object& objectA);
  ~vfv_AdvancedFvc() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  vfv_CueModelFvc& operator=(const vfv_CueModelFvc& creatorA) override;
  // The settings; the work members are not copied.
  virtual vfv_AdvancedFvc& operator=(const vfv_AdvancedFvc& creatorA);
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  using vfr_FeatureVectorCreator::process;
  float process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                ets_FloatVec& vecA) const override;
  // The unit magnitude jet of one cue (sigma 0 refused, surfaces turned at
  // most by the max gabor depth angle).
  void getJet(const vfv_CueInfo& cueA, const eim_ByteImage& cropA, const ets_Float3DAlt& poseA,
              const ets_VectorMap2D& mapA, const vfv_Gabor& gaborA, ets_FloatVec& jetA) const;

  // The referenced model; an empty reference raises ert_Error.
  const vfv_CueModel& cueModel() const override;
  void cueModel(const vfv_CueModel& modelA) override { cueModelE = modelA; }

  // The other settings are those of vfv_PoseSampler.
  float maxGaborDepthAngleE;

 protected:
  void sampleCue(const vfv_CueInfo& cueA, const ets_Float3DAlt& poseA,
                 ets_FloatVec& vecA) const override;

 private:
  mutable vfv_Gabor gaborE;
};

class vfv_CompactFvc : public vfv_CueModelFvc {
 public:
  vfv_CompactFvc();
  vfv_CompactFvc(const vfv_CompactFvc& creatorA);
  explicit vfv_CompactFvc(const ebs_Object& objectA);
  ~vfv_CompactFvc() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  vfv_CueModelFvc& operator=(const vfv_CueModelFvc& creatorA) override;
  // The settings; the work members are not copied.
  virtual vfv_CompactFvc& operator=(const vfv_CompactFvc& creatorA);
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  using vfr_FeatureVectorCreator::process;
  float process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                ets_FloatVec& vecA) const override;
  // The length of cue i's block, doubled when symmetric.
  virtual int32 vecSize(int32 indexA) const;
  // The image the last process sampled.
  const eim_ByteImage& sampledImage() const { return sampledE; }

  const vfv_CueModel& cueModel() const override;
  void cueModel(const vfv_CueModel& modelA) override { cueModelE = modelA; }

  ebs_ObjectRef refGraphE;
  float eyeDistanceE;
  float scaleMarginE;
  ebs_ObjectRef cueModelE;
  bool symmetricE;
  bool histEqualizationE;
  float maxDepthAngleE;
  float weightInfluenceE;
  ebs_ObjectRef vectorMapE;

 private:
  mutable egp_SpatialGraph refWorkE;
  mutable ege_RBFMap2D rbfE;
  mutable eim_ByteImage sampledE;
  mutable eim_HistEqualization histEqualizationWorkE;
  mutable vfv_Gabor gaborE;
  mutable std::vector<int64> rowSumsE;
};

#endif  // VISION_ZENDRIK_LEGACY_VFV_CUE_MODEL_FVC_H_
