/*
 * Serialises a colour patch's width and height as an ebs_Object. Copying and assignment transfer
 * only the two sizes, and reading first tries the short text form before falling back to the full
 * record with class header and version.
 */
#include "vision/zendrik_legacy/vcf/PatchSize.h"

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vcf/ClassRegistry.h"
#include "vision/zendrik_legacy/vlf/PatchSize.h"

namespace {

const ebs_ClassId& colorSizeRow() { return vcf_classIdArrG[12]; }

constexpr int32 kColorSizeVersion = 100;

}  // namespace

// The ebs_Object part is copied from sizeA, then the two sizes go through operator=.
vcf_PatchSize::vcf_PatchSize(const vcf_PatchSize& sizeA) : ert_RefCounter(), ebs_Object(sizeA) {
  *this = sizeA;
}

vcf_PatchSize::vcf_PatchSize(const ebs_Object& objectA) : vcf_PatchSize() { *this = objectA; }

ebs_Object& vcf_PatchSize::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, colorSizeRow(),
                      "ebs_Object& vcf_PatchSize::operator=( const ebs_Object& objectA ) ");
}

bool vcf_PatchSize::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(colorSizeRow());
}

const ebs_ClassId& vcf_PatchSize::pid() const { return colorSizeRow(); }

// Only the two sizes are assigned; the ebs_Object part stays as it is.
vcf_PatchSize& vcf_PatchSize::operator=(const vcf_PatchSize& sizeA) {
  widthE = sizeA.widthE;
  heightE = sizeA.heightE;
  return *this;
}

esm_OutStream& vcf_PatchSize::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kColorSizeVersion, true);
  ebs_writeField(outA, "width =  ", widthE);
  ebs_writeField(outA, "height = ", heightE);
  return outA;
}

esm_InStream& vcf_PatchSize::read(esm_InStream& inA) {
  // When the short form is read, this early return skips the class header and the version
  // entirely. Both fields then come from the parenthesised pair alone.
  if (vlf_readShortSize(inA, widthE, heightE)) return inA;
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kColorSizeVersion, true);
  ebs_readField(inA, "width =", widthE);
  ebs_readField(inA, "height =", heightE);
  return inA;
}
