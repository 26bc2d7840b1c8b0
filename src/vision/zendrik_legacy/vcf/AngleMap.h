// vcf_AngleMap (class id 0x42700E): the colour module's angle map, the gray
// vlf_AngleMap under the colour module's name (vlf_AngleAnchors): an odd,
// piecewise linear map of angles in degrees through which the colour
// precision detector passes the pan and the tilt of each detection.
//
// Record (version 1.00, number only): text "src arr = " and "dst arr = ",
// each followed by an ebs_FloatArr record and a line feed; binary the two
// array records. The text reader also takes the anchor-list form
// "anchor list:" followed by pairs "<src> -> <dst>" up to "end_of_list".
// Anchors are checked as the gray map's are.
#ifndef VISION_ZENDRIK_LEGACY_VCF_ANGLE_MAP_H_
#define VISION_ZENDRIK_LEGACY_VCF_ANGLE_MAP_H_

#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/vlf/AngleMap.h"

class vcf_AngleMap : public ebs_Object, public vlf_AngleAnchors {
 public:
  vcf_AngleMap() {}
  // A map of these anchors; refused anchors raise ert_Error.
  vcf_AngleMap(const ebs_FloatArr& srcArrA, const ebs_FloatArr& dstArrA);
  vcf_AngleMap(const vcf_AngleMap& mapA);
  explicit vcf_AngleMap(const ebs_Object& objectA);
  ~vcf_AngleMap() override {}

  // Accepts vcf_AngleMap and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vcf_AngleMap; no field is compared.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  virtual vcf_AngleMap& operator=(const vcf_AngleMap& mapA);
};

#endif  // VISION_ZENDRIK_LEGACY_VCF_ANGLE_MAP_H_
