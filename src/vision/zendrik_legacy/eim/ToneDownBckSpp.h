// eim_ToneDownBckSpp (class id 0x4019): the background suppressor of the
// face converters. It keeps a region (a face polygon, the inside of a
// rectangle, or everything but a border frame) and blends each pixel
// outside it toward an average gray A: v w + (1 - w) A, the weight w
// falling by the tone decrease factor f per pixel of distance from the
// region. A is sampled from the image: just outside the polygon's vertices
// (at the distance where the weight has fallen to 0.1) or at the vertices
// themselves, on a ring inside the frame or around the rectangle. Gray
// (byte) and float images; byte results are truncated and held to 0..255.
//
// Parameters: f in (0, 1), default 0.8 (other values are refused by the
// setter and the reader), and the pixel average type (PixelAvgBackground
// or PixelAvgNodes). Record after the class header: the version 1.00
// ("1.00 "; binary int32 100), then text "tone decrease factor per pixel = "
// and "pixel average type = " with the type's name, each on its own line;
// binary the double and the type as int32. A record whose header names
// another class is an old format: nothing is read, with a warning.
//
// The suppress forms keep no state between calls, so one object may serve
// several callers at once.
#ifndef VISION_ZENDRIK_LEGACY_EIM_TONE_DOWN_BCK_SPP_H_
#define VISION_ZENDRIK_LEGACY_EIM_TONE_DOWN_BCK_SPP_H_

#include "vision/zendrik_legacy/eim/BackgrSuppr.h"
#include "vision/zendrik_legacy/eim/Enums.h"

class eim_ToneDownBckSpp : public eim_BackgrSuppr {
 public:
  eim_ToneDownBckSpp();
  eim_ToneDownBckSpp(const eim_ToneDownBckSpp& supprA);
  ~eim_ToneDownBckSpp() override {}

  // Copies the two parameters.
  eim_ToneDownBckSpp& operator=(const eim_ToneDownBckSpp& supprA);
  // Accepts eim_ToneDownBckSpp (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  eim_BackgrSupprType backgrSupprType() const override { return eim_TONE_DOWN_BCK_SPP; }
  using eim_BackgrSuppr::toneDecFactor;
  // f outside (0, 1) raises ert_RangeError and keeps the factor.
  void toneDecFactor(double factorA) override;

  // Polygon forms: the pixels on the far side of each edge, within the
  // wedge between the bisectors at its ends, get the weight f^d of their
  // distance d from the edge's line (where the wedges of several edges
  // overlap, the edge processed last decides). The in-place form takes
  // byte images only. Either vertex order gives the same result.
  void suppress(eim_Image& imageA, const ets_IntPolygon& polygonA) const override;
  void suppress(const eim_Image& srcImageA, const ets_IntPolygon& polygonA,
                eim_Image& dstImageA) const override;
  // Frame forms: pixels closer than widthA to the image border (at most
  // half the width and height) get f^(width - k) at border distance k.
  void suppress(eim_Image& imageA, int32 widthA) const override;
  void suppress(const eim_Image& srcImageA, int32 widthA, eim_Image& dstImageA) const override;
  // Rectangle forms: rectA (maximum exclusive) shrunk by widthA (at most
  // half its width and height) is kept; a pixel d >= 0 pixels outside the
  // kept rectangle's border gets f^(d + 1).
  void suppress(eim_Image& imageA, const ets_IntRect& rectA, int32 widthA) const override;
  void suppress(const eim_Image& srcImageA, const ets_IntRect& rectA, int32 widthA,
                eim_Image& dstImageA) const override;

 private:
  double toneDecFactorE;
  eim_PixelAvgType pixelAvgTypeE;
};

#endif  // VISION_ZENDRIK_LEGACY_EIM_TONE_DOWN_BCK_SPP_H_
