// The network interfaces of the network engine.
//
// A network maps the field-area window of an input map to the result-area
// window of an output map:
// - vin_Net (class id 0x432005, abstract): float networks over vin_Image
//   maps; also a vector map (a vector of fArea elements to one of rArea
//   elements). convertToInt8 gives its 8-bit twin where there is one.
// - vin_Int8Net (0x432014, abstract): 8-bit networks over vin_Int8Image
//   maps; scratch maps live on the caller's object stack.
//
// The forward-map contract of every network: fwdMap reads the window of
// fArea() at fOffA of fImgA and writes the window of rArea() at rOffA of
// rImgA, which the caller has sized so that the window fits; an int8
// network also sets rImgA's exponent, and pops exactly what it pushed onto
// the stack before it returns normally.
//
// Equality is by class only: a vin_Net equals any vector map, a vin_Int8Net
// any vin_Int8Net.
#ifndef VISION_ZENDRIK_LEGACY_VIN_NET_H_
#define VISION_ZENDRIK_LEGACY_VIN_NET_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ebs/ObjectSet.h"
#include "vision/zendrik_legacy/ets/VectorMap.h"
#include "vision/zendrik_legacy/vin/Image.h"
#include "vision/zendrik_legacy/vin/Int8Image.h"

class vin_Net : public ets_VectorMap {
 public:
  vin_Net() {}
  vin_Net(const vin_Net& netA) : ert_RefCounter(), ets_VectorMap(netA) {}
  ~vin_Net() override {}

  // Accepts vin_Net and its derived classes; copies nothing of its own.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vector map.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;

  // Forwards to operator=(const ebs_Object&).
  ets_VectorMap& operator=(const ets_VectorMap& mapA) override;
  using ets_VectorMap::map;
  // outA (resized to rArea's element count) becomes the result of the
  // network on inA, which must hold exactly fArea's element count (else the
  // refFromVec size error).
  const ets_VectorMap& map(const ets_FloatVec& inA, ets_FloatVec& outA) const override;
  // Copies nothing.
  virtual vin_Net& operator=(const vin_Net& netA);
  virtual const vin_ImageSize& fArea() const = 0;
  virtual const vin_ImageSize& rArea() const = 0;
  // Result element 0 of the network on the whole of fImgA, with the result
  // map cleared first; an empty result area raises ert_Error.
  virtual float activity(const vin_Image& fImgA) const;
  virtual void fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA, const vin_Image& fImgA,
                      vin_Image& rImgA) const = 0;
  // Both offsets (0, 0).
  virtual void fwdMap(const vin_Image& fImgA, vin_Image& rImgA) const;
  // The smallest and largest weight, and whether a weight is NaN.
  virtual float minWeight() const = 0;
  virtual float maxWeight() const = 0;
  virtual bool hasNan() const = 0;
  // A reference holding the equivalent vin_Int8Net; ert_Error for a network
  // without an int8 form.
  virtual ebs_ObjectRef convertToInt8() const;
};

class vin_Int8Net : public ebs_Object {
 public:
  vin_Int8Net() {}
  vin_Int8Net(const vin_Int8Net& netA) : ert_RefCounter(), ebs_Object(netA) {}
  ~vin_Int8Net() override {}

  // Accepts vin_Int8Net and its derived classes; copies nothing of its own.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vin_Int8Net.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;

  // Copies nothing.
  virtual vin_Int8Net& operator=(const vin_Int8Net& netA);
  virtual const vin_ImageSize& fArea() const = 0;
  virtual const vin_ImageSize& rArea() const = 0;
  // ert_Error in the interface.
  virtual void fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA, const vin_Int8Image& fImgA,
                      vin_Int8Image& rImgA, ebs_ObjectStack& stackA) const;
  // Both offsets (0, 0).
  virtual void fwdMap(const vin_Int8Image& fImgA, vin_Int8Image& rImgA,
                      ebs_ObjectStack& stackA) const;
  // Result element 0 * 2^exp (in float) of the network on the whole of
  // fImgA, with the result map cleared first (exponent 0) and a fresh
  // object stack; an empty result area raises ert_Error.
  virtual float activity(const vin_Int8Image& fImgA) const;
};

// The exponent range of int8 maps that the layers compute with: 2^exp is
// formed as 1 / 2^-exp with a 32-bit power of two. Another exponent raises
// ert_Error naming functionA and whatA (the map it belongs to).
constexpr int32 vin_MIN_EXP = -30;
constexpr int32 vin_MAX_EXP = 0;
void vin_checkExp(int32 expA, const char* functionA, const char* whatA);

#endif  // VISION_ZENDRIK_LEGACY_VIN_NET_H_
