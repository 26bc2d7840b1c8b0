// vtp_Renderer (class id 0x42F006): draws a vtp_Mesh, or a textured
// vtp_Model, into an 8-bit grey or 24-bit colour image by software: an
// orthographic projection onto the x/y plane, one scan conversion per
// triangle and a float z-buffer in which the smaller depth wins (at equal
// depth the earlier triangle stays).
//
// Modes: a plain mesh (or a model with "show texture" false) is drawn flat
// shaded: front faces in the light colour times max(ambient, u . L), faces
// turned away in the fallback colour (or shaded too with "render inside").
// A model is drawn with its texture, each pixel mapped back into the
// texture through the affine map between the screen triangle and its
// texture triangle; method 1 takes, per triangle, the better-facing of the
// triangle and its mirror image, method 2 blends both by how well each is
// seen in the texture. Triangles the texture does not show are drawn in
// the lit colour and, with "interpolate reversed", refilled per row by a
// ramp between the textured neighbours; "background smoothing" fades each
// row from the face towards the background colour. Lit channels are
// clamped to 0 .. 255.
//
// Record: the version 1.00 alone, then text "{", thirteen "key =" lines
// (keys padded to 24 characters, read in any order), "}"; binary the
// thirteen values in order (colours as three bytes, bools as one byte).
#ifndef VISION_ZENDRIK_LEGACY_VTP_RENDERER_H_
#define VISION_ZENDRIK_LEGACY_VTP_RENDERER_H_

#include "vision/zendrik_legacy/ebs/Color.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ets/Float3DVec.h"

class eim_ByteImage;
class eim_Image;
class eim_RGBByteImage;
class vtp_Mesh;
class vtp_Model;

class vtp_Renderer : public ebs_Object {
 public:
  vtp_Renderer() { rawInit(); }
  vtp_Renderer(const vtp_Renderer& rendererA);
  explicit vtp_Renderer(const ebs_Object& objectA);
  ~vtp_Renderer() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vtp_Renderer; no data is compared.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}
  virtual vtp_Renderer& operator=(const vtp_Renderer& rendererA);

  void rawInit();

  // The target must be an image; it is resized to widthA x heightA, filled
  // with the background colour and drawn into. Grey and colour byte images
  // only (ert_Error after the resize for other classes).
  void render(const ebs_Object& objectA, ebs_Object& targetA, int32 widthA, int32 heightA) const;
  void renderToImage(const ebs_Object& objectA, eim_Image& imageA, int32 widthA,
                     int32 heightA) const;
  void renderSurface(const vtp_Mesh& meshA, eim_Image& imageA, int32 widthA, int32 heightA) const;
  void renderTexture(const vtp_Model& modelA, eim_Image& imageA, int32 widthA, int32 heightA) const;
  void renderSymMorphTexture(const vtp_Model& modelA, eim_Image& imageA, int32 widthA,
                             int32 heightA) const;
  // The row post-processing of a drawn image by its mask (1 textured, 2 lit
  // flat on a front face, 0 otherwise); the model is not used.
  void processMask(const vtp_Model& modelA, eim_ByteImage& maskA, eim_ByteImage& imageA) const;
  void processMask(const vtp_Model& modelA, eim_ByteImage& maskA, eim_RGBByteImage& imageA) const;

  // The colour of a surface with unit normal uA under the light.
  ebs_RGBByte litColour(const ets_Float3DVec& uA) const;

  ebs_RGBByte backgroundColorE;
  ebs_RGBByte fallbackColorE;
  ebs_RGBByte lightColorE;
  ets_Float3DVec lightVecE;
  float ambientIntensityE;
  bool showTextureE;
  bool renderInsideE;
  bool renderReversedE;
  bool interpolateReversedE;
  int32 textureRenderMethodE;
  bool backgroundSmoothingE;
  float blendRatioE;
  bool mirrorTextureE;

 private:
  // The colour and flat decision of a triangle in the textured modes.
  struct Shading {
    ebs_RGBByte colourE;
    bool flatE;
    uint8 flatMaskE;
  };
  Shading shading(const ets_Float3DVec& uA, bool missingA) const;
  // The mask post-processing of the finished target.
  void finish(const vtp_Model& modelA, eim_ByteImage& maskA, eim_Image& imageA) const;
};

#endif  // VISION_ZENDRIK_LEGACY_VTP_RENDERER_H_
