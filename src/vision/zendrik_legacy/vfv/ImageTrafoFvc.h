// Feature-vector creators that sample a face after an optional graph-guided
// image transform (vde_ImageTrafo), which brings the face into place.
//
// - vfv_ImageTrafoFixedGaborFvc (class id 0x42800B) and
//   vfv_ImageTrafoFixedPatchFvc (0x42800A): the cue positions are pixel
//   positions of the transformed image.
// - vfv_ImageTrafoMappedGaborFvc (0x42800D) and
//   vfv_ImageTrafoMappedPatchFvc (0x42800C): the cue positions lie in the
//   frame of a reference graph, scaled about its centre so that the nodes of
//   "ref distance" lie its value apart and shifted so that the node "origin
//   id" (when not negative) lies at the origin; a linear radial-basis warp
//   from that graph onto the transformed graph carries them into the image
//   (z dropped).
//
// Each cue gives a vector: the Gabor creators a unit magnitude jet, its
// wave vectors corrected for the tilt of the cue's surface; the patch
// creators a gray patch (see PatchFvc.h) turned by the cue's angle, made a
// vector by the creator's "local img vec map", else by the cue's ivmap,
// else as unit mean-free gray values. With "symmetrize model" every cue is
// followed by its mirror image, about the image's vertical centre line
// (fixed) or x = 0 (mapped). A "local vector map" maps each cue's vector (or
// pair), the "conf map" gives the confidence (1 without one) from the
// assembled vector, and the "global vector map" maps the assembled vector
// last.
//
// Records: version 1.00 (the fixed patch creator 1.01); keys padded to 20
// characters with " = ". The Gabor creators and the mapped patch creator
// write a "{ ... }" block whose keys are read in any order; the fixed patch
// creator writes bare lines and reads them in order, inside braces or
// without, its symmetrize flag binary from version 1.01 on. Maps read must
// be of their kind (vector, scalar, image-to-vector), else the record is
// refused and the creator keeps its settings. The image transform, the
// reference graph and the cue model are checked when the face is sampled.
//
// vfv_ImageTrafoCueModelFvc (0x42800E) puts an image transform in front of
// any other creator ("fvc"), hands it the transformed image and graph and
// returns its vector and confidence; without "image trafo" the input goes
// through unchanged. Its cue-model accessors reach the inner creator, which
// must then be a vfv_CueModelFvc. Record version 1.00: a "{ ... }" block of
// "image trafo = " and "fvc =         " (any order, each optional); binary
// the two references.
#ifndef VISION_ZENDRIK_LEGACY_VFV_IMAGE_TRAFO_FVC_H_
#define VISION_ZENDRIK_LEGACY_VFV_IMAGE_TRAFO_FVC_H_

#include "vision/zendrik_legacy/ebs/ByteArr.h"
#include "vision/zendrik_legacy/ege/RBFMap.h"
#include "vision/zendrik_legacy/vde/FaceBox.h"
#include "vision/zendrik_legacy/vfv/CueModelFvc.h"
#include "vision/zendrik_legacy/vfv/Gabor.h"

// The settings and the cue loop that the four creators share.
class vfv_ImageTrafoFvc : public vfv_CueModelFvc {
 public:
  vfv_ImageTrafoFvc() : symmetrizeModelE(false) {}
  // The settings; the work members are not copied.
  vfv_ImageTrafoFvc(const vfv_ImageTrafoFvc& creatorA);
  ~vfv_ImageTrafoFvc() override {}

  // The held model ("cue model missing", "invalid cue model").
  const vfv_CueModel& cueModel() const override;
  void cueModel(const vfv_CueModel& modelA) override { cueModelE = modelA; }

  ebs_ObjectRef imageTrafoE;
  ebs_ObjectRef cueModelE;
  bool symmetrizeModelE;
  ebs_ObjectRef localVectorMapE;
  ebs_ObjectRef confMapE;
  ebs_ObjectRef globalVectorMapE;

  // Reading check of the three maps.
  void checkMaps(const char* functionA) const;

