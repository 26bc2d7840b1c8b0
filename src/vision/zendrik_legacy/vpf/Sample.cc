#include "vision/zendrik_legacy/vpf/Sample.h"

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vpf/ClassRegistry.h"
#include "vision/zendrik_legacy/vpf/Feature.h"

namespace {

const ebs_ClassId& sampleRow() { return vpf_classIdArrG[4]; }

constexpr int32 kVersion = 100;

// widthA x heightA pixels as an int32 count; ert_Error naming functionA for
// negative or too large sizes.
int32 pixelCount(int32 widthA, int32 heightA, const char* functionA) {
  int64 count = static_cast<int64>(widthA) * heightA;
  if (widthA < 0 || heightA < 0 || count > INT32_MAX) {
    throw ert_Error("%s:\ninvalid sample size %i x %i", functionA, widthA, heightA);
  }
  return static_cast<int32>(count);
}

}  // namespace

vpf_Sample::vpf_Sample(const vpf_Sample& sampleA) : ert_RefCounter(), ebs_Object(sampleA) {
  rawInit();
  *this = sampleA;
}

vpf_Sample::vpf_Sample(const ebs_Object& objectA) : vpf_Sample() { *this = objectA; }

ebs_Object& vpf_Sample::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, sampleRow(),
                      "ebs_Object& vpf_Sample::operator=( const ebs_Object& objectA ) ");
}

bool vpf_Sample::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(sampleRow());
}

const ebs_ClassId& vpf_Sample::pid() const { return sampleRow(); }

vpf_Sample& vpf_Sample::operator=(const vpf_Sample& sampleA) {
  dataE = sampleA.dataE;
  avgE = sampleA.avgE;
  invDevE = sampleA.invDevE;
  return *this;
}

void vpf_Sample::rawInit() {
  avgE = 0.0f;
  invDevE = 0.0f;
}

esm_OutStream& vpf_Sample::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kVersion, true);
  ebs_writeField(outA, "data =    ", dataE);
  ebs_writeField(outA, "avg =     ", avgE);
  ebs_writeField(outA, "inv dev = ", invDevE);
  return outA;
}

esm_InStream& vpf_Sample::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kVersion, true);
  ebs_readField(inA, "data =", dataE);
  ebs_readField(inA, "avg =", avgE);
  ebs_readField(inA, "inv dev =", invDevE);
  return inA;
}

void vpf_Sample::setStatistics() {
  vpf_patchStatistics(dataE.arrPtr(), dataE.size(), dataE.size(), 1, avgE, invDevE);
}

void vpf_Sample::create(const uint8* imageA, int32 strideA, int32 widthA, int32 heightA) {
  int32 n = pixelCount(widthA, heightA,
                       "void vpf_Sample::create( const uint8* imageA, int32 strideA, int32 "
                       "widthA, int32 heightA )");
  dataE.size(n, false);
  for (int32 y = 0; y < heightA; ++y) {
    const uint8* row = imageA + static_cast<int64>(y) * strideA;
    for (int32 x = 0; x < widthA; ++x) dataE[y * widthA + x] = row[x];
  }
  setStatistics();
}

void vpf_Sample::create(const ets_FloatVec& vecA, int32 widthA, int32 heightA) {
  const char* function =
      "void vpf_Sample::create( ets_FloatVec& vecA, int32 widthA, int32 heightA )";
  int32 n = pixelCount(widthA, heightA, function);
  if (vecA.size() < n) {
    throw ert_Error("%s:\nvector of %i values for a sample of %i x %i", function, vecA.size(),
                    widthA, heightA);
  }
  float lo = 0.0f;
  float hi = 0.0f;
  for (int32 i = 0; i < vecA.size(); ++i) {
    if (i == 0 || vecA[i] < lo) lo = vecA[i];
    if (i == 0 || vecA[i] > hi) hi = vecA[i];
  }
  float scale = lo < hi ? 255.0f / (hi - lo) : 0.0f;
  dataE.size(n, false);
  for (int32 i = 0; i < n; ++i) {
    int32 value = ebs_truncToInt32((vecA[i] - lo) * scale);
    dataE[i] = static_cast<uint8>(value < 0 ? 0 : value > 255 ? 255 : value);
  }
  setStatistics();
}

void vpf_Sample::getVec(ets_FloatVec& vecA) const {
  vecA.size(dataE.size(), false);
  for (int32 i = 0; i < dataE.size(); ++i) vecA[i] = (dataE[i] - avgE) * invDevE;
}
