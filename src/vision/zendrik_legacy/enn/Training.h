// What the perceptrons' training shares: the checked access to input vectors
// and sample sets, and the epoch loop of on-line training.
#ifndef VISION_ZENDRIK_LEGACY_ENN_TRAINING_H_
#define VISION_ZENDRIK_LEGACY_ENN_TRAINING_H_

#include <cfloat>

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/enn/LearnParam.h"
#include "vision/zendrik_legacy/enn/Net.h"

// objectA as an input vector; another class than ebs_FloatArr (or derived)
// raises ert_Error naming functionA.
const ebs_FloatArr& enn_inputArr(const ebs_Object& objectA, const char* functionA);

// Sample i of a perceptron sample set: an ebs_FloatArrArr (or derived) or an
// ets_FloatVecArr (or derived).
const ebs_FloatArr& enn_sample(const ebs_Object& setA, int32 indexA);

// Refuses (ert_Error naming functionA) a sample set of another class, or a
// sample set or references with fewer than countA entries.
void enn_checkSamples(const ebs_Object& setA, int32 refCountA, int32 countA, const char* functionA);

// On-line training in epochs over the weighted samples: every epoch learns
// the samples in order, sample i with the learn factor n · (learn factor of
// learnParamA) · weight i, through learnSampleA(i, learn parameter), which
// returns the sample's squared error before its update; the epoch's error is
// the weighted sum. Epochs repeat while the error falls (an error that is not
// a number ends them); returns the error of the last epoch run.
template <class LearnSample>
float enn_trainEpochs(const ebs_FloatArr& weightArrA, const ebs_Object& learnParamA,
                      LearnSample learnSampleA) {
  enn_MlpLearnParam param(learnParamA);
  int32 count = weightArrA.size();
  float base = static_cast<float>(count) * param.learnFactor();
  float previous = FLT_MAX;
  while (true) {
    float error = 0.0f;
    for (int32 i = 0; i < count; ++i) {
      float weight = weightArrA[i];
      param.learnFactor(base * weight);
      error = error + learnSampleA(i, param) * weight;
    }
    if (!(error < previous)) return error;
    previous = error;
  }
}

// The weighted training of a network with single references (nodes and
// one-output perceptrons): checks the samples (naming functionA), then runs
// the epochs over netA's learn(sample, reference, parameter) with the
// squared error (y − reference)².
float enn_batchLearnSingle(enn_Net& netA, const ebs_Object& inObjA,
                           const ebs_FloatArr& refActivityArrA, const ebs_FloatArr& weightArrA,
                           const ebs_Object& learnParamA, const char* functionA);

#endif  // VISION_ZENDRIK_LEGACY_ENN_TRAINING_H_
