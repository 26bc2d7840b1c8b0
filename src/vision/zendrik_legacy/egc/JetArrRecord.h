// The record that the jet arrays of the Gabor cue module share: behind the
// class header the version header ("<class> version = 1.00"), then text
//
//   gabor param = <the Gabor parameters' record>
//   number of cues = <n>
//   cue data:
//   <the values as an array object>
//
// and in binary the version, the parameters, int32 n and the array. The
// array holds n jets of one value per kernel: a record whose array holds
// another number of values, or a negative n, is refused.
#ifndef VISION_ZENDRIK_LEGACY_EGC_JET_ARR_RECORD_H_
#define VISION_ZENDRIK_LEGACY_EGC_JET_ARR_RECORD_H_

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egc/GaborParam.h"

constexpr int32 egc_JET_ARR_VERSION = 100;

// n x jetLengthA values, or -1 when n is negative or the product leaves
// int32.
inline int32 egc_jetArrValues(int32 countA, int32 jetLengthA) {
  const int64 values = static_cast<int64>(countA) * jetLengthA;
  return countA < 0 || jetLengthA < 0 || values > 2147483647LL ? -1 : static_cast<int32>(values);
}

template <class Data>
void egc_writeJetArr(esm_OutStream& outA, const ebs_ClassId& classIdA,
                     const egc_GaborParam& paramA, int32 countA, const Data& dataA) {
  ebs_version(outA, classIdA, egc_JET_ARR_VERSION, false);
  ebs_writeField(outA, "gabor param = ", paramA);
  ebs_writeField(outA, "number of cues = ", countA);
  if (outA.ascii()) outA.write("cue data:\n");
  dataA.write(outA);
}

// Reads the part behind the class header into the outputs, which change
// only when the whole record is sound.
template <class Data>
void egc_readJetArr(esm_InStream& inA, const ebs_ClassId& classIdA, const char* functionA,
                    egc_GaborParam& paramA, int32& countA, Data& dataA) {
  ebs_version(inA, classIdA, egc_JET_ARR_VERSION, false);
  egc_GaborParam param;
  int32 count = 0;
  Data data;
  ebs_readField(inA, "gabor param =", param);
  ebs_readField(inA, "number of cues =", count);
  if (egc_jetArrValues(count, param.size()) < 0) {
    inA.parseError("%s: %i cues of %i kernels", functionA, count, param.size());
  }
  if (inA.ascii()) inA.check("cue data:");
  data.read(inA);
  if (data.size() != count * param.size()) {
    inA.parseError("%s: %i values for %i cues of %i kernels", functionA, data.size(), count,
                   param.size());
  }
  paramA = param;
  countA = count;
  dataA = data;
}

#endif  // VISION_ZENDRIK_LEGACY_EGC_JET_ARR_RECORD_H_
