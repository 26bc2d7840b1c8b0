/*
 * Trains and evaluates a two-class AdaBoost ensemble of networks, and reads and writes both the
 * ensemble and its parameter object. The three-argument batchLearn builds balanced sample weights
 * and hands them to the four-argument form. Each round, that form clones the seed network, trains
 * the clone, scores it under the current sample weights and shifts weight toward the samples the
 * clone got wrong. activity sums the vote weights of the networks that fire. read fills local
 * arrays first and checks them with checkEnsemble, so members change only once a record is fully
 * read and valid.
 */
#include "vision/zendrik_legacy/enn/BoostedClassifier.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/enn/ClassRows.h"

namespace {

constexpr int32 kAdaBoostParamVersion = 100;
constexpr int32 kBoostedClassifierVersion = 101;

// These are rows 12 and 13 of enn_classIdArrG, which hold 0xD00C and 0xD00D, so the rows must keep
// their positions in that table.
inline const ebs_ClassId& boostedClassifierRow() { return enn_classIdArrG[12]; }
inline const ebs_ClassId& adaBoostParamRow() { return enn_classIdArrG[13]; }
// batchLearn takes out the seed learn parameter under this row.
inline const ebs_ClassId& objectRow() { return ebs_classIdArrG[0x0B]; }

// Multiplies every weight by 1 / (their sum); a sum of 0 leaves them.
void normalize(ebs_FloatArr& weightArrA) {
  float sum = weightArrA.sum();
  if (sum == 0.0f) return;
  float factor = 1.0f / sum;
  for (int32 i = 0; i < weightArrA.size(); ++i) weightArrA[i] *= factor;
}

// The record's ensemble is refused unless every element is a network and
// there is one vote weight a network.
void checkEnsemble(const ebs_ObjectArr& classifiersA, const ebs_FloatArr& weightsA) {
  // Only read calls this check, so its errors name read.
  const char* function = "esm_InStream& enn_BoostedClassifier::read( esm_InStream& inA )";
  // The counts are compared before any member is examined. For example, 1 weight for 2 networks
  // gives "1 classifier weights for 2 classifiers".
  if (weightsA.size() != classifiersA.size()) {
    throw ert_Error("%s: %i classifier weights for %i classifiers", function, weightsA.size(),
                    classifiersA.size());
  }
  for (int32 i = 0; i < classifiersA.size(); ++i) {
    const ebs_ObjectRef& ref = classifiersA[i];
    // An empty reference is refused as well. Classes registered as derived from enn_Net pass,
    // because records of the test's stump ensemble read back successfully.
    if (ref.empty() || !ref.ptr()->pid().is(netRow())) {
      throw ert_Error("%s: classifier %i is not an enn_Net", function, i);
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// enn_AdaBoostParam

enn_AdaBoostParam::enn_AdaBoostParam(const enn_AdaBoostParam& paramA)
    : ert_RefCounter(), ebs_Object(paramA) {
  *this = paramA;
}

// The fields start from their default initialisers. The assignment then fails for any class that
// is not an enn_AdaBoostParam or derived from it.
enn_AdaBoostParam::enn_AdaBoostParam(const ebs_Object& objectA) { *this = objectA; }

enn_AdaBoostParam& enn_AdaBoostParam::operator=(const enn_AdaBoostParam& paramA) {
  // The guard keeps self-assignment from copying the references onto themselves.
  if (this == &paramA) return *this;
  maxClassifiersE = paramA.maxClassifiersE;
  minWeightE = paramA.minWeightE;
  seedNetE = paramA.seedNetE;
  seedLearnParamE = paramA.seedLearnParamE;
  return *this;
}

ebs_Object& enn_AdaBoostParam::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, adaBoostParamRow(),
                      "ebs_Object& enn_AdaBoostParam::operator=( const ebs_Object& objectA ) ");
}

bool enn_AdaBoostParam::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(adaBoostParamRow());
}

const ebs_ClassId& enn_AdaBoostParam::pid() const { return adaBoostParamRow(); }

esm_OutStream& enn_AdaBoostParam::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, adaBoostParamRow(), kAdaBoostParamVersion, false);
  ebs_writeField(outA, "max classifiers =  ", maxClassifiersE);
  ebs_writeField(outA, "min weight =       ", minWeightE);
  // Both references are written as nested object records.
  ebs_writeField(outA, "seed network =     ", seedNetE);
  ebs_writeField(outA, "seed learn param = ", seedLearnParamE);
  return outA;
}

