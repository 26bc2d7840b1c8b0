// A two-class ensemble trained by AdaBoost, and its training parameters.
//
// - enn_AdaBoostParam (class id 0xD00D): the number of rounds, the smallest
//   vote weight accepted, the seed network and the learn parameter of the
//   weak networks. Every two parameter records compare equal.
//   Record: the class header, "enn_AdaBoostParam version = 1.00", then
//   "max classifiers =  ", "min weight =       ", "seed network =     " and
//   "seed learn param = " (the two networks as ebs_ObjectRef records); binary
//   int32 100, int32, float and the two references.
// - enn_BoostedClassifier (0xD00C): an enn_Net whose activity is the summed
//   vote weight of the weak networks that put the input above 0.5. Training
//   (batchLearn with an enn_AdaBoostParam) trains a fresh copy of the seed
//   network each round on the current sample weights, gives it the vote
//   weight 0.5 ln((1 - e) / e) of its weighted error e, and moves weight
//   towards the samples it got wrong; the vote weights are normalised to a
//   sum of 1 at the end.
//   Record: the enn_Net part and "enn_BoostedClassifier version = 1.01";
//   then "classifiers =        " (an ebs_ObjectArr of networks),
//   "classifier weights = " and "sample weights =     " (ebs_FloatArr).
//   Binary: int32 101 and the three records. Records of 1.00 hold no
//   ensemble and leave the classifier as it was.
//
// A weak network without error gets the vote weight of an error of
// enn_MIN_WEAK_ERROR and ends the training, so every weight stays finite.
#ifndef VISION_ZENDRIK_LEGACY_ENN_BOOSTED_CLASSIFIER_H_
#define VISION_ZENDRIK_LEGACY_ENN_BOOSTED_CLASSIFIER_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/enn/Net.h"

constexpr float enn_MIN_WEAK_ERROR = 1e-6f;

class enn_AdaBoostParam : public ebs_Object {
 public:
  enn_AdaBoostParam() {}
  enn_AdaBoostParam(const enn_AdaBoostParam& paramA);
  explicit enn_AdaBoostParam(const ebs_Object& objectA);
  ~enn_AdaBoostParam() override {}

  // Accepts enn_AdaBoostParam and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for every enn_AdaBoostParam: the fields are not compared.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void collectivate() override {}
  void free() override {}

  // The numbers and clones of both referenced objects.
  virtual enn_AdaBoostParam& operator=(const enn_AdaBoostParam& paramA);

  int32 maxClassifiers() const { return maxClassifiersE; }
  void maxClassifiers(int32 countA) { maxClassifiersE = countA; }
  float minWeight() const { return minWeightE; }
  void minWeight(float weightA) { minWeightE = weightA; }
  const ebs_ObjectRef& seedNet() const { return seedNetE; }
  // Holds a clone of the network.
  void seedNet(const enn_Net& netA) { seedNetE = netA; }
  const ebs_ObjectRef& seedLearnParam() const { return seedLearnParamE; }
  void seedLearnParam(const ebs_Object& paramA) { seedLearnParamE = paramA; }

 private:
  int32 maxClassifiersE = 0;
  float minWeightE = 0.0f;
  ebs_ObjectRef seedNetE;
  ebs_ObjectRef seedLearnParamE;
};

class enn_BoostedClassifier : public enn_Net {
 public:
  enn_BoostedClassifier() {}
  // Copies the ensemble (the networks are cloned).
  enn_BoostedClassifier(const enn_BoostedClassifier& netA);
  ~enn_BoostedClassifier() override {}

  // Accepts enn_BoostedClassifier and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using enn_Net::operator==;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  // A record whose networks, weights or counts do not fit raises ert_Error
  // and leaves the classifier as it was.
  esm_InStream& read(esm_InStream& inA) override;

  // The first network's input count (0 without networks); 1.
  int32 inNodes() const override;
  int32 outNodes() const override { return 1; }
  // The summed vote weights of the networks whose activity exceeds 0.5
  // (added in float); 0 without networks.
  float activity(const ebs_Object& inObjA) const override;
  using enn_Net::batchLearn;
  // Training with balanced sample weights: each class carries 0.5. References
  // of one class only raise ert_Error.
  float batchLearn(const ebs_Object& inObjA, const ebs_FloatArr& refActivityArrA,
                   const ebs_Object& learnParamA) override;
  // AdaBoost over the weighted samples with learnParamA an enn_AdaBoostParam;
  // returns the ensemble's weighted error under weightArrA.
  float batchLearn(const ebs_Object& inObjA, const ebs_FloatArr& refActivityArrA,
                   const ebs_FloatArr& weightArrA, const ebs_Object& learnParamA) override;

  virtual enn_BoostedClassifier& operator=(const enn_BoostedClassifier& netA);

  int32 numberOfClassifiers() const { return classifiersE.size(); }
  const ebs_FloatArr& classifierWeights() const { return classifierWeightsE; }
  // The sample distribution that the last training left.
  const ebs_FloatArr& sampleWeights() const { return sampleWeightsE; }

 private:
  ebs_ObjectArr classifiersE;
  ebs_FloatArr classifierWeightsE;
  ebs_FloatArr sampleWeightsE;
};

#endif  // VISION_ZENDRIK_LEGACY_ENN_BOOSTED_CLASSIFIER_H_
