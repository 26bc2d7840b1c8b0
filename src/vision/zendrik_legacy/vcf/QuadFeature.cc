/*
 * Builds, checks, serialises and evaluates colour quad items, and wraps the gray quad cascade as a
 * colour feature. vcf_QuadData adds one channel byte to the gray cells: write and read place it
 * between the grid and the bins, create stores it next to the placement, and response uses it to
 * pick the channel inside an interleaved integral table. vcf_QuadFeature hands copying and field
 * I/O to the cascade and adds only its class id row and version number.
 */
#include "vision/zendrik_legacy/vcf/QuadFeature.h"

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vcf/ClassRegistry.h"
#include "vision/zendrik_legacy/vlf/CompactCascadeImpl.h"

// Explicit instantiation that matches the extern declaration in the header, so other translation
// units link against this copy instead of instantiating the cascade themselves.
template class vlf_QuadCascade<vcf_QuadTypes>;

namespace {

// pid() and the assignment check both use this row, so the type a feature reports and the types it
// accepts stay the same.
const ebs_ClassId& colorQuadFeatureRow() { return vcf_classIdArrG[10]; }

constexpr int32 kColorQuadVersion = 100;

}  // namespace

// ---------------------------------------------------------------- item

esm_OutStream& vcf_QuadData::write(esm_OutStream& outA) const {
  writeGrid(outA);
  // The label and line feed go out only in text mode; a binary stream gets the bare colour byte.
  if (outA.ascii()) outA.write("\ncolor = ");
  outA.write(colorE);
  if (outA.ascii()) outA.write('\n');
  writeBins(outA);
  return outA;
}

esm_InStream& vcf_QuadData::read(esm_InStream& inA) {
  readGrid(inA);
  ebs_readField(inA, "color =", colorE);
  readBins(inA);
  // This must follow readGrid, because the coefficients come from the signs that were just read.
  createCoeffArr();
  return inA;
}

bool vcf_QuadData::create(int32 patchWidthA, int32 patchHeightA, int32 xA, int32 yA, int32 wA,
                          int32 hA, uint16 sigA, int32 colorA) {
  // The grid is placed before the channel is looked at, so an invalid channel still leaves the
  // grid placed and only changes the result.
  bool inside = place(patchWidthA, patchHeightA, xA, yA, wA, hA, sigA);
  // The value is stored even when it is out of range. For example, 5 stores 5 and -1 stores 255,
  // and create then returns false. checkIntegrity refuses such a value later.
  colorE = static_cast<uint8>(colorA);
  return inside && colorA >= 0 && colorA <= 3;
}

void vcf_QuadData::checkIntegrity(int32 patchWidthA, int32 patchHeightA) const {
  const char* function =
      "void vcf_QuadData::checkIntegrity( int32 patchWidthA, int32 patchHeightA ) const";
  checkCells(patchWidthA, patchHeightA, function);
  // colorE is unsigned, so the upper bound is the only test needed.
  if (colorE > 3) throw ert_Error("%s:\ncolor (%u) is not a channel 0 .. 3", function, colorE);
}

bool vcf_QuadData::getSig(const uint16* sigPtrA, int32 rowA, int32 colA) const {
  return sigBit(sigPtrA, rowA, colA,
                "bool vcf_QuadData::getSig( uint16* sigPtrA, int32 rowA, int32 colA ) const");
}

void vcf_QuadData::setSig(uint16* sigPtrA, int32 rowA, int32 colA, bool valA) const {
  sigBit(sigPtrA, rowA, colA, valA,
         "void vcf_QuadData::setSig( uint16* sigPtrA, int32 rowA, int32 colA, bool valA ) const");
}

void vcf_QuadData::thrArr(const ebs_FloatArr& thrArrA) {
  setThresholds(thrArrA, "void vcf_QuadData::thrArr( const ebs_FloatArr& thrArrA )");
}

void vcf_QuadData::thrArr(float minA, float maxA, const ebs_FloatArr& thrArrA) {
  setThresholds(minA, maxA, thrArrA,
                "void vcf_QuadData::thrArr( float minA, float maxA, const ebs_FloatArr& thrArrA )");
}

void vcf_QuadData::actArr(const ebs_FloatArr& actArrA) {
  // The quantised bytes go into actArrE, and the shared scale goes into actShiftE.
  vlf_quantiseActivations(actArrA, actArrE, actShiftE,
                          "void vcf_QuadData::actArr( const ebs_FloatArr& actArrA )");
}

float vcf_QuadData::response(const uint32* integralA, const uint32* squaredA, uint32 intWidthA,
                             float minVarianceA) const {
  // Each row of the table holds intWidthA entries, each pixel holds four channel entries, and
  // colorE selects one of them. For example, x 3, y 2, colour 1 and intWidthA 100 give 2*100 + 12
  // + 1 = 213. The stride of 4 passed below makes the cells step from pixel to pixel on the same
  // channel.
  uint32 corner = yE * intWidthA + 4u * xE + colorE;
  return vlf_QuadCells::response(integralA + corner, squaredA + corner, intWidthA, 4,
                                 minVarianceA);
}

// ------------------------------------------------------------- feature

vcf_QuadFeature::vcf_QuadFeature(const vcf_QuadFeature& featureA)
    : ert_RefCounter(), vlf_QuadCascade(featureA) {
  *this = featureA;
}

// The default state is built first, then the generic assignment runs, so the source's type is
// checked against this class's row.
vcf_QuadFeature::vcf_QuadFeature(const ebs_Object& objectA) : vcf_QuadFeature() {
  *this = objectA;
}

ebs_Object& vcf_QuadFeature::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, colorQuadFeatureRow(),
                      "ebs_Object& vcf_QuadFeature::operator=( const ebs_Object& objectA ) ");
}

vcf_Feature& vcf_QuadFeature::operator=(const vcf_Feature& featureA) {
  // A vcf_Feature is sent through the generic path so that the same type check applies.
  operator=(static_cast<const ebs_Object&>(featureA));
  return *this;
}

vcf_QuadFeature& vcf_QuadFeature::operator=(const vcf_QuadFeature& featureA) {
  assignCompact(featureA);
  return *this;
}

const ebs_ClassId& vcf_QuadFeature::pid() const { return colorQuadFeatureRow(); }

esm_OutStream& vcf_QuadFeature::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  // The header is written after the base object and before the fields. read expects this exact
  // order.
  ebs_version(outA, pid(), kColorQuadVersion, true);
  writeFields(outA);
  return outA;
}

esm_InStream& vcf_QuadFeature::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kColorQuadVersion, true);
  readFields(inA);
  return inA;
}