esm_InStream& enn_AdaBoostParam::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, adaBoostParamRow(), kAdaBoostParamVersion, false);
  ebs_readField(inA, "max classifiers =", maxClassifiersE);
  ebs_readField(inA, "min weight =", minWeightE);
  ebs_readField(inA, "seed network =", seedNetE);
  ebs_readField(inA, "seed learn param =", seedLearnParamE);
  return inA;
}

// ---------------------------------------------------------------------------
// enn_BoostedClassifier

enn_BoostedClassifier::enn_BoostedClassifier(const enn_BoostedClassifier& netA)
    : ert_RefCounter(), enn_Net(netA) {
  *this = netA;
}

enn_BoostedClassifier& enn_BoostedClassifier::operator=(const enn_BoostedClassifier& netA) {
  if (this == &netA) return *this;
  classifiersE = netA.classifiersE;
  classifierWeightsE = netA.classifierWeightsE;
  sampleWeightsE = netA.sampleWeightsE;
  return *this;
}

ebs_Object& enn_BoostedClassifier::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, boostedClassifierRow(),
                      "ebs_Object& enn_BoostedClassifier::operator=( const ebs_Object& objectA ) ");
}

const ebs_ClassId& enn_BoostedClassifier::pid() const { return boostedClassifierRow(); }

esm_OutStream& enn_BoostedClassifier::write(esm_OutStream& outA) const {
  // The enn_Net part comes first, so read must consume it before the version.
  enn_Net::write(outA);
  ebs_version(outA, boostedClassifierRow(), kBoostedClassifierVersion, false);
  ebs_writeField(outA, "classifiers =        ", classifiersE);
  ebs_writeField(outA, "classifier weights = ", classifierWeightsE);
  ebs_writeField(outA, "sample weights =     ", sampleWeightsE);
  return outA;
}

esm_InStream& enn_BoostedClassifier::read(esm_InStream& inA) {
  enn_Net::read(inA);
  // Version 1.00 records end after the enn_Net part, and the ensemble fields are then left
  // untouched.
  int32 version = ebs_version(inA, boostedClassifierRow(), kBoostedClassifierVersion, false);
  if (version < 101) return inA;
  // The record is read into locals so that a failing field read or a failed checkEnsemble leaves
  // the three members exactly as they were.
  ebs_ObjectArr classifiers;
  ebs_FloatArr classifierWeights;
  ebs_FloatArr sampleWeights;
  ebs_readField(inA, "classifiers =", classifiers);
  ebs_readField(inA, "classifier weights =", classifierWeights);
  ebs_readField(inA, "sample weights =", sampleWeights);
  checkEnsemble(classifiers, classifierWeights);
  // Once resized, each slot receives its read object by swapping, so the networks move in without
  // a second copy.
  classifiersE.ert_TmplArr<ebs_ObjectRef>::size(classifiers.size(), false);
  for (int32 i = 0; i < classifiers.size(); ++i) classifiersE[i].swap(classifiers[i]);
  classifierWeightsE = classifierWeights;
  sampleWeightsE = sampleWeights;
  return inA;
}

int32 enn_BoostedClassifier::inNodes() const {
  if (classifiersE.size() == 0) return 0;
  // The cast holds because read and training store only enn_Net objects.
  return dynamic_cast<const enn_Net&>(classifiersE.object(0)).inNodes();
}

// Each network contributes either 0 or its full vote weight. For example, with weights 0.613 and
// 0.387, an input on which only the first network fires gets 0.613.
float enn_BoostedClassifier::activity(const ebs_Object& inObjA) const {
  float sum = 0.0f;
  for (int32 t = 0; t < classifiersE.size(); ++t) {
    const enn_Net& net = dynamic_cast<const enn_Net&>(classifiersE.object(t));
    if (net.activity(inObjA) > 0.5f) sum += classifierWeightsE[t];
  }
  return sum;
}

