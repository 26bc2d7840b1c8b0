/*
 * Gives the perceptron trainers checked access to sample sets and input vectors, and runs the
 * weighted training with single references. A sample set is an ebs_FloatArrArr or an
 * ets_FloatVecArr. sampleCount and enn_sample test the two classes in the same order, so the count
 * that is checked and the element that is returned come from the same container. Every failure
 * raises ert_Error carrying the caller's functionA name. enn_batchLearnSingle checks the counts
 * before it hands a per-sample lambda to enn_trainEpochs.
 */
#include "vision/zendrik_legacy/enn/Training.h"

#include "vision/zendrik_legacy/ebs/FloatArrArr.h"
#include "vision/zendrik_legacy/enn/ClassRows.h"
#include "vision/zendrik_legacy/ets/FloatVecArr.h"

namespace {

// The number of samples of a perceptron sample set; another class raises
// ert_Error naming functionA.
int32 sampleCount(const ebs_Object& setA, const char* functionA) {
  if (const auto* arrArr = ebs_objectAs<ebs_FloatArrArr>(setA, floatArrArrRow())) {
    return arrArr->size();
  }
  if (const auto* vecArr = ebs_objectAs<ets_FloatVecArr>(setA, floatVecArrRow())) {
    return vecArr->size();
  }
  throw ert_Error("%s:\nsample set '%s' is neither ebs_FloatArrArr nor ets_FloatVecArr", functionA,
                  setA.pid().name());
}

}  // namespace

const ebs_FloatArr& enn_inputArr(const ebs_Object& objectA, const char* functionA) {
  const ebs_FloatArr* arr = ebs_objectAs<ebs_FloatArr>(objectA, floatArrRow());
  if (arr == nullptr) {
    throw ert_Error("%s:\ninObjA '%s' must be ebs_FloatArr", functionA, objectA.pid().name());
  }
  return *arr;
}

const ebs_FloatArr& enn_sample(const ebs_Object& setA, int32 indexA) {
  const char* function = "const ebs_FloatArr& enn_sample( const ebs_Object& setA, int32 indexA )";
  // The index is checked against the count first. sampleCount also refuses other classes, so the
  // cast below is reached only for a set accepted as ets_FloatVecArr.
  ebs_checkPosition(indexA, sampleCount(setA, function), function);
  if (const auto* arrArr = ebs_objectAs<ebs_FloatArrArr>(setA, floatArrArrRow())) {
    return (*arrArr)[indexA];
  }
  return dynamic_cast<const ets_FloatVecArr&>(setA)[indexA];
}

void enn_checkSamples(const ebs_Object& setA, int32 refCountA, int32 countA,
                      const char* functionA) {
  int32 count = sampleCount(setA, functionA);
  // Extra samples or references are allowed, since only countA of them are trained. Example: 10
  // samples, 8 references and 9 weights throw, because 8 < 9.
  if (count < countA || refCountA < countA) {
    throw ert_Error("%s:\n%i samples and %i references for %i sample weights", functionA, count,
                    refCountA, countA);
  }
}

float enn_batchLearnSingle(enn_Net& netA, const ebs_Object& inObjA,
                           const ebs_FloatArr& refActivityArrA, const ebs_FloatArr& weightArrA,
                           const ebs_Object& learnParamA, const char* functionA) {
  enn_checkSamples(inObjA, refActivityArrA.size(), weightArrA.size(), functionA);
  return enn_trainEpochs(weightArrA, learnParamA,
                         [&](int32 indexA, const enn_MlpLearnParam& paramA) {
                           float reference = refActivityArrA[indexA];
                           float y = netA.learn(enn_sample(inObjA, indexA), reference, paramA);
                           // The squared error of the output that learn returns. For example, y
                           // 0.7 against reference 1 gives 0.09.
                           return (y - reference) * (y - reference);
                         });
}
