// vcf_AngleMap (class id 0x42700E): the colour module's angle map, the gray
// vlf_AngleMap under the colour module's name (vlf_AngleMapT): an odd,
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

#include "vision/zendrik_legacy/vlf/AngleMap.h"

struct vcf_AngleMapTypes {
  static const ebs_ClassId& row();
  static constexpr const char* kAssign =
      "ebs_Object& vcf_AngleMap::operator=( const ebs_Object& objectA ) ";
  static constexpr const char* kBuild =
      "vcf_AngleMap::vcf_AngleMap( const ebs_FloatArr& srcArrA, const ebs_FloatArr& dstArrA )";
  static constexpr const char* kRead = "esm_InStream& vcf_AngleMap::read( esm_InStream& inA )";
};

class vcf_AngleMap : public vlf_AngleMapT<vcf_AngleMapTypes> {
 public:
  vcf_AngleMap() {}
  vcf_AngleMap(const ebs_FloatArr& srcArrA, const ebs_FloatArr& dstArrA)
      : vlf_AngleMapT(srcArrA, dstArrA) {}
  vcf_AngleMap(const vcf_AngleMap& mapA) : ert_RefCounter(), vlf_AngleMapT(mapA) {}
  explicit vcf_AngleMap(const ebs_Object& objectA) { *this = objectA; }
  ~vcf_AngleMap() override {}

  using vlf_AngleMapT::operator=;
  vcf_AngleMap& operator=(const vcf_AngleMap& mapA) {
    vlf_AngleMapT::operator=(mapA);
    return *this;
  }
};

#endif  // VISION_ZENDRIK_LEGACY_VCF_ANGLE_MAP_H_
