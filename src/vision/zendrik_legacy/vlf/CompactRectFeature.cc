/*
 * Reads and writes the gray compact rectangle item and feature records, and binds both classes to
 * their rows of vlf_classIdArrG. The cell and cascade logic comes from the vlf_RectCells and
 * vlf_RectCascade templates, instantiated here for the gray kind; this file adds identity,
 * assignment and serialisation. Feature assignment from any ebs_Object first passes the class
 * check in ebs_assignAs, and the typed paths end in assignCascade. read takes fields in the order
 * write emits them and finishes with checkIntegrity.
 */
#include "vision/zendrik_legacy/vlf/CompactRectFeature.h"

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"
#include "vision/zendrik_legacy/vlf/RectCellsImpl.h"

// These explicit instantiations match the extern template declarations in the header, so the
// template code from RectCellsImpl.h is compiled in this file only.
template class vlf_RectCells<vlf_GrayRectKind>;
template class vlf_RectCascade<vlf_GrayRectTypes>;

namespace {

// pid() and the assignment class check both read these rows, so an item reports row 6 and a
// feature row 7.
const ebs_ClassId& rectDataRow() { return vlf_classIdArrG[6]; }
const ebs_ClassId& compactFeatureRow() { return vlf_classIdArrG[7]; }

// Written as version 1.01. Records of version 1.00 are still read, without the ground variance.
constexpr int32 kCompactFeatureVersion = 101;

}  // namespace

// ---------------------------------------------------------------- item

vlf_CompactRectData& vlf_CompactRectData::operator=(const vlf_CompactRectData& dataA) {
  // Only the vlf_RectCells part is copied; this class adds no fields of its own.
  vlf_RectCells::operator=(dataA);
  return *this;
}

const ebs_ClassId& vlf_CompactRectData::pid() const { return rectDataRow(); }

esm_OutStream& vlf_CompactRectData::write(esm_OutStream& outA) const {
  // Text adds the " type = " label before the value, while binary writes the value alone. read
  // takes place, type and weights in this same order.
  vlf_writePlace(outA, xE, yE, wE, hE);
  if (outA.ascii()) outA.write(" type = ");
  outA.write(typeE);
  writeWeights(outA);
  return outA;
}

esm_InStream& vlf_CompactRectData::read(esm_InStream& inA) {
  vlf_readPlace(inA, xE, yE, wE, hE);
  ebs_readField(inA, "type =", typeE);
  readWeights(inA);
  return inA;
}

// ------------------------------------------------------------- feature

vlf_CompactRectFeature::vlf_CompactRectFeature(const vlf_CompactRectFeature& featureA)
    : ert_RefCounter(), vlf_RectCascade(featureA) {
  *this = featureA;
}

// The object is built empty first, then assigned through the class-checked operator, so an object
// of another class raises an error.
vlf_CompactRectFeature::vlf_CompactRectFeature(const ebs_Object& objectA)
    : vlf_CompactRectFeature() {
  *this = objectA;
}

ebs_Object& vlf_CompactRectFeature::operator=(const ebs_Object& objectA) {
  // The error raised on a class mismatch carries this signature text.
  return ebs_assignAs(
      *this, objectA, compactFeatureRow(),
      "ebs_Object& vlf_CompactRectFeature::operator=( const ebs_Object& objectA ) ");
}

vlf_Feature& vlf_CompactRectFeature::operator=(const vlf_Feature& featureA) {
  // A vlf_Feature of another kind is routed through the same class check instead of a static cast.
  operator=(static_cast<const ebs_Object&>(featureA));
  return *this;
}

vlf_CompactRectFeature& vlf_CompactRectFeature::operator=(
    const vlf_CompactRectFeature& featureA) {
  assignCascade(featureA);
  return *this;
}

const ebs_ClassId& vlf_CompactRectFeature::pid() const { return compactFeatureRow(); }

esm_OutStream& vlf_CompactRectFeature::write(esm_OutStream& outA) const {
  // The object header and the version come first. The padded labels only align the text form; read
  // matches them without the padding.
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kCompactFeatureVersion, true);
  ebs_writeField(outA, "patch width =     ", dataE.patchWidthE);
  ebs_writeField(outA, "patch height =    ", dataE.patchHeightE);
  ebs_writeField(outA, "inv area =        ", invAreaE);
  ebs_writeField(outA, "ground variance = ", groundVarianceE);
  ebs_writeField(outA, "min variance =    ", minVarianceE);
  ebs_writeField(outA, "stage size arr =  ", dataE.stageSizeArrE);
  ebs_writeField(outA, "rej thr arr =     ", dataE.rejThrArrE);
  ebs_writeField(outA, "fpr arr = ", dataE.fprArrE);
  ebs_writeField(outA, "specs =   ", dataE.specsE);
  ebs_writeField(outA, "active stages = ", dataE.activeStagesE);
  dataE.writeItems(outA);
  return outA;
}

esm_InStream& vlf_CompactRectFeature::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  // Returns the version found in the record, which decides whether the ground variance is present.
  int32 version = ebs_version(inA, pid(), kCompactFeatureVersion, true);
  ebs_readField(inA, "patch width =", dataE.patchWidthE);
  ebs_readField(inA, "patch height =", dataE.patchHeightE);
  ebs_readField(inA, "inv area =", invAreaE);
  // For 1.00 records groundVarianceE keeps the value it had before read, so a caller wanting a
  // known value sets it first.
  if (version >= 101) ebs_readField(inA, "ground variance =", groundVarianceE);
  ebs_readField(inA, "min variance =", minVarianceE);
  ebs_readField(inA, "stage size arr =", dataE.stageSizeArrE);
  ebs_readField(inA, "rej thr arr =", dataE.rejThrArrE);
  ebs_readField(inA, "fpr arr =", dataE.fprArrE);
  ebs_readField(inA, "specs =", dataE.specsE);
  ebs_readField(inA, "active stages =", dataE.activeStagesE);
  // readItems reads as many items as the stage sizes ask for; a record holding fewer ends in a
  // parse error.
  dataE.readItems(inA, "esm_InStream& vlf_CompactRectFeature::read( esm_InStream& inA )");
  // Throws when stage, threshold or item counts disagree, or when an item lies outside the patch.
  checkIntegrity();
  return inA;
}
