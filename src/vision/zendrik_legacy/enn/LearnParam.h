// The training parameters of the NeuralNet module.
//
// - enn_LearnParam (class id 0xD004): the abstract learn parameter that
//   every learn and batchLearn operation of enn_Net takes.
// - enn_MlpLearnParam (0xD008): the one the perceptrons take: learn factor
//   (step size of back-propagation, default 0.01), decay factor (fraction by
//   which every weight and threshold shrinks per step, 0) and momentum factor
//   (weight of the previous raw step, 0).
// - enn_TrainParam (0xD00A): the limits of an epoch loop (epochs without
//   improvement 50, maximum epochs 100, minimum error 0; a negative epoch
//   limit is off), a hold-out fraction (0.25) and a shuffle flag (true),
//   with the termination test.
//
// Records: enn_LearnParam writes "enn_LearnParam version = 1.00 " after the
// class header; enn_MlpLearnParam adds its own version line and three
// "key = value" lines; enn_TrainParam writes "enn_TrainParam version = 1.01"
// and five lines, of which records of 1.00 hold the first three. Binary
// records hold the versions and values alone.
#ifndef VISION_ZENDRIK_LEGACY_ENN_LEARN_PARAM_H_
#define VISION_ZENDRIK_LEGACY_ENN_LEARN_PARAM_H_

#include "vision/zendrik_legacy/ebs/Object.h"

class enn_LearnParam : public ebs_Object {
 public:
  enn_LearnParam() {}
  enn_LearnParam(const enn_LearnParam& paramA) : ert_RefCounter(), ebs_Object(paramA) {}
  explicit enn_LearnParam(const ebs_Object& objectA) { *this = objectA; }
  ~enn_LearnParam() override {}

  enn_LearnParam& operator=(const enn_LearnParam&) { return *this; }
  // Accepts enn_LearnParam and its derived classes; changes nothing.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // The same class id.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}
};

class enn_MlpLearnParam : public enn_LearnParam {
 public:
  enn_MlpLearnParam() { rawInit(); }
  enn_MlpLearnParam(float learnFactorA, float decayFactorA, float momentumFactorA);
  enn_MlpLearnParam(const enn_MlpLearnParam& paramA);
  // The form every perceptron operation reads its learn parameter through:
  // another class than enn_MlpLearnParam (or derived) raises the conversion
  // error.
  explicit enn_MlpLearnParam(const ebs_Object& objectA);
  ~enn_MlpLearnParam() override {}

  // 0.01, 0, 0.
  void rawInit();
  void init(float learnFactorA, float decayFactorA, float momentumFactorA);
  enn_MlpLearnParam& operator=(const enn_MlpLearnParam& paramA);
  // Accepts enn_MlpLearnParam and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // The same class and the three factors equal (floats compared exactly).
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  float learnFactor() const { return learnFactorE; }
  float decayFactor() const { return decayFactorE; }
  float momentumFactor() const { return momentumFactorE; }
  void learnFactor(float valueA) { learnFactorE = valueA; }
  void decayFactor(float valueA) { decayFactorE = valueA; }
  void momentumFactor(float valueA) { momentumFactorE = valueA; }

 private:
  float learnFactorE;
  float decayFactorE;
  float momentumFactorE;
};

class enn_TrainParam : public ebs_Object {
 public:
  enn_TrainParam() { rawInit(); }
  // The three limits; test fraction 0.25, shuffle true.
  enn_TrainParam(int32 noImproveEpochsA, int32 maxEpochsA, float minErrorA);
  enn_TrainParam(const enn_TrainParam& paramA);
  explicit enn_TrainParam(const ebs_Object& objectA);
  ~enn_TrainParam() override {}

  void rawInit();
  // Sets the three limits only.
  void init(int32 noImproveEpochsA, int32 maxEpochsA, float minErrorA);
  enn_TrainParam& operator=(const enn_TrainParam& paramA);
  // Accepts enn_TrainParam and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // The same class and all five fields equal (floats compared exactly).
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // Whether an epoch loop stops after epochA epochs at errorA with
  // noImproveA epochs since the last improvement: more epochs than the
  // maximum, an error below the minimum (never a NaN), or more epochs without
  // improvement than allowed. A negative limit is off.
  bool terminate(int32 epochA, float errorA, int32 noImproveA) const;

  int32 noImproveEpochs() const { return noImproveEpochsE; }
  int32 maxEpochs() const { return maxEpochsE; }
  float minError() const { return minErrorE; }
  float testFraction() const { return testFractionE; }
  bool shuffle() const { return shuffleE; }
  void testFraction(float valueA) { testFractionE = valueA; }
  void shuffle(bool valueA) { shuffleE = valueA; }

 private:
  int32 noImproveEpochsE;
  int32 maxEpochsE;
  float minErrorE;
  float testFractionE;
  bool shuffleE;
};

#endif  // VISION_ZENDRIK_LEGACY_ENN_LEARN_PARAM_H_
