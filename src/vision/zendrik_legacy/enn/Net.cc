/*
 * Supplies the default behaviour of the network, node and layer interfaces, along with the helpers
 * that trainers share. Assignment from an ebs_Object goes through acceptInterface with the class's
 * row, and equality compares class ids only. The paint, recall, learn and weighted batchLearn
 * defaults throw an ert_Error whose text takes the runtime class name from pid(). The unweighted
 * batchLearn forms build 1/n weights and call the weighted virtual forms, so a subclass that
 * overrides only the weighted forms serves both. enn_ccError reads samples through enn_getElement,
 * which dispatches on a set's exact class id, and scores them through the virtual activity.
 */
#include "vision/zendrik_legacy/enn/Net.h"

#include "vision/zendrik_legacy/ebs/EnumNames.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/ObjectList.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/enn/ClassRows.h"
#include "vision/zendrik_legacy/ets/FloatVecArr.h"

namespace {

// Written by enn_Net::write and the highest version enn_Net::read accepts; a stored 102 is
// rejected, while a stored 100 additionally carries a tag that read consumes.
constexpr int32 kNetVersion = 101;

// The single table behind both enn_string and enn_activatorType, so that name-to-value and
// value-to-name lookups cannot disagree.
const ebs_EnumName kActivatorNames[] = {
    {enn_S_ACTIVATOR, "enn_S_ACTIVATOR"},
    {enn_Z_ACTIVATOR, "enn_Z_ACTIVATOR"},
};

// The 1/n weights of n samples (1/n in double, stored as float).
ebs_FloatArr uniformWeights(int32 countA) {
  ebs_FloatArr weights;
  weights.size(countA, false);
  // The division is done in double before narrowing; n = 4 gives 0.25f per sample and n = 3 gives
  // 1/3 rounded to float. With n = 0 the loop body never runs, so no division by zero is evaluated
  // and the result is empty.
  for (int32 i = 0; i < countA; ++i) weights[i] = static_cast<float>(1.0 / countA);
  return weights;
}

}  // namespace

// ---------------------------------------------------------------------------
// enn_Net

ebs_Object& enn_Net::operator=(const ebs_Object& objectA) {
  // acceptInterface rejects any object whose class is not netRow or derived from it and throws an
  // error naming both classes; on success nothing is copied, because enn_Net holds no fields.
  return acceptInterface(*this, objectA, netRow(),
                         "ebs_Object& enn_Net::operator=( const ebs_Object& objectA )");
}

bool enn_Net::operator==(const ebs_Object& objectA) const {
  // Subclasses that do not override this inherit class-only equality, so differing weights never
  // make two networks of one class unequal.
  return pid().id() == objectA.pid().id();
}

const ebs_ClassId& enn_Net::pid() const { return netRow(); }

esm_OutStream& enn_Net::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  // The base object record is written first and the version after it, so every derived network's
  // data follows this version in the stream.
  ebs_version(outA, netRow(), kNetVersion, true);
  return outA;
}

esm_InStream& enn_Net::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  int32 version = ebs_version(inA, netRow(), kNetVersion, true);
  // A 1.00 record has a tag string after the version; in text mode the key "tag =" comes first.
  if (version == 100) {
    if (inA.ascii()) inA.check("tag =");
    ebs_String tag;
    // The tag is read into a local and dropped; it still has to be consumed, or the subclass would
    // start reading its fields from the tag bytes.
    tag.readBlock(inA);
  }
  return inA;
}

void enn_Net::paint(const egr_Graphics&, int32, int32) const {
  throw ert_Error("enn_Net::paint( const egr_Graphics&, int32, int32 ): not implemented");
}

void enn_Net::paint(const egr_Graphics&, int32, int32, int32, int32) const {
  throw ert_Error(
      "enn_Net::paint( const egr_Graphics&, int32, int32, int32, int32 ): not implemented");
}

const ebs_FloatArr& enn_Net::recall(const ebs_Object&) const {
  // pid() is virtual, so the message names the most derived class, for example enn_MlpNode rather
  // than enn_Net.
  throw ert_Error(
      "const ebs_FloatArr& enn_NetPtr::recall( const ebs_Object& inObjA ) const:\nThis function "
      "is not available in %s",
      pid().name());
}

float enn_Net::activity(const ebs_Object& inObjA) const {
  // recall is virtual, so when a subclass does not override it, this call throws recall's own
  // error instead of the "no outputs" one.
  const ebs_FloatArr& outputs = recall(inObjA);
  // Checked before indexing, because an empty output vector has no element 0.
  if (outputs.size() == 0) {
    throw ert_Error("float enn_Net::activity( const ebs_Object& inObjA ) const:\n%s has no outputs",
                    pid().name());
  }
  return outputs[0];
}