 protected:
  void copySettings(const vfv_ImageTrafoFvc& creatorA);
  // The image to sample: imageA through the image trafo (outGraphA, when
  // given, becomes the transformed graph), else as gray values (outGraphA a
  // copy of graphA). bufA holds what the call makes.
  const eim_ByteImage& workingImage(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                                    egp_SpatialGraph* outGraphA, eim_ByteImage& bufA,
                                    const char* functionA) const;
  // The cue loop: the vectors of the model's cues (and their mirrors about
  // x = xCenterA), positions carried by warpA unless null; vecA becomes the
  // result and the confidence is returned.
  float assemble(const eim_ByteImage& imageA, float xCenterA, const ets_VectorMap2D* warpA,
                 ets_FloatVec& vecA, const char* functionA) const;
  // One cue's vector, its position a pixel position of imageA.
  virtual void sample(const vfv_CueInfo& cueA, const eim_ByteImage& imageA,
                      ets_FloatVec& vecA) const = 0;
};

// The reference frame of the mapped creators.
class vfv_RefFrame {
 public:
  vfv_RefFrame() : originIdE(-1) {}
  vfv_RefFrame(const vfv_RefFrame& frameA) : originIdE(-1) { copyRefFrame(frameA); }
  vfv_RefFrame& operator=(const vfv_RefFrame&) = delete;
  virtual ~vfv_RefFrame() {}

  ebs_ObjectRef refGraphE;
  vde_RefDistance refDistanceE;
  int32 originIdE;

 protected:
  void copyRefFrame(const vfv_RefFrame& frameA);
  // warpE becomes the warp from the normalised reference graph onto graphA.
  // A missing reference graph, reference nodes that are missing or
  // coincide, and a missing origin node raise ert_Error naming functionA.
  void mapOnto(const egp_SpatialGraph& graphA, const char* functionA) const;

  mutable egp_SpatialGraph frameE;
  mutable ege_RBFMap2D warpE;
};

// The patch sampling of the patch creators.
class vfv_PatchSampler {
 public:
  vfv_PatchSampler() {}
  vfv_PatchSampler(const vfv_PatchSampler& samplerA) : localImgVecMapE(samplerA.localImgVecMapE) {}
  vfv_PatchSampler& operator=(const vfv_PatchSampler&) = delete;
  virtual ~vfv_PatchSampler() {}

  // The patch the last sample took.
  const eim_ByteImage& patchImage() const { return patchE; }

  ebs_ObjectRef localImgVecMapE;

 protected:
  void patchVector(const vfv_CueInfo& cueA, const eim_ByteImage& imageA, ets_FloatVec& vecA,
                   const char* functionA) const;

  mutable eim_ByteImage patchE;
  mutable ebs_ByteArr bufE;
};

class vfv_ImageTrafoFixedGaborFvc : public vfv_ImageTrafoFvc {
 public:
  vfv_ImageTrafoFixedGaborFvc() {}
  vfv_ImageTrafoFixedGaborFvc(const vfv_ImageTrafoFixedGaborFvc& creatorA);
  explicit vfv_ImageTrafoFixedGaborFvc(const ebs_Object& objectA);
  ~vfv_ImageTrafoFixedGaborFvc() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  vfv_CueModelFvc& operator=(const vfv_CueModelFvc& creatorA) override;
  virtual vfv_ImageTrafoFixedGaborFvc& operator=(const vfv_ImageTrafoFixedGaborFvc& creatorA);
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  using vfr_FeatureVectorCreator::process;
  float process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                ets_FloatVec& vecA) const override;
  // The unit magnitude jet of a cue at its pixel position in imageA; needs
  // gaborA initialised; sigma 0 and a precision below 1 raise ert_Error.
  void getJet(const vfv_CueInfo& infoA, const eim_ByteImage& imageA, const vfv_Gabor& gaborA,
              ets_FloatVec& jetA) const;

 protected:
  void sample(const vfv_CueInfo& cueA, const eim_ByteImage& imageA,
              ets_FloatVec& vecA) const override;

 private:
  mutable vfv_Gabor gaborE;
  mutable eim_ByteImage imageE;
};

class vfv_ImageTrafoMappedGaborFvc : public vfv_ImageTrafoFvc, public vfv_RefFrame {
 public:
  vfv_ImageTrafoMappedGaborFvc() {}
  vfv_ImageTrafoMappedGaborFvc(const vfv_ImageTrafoMappedGaborFvc& creatorA);
  explicit vfv_ImageTrafoMappedGaborFvc(const ebs_Object& objectA);
  ~vfv_ImageTrafoMappedGaborFvc() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  vfv_CueModelFvc& operator=(const vfv_CueModelFvc& creatorA) override;
  virtual vfv_ImageTrafoMappedGaborFvc& operator=(const vfv_ImageTrafoMappedGaborFvc& creatorA);
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  using vfr_FeatureVectorCreator::process;
  float process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                ets_FloatVec& vecA) const override;
  void getJet(const vfv_CueInfo& infoA, const eim_ByteImage& imageA, const vfv_Gabor& gaborA,
              ets_FloatVec& jetA) const;

 protected:
  void sample(const vfv_CueInfo& cueA, const eim_ByteImage& imageA,
              ets_FloatVec& vecA) const override;

 private:
  mutable vfv_Gabor gaborE;
  mutable eim_ByteImage imageE;
};

