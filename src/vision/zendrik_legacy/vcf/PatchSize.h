// vcf_PatchSize (class id 0x42700C): the width and height of a colour patch.
//
// Record (version 1.00, number only): text "width =  " and "height = ", one
// int32 a line; binary the two int32. In text the reader also takes the
// short form "(" width "," height ")" in place of the whole record, class
// header included.
#ifndef VISION_ZENDRIK_LEGACY_VCF_PATCH_SIZE_H_
#define VISION_ZENDRIK_LEGACY_VCF_PATCH_SIZE_H_

#include "vision/zendrik_legacy/ebs/Object.h"

class vcf_PatchSize : public ebs_Object {
 public:
  vcf_PatchSize() : widthE(0), heightE(0) {}
  vcf_PatchSize(int32 widthA, int32 heightA) : widthE(widthA), heightE(heightA) {}
  vcf_PatchSize(const vcf_PatchSize& sizeA);
  explicit vcf_PatchSize(const ebs_Object& objectA);
  ~vcf_PatchSize() override {}

  // Accepts vcf_PatchSize and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vcf_PatchSize; no field is compared.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  virtual vcf_PatchSize& operator=(const vcf_PatchSize& sizeA);

  int32 widthE;
  int32 heightE;
};

#endif  // VISION_ZENDRIK_LEGACY_VCF_PATCH_SIZE_H_
