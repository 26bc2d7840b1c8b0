/*
 * Gives the abstract classifier interfaces vcl_BinClassifier, vcl_MultiClassifier and vcl_Switch
 * their class identity and checked assignment, and implements vcl_BinSwitch. vcl_Switch's process
 * overloads pass work downward: the three-argument form drops the float, the two-argument form
 * drops the image, and the graph-only base throws. A subclass that overrides only the graph-only
 * form is therefore reachable through all three. vcl_BinSwitch holds a processor reference and a
 * decision value and turns the processor's result into 0 or 1. It is streamed after the ebs_Object
 * base with version 1.00.
 */
#include "vision/zendrik_legacy/vcl/Classifier.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vcl/ClassRegistry.h"
#include "vision/zendrik_legacy/vcl/ClassRows.h"

namespace {

const ebs_ClassId& switchRow() { return vcl_classIdArrG[0x005]; }
const ebs_ClassId& binSwitchRow() { return vcl_classIdArrG[0x006]; }

constexpr int32 kClassifierVersion = 100;

// The decision of a switch over a switch: 1 when the value equals the
// decision rounded to the nearest integer, ties to even.
int matches(int valueA, float decisionA) {
  // With a decision of 2.5, a value of 2 gives 1 and a value of 3 gives 0; a decision of 2.4 also
  // matches 2.
  return static_cast<float>(valueA) == nearbyintf(decisionA) ? 1 : 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Interfaces

ebs_Object& vcl_BinClassifier::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<vcl_BinClassifier>(
      *this, objectA, vcl_binClassifierRow(),
      "ebs_Object& vcl_BinClassifier::operator=( const ebs_Object& objectA ) ");
}

bool vcl_BinClassifier::operator==(const ebs_Object& objectA) const {
  // Only the class of objectA is tested, so any object of this class or a derived one compares
  // equal, whatever its fields hold.
  return objectA.pid().is(vcl_binClassifierRow());
}

const ebs_ClassId& vcl_BinClassifier::pid() const { return vcl_binClassifierRow(); }

ebs_Object& vcl_MultiClassifier::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<vcl_MultiClassifier>(
      *this, objectA, vcl_multiClassifierRow(),
      "ebs_Object& vcl_MultiClassifier::operator=( const ebs_Object& objectA ) ");
}

bool vcl_MultiClassifier::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(vcl_multiClassifierRow());
}

const ebs_ClassId& vcl_MultiClassifier::pid() const { return vcl_multiClassifierRow(); }

ebs_Object& vcl_Switch::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<vcl_Switch>(*this, objectA, switchRow(),
                                  "ebs_Object& vcl_Switch::operator=( const ebs_Object& objectA ) ");
}

bool vcl_Switch::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(switchRow());
}

const ebs_ClassId& vcl_Switch::pid() const { return switchRow(); }

ebs_String vcl_Switch::name(int) const { return ebs_String(""); }

int vcl_Switch::process(const egp_SpatialGraph&) const {
  // pid() is virtual, so the message names the concrete class that lacks an override.
  throw ert_Error("%s:\nfunction is not available in %s",
                  "int32 vcl_Switch::process( const egp_SpatialGraph& graphA ) const",
                  pid().name());
}

int vcl_Switch::process(const eim_Image&, const egp_SpatialGraph& graphA) const {
  return process(graphA);
}

int vcl_Switch::process(const eim_Image& imageA, const egp_SpatialGraph& graphA, float) const {
  return process(imageA, graphA);
}

// ---------------------------------------------------------------------------
// vcl_BinSwitch

vcl_BinSwitch::vcl_BinSwitch(const vcl_BinSwitch& switchA) : vcl_BinSwitch() {
  *this = switchA;
}

vcl_BinSwitch::vcl_BinSwitch(const ebs_Object& objectA) : vcl_BinSwitch() { *this = objectA; }

ebs_Object& vcl_BinSwitch::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<vcl_BinSwitch>(
      *this, objectA, binSwitchRow(),
      "ebs_Object& vcl_BinSwitch::operator=( const ebs_Object& objectA ) ");
}

vcl_Switch& vcl_BinSwitch::operator=(const vcl_Switch& switchA) {
  // Sends switch assignment through the class-checked ebs_Object path.
  operator=(static_cast<const ebs_Object&>(switchA));
  return *this;
}

vcl_BinSwitch& vcl_BinSwitch::operator=(const vcl_BinSwitch& switchA) {
  if (this == &switchA) return *this;
  processorE = switchA.processorE;
  decisionE = switchA.decisionE;
  return *this;
}

const ebs_ClassId& vcl_BinSwitch::pid() const { return binSwitchRow(); }

esm_OutStream& vcl_BinSwitch::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  // The version record follows the base record; read consumes the fields in the same order.
  ebs_version(outA, pid(), kClassifierVersion, true);
  ebs_writeField(outA, "processor = ", processorE);
  ebs_writeField(outA, "decision =  ", decisionE);
  return outA;
}

esm_InStream& vcl_BinSwitch::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kClassifierVersion, true);
  ebs_readField(inA, "processor =", processorE);
  ebs_readField(inA, "decision =", decisionE);
  return inA;
}

int vcl_BinSwitch::process(const egp_SpatialGraph& graphA) const {
  static const char kFunction[] =
      "int32 vcl_BinSwitch::process( const egp_SpatialGraph& graphA ) const";
  if (processorE.empty()) throw ert_Error("%s:\nprocessor is missing", kFunction);
  // The graph-only path accepts only nested switches; a vcl_BinClassifier processor raises
  // "unhandled processor" here because it needs the image.
  const vcl_Switch* inner = ebs_objectAs<vcl_Switch>(*processorE.ptr(), switchRow());
  if (inner == nullptr) {
    throw ert_Error("%s:\nunhandled processor '%s'", kFunction, processorE.ptr()->pid().name());
  }
  return matches(inner->process(graphA), decisionE);
}

int vcl_BinSwitch::process(const eim_Image& imageA, const egp_SpatialGraph& graphA) const {
  static const char kFunction[] =
      "int32 vcl_BinSwitch::process( const eim_Image& imageA, const egp_SpatialGraph& graphA ) "
      "const";
  if (processorE.empty()) throw ert_Error("%s:\nprocessor is missing", kFunction);
  const ebs_Object& processor = *processorE.ptr();
  // Nested switches are tried before binary classifiers, so a processor of either class is
  // resolved by the first test it passes.
  if (const vcl_Switch* inner = ebs_objectAs<vcl_Switch>(processor, switchRow())) {
    return matches(inner->process(imageA, graphA), decisionE);
  }
  if (const vcl_BinClassifier* classifier =
          ebs_objectAs<vcl_BinClassifier>(processor, vcl_binClassifierRow())) {
    // The threshold is inclusive: with a decision of 0.5, a confidence of 0.5 gives 1 and 0.49
    // gives 0.
    return classifier->process(imageA, graphA) >= decisionE ? 1 : 0;
  }
  throw ert_Error("%s:\nunhandled processor '%s'", kFunction, processor.pid().name());
}
