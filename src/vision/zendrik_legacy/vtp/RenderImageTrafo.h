// vtp_RenderImageTrafo (class id 0x42F007): a graph-guided image transform
// that re-renders a face in a set pose, scale and place. The reference mesh
// is warped onto the face graph and textured from the image (at about twice
// the output resolution of the face); optionally a target shape takes the
// mesh's place; the model is turned into the target pose (the input pose
// compensated), scaled so that the two target-distance nodes lie the target
// value apart, centred on the output centre plus the offset, and drawn by
// the renderer. When the fitted light comes too strongly from the left, or
// the input face is turned too far, the renderer's texture mirroring is
// inverted. The output graph holds the mesh nodes with an id >= 0 at their
// output positions.
//
// Record: the version 1.00 alone, then text "{", eleven "key =" lines (keys
// padded to 21 characters, read in any order), "}"; binary the eleven
// values. The meshes must be vtp_Mesh objects and the renderer a
// vtp_Renderer (or derived).
#ifndef VISION_ZENDRIK_LEGACY_VTP_RENDER_IMAGE_TRAFO_H_
#define VISION_ZENDRIK_LEGACY_VTP_RENDER_IMAGE_TRAFO_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ets/Float2DVec.h"
#include "vision/zendrik_legacy/ets/Float3DVec.h"
#include "vision/zendrik_legacy/vde/FaceBox.h"
#include "vision/zendrik_legacy/vde/Interfaces.h"

class vtp_RenderImageTrafo : public vde_ImageTrafo {
 public:
  vtp_RenderImageTrafo() { rawInit(); }
  vtp_RenderImageTrafo(const vtp_RenderImageTrafo& trafoA);
  explicit vtp_RenderImageTrafo(const ebs_Object& objectA);
  ~vtp_RenderImageTrafo() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  vde_ImageTrafo& operator=(const vde_ImageTrafo& trafoA) override;
  virtual vtp_RenderImageTrafo& operator=(const vtp_RenderImageTrafo& trafoA);
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  void rawInit();

  // Any pair of classes.
  bool supports(const ebs_ClassId& inClassA, const ebs_ClassId& outClassA,
                bool flagA) const override;
  void process(const eim_Image& inImageA, const egp_SpatialGraph& inGraphA,
               eim_Image& outImageA) const override;
  // The output image and graph are written only when the model is drawn.
  void process(const eim_Image& inImageA, const egp_SpatialGraph& inGraphA, eim_Image& outImageA,
               egp_SpatialGraph& outGraphA) const override;

  ebs_ObjectRef refMeshE;
  ebs_ObjectRef targetMeshE;
  bool warpTargetMeshE;
  vde_RefDistance targetDistanceE;
  ets_Float3DVec targetPoseE;
  ets_Float2DVec targetOffsetE;
  int32 widthE;
  int32 heightE;
  ebs_ObjectRef rendererE;
  float mirrorLightLimitE;
  float mirrorPanLimitE;
};

#endif  // VISION_ZENDRIK_LEGACY_VTP_RENDER_IMAGE_TRAFO_H_
