// vlf_PatchImageTrafo (class 0x425015): cuts a landmark-normalised patch
// out of a face image.
//
// Its reference graph (the face in model units, 3D) is centred, scaled so
// that the distance of its two reference nodes becomes "ref distance"'s
// value in patch pixels, turned by "pose vec" (tilt, pan, roll in degrees)
// and placed at the patch centre plus "offset". The image is warped so that
// the input graph's landmarks land on the reference's: by one affine map of
// kind rigid-with-mirror (a 16.16 fixed-point filtered warp), or with "full
// warp" by a radial-basis warp that puts every landmark exactly (through an
// intermediate image of twice the patch size when the face is more than
// twice the reference's size). "depth fit" first turns the reference in
// depth to the face's tilt and pan. With "enforce positive pan" a face
// looking to the other side is mirrored through the left/right pairs of
// "node id map", so every patch shows a pan of 0 or more. The patch is W x H
// ("width"/"height", or the output image's size for -1), optionally
// histogram-equalised; the input graph mapped into the patch is available
// too.
//
// Byte images go to byte images; chrominance images to chrominance images
// (affine warp only). Everything else, a missing or unusable reference
// graph or reference-node pair, and a missing or odd node id map when
// mirroring is needed, raise ert_Error before any output is written.
//
// The reference centred, scaled and posed depends on the transform alone:
// it is prepared on the first process() and kept, with an index of its ids,
// while the reference graph, "ref distance" and "pose vec" stay as they were
// (checked on every call, see egp/NodeSnapshot.h). A face then costs a pass
// over the reference's nodes and the work on the nodes it shares with the
// face, not a copy of the whole reference, and gives what preparing the
// reference again would give, to the bit.
//
// Record after the class header: the version 1.05 alone, then (keys padded
// to 23 characters) "ref graph =" (required), "pose vec =", "node id map =",
// "enforce positive pan =", "depth fit =" (optional), "full warp ="
// (required), "width =", "height =" (optional), "ref distance =" (required;
// a bare float in 1.00), "offset =" (required), "hist equalization =",
// "filter warp coord adjust =" (optional). Binary holds the fields the
// version has. A node id map read as a node registry (ebs_IntAssoc) becomes
// its left/right pair table.
#ifndef VISION_ZENDRIK_LEGACY_VLF_PATCH_IMAGE_TRAFO_H_
#define VISION_ZENDRIK_LEGACY_VLF_PATCH_IMAGE_TRAFO_H_

#include <memory>

#include "vision/zendrik_legacy/ebs/ByteArr.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ege/RBFMap.h"
#include "vision/zendrik_legacy/eim/ImageTrafo.h"
#include "vision/zendrik_legacy/ets/Float2DAlt.h"
#include "vision/zendrik_legacy/ets/Float2DVec.h"
#include "vision/zendrik_legacy/ets/Float3DVec.h"
#include "vision/zendrik_legacy/vde/FaceBox.h"
#include "vision/zendrik_legacy/vde/Interfaces.h"

class vlf_PatchImageTrafo : public vde_ImageTrafo {
 public:
  vlf_PatchImageTrafo();
  vlf_PatchImageTrafo(const vlf_PatchImageTrafo& trafoA);
  explicit vlf_PatchImageTrafo(const ebs_Object& objectA);
  // The six fields the older classifier records carry; the others keep
  // their defaults.
  vlf_PatchImageTrafo(const ebs_ObjectRef& refGraphA, bool fullWarpA, int widthA, int heightA,
                      const vde_RefDistance& refDistanceA, const ets_Float2DVec& offsetA);
  ~vlf_PatchImageTrafo() override;

  // Accepts vlf_PatchImageTrafo (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  vde_ImageTrafo& operator=(const vde_ImageTrafo& trafoA) override;
  // The twelve configured fields (not the working buffers nor the prepared
  // reference).
  virtual vlf_PatchImageTrafo& operator=(const vlf_PatchImageTrafo& trafoA);
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // Byte images to byte images (the flag is ignored).
  bool supports(const ebs_ClassId& inClassA, const ebs_ClassId& outClassA,
                bool flagA) const override;
  void process(const eim_Image& inImageA, const egp_SpatialGraph& inGraphA,
               eim_Image& outImageA) const override;
  void process(const eim_Image& inImageA, const egp_SpatialGraph& inGraphA, eim_Image& outImageA,
               egp_SpatialGraph& outGraphA) const override;
  // The patch, and the input graph in patch coordinates when outGraphPtrA
  // is not null.
  void process(const eim_Image& inImageA, const egp_SpatialGraph& inGraphA, eim_Image& outImageA,
               egp_SpatialGraph* outGraphPtrA) const;

  // Relabels a graph as its mirror image: paired node ids exchanged
  // (positions stay) and the pan of the principal matrix negated.
  void flipGraph(egp_SpatialGraph& graphA) const;
  // dstA = srcA with (x, y) mapped by the transform, z divided by its
  // scale and the principal matrix turned by its normalised linear part.
  void transform3D(const egp_SpatialGraph& srcA, const ets_Float2DAlt& altA,
                   egp_SpatialGraph& dstA) const;
  void transform3D(const egp_SpatialGraph& srcA, const ege_RBFMap2D& mapA,
                   egp_SpatialGraph& dstA) const;

  ebs_ObjectRef refGraphE;
  ets_Float3DVec poseVecE;
  ebs_ObjectRef nodeIdMapE;
  bool enforcePositivePanE;
  bool depthFitE;
  bool fullWarpE;
  int32 widthE;
  int32 heightE;
  vde_RefDistance refDistanceE;
  ets_Float2DVec offsetE;
  bool histEqualizationE;
  bool filterWarpCoordAdjustE;

 private:
  class Reference;

  // The pair table of the node id map; ert_Error naming functionA without
  // one.
  const ebs_IntArr& pairTable(const char* functionA) const;
  // The prepared reference of the present configuration, prepared again
  // when it changed; a reference graph without the two reference nodes
  // apart raises ert_Error naming functionA.
  const Reference& reference(const char* functionA) const;

  mutable std::unique_ptr<const Reference> referenceE;
  mutable ebs_ByteArr scratchE;
  mutable ebs_ObjectRef intermediateE;
  eim_HistEqualization equaliserE;
};

#endif  // VISION_ZENDRIK_LEGACY_VLF_PATCH_IMAGE_TRAFO_H_
