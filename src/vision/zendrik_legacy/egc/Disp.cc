/*
 * Implements the phase arithmetic and the coarse-to-fine displacement fit declared in Disp.h. Both
 * estimators run one shared fit. It walks the kernel range from its end to its start and re-solves
 * the weighted normal equations each time a level ends. It then scores the phase residuals left by
 * the final displacement. egc_focusDisp only adds a normalization by the two jets' magnitude
 * norms.
 */
#include "vision/zendrik_legacy/egc/Disp.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/FloatConv.h"

namespace {

// p1 - p2 - the predicted turn e, as a signed 16-bit step count.
int16 phaseResidual(const ebs_AbsPhase& a1A, const ebs_AbsPhase& a2A, float predictedA) {
  // Casting through uint16 to int16 wraps the difference into [-32768, 32767] steps, that is [-pi,
  // pi). For example, p1 = 100, p2 = 65500 and a prediction of 0 give -65400, which wraps to 136.
  return static_cast<int16>(
      static_cast<uint16>(a1A.phaseE.phaseE - a2A.phaseE.phaseE - egc_phaseSteps(predictedA)));
}

// The image-frame turn q . D of a kernel.
float predictedTurn(const ets_Float2DVec& kA, const ets_Float2DVec& dA) {
  return kA.xE * dA.xE - kA.yE * dA.yE;
}

// The displacement fit over [firstA, firstA + nA) into vecA; returns S.
float fitDisplacement(const ebs_AbsPhase* jet1A, const ebs_AbsPhase* jet2A,
                      const ets_Float2DVec* kArrA, const float* kLengthArrA, int32 firstA, int32 nA,
                      ets_Float2DVec& vecA) {
  ets_Float2DVec d(0, 0);
  vecA = d;
  if (nA < 2) return 0;
  float sxx = 0;
  float syy = 0;
  float sxy = 0;
  float tx = 0;
  float ty = 0;
  // Runs from the last, lowest-frequency kernel down to firstA. The sums are never reset, so each
  // solve also uses every coarser level.
  for (int32 j = firstA + nA - 1; j >= firstA; --j) {
    const float qx = kArrA[j].xE;
    const float qy = -kArrA[j].yE;
    const float e = predictedTurn(kArrA[j], d);
    // Adding e back gives the measured difference unwrapped onto the branch nearest the turn the
    // current estimate predicts, so phi may exceed pi.
    const float phi =
        static_cast<float>(phaseResidual(jet1A[j], jet2A[j], e) * egc_PHASE_TO_RADIAN + e);
    const float w = jet1A[j].absE * jet2A[j].absE;
    sxx += w * qx * qx;
    syy += w * qy * qy;
    sxy += w * qx * qy;
    tx += w * phi * qx;
    ty += w * phi * qy;
    // A level ends when the next kernel down is longer by more than 0.001, or at the start of the
    // range; only then is D re-solved.
    if (j == firstA ||
        static_cast<double>(kLengthArrA[j - 1]) > static_cast<double>(kLengthArrA[j]) + 0.001) {
      // Solves the 2x2 system by Cramer's rule; a singular system, such as one with all weights
      // zero, keeps the previous estimate.
      const float det = syy * sxx - sxy * sxy;
      if (det != 0) {
        const float inverse = 1 / det;
        d = ets_Float2DVec(inverse * (syy * tx - sxy * ty), inverse * (sxx * ty - sxy * tx));
      }
    }
  }
  float s = 0;
  for (int32 j = firstA; j < firstA + nA; ++j) {
    const float residual = static_cast<float>(
        phaseResidual(jet1A[j], jet2A[j], predictedTurn(kArrA[j], d)) * egc_PHASE_TO_RADIAN);
    const float w = jet1A[j].absE * jet2A[j].absE;
    s = static_cast<float>(s + static_cast<double>(w) *
                                   (1.0 - 0.5 * static_cast<double>(residual) * residual));
  }
  vecA = d;
  return s;
}

}  // namespace

uint16 egc_phaseSteps(double radiansA) {
  return static_cast<uint16>(
      static_cast<uint64>(ebs_truncToInt64(std::nearbyint(radiansA * egc_RADIAN_TO_PHASE))));
}

void egc_shiftPhases(ebs_AbsPhase* jetA, const ets_Float2DVec* kArrA, int32 firstA, int32 endA,
                     const ets_Float2DVec& dA) {
  for (int32 j = firstA; j < endA; ++j) {
    jetA[j].phaseE.phaseE =
        static_cast<uint16>(jetA[j].phaseE.phaseE + egc_phaseSteps(predictedTurn(kArrA[j], dA)));
  }
}

float egc_disp(const ebs_AbsPhase* jet1A, const ebs_AbsPhase* jet2A, const ets_Float2DVec* kArrA,
               const float* kLengthArrA, int32 nA, ets_Float2DVec& vecA) {
  return fitDisplacement(jet1A, jet2A, kArrA, kLengthArrA, 0, nA, vecA);
}

float egc_focusDisp(const ebs_AbsPhase* jet1A, const ebs_AbsPhase* jet2A,
                    const ets_Float2DVec* kArrA, const float* kLengthArrA, int32 firstA, int32 nA,
                    ets_Float2DVec& vecA) {
  const float s = fitDisplacement(jet1A, jet2A, kArrA, kLengthArrA, firstA, nA, vecA);
  if (nA < 2) return s;
  float norm1 = 0;
  float norm2 = 0;
  for (int32 j = firstA; j < firstA + nA; ++j) {
    norm1 += jet1A[j].absE * jet1A[j].absE;
    norm2 += jet2A[j].absE * jet2A[j].absE;
  }
  const float product = norm1 * norm2;
  return product > 0 ? s / std::sqrt(product) : 0.0f;
}
