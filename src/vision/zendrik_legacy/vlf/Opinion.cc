/*
 * Holds the cascade opinion record: class-checked assignment and equality, the versioned record
 * that writes the shared values and then hit, and the ranking value of a finished evaluation.
 * vlf_Opinion's read and write delegate the five shared fields to readValues and writeValues, so
 * both must keep the same order.
 */
#include "vision/zendrik_legacy/vlf/Opinion.h"

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/SpecialFunctions.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"

namespace {

const ebs_ClassId& opinionRow() { return vlf_classIdArrG[3]; }

constexpr int32 kOpinionVersion = 100;

}  // namespace

// Builds the bases from the source, then the assignment copies the values and hit again.
vlf_Opinion::vlf_Opinion(const vlf_Opinion& opinionA)
    : ert_RefCounter(), ebs_Object(opinionA), vlf_OpinionValues(opinionA) {
  *this = opinionA;
}

vlf_Opinion::vlf_Opinion(const ebs_Object& objectA) : vlf_Opinion() { *this = objectA; }

ebs_Object& vlf_Opinion::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, opinionRow(),
                      "ebs_Object& vlf_Opinion::operator=( const ebs_Object& objectA ) ");
}

// Compares only the class, so two opinions with different values are still equal.
bool vlf_Opinion::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(opinionRow());
}

const ebs_ClassId& vlf_Opinion::pid() const { return opinionRow(); }

vlf_Opinion& vlf_Opinion::operator=(const vlf_Opinion& opinionA) {
  // hit is copied after the shared values.
  vlf_OpinionValues::operator=(opinionA);
  hitE = opinionA.hitE;
  return *this;
}

esm_OutStream& vlf_Opinion::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kOpinionVersion, true);
  writeValues(outA);
  ebs_writeField(outA, "hit = ", hitE);
  return outA;
}

esm_InStream& vlf_Opinion::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kOpinionVersion, true);
  readValues(inA);
  ebs_readField(inA, "hit =", hitE);
  return inA;
}

void vlf_OpinionValues::writeValues(esm_OutStream& outA) const {
  ebs_writeField(outA, "activity =   ", activityE);
  ebs_writeField(outA, "stage =      ", stageE);
  ebs_writeField(outA, "stages =     ", stagesE);
  ebs_writeField(outA, "status =     ", statusE);
  ebs_writeField(outA, "confidence = ", confidenceE);
}

void vlf_OpinionValues::readValues(esm_InStream& inA) {
  ebs_readField(inA, "activity =", activityE);
  ebs_readField(inA, "stage =", stageE);
  ebs_readField(inA, "stages =", stagesE);
  ebs_readField(inA, "status =", statusE);
  ebs_readField(inA, "confidence =", confidenceE);
}

double vlf_OpinionValues::globalConfidence() const {
  double base = statusE > 0 ? static_cast<double>(stagesE) : static_cast<double>(stageE);
  // Because the tanh term lies in (-0.5, 0.5), the result stays in (base, base + 1), so one more
  // stage always outranks any confidence. For example, status 1 with stages 5 and confidence 0
  // gives 5.5, and status 0 with stage 3 and confidence 2000 gives about 3 + 0.5 + 0.381 = 3.881.
  return base + 0.5 + 0.5 * ebs_tanhHalf(confidenceE * 0.001f);
}