class vfv_ImageTrafoFixedPatchFvc : public vfv_ImageTrafoFvc, public vfv_PatchSampler {
 public:
  vfv_ImageTrafoFixedPatchFvc() {}
  vfv_ImageTrafoFixedPatchFvc(const vfv_ImageTrafoFixedPatchFvc& creatorA);
  explicit vfv_ImageTrafoFixedPatchFvc(const ebs_Object& objectA);
  ~vfv_ImageTrafoFixedPatchFvc() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  vfv_CueModelFvc& operator=(const vfv_CueModelFvc& creatorA) override;
  virtual vfv_ImageTrafoFixedPatchFvc& operator=(const vfv_ImageTrafoFixedPatchFvc& creatorA);
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  using vfr_FeatureVectorCreator::process;
  float process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                ets_FloatVec& vecA) const override;
  // The vector of a cue's patch at its pixel position in imageA.
  void getData(const vfv_CueInfo& infoA, const eim_ByteImage& imageA, ets_FloatVec& vecA) const;

 protected:
  void sample(const vfv_CueInfo& cueA, const eim_ByteImage& imageA,
              ets_FloatVec& vecA) const override;

 private:
  mutable eim_ByteImage imageE;
};

class vfv_ImageTrafoMappedPatchFvc : public vfv_ImageTrafoFvc,
                                     public vfv_RefFrame,
                                     public vfv_PatchSampler {
 public:
  vfv_ImageTrafoMappedPatchFvc() {}
  vfv_ImageTrafoMappedPatchFvc(const vfv_ImageTrafoMappedPatchFvc& creatorA);
  explicit vfv_ImageTrafoMappedPatchFvc(const ebs_Object& objectA);
  ~vfv_ImageTrafoMappedPatchFvc() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  vfv_CueModelFvc& operator=(const vfv_CueModelFvc& creatorA) override;
  virtual vfv_ImageTrafoMappedPatchFvc& operator=(const vfv_ImageTrafoMappedPatchFvc& creatorA);
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  using vfr_FeatureVectorCreator::process;
  float process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                ets_FloatVec& vecA) const override;
  void getData(const vfv_CueInfo& infoA, const eim_ByteImage& imageA, ets_FloatVec& vecA) const;

 protected:
  void sample(const vfv_CueInfo& cueA, const eim_ByteImage& imageA,
              ets_FloatVec& vecA) const override;

 private:
  mutable eim_ByteImage imageE;
};

class vfv_ImageTrafoCueModelFvc : public vfv_CueModelFvc {
 public:
  vfv_ImageTrafoCueModelFvc() {}
  vfv_ImageTrafoCueModelFvc(const vfv_ImageTrafoCueModelFvc& creatorA);
  explicit vfv_ImageTrafoCueModelFvc(const ebs_Object& objectA);
  ~vfv_ImageTrafoCueModelFvc() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  vfv_CueModelFvc& operator=(const vfv_CueModelFvc& creatorA) override;
  virtual vfv_ImageTrafoCueModelFvc& operator=(const vfv_ImageTrafoCueModelFvc& creatorA);
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  using vfr_FeatureVectorCreator::process;
  // The inner creator's result for the transformed image and graph. A
  // missing inner creator, or one that is no feature-vector creator, and an
  // image trafo of another class raise ert_Error.
  float process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                ets_FloatVec& vecA) const override;
  // The inner creator, when it samples a cue model; else ert_Error
  // ("missing or incorrect fvcE").
  virtual const vfv_CueModelFvc& cueModelFvc() const;
  vfv_CueModelFvc& cueModelFvc();

  const vfv_CueModel& cueModel() const override { return cueModelFvc().cueModel(); }
  void cueModel(const vfv_CueModel& modelA) override { cueModelFvc().cueModel(modelA); }

  ebs_ObjectRef imageTrafoE;
  ebs_ObjectRef fvcE;
};

#endif  // VISION_ZENDRIK_LEGACY_VFV_IMAGE_TRAFO_FVC_H_
