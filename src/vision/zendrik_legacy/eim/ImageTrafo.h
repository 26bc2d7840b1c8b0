// eim_ImageTrafo (class row 0x4004): the interface of image-to-image
// operations; and eim_HistEqualization (0x400B), the histogram
// equalisation of 8-bit gray images over the whole image, a rectangle or
// the pixels inside a polygon, remapping every pixel through the normalised
// cumulative histogram.
//
// Record after the class header: the version 1.00 ("1.00 "; binary int32
// 100).
#ifndef VISION_ZENDRIK_LEGACY_EIM_IMAGE_TRAFO_H_
#define VISION_ZENDRIK_LEGACY_EIM_IMAGE_TRAFO_H_

#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/ets/Polygon.h"

class eim_ImageTrafo : public ebs_Object {
 public:
  eim_ImageTrafo() {}
  eim_ImageTrafo(const eim_ImageTrafo& trafoA) : ert_RefCounter(), ebs_Object(trafoA) {}
  ~eim_ImageTrafo() override {}

  // Accepts any eim_ImageTrafo.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;

  // Copies nothing in the interface.
  virtual eim_ImageTrafo& operator=(const eim_ImageTrafo& trafoA);
  // Whether images of inA's class can be turned into images of outA's
  // class; false in the interface.
  virtual bool supports(const ebs_ClassId& inA, const ebs_ClassId& outA) const;
  virtual void process(const eim_Image& inA, eim_Image& outA) const = 0;
  // A new image of the input's class holding the result.
  virtual ebs_ObjectRef process(const eim_Image& inA) const;
};

class eim_HistEqualization : public eim_ImageTrafo {
 public:
  eim_HistEqualization() {}
  eim_HistEqualization(const eim_HistEqualization& trafoA)
      : ert_RefCounter(), eim_ImageTrafo(trafoA) {}
  ~eim_HistEqualization() override {}

  // Accepts eim_HistEqualization; copies nothing.
  eim_HistEqualization& operator=(const eim_HistEqualization&) { return *this; }
  ebs_Object& operator=(const ebs_Object& objectA) override;
  eim_ImageTrafo& operator=(const eim_ImageTrafo& trafoA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // Byte images in and out.
  bool supports(const ebs_ClassId& inA, const ebs_ClassId& outA) const override;
  using eim_ImageTrafo::process;
  void process(const eim_Image& inA, eim_Image& outA) const override;

  // The equalisation by the histogram of the whole image, of a rectangle
  // (its last column and row not counted; a zero-size rectangle copies
  // the image) or of the pixels inside a polygon (a zero-area polygon
  // copies the image). inA and outA must be byte images (else ert_Error
  // naming inA's type) and may be the same image.
  void equalize(const eim_Image& inA, eim_Image& outA) const;
  void equalize(const eim_Image& inA, const ets_IntRect& rectA, eim_Image& outA) const;
  void equalize(const eim_Image& inA, const ets_FloatPolygon& polygonA, eim_Image& outA) const;
  // 256 counts, one per gray value.
  void histogram(const eim_ByteImage& imageA, ebs_IntArr& histA) const;
  void histogram(const eim_ByteImage& imageA, const ets_IntRect& rectA, ebs_IntArr& histA) const;
  void histogram(const eim_ByteImage& imageA, const ets_FloatPolygon& polygonA,
                 ebs_IntArr& histA) const;
  // Every pixel through (cumulative count x 255) / total; outA must have
  // inA's size (else ert_RangeError).
  void equalizeHisto(const eim_ByteImage& inA, const ebs_IntArr& histA, eim_ByteImage& outA) const;
};

#endif  // VISION_ZENDRIK_LEGACY_EIM_IMAGE_TRAFO_H_
