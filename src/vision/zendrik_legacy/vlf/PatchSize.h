// vlf_PatchSize (class id 0x425005): the width and height of a patch.
//
// Record (version 1.00, number only): text "width =           " and
// "height =          ", one int32 a line; binary the two int32. In text the
// reader also takes the short form "(" width "," height ")" in place of the
// whole record, class header included.
#ifndef VISION_ZENDRIK_LEGACY_VLF_PATCH_SIZE_H_
#define VISION_ZENDRIK_LEGACY_VLF_PATCH_SIZE_H_

#include "vision/zendrik_legacy/ebs/Object.h"

// Reads the short text form "(" width "," height ")" when the stream holds
// it there; false, and nothing read, otherwise. The gray and colour patch
// sizes share it.
bool vlf_readShortSize(esm_InStream& inA, int32& widthA, int32& heightA);

class vlf_PatchSize : public ebs_Object {
 public:
  vlf_PatchSize() : widthE(0), heightE(0) {}
  vlf_PatchSize(int32 widthA, int32 heightA) : widthE(widthA), heightE(heightA) {}
  vlf_PatchSize(const vlf_PatchSize& sizeA);
  explicit vlf_PatchSize(const ebs_Object& objectA);
  ~vlf_PatchSize() override {}

  // Accepts vlf_PatchSize and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vlf_PatchSize; no field is compared.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  virtual vlf_PatchSize& operator=(const vlf_PatchSize& sizeA);

  int32 widthE;
  int32 heightE;
};

#endif  // VISION_ZENDRIK_LEGACY_VLF_PATCH_SIZE_H_
