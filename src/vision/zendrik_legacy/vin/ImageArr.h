// Arrays of feature maps, held by value; the layers keep their weight maps
// in them.
//
// - vin_ImageArr (class id 0x432004): float maps.
// - vin_Int8ImageArr (0x432013): int8 maps, each with its own exponent.
//
// Either is assigned from the other array of its class (element by element)
// or from any object collection: element i from the collection's object i
// by the map's converting assignment, an empty entry giving an empty map.
// Record: class header, version "1.00" (number only), then in text "{", each
// element's complete record on its own line, "}" (the reader takes any
// object references up to "}": complete objects, quoted file names or NULL);
// binary an int64 count and the elements' records. Equality is by class
// only.
#ifndef VISION_ZENDRIK_LEGACY_VIN_IMAGE_ARR_H_
#define VISION_ZENDRIK_LEGACY_VIN_IMAGE_ARR_H_

#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ert/TmplArr.h"
#include "vision/zendrik_legacy/vin/Image.h"
#include "vision/zendrik_legacy/vin/Int8Image.h"

class vin_Int8ImageArr;

class vin_ImageArr : public ebs_Object, public ert_TmplArr<vin_Image> {
 public:
  vin_ImageArr() {}
  vin_ImageArr(const vin_ImageArr& arrA);
  explicit vin_ImageArr(const ebs_Object& objectA);
  ~vin_ImageArr() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Releases the elements; the count becomes 0.
  void free() override;

  virtual vin_ImageArr& operator=(const vin_ImageArr& arrA);

  int32 size() const { return ert_TmplArr<vin_Image>::size(); }
  using ert_TmplArr<vin_Image>::size;

  // The smallest of the elements' minima and the largest of their maxima
  // (the float image's, which warn for an empty element); 0 for an empty
  // array.
  float min() const;
  float max() const;
  // Whether an element holds a NaN.
  bool hasNan() const;
  // arrA gets one int8 map per element, each converted with its own
  // automatic exponent.
  void convertTo(vin_Int8ImageArr& arrA) const;
};

class vin_Int8ImageArr : public ebs_Object, public ert_TmplArr<vin_Int8Image> {
 public:
  vin_Int8ImageArr() {}
  vin_Int8ImageArr(const vin_Int8ImageArr& arrA);
  explicit vin_Int8ImageArr(const ebs_Object& objectA);
  ~vin_Int8ImageArr() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override;

  virtual vin_Int8ImageArr& operator=(const vin_Int8ImageArr& arrA);

  int32 size() const { return ert_TmplArr<vin_Int8Image>::size(); }
  using ert_TmplArr<vin_Int8Image>::size;

  // The smallest and largest stored value over all maps (exponents not
  // applied); 0 when there is no value.
  float min() const;
  float max() const;
};

#endif  // VISION_ZENDRIK_LEGACY_VIN_IMAGE_ARR_H_
