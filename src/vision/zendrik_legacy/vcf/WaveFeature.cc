/*
 * Implements the colour wave item and feature on top of the gray wave machinery. An item adds one
 * channel index to the gray grid and bins, and its response shifts the interleaved integral tables
 * to that channel before calling the gray cell code. The feature supplies only its class row, its
 * version and the record framing around the shared cascade code, which is instantiated here for
 * the colour types. The colour sine and Gaussian tables are references bound to the gray arrays,
 * so both modules read the same storage.
 */
#include "vision/zendrik_legacy/vcf/WaveFeature.h"

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vcf/ClassRegistry.h"
#include "vision/zendrik_legacy/vlf/CompactCascadeImpl.h"

const float (&vcf_sin256TblG)[256] = vlf_sin256TblG;
const float (&vcf_gauss257TblG)[257] = vlf_gauss257TblG;

// The one explicit instantiation matching the header's extern template; the colour cascade's
// member definitions are emitted in this translation unit.
template class vlf_WaveCascade<vcf_WaveTypes>;

namespace {

const ebs_ClassId& colorWaveFeatureRow() { return vcf_classIdArrG[11]; }

constexpr int32 kColorWaveVersion = 100;

}  // namespace

// ---------------------------------------------------------------- item

esm_OutStream& vcf_WaveData::write(esm_OutStream& outA) const {
  writeGrid(outA);
  writeBins(outA);
  // Text wraps the value in its key and a line feed, while binary writes the bare uint32; read's
  // ebs_readField must take the same key back, so the two have to change together.
  if (outA.ascii()) outA.write("color = ");
  outA.write(colorE);
  if (outA.ascii()) outA.write('\n');
  return outA;
}

// Reads grid, bins, then color, the same order write uses.
esm_InStream& vcf_WaveData::read(esm_InStream& inA) {
  readGrid(inA);
  readBins(inA);
  ebs_readField(inA, "color =", colorE);
  return inA;
}

bool vcf_WaveData::create(int32 patchWidthA, int32 patchHeightA, int32 xA, int32 yA, int32 wA,
                          int32 hA, int32 colsA, float kA, float angleA, float sigmaA,
                          int32 colorA) {
  // place runs first and its result is kept, but colorE is stored whatever place returned. For
  // example, colorA 5 inside the patch stores 5 and returns false, and colorA -1 stores 4294967295
  // after the cast, which checkIntegrity later refuses.
  bool inside = place(patchWidthA, patchHeightA, xA, yA, wA, hA, colsA, kA, angleA, sigmaA,
                      "bool vcf_WaveData::create( .... )");
  colorE = static_cast<uint32>(colorA);
  return inside && colorA >= 0 && colorA <= 3;
}

void vcf_WaveData::checkIntegrity(int32 patchWidthA, int32 patchHeightA, int32 colsA) const {
  const char* function =
      "void vcf_WaveData::checkIntegrity( int32 patchWidthA, int32 patchHeightA ) const";
  checkCells(patchWidthA, patchHeightA, colsA, function);
  // colorE is unsigned, so this single test also catches negative channels cast in create.
  if (colorE > 3) throw ert_Error("%s:\ncolor (%u) is not a channel 0 .. 3", function, colorE);
}

void vcf_WaveData::thrArr(const ebs_FloatArr& thrArrA) {
  setThresholds(thrArrA, "void vcf_WaveData::thrArr( const ebs_FloatArr& thrArrA )");
}

void vcf_WaveData::thrArr(float minA, float maxA, const ebs_FloatArr& thrArrA) {
  setThresholds(minA, maxA, thrArrA,
                "void vcf_WaveData::thrArr( float minA, float maxA, const ebs_FloatArr& thrArrA )");
}

void vcf_WaveData::actArr(const ebs_FloatArr& actArrA) {
  // The quantised values go into actArrE and the shift that scales them into actShiftE, both
  // filled by the shared helper.
  vlf_quantiseActivations(actArrA, actArrE, actShiftE,
                          "void vcf_WaveData::actArr( const ebs_FloatArr& actArrA )");
}

float vcf_WaveData::response(const uint32* integralA, const uint32* squaredA, uint32 intWidthA,
                             int32 colsA, float minVarianceA, float meanFactorA) const {
  // The tables interleave four channels per pixel, so a row spans intWidthA entries, a column step
  // is 4 and the channel adds its offset. For example, yE 2, xE 3, colorE 1 and intWidthA 40 give
  // 80 + 12 + 1 = 93, which is why the stride passed below is 4.
  uint32 corner = yE * intWidthA + 4u * xE + colorE;
  return vlf_WaveCells::response(integralA + corner, squaredA + corner, intWidthA, 4, colsA,
                                 minVarianceA, meanFactorA, vcf_sin256TblG, vcf_gauss257TblG);
}

// ------------------------------------------------------------- feature

vcf_WaveFeature::vcf_WaveFeature(const vcf_WaveFeature& featureA)
    : ert_RefCounter(), vlf_WaveCascade(featureA) {
  *this = featureA;
}

vcf_WaveFeature::vcf_WaveFeature(const ebs_Object& objectA) : vcf_WaveFeature() {
  *this = objectA;
}

ebs_Object& vcf_WaveFeature::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, colorWaveFeatureRow(),
                      "ebs_Object& vcf_WaveFeature::operator=( const ebs_Object& objectA ) ");
}

vcf_Feature& vcf_WaveFeature::operator=(const vcf_Feature& featureA) {
  // Routing through the generic assignment makes a vcf_Feature of another class go through the
  // class-row test instead of being copied as if it were a wave feature.
  operator=(static_cast<const ebs_Object&>(featureA));
  return *this;
}

vcf_WaveFeature& vcf_WaveFeature::operator=(const vcf_WaveFeature& featureA) {
  // assignCascade copies the cascade's fields and items from the source.
  assignCascade(featureA);
  return *this;
}

const ebs_ClassId& vcf_WaveFeature::pid() const { return colorWaveFeatureRow(); }

esm_OutStream& vcf_WaveFeature::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  // The version 100 is the 1.00 the record shows; read demands the same number.
  ebs_version(outA, pid(), kColorWaveVersion, true);
  writeFields(outA);
  return outA;
}

esm_InStream& vcf_WaveFeature::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kColorWaveVersion, true);
  // readFields must read the fields in the order writeFields writes them.
  readFields(inA);
  return inA;
}
