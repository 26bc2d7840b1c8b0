// eim_Image (class row 0x400C): the abstract image of the legacy library,
// through which every module passes pictures; and eim_ImageType, the type
// code every conversion between image classes dispatches on.
//
// A pixel image derives first from its pixel storage and then from
// eim_Image; composite images (segmented, pyramidal, stereo) derive from
// eim_Image alone. The base bodies of the optional operations raise errors
// that name the operation and the image's class; each image class says
// which of them it provides.
//
// A type code is a pixel code 1 to 11 plus the group bits 256 (pyramid), 512
// (stereo pair) and 1024 (sequence); only the 28 codes of the table in
// Image.cc have names, and only those names are printed and parsed
// ("StereoSeqmLCByteImage", code 521, is spelled with a q).
#ifndef VISION_ZENDRIK_LEGACY_EIM_IMAGE_H_
#define VISION_ZENDRIK_LEGACY_EIM_IMAGE_H_

#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ebs/String.h"
#include "vision/zendrik_legacy/ets/Float2DAlt.h"
#include "vision/zendrik_legacy/ets/Rect.h"

class egr_Bitmap;
class egr_Graphics;

enum eim_ImageType : int32 {
  eim_BYTE_IMAGE = 1,
  eim_FLOAT_IMAGE = 2,
  eim_COMPLEX_IMAGE = 3,
  eim_ABS_PHASE_IMAGE = 4,
  eim_JET_IMAGE = 5,
  eim_RGB_BYTE_IMAGE = 6,
  eim_RGB_FLOAT_IMAGE = 7,
  eim_UV_BYTE_IMAGE = 8,
  eim_SEGM_LC_BYTE_IMAGE = 9,
  eim_INT_IMAGE = 10,
  eim_SHORT_IMAGE = 11,
  eim_PYRAMIDAL_IMAGE = 256,
  eim_STEREO_IMAGE = 512,
  eim_IMAGE_SEQUENCE = 1024
};

// The code's name; an undefined code raises "undefined image type" and
// leaves the string unchanged.
ebs_String& operator<<(ebs_String& stringA, eim_ImageType imageTypeA);
ebs_String ebs_string(eim_ImageType imageTypeA);
// The name's characters alone, in text and binary streams.
esm_OutStream& operator<<(esm_OutStream& outA, eim_ImageType imageTypeA);
// The code of exactly that name; another string raises ert_Error and leaves
// the code unchanged. The stream form reads one word.
const ebs_String& operator>>(const ebs_String& stringA, eim_ImageType& imageTypeA);
esm_InStream& operator>>(esm_InStream& inA, eim_ImageType& imageTypeA);

class eim_Image : public ebs_Object {
 public:
  eim_Image() {}
  eim_Image(const eim_Image& imageA) : ert_RefCounter(), ebs_Object(imageA) {}
  ~eim_Image() override {}

  // Accepts an image of any class and calls the image assignment.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // Equal class ids, then the image comparison.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  // The class header alone.
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override = 0;

  // Converting assignment; the base copies nothing.
  virtual eim_Image& operator=(const eim_Image& imageA);
  // The base compares the type codes.
  virtual bool operator==(const eim_Image& imageA) const;
  virtual eim_Image& operator+=(const eim_Image& imageA);
  virtual eim_Image& operator-=(const eim_Image& imageA);
  virtual eim_Image& operator*=(const eim_Image& imageA);
  virtual int32 width() const = 0;
  virtual int32 height() const = 0;
  // Whether the image owns its pixel buffer.
  virtual bool ownData() const = 0;
  // The exact-size flag: with it set, a resize to another pixel count
  // always reallocates.
  virtual bool shrink() const = 0;
  virtual int32 allocatedSize() const = 0;
  // The pixel count; 0 for an empty image.
  virtual int32 size() const = 0;
  virtual eim_ImageType imageType() const = 0;
  // 256 for a pyramid, 512 for a stereo pair, 0 for a single image.
  virtual int32 imageGrpType() const;
  virtual void size(int32 widthA, int32 heightA) = 0;
  virtual void shrink(bool shrinkA) = 0;
  virtual void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const;
  virtual void paint(const egr_Graphics& graphicsA, const ets_Int2DVec& posA) const;
  virtual void paint(const egr_Graphics& graphicsA, int32 xA, int32 yA, int32 widthA,
                     int32 heightA) const;
  virtual void paint(const egr_Graphics& graphicsA, const ets_IntRect& rectA) const;
  virtual egr_Bitmap& convertTo(egr_Bitmap& bitmapA) const;
  // This image becomes a resampling of the source (or of its section); the
  // source section that the result covers is returned.
  virtual ets_IntRect rescale(const eim_Image& imageA, int32 widthA, int32 heightA);
  virtual ets_IntRect rescale(const eim_Image& imageA, const ets_IntRect& sectionA, int32 widthA,
                              int32 heightA);
  virtual eim_Image& copy(const eim_Image& imageA, const ets_IntRect& sectionA);
  virtual eim_Image& copy(int32 xA, int32 yA, const eim_Image& imageA);
  virtual eim_Image& copy(const ets_Int2DVec& posA, const eim_Image& imageA);
  virtual eim_Image& copy(int32 xA, int32 yA, const eim_Image& imageA, const ets_IntRect& sectionA);
  virtual eim_Image& copy(const ets_Int2DVec& posA, const eim_Image& imageA,
                          const ets_IntRect& sectionA);
  virtual eim_Image& rotate(const eim_Image& imageA, float angleA, int32 xA, int32 yA);
  virtual eim_Image& rotate(const eim_Image& imageA, float angleA, const ets_Int2DVec& centreA);
  virtual eim_Image& warp(const eim_Image& imageA, const ets_Float2DAlt& altA, int32 widthA,
                          int32 heightA);
  virtual eim_Image& mirrorX();
  virtual eim_Image& mirrorY();

  using ebs_Object::copy;

  // (0, 0)-(width, height).
  ets_IntRect boundingBox() const;
};

#endif  // VISION_ZENDRIK_LEGACY_EIM_IMAGE_H_
