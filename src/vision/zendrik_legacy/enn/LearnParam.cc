/*
 * Implements identity, copying, equality and stream records for the three parameter classes. Each
 * write first calls its base class's write and then adds its own version line and fields, and each
 * read takes the same pieces in the same order. The records therefore nest: an enn_MlpLearnParam
 * record holds a complete enn_LearnParam record before its own part. enn_TrainParam derives from
 * ebs_Object directly and handles its version through ebs_version, whose returned version decides
 * which fields a read expects.
 */
#include "vision/zendrik_legacy/enn/LearnParam.h"

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/enn/ClassRows.h"
#include "vision/zendrik_legacy/enn/VersionLine.h"

namespace {

constexpr int32 kLearnParamVersion = 100;
constexpr int32 kMlpLearnParamVersion = 100;
// Version 101 adds the test fraction and shuffle fields; read still takes records of 100, which
// end after the min error.
constexpr int32 kTrainParamVersion = 101;

}  // namespace

// ---------------------------------------------------------------------------
// enn_LearnParam

ebs_Object& enn_LearnParam::operator=(const ebs_Object& objectA) {
  // There are no fields to copy, so assignment only checks that the object is an enn_LearnParam or
  // derived, and otherwise raises the conversion error.
  return acceptInterface(*this, objectA, learnParamRow(),
                         "ebs_Object& enn_LearnParam::operator=( const ebs_Object& objectA )");
}

bool enn_LearnParam::operator==(const ebs_Object& objectA) const {
  // Only the class ids count; derived classes call this first and compare their own fields after
  // it.
  return pid().id() == objectA.pid().id();
}

const ebs_ClassId& enn_LearnParam::pid() const { return learnParamRow(); }

esm_OutStream& enn_LearnParam::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  enn_writeVersion(outA, "enn_LearnParam version = ", kLearnParamVersion);
  if (outA.ascii()) outA.write('\n');
  return outA;
}

esm_InStream& enn_LearnParam::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  enn_readVersion(inA, "enn_LearnParam version =", kLearnParamVersion, learnParamRow());
  return inA;
}

// ---------------------------------------------------------------------------
// enn_MlpLearnParam

enn_MlpLearnParam::enn_MlpLearnParam(float learnFactorA, float decayFactorA,
                                     float momentumFactorA) {
  init(learnFactorA, decayFactorA, momentumFactorA);
}

enn_MlpLearnParam::enn_MlpLearnParam(const enn_MlpLearnParam& paramA)
    : ert_RefCounter(), enn_LearnParam(paramA) {
  *this = paramA;
}

enn_MlpLearnParam::enn_MlpLearnParam(const ebs_Object& objectA) : enn_MlpLearnParam() {
  *this = objectA;
}

void enn_MlpLearnParam::rawInit() { init(0.01f, 0.0f, 0.0f); }

void enn_MlpLearnParam::init(float learnFactorA, float decayFactorA, float momentumFactorA) {
  learnFactorE = learnFactorA;
  decayFactorE = decayFactorA;
  momentumFactorE = momentumFactorA;
}

enn_MlpLearnParam& enn_MlpLearnParam::operator=(const enn_MlpLearnParam& paramA) {
  init(paramA.learnFactorE, paramA.decayFactorE, paramA.momentumFactorE);
  return *this;
}

ebs_Object& enn_MlpLearnParam::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, mlpLearnParamRow(),
                      "ebs_Object& enn_MlpLearnParam::operator=( const ebs_Object& objectA )");
}

bool enn_MlpLearnParam::operator==(const ebs_Object& objectA) const {
  // The class-id check comes first, so the cast below is reached only for an object that reports
  // the enn_MlpLearnParam row.
  if (!enn_LearnParam::operator==(objectA)) return false;
  const enn_MlpLearnParam& other = dynamic_cast<const enn_MlpLearnParam&>(objectA);
  return learnFactorE == other.learnFactorE && decayFactorE == other.decayFactorE &&
         momentumFactorE == other.momentumFactorE;
}

const ebs_ClassId& enn_MlpLearnParam::pid() const { return mlpLearnParamRow(); }

esm_OutStream& enn_MlpLearnParam::write(esm_OutStream& outA) const {
  // The base record is written first, and read takes it back in the same order before its own
  // version line.
  enn_LearnParam::write(outA);
  enn_writeVersion(outA, "enn_MlpLearnParam version = ", kMlpLearnParamVersion);
  if (outA.ascii()) outA.write('\n');
  ebs_writeField(outA, "learn factor =     ", learnFactorE);
  ebs_writeField(outA, "decay factor =    ", decayFactorE);
  ebs_writeField(outA, "momentum factor = ", momentumFactorE);
  return outA;
}

