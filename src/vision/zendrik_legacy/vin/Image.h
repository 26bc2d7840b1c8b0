// vin_Image (class id 0x432003): the float feature map of the network
// engine, a float image (eim_FloatImage) with the window operations that
// the float layers run on.
//
// Layout: elements row by row, width elements per row, no padding; element
// (x, y) is at y * width + x. A map that carries B channels per position
// (the bundled layout) interleaves them along x: channel c of position p in
// row y is element (p * B + c, y). Offsets, sizes and steps are in elements
// unless an operation says otherwise.
//
// The buffer is owned, or borrowed from a float vector (refFromVec, which the
// vector must outlive); a resize of a borrowed map allocates a buffer of its
// own. Operations marked unchecked require every element they touch to lie
// inside the maps: the layers guarantee it from their areas. The record is
// that of the float image under the class name vin_Image.
#ifndef VISION_ZENDRIK_LEGACY_VIN_IMAGE_H_
#define VISION_ZENDRIK_LEGACY_VIN_IMAGE_H_

#include "vision/zendrik_legacy/eim/FloatImage.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"
#include "vision/zendrik_legacy/vin/ImageSize.h"

class vin_Image : public eim_FloatImage {
 public:
  vin_Image() {}
  vin_Image(const vin_Image& imageA);
  explicit vin_Image(const ebs_Object& objectA);
  // Elements not initialised.
  vin_Image(int32 wA, int32 hA);
  vin_Image(int32 wA, int32 hA, float valueA);
  explicit vin_Image(const vin_ImageSize& sizeA);
  vin_Image(const vin_ImageSize& sizeA, float valueA);
  ~vin_Image() override {}

  // From a vin_Image, or any float image (or derived); another class raises
  // the conversion error.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True only for a vin_Image of the same width, height and values (a NaN is
  // never equal).
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;

  // Copies size and values; self-assignment does nothing.
  virtual vin_Image& operator=(const vin_Image& imageA);
  // The float dot product over this map's element count (unchecked).
  virtual float operator*(const vin_Image& imageA) const;
  // Element by element; the element counts must be equal.
  virtual vin_Image& operator+=(const vin_Image& imageA);
  virtual vin_Image& operator-=(const vin_Image& imageA);

  using eim_FloatImage::size;
  void size(const vin_ImageSize& sizeA) { size(sizeA.wE, sizeA.hE); }
  using eim_FloatImage::init;
  // Resizes, then every element = valueA.
  void init(int32 wA, int32 hA, float valueA);

  // The address of the element at offsetA (sizeA is not used; unchecked).
  float* arr(const vin_Offset& offsetA, const vin_ImageSize& sizeA);
  const float* arr(const vin_Offset& offsetA, const vin_ImageSize& sizeA) const;

  // The sum of the squares (each in float, summed in double).
  float norm2() const;
  // Scales to the norm normA (factor normA / sqrt(norm2) in float); a map of
  // norm 0 stays unchanged.
  void normalize(float normA);

  // The kernel's dot product with the window at offsetA, row by row (each
  // row by the float dot product, the rows summed in double); unchecked.
  float dotPrd(const vin_Offset& offsetA, const vin_Image& kernelA) const;
  // The same with the map sampled every stepA elements: the products in
  // float, summed in double; unchecked.
  float dotPrd(const vin_Offset& offsetA, const ets_Int2DVec& stepA, const vin_Image& kernelA) const;

  // this += factorA * image, in the forms below (all unchecked); a factor of
  // 0 changes nothing, also when the image holds NaN or infinity.
  // Over this map's element count.
  void move(const vin_Image& imageA, float factorA);
  // Into the window of this map at offsetA of the image's size.
  void move(const vin_Offset& offsetA, const vin_Image& imageA, float factorA);
  // Image element (j, i) into this map's (offset.x + j * step.x,
  // offset.y + i * step.y).
  void move(const vin_Offset& offsetA, const ets_Int2DVec& stepA, const vin_Image& imageA,
            float factorA);
  // Image bundle j of row i (bundleA elements from (j * bundle, i)) into the
  // bundle of this map at (offset.x + j * bundle * step.x, offset.y + i *
  // step.y).
  void move(const vin_Offset& offsetA, const ets_Int2DVec& stepA, int32 bundleA,
            const vin_Image& imageA, float factorA);
  // The window of the image at offsetA, of this map's size, into this map.
  void move(const vin_Image& imageA, const vin_Offset& offsetA, float factorA);
  // Image element (offset.x + j * step.x, offset.y + i * step.y) into this
  // map's (j, i).
  void move(const vin_Image& imageA, const vin_Offset& offsetA, const ets_Int2DVec& stepA,
            float factorA);
  // The image's bundle at (offset.x + j * bundle * step.x, offset.y + i *
  // step.y) into this map's bundle at (j * bundle, i).
  void move(const vin_Image& imageA, const vin_Offset& offsetA, const ets_Int2DVec& stepA,
            int32 bundleA, float factorA);