const ebs_FloatArr& enn_Net::learn(const ebs_Object&, const ebs_FloatArr&, const enn_LearnParam&) {
  throw ert_Error(
      "const ebs_FloatArr& enn_Net::learn( ... ) const:\nThis function is not available in %s",
      pid().name());
}

float enn_Net::learn(const ebs_Object&, float, const enn_LearnParam&) {
  throw ert_Error(
      "const ebs_FloatArr& enn_Net::learn( ... ) const:\nThis function is not available in %s",
      pid().name());
}

float enn_Net::batchLearn(const ebs_Object& inObjA, const ebs_FloatArrArr& refArrArrA,
                          const ebs_Object& learnParamA) {
  // n is the number of reference rows; 4 rows give weights 0.25 each. The weighted form is reached
  // even when n is 0.
  return batchLearn(inObjA, refArrArrA, uniformWeights(refArrArrA.size()), learnParamA);
}

float enn_Net::batchLearn(const ebs_Object& inObjA, const ebs_FloatArr& refActivityArrA,
                          const ebs_Object& learnParamA) {
  // One weight per scalar reference, for example 2 references give 0.5 and 0.5.
  return batchLearn(inObjA, refActivityArrA, uniformWeights(refActivityArrA.size()), learnParamA);
}

float enn_Net::batchLearn(const ebs_Object&, const ebs_FloatArrArr&, const ebs_FloatArr&,
                          const ebs_Object&) {
  throw ert_Error(
      "float enn_Net::batchLearn( const ebs_Object& inObjA, const ebs_FloatArrArr& refArrArrA, "
      "const ebs_FloatArr& weightArrA, const enn_LearnParam& learnParamA ):\nFunction is not "
      "available in %s",
      pid().name());
}

float enn_Net::batchLearn(const ebs_Object&, const ebs_FloatArr&, const ebs_FloatArr&,
                          const ebs_Object&) {
  throw ert_Error(
      "float enn_Net::batchLearn( const ebs_Object& inObjA, const ebs_FloatArr& refActivityArrA, "
      "const ebs_FloatArr& weightArrA, const enn_LearnParam& learnParamA ):\nFunction is not "
      "available in %s",
      pid().name());
}

// ---------------------------------------------------------------------------
// enn_Node

ebs_Object& enn_Node::operator=(const ebs_Object& objectA) {
  // Same check as enn_Net's, but against nodeRow, so a net that is not a node is refused.
  return acceptInterface(*this, objectA, nodeRow(),
                         "ebs_Object& enn_Node::operator=( const ebs_Object& objectA )");
}

const ebs_ClassId& enn_Node::pid() const { return nodeRow(); }

// Calls ebs_Object::write rather than enn_Net::write, so a node record carries no 1.01 network
// version; read below must mirror this or the two would fall out of step.
esm_OutStream& enn_Node::write(esm_OutStream& outA) const { return ebs_Object::write(outA); }

esm_InStream& enn_Node::read(esm_InStream& inA) { return ebs_Object::read(inA); }

void enn_Node::paint(const egr_Graphics&, int32, int32) const {
  throw ert_Error("enn_Node::paint( const egr_Graphics&, int32, int32 ): not implemented");
}

void enn_Node::paint(const egr_Graphics&, int32, int32, int32, int32) const {
  throw ert_Error(
      "enn_Node::paint( const egr_Graphics&, int32, int32, int32, int32 ): not implemented");
}

// ---------------------------------------------------------------------------
// enn_Layer

ebs_Object& enn_Layer::operator=(const ebs_Object& objectA) {
  // Checked against layerRow; enn_Layer derives from ebs_Object, not enn_Net, so networks are
  // refused here.
  return acceptInterface(*this, objectA, layerRow(),
                         "ebs_Object& enn_Layer::operator=( const ebs_Object& objectA )");
}

bool enn_Layer::operator==(const ebs_Object& objectA) const {
  return pid().id() == objectA.pid().id();
}

const ebs_ClassId& enn_Layer::pid() const { return layerRow(); }

void enn_Layer::paint(const egr_Graphics&, int32, int32) const {
  throw ert_Error("enn_Layer::paint( const egr_Graphics&, int32, int32 ): not implemented");
}

