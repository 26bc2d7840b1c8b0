/*
 * Implements the boosted sequence. activity walks the member features in order, adds each score,
 * and tests the running sum against that step's rejection and acceptance thresholds. With
 * normalised output on, it maps the outcome into three bands. add and read both require every
 * member to share one patch size, which lets activity hand the same patch to each member. read
 * checks a temporary copy and commits only when every member passes.
 */
#include "vision/zendrik_legacy/vpf/Sequence.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vbf/Functions.h"
#include "vision/zendrik_legacy/vpf/ClassRegistry.h"
#include "vision/zendrik_legacy/vpf/PatchFeatures.h"

namespace {

const ebs_ClassId& sequenceRow() { return vpf_classIdArrG[2]; }

constexpr int32 kSequenceVersion = 100;

// 0.5 tanh(sA / 2) without overflow, in double precision.
float halfTanh(float sA) {
  double s = sA;
  if (s > 0.0) {
    double e = std::exp(-s);
    return static_cast<float>((1.0 - e) / (1.0 + e) * 0.5);
  }
  double e = std::exp(s);
  return static_cast<float>((e - 1.0) / (e + 1.0) * 0.5);
}

}  // namespace

vpf_Sequence::vpf_Sequence(const vpf_Sequence& sequenceA)
    : ert_RefCounter(), vpf_Feature(sequenceA) {
  // rawInit sets the scalar fields before the copy assignment overwrites them.
  rawInit();
  *this = sequenceA;
}

vpf_Sequence::vpf_Sequence(const ebs_Object& objectA) : vpf_Sequence() { *this = objectA; }

ebs_Object& vpf_Sequence::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, sequenceRow(), vpf_assignFunction(sequenceRow()).c_str());
}

vpf_Feature& vpf_Sequence::operator=(const vpf_Feature& featureA) {
  // Routes through the ebs_Object assignment so the class check of ebs_assignAs applies to
  // featureA.
  operator=(static_cast<const ebs_Object&>(featureA));
  return *this;
}

vpf_Sequence& vpf_Sequence::operator=(const vpf_Sequence& sequenceA) {
  if (this == &sequenceA) return *this;
  featureArrE = sequenceA.featureArrE;
  accThrArrE = sequenceA.accThrArrE;
  rejThrArrE = sequenceA.rejThrArrE;
  widthE = sequenceA.widthE;
  heightE = sequenceA.heightE;
  normalizedOutputE = sequenceA.normalizedOutputE;
  return *this;
}

const ebs_ClassId& vpf_Sequence::pid() const { return sequenceRow(); }

void vpf_Sequence::rawInit() {
  widthE = 0;
  heightE = 0;
  normalizedOutputE = false;
}

void vpf_Sequence::add(const vpf_Feature& featureA) {
  // The first member fixes the patch size. The test comes before vbf_add, so a refused feature
  // leaves the sequence unchanged.
  if (featureArrE.size() == 0) {
    widthE = featureA.patchWidth();
    heightE = featureA.patchHeight();
  } else if (featureA.patchWidth() != widthE || featureA.patchHeight() != heightE) {
    throw ert_Error("%s:\nincorrect patch size in featureA",
                    "void vpf_Sequence::add( const vpf_Feature& featureA )");
  }
  vbf_add(featureArrE, featureA);
}

float vpf_Sequence::activity(const uint8* patchA, int32 strideA, float avgA, float invDevA) const {
  int32 n = featureArrE.size();
  // An empty sequence scores 0, even with normalised output.
  if (n == 0) return 0.0f;
  float sum = 0.0f;
  for (int32 i = 0; i < n; ++i) {
    sum += vpf_featureOf(featureArrE[i])->activity(patchA, strideA, avgA, invDevA);
    // Rejection is tested before acceptance, so a sum that is both below rej[i] and at or above
    // acc[i] is rejected. With normalised output the rejected value lies between -1.5 and -0.5:
    // rej[0] = -1 and a sum of -3 give e^-2 - 1.5 ≈ -1.365.
    if (i < rejThrArrE.size() && rejThrArrE[i] > sum) {
      return normalizedOutputE ? (std::exp(sum - rejThrArrE[i]) - 1.0f) - 0.5f : sum;
    }
    // Accepted normalised values lie from 0.5 up to 1.5; a sum equal to acc[i] gives exactly 0.5.
    if (i < accThrArrE.size() && sum >= accThrArrE[i]) {
      return normalizedOutputE ? (1.0f - std::exp(accThrArrE[i] - sum)) + 0.5f : sum;
    }
  }
  // Without an early exit the normalised value is halfTanh(sum), between -0.5 and 0.5, which
  // places it between the rejected and accepted bands.
  return normalizedOutputE ? halfTanh(sum) : sum;
}

esm_OutStream& vpf_Sequence::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kSequenceVersion, true);
  ebs_writeField(outA, "feature arr =  ", featureArrE);
  ebs_writeField(outA, "acc thr arr =  ", accThrArrE);
  ebs_writeField(outA, "rej thr arr =  ", rejThrArrE);
  ebs_writeField(outA, "patch width =  ", widthE);
  ebs_writeField(outA, "patch height = ", heightE);
  ebs_writeField(outA, "normalized output = ", normalizedOutputE);
  return outA;
}

esm_InStream& vpf_Sequence::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kSequenceVersion, true);
  // Fields are read into a temporary so a refused record leaves this sequence as it was.
  vpf_Sequence in;
  ebs_readField(inA, "feature arr =", in.featureArrE);
  ebs_readField(inA, "acc thr arr =", in.accThrArrE);
  ebs_readField(inA, "rej thr arr =", in.rejThrArrE);
  ebs_readField(inA, "patch width =", in.widthE);
  ebs_readField(inA, "patch height =", in.heightE);
  ebs_readField(inA, "normalized output =", in.normalizedOutputE);
  const char* function = "esm_InStream& vpf_Sequence::read( esm_InStream& inA )";
  for (int32 i = 0; i < in.featureArrE.size(); ++i) {
    const vpf_Feature* feature = vpf_featureOf(in.featureArrE[i]);
    if (feature == nullptr) {
      throw ert_Error("%s:\nfeature %i is no vpf_Feature", function, i);
    }
    // A member reading a larger window than the sequence's would read
    // outside the windows the scanners hand over.
    if (feature->patchWidth() != in.widthE || feature->patchHeight() != in.heightE) {
      throw ert_Error("%s:\nfeature %i reads %i x %i, the sequence %i x %i", function, i,
                      feature->patchWidth(), feature->patchHeight(), in.widthE, in.heightE);
    }
  }
  *this = in;
  return inA;
}