  // Pastes the image with its top-left element at posA (unchecked).
  void insert(const vin_Offset& posA, const vin_Image& imageA);
  // outA becomes the window of sizeA at offsetA; a window outside this map
  // raises the fit error.
  void getSubImage(const vin_Offset& offsetA, const vin_ImageSize& sizeA, vin_Image& outA) const;
  // outA (sizeA.w * xBundleA x sizeA.h) gathers the bundles of xBundleA
  // elements at (offset.x + j * xBundle * step.x, offset.y + i * step.y); the
  // fit test covers (xBundle * ((size.w - 1) * step.x + 1), (size.h - 1) *
  // step.y + 1) elements at offsetA.
  void getSubImage(const vin_Offset& offsetA, const ets_Int2DVec& stepA,
                   const vin_ImageSize& sizeA, int32 xBundleA, vin_Image& outA) const;

  // Extremes over a window (unchecked): the smallest or largest value, or
  // the map position of the first one in row-major order. NaN elements are
  // passed over: the search starts from 3.4028235e38 (min) or
  // -3.4028235e38 (max), which a window of NaN alone gives, at the window's
  // first position. An empty window gives the same values and the position
  // (0, 0).
  using eim_FloatImage::max;
  using eim_FloatImage::min;
  float min(const vin_Region& regionA) const;
  float max(const vin_Region& regionA) const;
  vin_Offset minPos(const vin_Region& regionA) const;
  vin_Offset maxPos(const vin_Region& regionA) const;
  float max(const vin_Offset& offsetA, const vin_ImageSize& sizeA) const;
  vin_Offset maxPos(const vin_Offset& offsetA, const vin_ImageSize& sizeA) const;
  // Over the elements (offset.x + j * step.x, offset.y + i * step.y), j <
  // size.w, i < size.h.
  float max(const vin_Offset& offsetA, const ets_Int2DVec& stepA, const vin_ImageSize& sizeA) const;
  vin_Offset maxPos(const vin_Offset& offsetA, const ets_Int2DVec& stepA,
                    const vin_ImageSize& sizeA) const;

  // Whether the window of areaA at offsetA lies inside this map; the check
  // form raises the fit error when it does not.
  bool contains(const vin_Offset& offsetA, const vin_ImageSize& areaA) const;
  void checkContains(const vin_Offset& offsetA, const vin_ImageSize& areaA) const;

  // Vectors. copyToVec: vecA becomes a copy of the elements (row-major).
  // refToVec: vecA refers to this map's buffer without owning it.
  // copyFromVec, refFromVec: the map becomes wA x hA elements copied from, or
  // referring to, the vector, which must hold exactly wA x hA values (else
  // ert_Error). appendToVec: appends the elements. readFromVec: copies this
  // map's element count of values from vecA[startA] on (unchecked) and
  // returns the index after them.
  void copyToVec(ets_FloatVec& vecA) const;
  void refToVec(ets_FloatVec& vecA) const;
  vin_Image& copyFromVec(int32 wA, int32 hA, const ets_FloatVec& vecA);
  vin_Image& refFromVec(int32 wA, int32 hA, const ets_FloatVec& vecA);
  void appendToVec(ets_FloatVec& vecA) const;
  int32 readFromVec(const ets_FloatVec& vecA, int32 startA);

  // Whether an element is NaN.
  bool hasNan() const;
};

#endif  // VISION_ZENDRIK_LEGACY_VIN_IMAGE_H_