void enn_Layer::paint(const egr_Graphics&, int32, int32, int32, int32) const {
  throw ert_Error(
      "enn_Layer::paint( const egr_Graphics&, int32, int32, int32, int32 ): not implemented");
}

// ---------------------------------------------------------------------------
// Sample sets and the classification error

const ebs_Object& enn_getElement(const ebs_Object& arrA, int32 indexA) {
  const char* function = "const ebs_Object& enn_getElement( const ebs_Object& arrA, int32 indexA )";
  uint32 id = arrA.pid().id();
  // Dispatch is on the exact class id, not derivation, so a class derived from one of the four
  // listed falls through to the throw at the end.
  if (id == floatArrArrRow().id()) {
    const ebs_FloatArrArr& set = dynamic_cast<const ebs_FloatArrArr&>(arrA);
    // Explicit bounds check for the two array types that are indexed directly with operator[].
    ebs_checkPosition(indexA, set.size(), function);
    return set[indexA];
  }
  if (id == objectListRow().id()) return dynamic_cast<const ebs_ObjectList&>(arrA).object(indexA);
  if (id == objectArrRow().id()) return dynamic_cast<const ebs_ObjectArr&>(arrA).object(indexA);
  if (id == floatVecArrRow().id()) {
    const ets_FloatVecArr& set = dynamic_cast<const ets_FloatVecArr&>(arrA);
    ebs_checkPosition(indexA, set.size(), function);
    return set[indexA];
  }
  throw ert_Error("%s:\narrA (%s) is not a recognized array type", function, arrA.pid().name());
}

float enn_ccError(const enn_Net& netA, const ebs_Object& inObjA, const ebs_FloatArr& refArrA,
                  const ebs_FloatArr& weightArrA, float thresholdA) {
  // More weights than references is allowed; the extra weights are ignored.
  if (weightArrA.size() < refArrA.size()) {
    throw ert_Error(
        "float enn_ccError( const enn_Net& netA, const ebs_Object& inObjA, const ebs_FloatArr& "
        "refArrA, const ebs_FloatArr& weightArrA, float thresholdA ):\n%i weights for %i "
        "references",
        weightArrA.size(), refArrA.size());
  }
  float error = 0.0f;
  // inObjA must hold at least refArrA.size() samples, otherwise enn_getElement throws partway
  // through the sum.
  for (int32 i = 0; i < refArrA.size(); ++i) {
    float activity = netA.activity(enn_getElement(inObjA, i));
    // Compares which side of the threshold each value falls on; with threshold 0.5, activity 0.5
    // and reference 1 give false vs true, so the sample's weight is added, while activity 0.7 and
    // reference 1 add nothing. A NaN activity compares false and therefore counts as below.
    if ((thresholdA < activity) != (thresholdA < refArrA[i])) error += weightArrA[i];
  }
  return error;
}

// ---------------------------------------------------------------------------
// Activator kinds

ebs_String enn_string(enn_ActivatorType typeA) {
  // Values outside the table, for example 0, yield nullptr.
  const char* name = ebs_enumName(kActivatorNames, typeA);
  if (name == nullptr) {
    throw ert_Error("enn_string( enn_ActivatorType ): invalid type number '%i'",
                    static_cast<int>(typeA));
  }
  return ebs_String(name);
}

enn_ActivatorType enn_activatorType(ebs_String stringA) {
  int32 value = 0;
  // The match is exact and case-sensitive; on success value holds 1 or 2 from the table.
  if (!ebs_enumValue(kActivatorNames, stringA.cStr(), value)) {
    throw ert_Error("enn_activatorType( ebs_String stringA ): invalid string '%s'", stringA.cStr());
  }
  return static_cast<enn_ActivatorType>(value);
}

esm_OutStream& operator<<(esm_OutStream& outA, enn_ActivatorType typeA) {
  enn_string(typeA).write(outA);
  return outA;
}

esm_InStream& operator>>(esm_InStream& inA, enn_ActivatorType& typeA) {
  ebs_String word;
  word.readWord(inA);
  typeA = enn_activatorType(word);
  return inA;
}

void enn_skipActivatorType(esm_InStream& inA) {
  if (inA.ascii()) {
    inA.check("activator type =");
    enn_ActivatorType kind;
    // Reading through operator>> also validates the name, so an unknown kind throws even though
    // the value is discarded.
    inA >> kind;
    return;
  }
  char kind[4];
  // In binary the kind is taken as 4 raw bytes and discarded; a short read reports a parse error
  // rather than leaving the stream misaligned.
  if (inA.read(static_cast<void*>(kind), 1, 4) != 4) inA.parseError("activator type expected");
}
