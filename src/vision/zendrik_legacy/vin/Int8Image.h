// vin_Int8Image (class id 0x432012): the 8-bit fixed-point feature map of
// the network engine. Its elements are signed bytes that share one
// power-of-two exponent: an element q stands for q * 2^exp, so exp -7 holds
// values in [-1, 127/128] in steps of 1/128 and exp 0 the integers -128 to
// 127. Layout and bundled layout as for the float map (Image.h).
//
// Float maps convert by rounding x * 2^-exp to the nearest integer, ties to
// even, saturated to [-128, 127] (a NaN gives 0); the automatic exponent is
// the smallest that brings the largest magnitude to at most 127, so that it
// lands in (63.5, 127]. An all-zero map gets exp -7; a map holding infinity
// or NaN has no exponent and is refused.
//
// Record: class header, version "1.00" (number only), then in text a block
// with "width =  ", "height = ", "exp =    " and one line per row of the
// elements ("% 4i " each); binary int32 width, height and exp, then the
// bytes. A text reader also takes the keys in rounds (width, height, exp,
// then width x height values) until "}".
#ifndef VISION_ZENDRIK_LEGACY_VIN_INT8_IMAGE_H_
#define VISION_ZENDRIK_LEGACY_VIN_INT8_IMAGE_H_

#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/eim/TmplImage.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"
#include "vision/zendrik_legacy/vin/ImageSize.h"

class vin_Image;

class vin_Int8Image : public ebs_Object, public eim_TmplImage<int8> {
 public:
  vin_Int8Image() : expE(0) {}
  vin_Int8Image(const vin_Int8Image& imageA);
  explicit vin_Int8Image(const ebs_Object& objectA);
  vin_Int8Image(const vin_ImageSize& sizeA, int8 fillA, int32 expA);
  ~vin_Int8Image() override {}

  // From a vin_Int8Image (copied) or a vin_Image (converted with the
  // automatic exponent); another class raises the conversion error.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True only for a vin_Int8Image of the same width, height, exp and bytes.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Releases an owned buffer; the map becomes 0 x 0 (exp stays).
  void free() override;

  // Copies exp, size and bytes.
  virtual vin_Int8Image& operator=(const vin_Int8Image& imageA);
  // create(imageA).
  virtual vin_Int8Image& operator=(const vin_Image& imageA);
  // The exact int32 dot product over this map's element count (unchecked).
  virtual int32 operator*(const vin_Int8Image& imageA) const;
  // The address of element iA (unchecked).
  virtual const int8* operator[](int32 indexA) const { return arrPtr() + indexA; }
  virtual int8* operator[](int32 indexA) { return arrPtr() + indexA; }

  int32 width() const { return widthE; }
  int32 height() const { return heightE; }
  int32 size() const { return ert_TmplArr<int8>::size(); }
  // Resizes (reallocating only when the allocation is too small, or differs
  // with the exact-size flag set); values undefined, exp kept.
  void size(int32 wA, int32 hA) { sizeImage(wA, hA); }
  void size(const vin_ImageSize& sizeA) { sizeImage(sizeA.wE, sizeA.hE); }
  const int8* pixels() const { return arrPtr(); }
  int8* pixels() { return arrPtr(); }

  // Every element = fillA and exp = expA (the first form keeps the size).
  void init(int8 fillA, int32 expA);
  void init(int32 wA, int32 hA, int8 fillA, int32 expA);
  // This map becomes the float map converted at exponent expA, or at the
  // automatic exponent (see above; infinity or NaN raise ert_Error and leave
  // the map unchanged).
  void create(const vin_Image& imageA, int32 expA);
  void create(const vin_Image& imageA);
  // vecA becomes element * 2^exp for every element (in float).
  void copyToVec(ets_FloatVec& vecA) const;

  // The address of the element at offsetA (sizeA is not used; unchecked).
  int8* arr(const vin_Offset& offsetA, const vin_ImageSize& sizeA);
  const int8* arr(const vin_Offset& offsetA, const vin_ImageSize& sizeA) const;

  // Integer sums (modulo 2^32), unchecked: the sum of the squares; the
  // kernel's dot product with the window at offsetA; the same with the map
  // sampled every stepA elements.
  int32 norm2() const;
  int32 dotPrd(const vin_Offset& offsetA, const vin_Int8Image& kernelA) const;
  int32 dotPrd(const vin_Offset& offsetA, const ets_Int2DVec& stepA,
               const vin_Int8Image& kernelA) const;

  // Pastes the image's bytes with its top-left element at posA (unchecked;
  // exp unchanged).
  void insert(const vin_Offset& posA, const vin_Int8Image& imageA);
  // As the float map's (Image.h); outA takes this map's exp.
  void getSubImage(const vin_Offset& offsetA, const vin_ImageSize& sizeA,
                   vin_Int8Image& outA) const;
  void getSubImage(const vin_Offset& offsetA, const ets_Int2DVec& stepA,
                   const vin_ImageSize& sizeA, int32 xBundleA, vin_Int8Image& outA) const;
  // The window's values widened to int16, row after row without gaps
  // (unchecked).
  void getSubImage(const vin_Offset& offsetA, const vin_ImageSize& sizeA, int16* bufferA) const;

  // Extremes of the stored values: of the whole map (127 and -128 when it is
  // empty), and over windows as the float map's, an empty window giving 127
  // (min), -128 (max) and the position (0, 0).
  int8 min() const;
  int8 max() const;
  int8 min(const vin_Region& regionA) const;
  int8 max(const vin_Region& regionA) const;
  vin_Offset minPos(const vin_Region& regionA) const;
  vin_Offset maxPos(const vin_Region& regionA) const;
  int8 max(const vin_Offset& offsetA, const vin_ImageSize& sizeA) const;
  vin_Offset maxPos(const vin_Offset& offsetA, const vin_ImageSize& sizeA) const;
  int8 max(const vin_Offset& offsetA, const ets_Int2DVec& stepA, const vin_ImageSize& sizeA) const;
  vin_Offset maxPos(const vin_Offset& offsetA, const ets_Int2DVec& stepA,
                    const vin_ImageSize& sizeA) const;

  // Channel maxima of bundled maps (unchecked): outA[k], k < bundleA, is the
  // largest element (offset.x + j * bundle + k, offset.y + i) over j <
  // area.w, i < area.h (starting from -128); the 2 x 2 and 3 x 3 forms take
  // the blocks of two and three positions and rows at offsetA.
  void maxBundle(const vin_Offset& offsetA, int32 bundleA, const vin_ImageSize& areaA,
                 int8* outA) const;
  void maxBundle2x2(const vin_Offset& offsetA, int32 bundleA, int8* outA) const;
  void maxBundle3x3(const vin_Offset& offsetA, int32 bundleA, int8* outA) const;

  bool contains(const vin_Offset& offsetA, const vin_ImageSize& areaA) const;
  void checkContains(const vin_Offset& offsetA, const vin_ImageSize& areaA) const;

  int32 expE;
};

#endif  // VISION_ZENDRIK_LEGACY_VIN_INT8_IMAGE_H_