float enn_BoostedClassifier::batchLearn(const ebs_Object& inObjA,
                                        const ebs_FloatArr& refActivityArrA,
                                        const ebs_Object& learnParamA) {
  int32 n = refActivityArrA.size();
  // Samples count as positive when their reference exceeds 0.5, the same threshold used for the
  // networks' outputs.
  int32 positives = refActivityArrA.countLarger(0.5f);
  // An empty reference array also lands here, because then 0 positives equals 0 references.
  if (positives == 0 || positives == n) {
    throw ert_Error(
        "float enn_BoostedClassifier::batchLearn( const ebs_Object& inObjA, const ebs_FloatArr& "
        "refActivityArrA, const ebs_Object& learnParamA ):\nthe %i references hold one class "
        "only",
        n);
  }
  ebs_FloatArr weights;
  weights.size(n, false);
  // Each class shares a total weight of 0.5. With 2 positives among 5 samples, each positive gets
  // 0.5/2 = 0.25 and each negative gets 0.5/3 ≈ 0.167.
  for (int32 i = 0; i < n; ++i) {
    int32 count = refActivityArrA[i] > 0.5f ? positives : n - positives;
    weights[i] = static_cast<float>(0.5 / count);
  }
  return batchLearn(inObjA, refActivityArrA, weights, learnParamA);
}

float enn_BoostedClassifier::batchLearn(const ebs_Object& inObjA,
                                        const ebs_FloatArr& refActivityArrA,
                                        const ebs_FloatArr& weightArrA,
                                        const ebs_Object& learnParamA) {
  // The converting copy fails unless learnParamA is an enn_AdaBoostParam. The seed network itself
  // is only cloned and never trained.
  const enn_AdaBoostParam param(learnParamA);
  const enn_Net& seed = dynamic_cast<const enn_Net&>(param.seedNet().object(netRow()));
  const ebs_Object& seedLearnParam = param.seedLearnParam().object(objectRow());
  // The arrays grow with the accepted networks, not to the number of rounds
  // a record asks for.
  classifiersE.size(0, false);
  classifierWeightsE.size(0, false);
  // The caller's weights are taken as they are; they are first normalised only after the first
  // accepted round.
  sampleWeightsE = weightArrA;

  int32 accepted = 0;
  bool perfect = false;
  // The loop stops after maxClassifiers accepted networks, after a network with no error, or when
  // a vote weight falls below minWeight. A maxClassifiers of 0 or less runs no round at all.
  while (accepted < param.maxClassifiers() && !perfect) {
    // A fresh clone each round means every weak network starts from the same seed state.
    ebs_ObjectPtr netPtr = seed.clone();
    enn_Net& net = dynamic_cast<enn_Net&>(*netPtr);
    net.batchLearn(inObjA, refActivityArrA, sampleWeightsE, seedLearnParam);
    float error = enn_ccError(net, inObjA, refActivityArrA, sampleWeightsE, 0.5f);
    // An error of 0 would divide by zero in the logarithm. Clamped to 1e-6, alpha becomes 0.5
    // ln(999999) ≈ 6.91.
    if (error < enn_MIN_WEAK_ERROR) {
      error = enn_MIN_WEAK_ERROR;
      perfect = true;
    }
    // For example, e = 0.25 gives 0.5 ln 3 ≈ 0.549 and e = 0.5 gives 0. An error above 0.5 gives a
    // negative weight, which the default minWeight of 0 rejects.
    float alpha = static_cast<float>(0.5 * std::log((1.0 - error) / error));
    // The negated test also stops on a NaN alpha. A rejected network is not added, and the sample
    // weights stay as the previous round left them.
    if (!(alpha >= param.minWeight())) break;
    classifiersE.add() = net;
    classifierWeightsE.add(alpha);
    ++accepted;

    // For e = 0.25, wrong samples are multiplied by √3 and right ones by 1/√3. After normalising,
    // the single missed sample out of four equal ones carries half the total weight.
    float wrongFactor = std::exp(alpha);
    float rightFactor = std::exp(-alpha);
    for (int32 i = 0; i < sampleWeightsE.size(); ++i) {
      // The network is judged with the same 0.5 threshold that produced its error.
      float y = net.activity(enn_getElement(inObjA, i));
      bool wrong = (y > 0.5f) != (refActivityArrA[i] > 0.5f);
      sampleWeightsE[i] *= wrong ? wrongFactor : rightFactor;
    }
    // Normalising keeps the next round's weighted errors as fractions of 1.
    normalize(sampleWeightsE);
  }
  // When the weights sum to 1, an activity above 0.5 means a weighted majority of the votes. With
  // no accepted network the sum is 0, and the empty array is left as it is.
  normalize(classifierWeightsE);
  // The returned error is measured under the caller's weights, not under the final sample weights.
  return enn_ccError(*this, inObjA, refActivityArrA, weightArrA, 0.5f);
}
