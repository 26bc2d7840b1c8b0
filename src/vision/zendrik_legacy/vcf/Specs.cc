/*
 * Assigns, compares and serialises the colour cascade specification: its pose fields and its
 * colour format. Assignment from a generic object goes through ebs_assignAs with this class's
 * registry row. write and read emit the same sequence on both sides: object header, version, pose
 * fields through the vlf_Pose helpers, then the colour format.
 */
#include "vision/zendrik_legacy/vcf/Specs.h"

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vcf/ClassRegistry.h"

namespace {

const ebs_ClassId& colorSpecsRow() { return vcf_classIdArrG[8]; }

constexpr int32 kColorSpecsVersion = 100;

}  // namespace

vcf_Specs::vcf_Specs(const vcf_Specs& specsA)
    : ert_RefCounter(), ebs_Object(specsA), vlf_Pose(specsA), colorFormatE(specsA.colorFormatE) {}

// Delegating to the default constructor first means the pose and the format hold their defaults
// (scale dev 0, format 1000) before the generic assignment replaces them.
vcf_Specs::vcf_Specs(const ebs_Object& objectA) : vcf_Specs() { *this = objectA; }

ebs_Object& vcf_Specs::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, colorSpecsRow(),
                      "ebs_Object& vcf_Specs::operator=( const ebs_Object& objectA ) ");
}

bool vcf_Specs::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(colorSpecsRow());
}

const ebs_ClassId& vcf_Specs::pid() const { return colorSpecsRow(); }

vcf_Specs& vcf_Specs::operator=(const vcf_Specs& specsA) {
  // Copies only the pose and the format; the ebs_Object part of the target is left as it was.
  vlf_Pose::operator=(specsA);
  colorFormatE = specsA.colorFormatE;
  return *this;
}

esm_OutStream& vcf_Specs::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kColorSpecsVersion, true);
  writePose(outA);
  ebs_writeField(outA, "color format = ", static_cast<int32>(colorFormatE));
  return outA;
}

esm_InStream& vcf_Specs::read(esm_InStream& inA) {
  // These steps must keep write's order exactly (header, version, pose, format), or every stored
  // record is misread.
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kColorSpecsVersion, true);
  readPose(inA);
  if (inA.ascii()) inA.check("color format =");
  int32 format = 0;
  // The names are tried only in text, and only after the key; in binary, or when neither name
  // follows, the raw int32 is read, so a text record written with the number still parses.
  if (inA.ascii() && inA.take("vcf_YRGB")) {
    format = vcf_YRGB;
  } else if (inA.ascii() && inA.take("vcf_YUV0")) {
    format = vcf_YUV0;
  } else {
    inA.read(format);
  }
  // The cast keeps whatever number was read, so any value, including the default 1000, survives a
  // round trip unchanged.
  colorFormatE = static_cast<vcf_ColorFormat>(format);
  return inA;
}
