/*
 * Serialises colour rectangle items and the colour rectangle feature, and instantiates the cell
 * and cascade templates for the colour types. An item keeps its pattern and channel in one type
 * byte: text streams split it into shape and color fields and join them again when reading, while
 * binary streams carry the byte unchanged. The feature writes and reads its scalar fields and
 * arrays in one fixed order, then the items, and read finishes with checkIntegrity.
 */
#include "vision/zendrik_legacy/vcf/RectFeature.h"

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vcf/ClassRegistry.h"
#include "vision/zendrik_legacy/vlf/CompactBins.h"
#include "vision/zendrik_legacy/vlf/RectCellsImpl.h"

// Explicit instantiations matching the extern declarations, so other units use these copies.
template class vlf_RectCells<vcf_RectKind>;
template class vlf_RectCascade<vcf_RectTypes>;

namespace {

const ebs_ClassId& colorRectFeatureRow() { return vcf_classIdArrG[9]; }

constexpr int32 kColorRectVersion = 100;

}  // namespace

// ---------------------------------------------------------------- item

esm_OutStream& vcf_RectData::write(esm_OutStream& outA) const {
  vlf_writePlace(outA, xE, yE, wE, hE);
  if (outA.ascii()) {
    outA.write(" shape = ");
    // The packed type is split for text output. For example, type 37 is written as shape 9 and
    // color 1.
    outA.write(static_cast<int32>(shape()));
    outA.write(" color = ");
    outA.write(static_cast<int32>(channel()));
  } else {
    // Binary output keeps the packed byte, so no range check happens when it is read back.
    outA.write(typeE);
  }
  writeWeights(outA);
  return outA;
}

esm_InStream& vcf_RectData::read(esm_InStream& inA) {
  vlf_readPlace(inA, xE, yE, wE, hE);
  if (inA.ascii()) {
    int32 shapeNumber = 0;
    int32 color = 0;
    ebs_readField(inA, "shape = ", shapeNumber);
    ebs_readField(inA, "color = ", color);
    // The check runs before packing, so text input yields a type from 0 to 18*4+3 = 75.
    if (shapeNumber < 0 || shapeNumber > 18 || color < 0 || color > 3) {
      inA.parseError("esm_InStream& vcf_RectData::read( esm_InStream& inA ):\n"
                     "shape %i on color %i is no rectangle item",
                     shapeNumber, color);
    }
    // Packing reverses the split. For example, shape 9 and color 1 give 9*4+1 = 37.
    typeE = static_cast<uint8>(shapeNumber * 4 + color);
  } else {
    inA.read(typeE);
  }
  readWeights(inA);
  return inA;
}

// ------------------------------------------------------------- feature

vcf_RectFeature::vcf_RectFeature(const vcf_RectFeature& featureA)
    : ert_RefCounter(), vlf_RectCascade(featureA) {
  *this = featureA;
}

vcf_RectFeature::vcf_RectFeature(const ebs_Object& objectA) : vcf_RectFeature() {
  *this = objectA;
}

ebs_Object& vcf_RectFeature::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, colorRectFeatureRow(),
                      "ebs_Object& vcf_RectFeature::operator=( const ebs_Object& objectA ) ");
}

vcf_Feature& vcf_RectFeature::operator=(const vcf_Feature& featureA) {
  operator=(static_cast<const ebs_Object&>(featureA));
  return *this;
}

vcf_RectFeature& vcf_RectFeature::operator=(const vcf_RectFeature& featureA) {
  // assignCascade copies the cascade state. The generic and vcf_Feature assignments both end up
  // here after their type check.
  assignCascade(featureA);
  return *this;
}

const ebs_ClassId& vcf_RectFeature::pid() const { return colorRectFeatureRow(); }

esm_OutStream& vcf_RectFeature::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kColorRectVersion, true);
  // The padding aligns the values in text output. read lists the same fields in the same order,
  // with labels that have no padding.
  ebs_writeField(outA, "patch width =    ", dataE.patchWidthE);
  ebs_writeField(outA, "patch height =   ", dataE.patchHeightE);
  ebs_writeField(outA, "inv area =       ", invAreaE);
  ebs_writeField(outA, "min variance =   ", minVarianceE);
  ebs_writeField(outA, "stage size arr = ", dataE.stageSizeArrE);
  ebs_writeField(outA, "rej thr arr =    ", dataE.rejThrArrE);
  ebs_writeField(outA, "fpr arr = ", dataE.fprArrE);
  ebs_writeField(outA, "specs =   ", dataE.specsE);
  ebs_writeField(outA, "active stages = ", dataE.activeStagesE);
  // The items follow the scalar fields. readItems reads them back at the same position.
  dataE.writeItems(outA);
  return outA;
}

esm_InStream& vcf_RectFeature::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kColorRectVersion, true);
  ebs_readField(inA, "patch width =", dataE.patchWidthE);
  ebs_readField(inA, "patch height =", dataE.patchHeightE);
  ebs_readField(inA, "inv area =", invAreaE);
  ebs_readField(inA, "min variance =", minVarianceE);
  ebs_readField(inA, "stage size arr =", dataE.stageSizeArrE);
  ebs_readField(inA, "rej thr arr =", dataE.rejThrArrE);
  ebs_readField(inA, "fpr arr =", dataE.fprArrE);
  ebs_readField(inA, "specs =", dataE.specsE);
  ebs_readField(inA, "active stages =", dataE.activeStagesE);
  dataE.readItems(inA, "esm_InStream& vcf_RectFeature::read( esm_InStream& inA )");
  // Validation runs only after every field and item has loaded, because it compares the items with
  // the patch size and the active stages with the stage count.
  checkIntegrity();
  return inA;
}