esm_InStream& enn_MlpLearnParam::read(esm_InStream& inA) {
  enn_LearnParam::read(inA);
  enn_readVersion(inA, "enn_MlpLearnParam version =", kMlpLearnParamVersion, mlpLearnParamRow());
  ebs_readField(inA, "learn factor =", learnFactorE);
  ebs_readField(inA, "decay factor =", decayFactorE);
  ebs_readField(inA, "momentum factor =", momentumFactorE);
  return inA;
}

// ---------------------------------------------------------------------------
// enn_TrainParam

enn_TrainParam::enn_TrainParam(int32 noImproveEpochsA, int32 maxEpochsA, float minErrorA) {
  // rawInit sets the test fraction and shuffle defaults, which init does not touch; init then
  // replaces the three limits.
  rawInit();
  init(noImproveEpochsA, maxEpochsA, minErrorA);
}

enn_TrainParam::enn_TrainParam(const enn_TrainParam& paramA)
    : ert_RefCounter(), ebs_Object(paramA) {
  *this = paramA;
}

enn_TrainParam::enn_TrainParam(const ebs_Object& objectA) : enn_TrainParam() { *this = objectA; }

void enn_TrainParam::rawInit() {
  init(50, 100, 0.0f);
  testFractionE = 0.25f;
  shuffleE = true;
}

void enn_TrainParam::init(int32 noImproveEpochsA, int32 maxEpochsA, float minErrorA) {
  noImproveEpochsE = noImproveEpochsA;
  maxEpochsE = maxEpochsA;
  minErrorE = minErrorA;
}

enn_TrainParam& enn_TrainParam::operator=(const enn_TrainParam& paramA) {
  init(paramA.noImproveEpochsE, paramA.maxEpochsE, paramA.minErrorE);
  testFractionE = paramA.testFractionE;
  shuffleE = paramA.shuffleE;
  return *this;
}

ebs_Object& enn_TrainParam::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, trainParamRow(),
                      "ebs_Object& enn_TrainParam::operator=( const ebs_Object& objectA )");
}

bool enn_TrainParam::operator==(const ebs_Object& objectA) const {
  // The class id is compared before the cast, so the cast is reached only for an object that
  // reports the enn_TrainParam row.
  if (pid().id() != objectA.pid().id()) return false;
  const enn_TrainParam& other = dynamic_cast<const enn_TrainParam&>(objectA);
  return noImproveEpochsE == other.noImproveEpochsE && maxEpochsE == other.maxEpochsE &&
         minErrorE == other.minErrorE && testFractionE == other.testFractionE &&
         shuffleE == other.shuffleE;
}

const ebs_ClassId& enn_TrainParam::pid() const { return trainParamRow(); }

esm_OutStream& enn_TrainParam::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  // The version goes through ebs_version, the same call that read uses to learn which version a
  // record has.
  ebs_version(outA, trainParamRow(), kTrainParamVersion, false);
  ebs_writeField(outA, "no improve epochs = ", noImproveEpochsE);
  ebs_writeField(outA, "max epochs =        ", maxEpochsE);
  ebs_writeField(outA, "min error =         ", minErrorE);
  ebs_writeField(outA, "test fraction =     ", testFractionE);
  ebs_writeField(outA, "shuffle =           ", shuffleE);
  return outA;
}

esm_InStream& enn_TrainParam::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  int32 version = ebs_version(inA, trainParamRow(), kTrainParamVersion, false);
  ebs_readField(inA, "no improve epochs =", noImproveEpochsE);
  ebs_readField(inA, "max epochs =", maxEpochsE);
  ebs_readField(inA, "min error =", minErrorE);
  // For a record of version 100, the test fraction and shuffle keep the values this object held
  // before the read, for example 0.25 and true for a newly constructed one.
  if (version >= 101) {
    ebs_readField(inA, "test fraction =", testFractionE);
    ebs_readField(inA, "shuffle =", shuffleE);
  }
  return inA;
}

bool enn_TrainParam::terminate(int32 epochA, float errorA, int32 noImproveA) const {
  // With the default limit 100, epoch 100 continues and epoch 101 stops; a negative limit skips
  // this test.
  if (maxEpochsE >= 0 && epochA > maxEpochsE) return true;
  // The comparison is minimum > error, so a NaN error compares false and never stops the loop
  // here.
  if (minErrorE > errorA) return true;
  // With the default limit 50, the loop stops at the 51st epoch without improvement.
  return noImproveEpochsE >= 0 && noImproveA > noImproveEpochsE;
}
