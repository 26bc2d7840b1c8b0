// vlf_AngleMap (class id 0x42500E): an odd, piecewise linear map of angles
// in degrees, through which the gray detectors pass the pan and the tilt of
// each detection. The anchors (src, dst) together with the implicit (0, 0)
// in front and (90, 90) behind describe the map on [0, 90]; beyond the last
// anchor it continues along the line through the last anchor and (90, 90),
// also above 90. A map without anchors returns its input.
//
// Record (version 1.00, number only): text "src arr = " and "dst arr = ",
// each followed by an ebs_FloatArr record and a line feed; binary the two
// array records. The text reader also takes the anchor-list form
// "anchor list:" followed by pairs "<src> -> <dst>" up to "end_of_list".
// The anchors are checked when a map is read or built: as many dst as src
// values, src ascending strictly and none of them 90 (each segment of the
// map must have a length); a map that fails is refused with ert_Error and
// the map is unchanged.
#ifndef VISION_ZENDRIK_LEGACY_VLF_ANGLE_MAP_H_
#define VISION_ZENDRIK_LEGACY_VLF_ANGLE_MAP_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/Object.h"

// The anchors and the map that the gray and the colour angle maps share.
class vlf_AngleAnchors {
 public:
  vlf_AngleAnchors() {}
  // Raises ert_Error naming functionA when the anchors are refused.
  vlf_AngleAnchors(const ebs_FloatArr& srcArrA, const ebs_FloatArr& dstArrA, const char* functionA);

  // |angle| mapped through the segment that holds it, with the sign of the
  // angle (0 maps to -0).
  float map(float angleA) const;

  const ebs_FloatArr& srcArr() const { return srcArrE; }
  const ebs_FloatArr& dstArr() const { return dstArrE; }

 protected:
  // The record behind the class header: the version header of classIdA
  // (1.00, number only), then text "src arr = " and "dst arr = " with the
  // array records (the reader also takes the anchor-list form), binary the
  // two records. Reading checks the anchors (errors name functionA) before
  // it changes anything.
  void writeAnchors(esm_OutStream& outA, const ebs_ClassId& classIdA) const;
  void readAnchors(esm_InStream& inA, const ebs_ClassId& classIdA, const char* functionA);

 private:
  static void checkAnchors(const ebs_FloatArr& srcArrA, const ebs_FloatArr& dstArrA,
                           const char* functionA);

  ebs_FloatArr srcArrE;
  ebs_FloatArr dstArrE;
};

class vlf_AngleMap : public ebs_Object, public vlf_AngleAnchors {
 public:
  vlf_AngleMap() {}
  // A map of these anchors; refused anchors raise ert_Error.
  vlf_AngleMap(const ebs_FloatArr& srcArrA, const ebs_FloatArr& dstArrA);
  vlf_AngleMap(const vlf_AngleMap& mapA);
  explicit vlf_AngleMap(const ebs_Object& objectA);
  ~vlf_AngleMap() override {}

  // Accepts vlf_AngleMap and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vlf_AngleMap; no field is compared.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  virtual vlf_AngleMap& operator=(const vlf_AngleMap& mapA);
};

#endif  // VISION_ZENDRIK_LEGACY_VLF_ANGLE_MAP_H_
