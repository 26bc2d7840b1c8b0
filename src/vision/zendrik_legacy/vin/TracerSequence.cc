/*
 * Runs a group of tracers as one tracer. The members sit in an object array, and each is checked
 * to be a vlf_Tracer when init or a record supplies it. Calls are forwarded to the members in
 * array order, and evaluate stops early on a nonzero return. The shared data field reaches the
 * members only through update, which assignment and init call after the members are in place.
 */
#include "vision/zendrik_legacy/vin/TracerSequence.h"

#include "vision/zendrik_legacy/vin/ClassRows.h"
#include "vision/zendrik_legacy/vin/Records.h"
#include "vision/zendrik_legacy/vin/TracerParts.h"

namespace {

constexpr int32 kSequenceVersion = 101;

const char* const kSequenceRead = "esm_InStream& vin_TracerSequence::read( esm_InStream& inA )";

// Every element holds a vlf_Tracer, else ert_Error naming functionA.
void checkMembers(const ebs_ObjectArr& arrA, const char* functionA) {
  // Checks run in index order, so the error names the lowest bad index; an empty array passes.
  for (int32 i = 0; i < arrA.size(); ++i) {
    const ebs_Object* member = arrA[i].ptr();
    // Tested before the cast so that an empty slot gets its own message instead of the
    // class-mismatch one.
    if (member == nullptr) throw ert_Error("%s:\ntracer %i is empty", functionA, i);
    if (dynamic_cast<const vlf_Tracer*>(member) == nullptr) {
      throw ert_Error("%s:\ntracer %i of class '%s' is no vlf_Tracer", functionA, i,
                      member->pid().name());
    }
  }
}

}  // namespace

// Both constructors go through assignment, so a copy also runs update() and its members see the
// copied shared data.
vin_TracerSequence::vin_TracerSequence(const vin_TracerSequence& sequenceA)
    : ert_RefCounter(), vlf_Tracer(sequenceA) {
  *this = sequenceA;
}

vin_TracerSequence::vin_TracerSequence(const ebs_Object& objectA) { *this = objectA; }

vin_TracerSequence::~vin_TracerSequence() {
  sharedDataE.free();
  tracerArrE.free();
}

ebs_Object& vin_TracerSequence::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, vin_tracerSequenceRow(),
                      "ebs_Object& vin_TracerSequence::operator=( const ebs_Object& objectA ) ");
}

vlf_Tracer& vin_TracerSequence::operator=(const vlf_Tracer& tracerA) {
  // Goes through the generic assignment so that an object of the wrong class is refused with the
  // same error as any other ebs_Object.
  operator=(static_cast<const ebs_Object&>(tracerA));
  return *this;
}

vin_TracerSequence& vin_TracerSequence::operator=(const vin_TracerSequence& sequenceA) {
  if (this == &sequenceA) return *this;
  tracerArrE = sequenceA.tracerArrE;
  refGraphRefE = sequenceA.refGraphRefE;
  specsRefE = sequenceA.specsRefE;
  sampleSizeE = sequenceA.sampleSizeE;
  sharedDataE = sequenceA.sharedDataE;
  // Must follow the copies of both the members and the shared data, since update hands the new
  // shared data to the new members.
  update();
  return *this;
}

const ebs_ClassId& vin_TracerSequence::pid() const { return vin_tracerSequenceRow(); }

esm_OutStream& vin_TracerSequence::write(esm_OutStream& outA) const {
  return vin_writeRecord(outA, *this, kSequenceVersion,
                         [](auto& sA, auto fieldA) { fieldsOf(sA, fieldA); });
}

esm_InStream& vin_TracerSequence::read(esm_InStream& inA) {
  vin_readRecord(
      inA, *this, kSequenceVersion, [](auto& sA, auto fieldA) { fieldsOf(sA, fieldA); },
      [](const vin_TracerSequence& sequenceA) {
        checkMembers(sequenceA.tracerArrE, kSequenceRead);
      });
  return inA;
}

void vin_TracerSequence::free() {
  tracerArrE.free();
  refGraphRefE.free();
  specsRefE.free();
}

void vin_TracerSequence::update() {
  // An empty reference registers nothing, and no member is called.
  if (!sharedDataE.empty()) registerShared(*sharedDataE.ptr());
}

void vin_TracerSequence::init(const ebs_ObjectArr& tracerArrA) {
  checkMembers(tracerArrA, "void vin_TracerSequence::init( const ebs_ObjectArr& tracerArrA )");
  // Assigned only after every element passed, so a refused array leaves the old members in place.
  tracerArrE = tracerArrA;
  update();
}

vlf_Tracer& vin_TracerSequence::member(int32 indexA) const {
  // Has no null or cast check of its own; it relies on every element having passed checkMembers
  // when it was stored.
  return *dynamic_cast<vlf_Tracer*>(tracerArrE[indexA].ptr());
}

const vlf_Tracer& vin_TracerSequence::tracer(int32 indexA) const { return member(indexA); }

void vin_TracerSequence::getRefGraph(egp_SpatialGraph& graphA) const {
  vin_copyHeld(refGraphRefE, graphA, "ref graph", vin_GET_REF_GRAPH_FORM, *this);
}

void vin_TracerSequence::getSpecs(vlf_Specs& specsA) const {
  vin_copyHeld(specsRefE, specsA, "specs", vin_GET_SPECS_FORM, *this);
}

int32 vin_TracerSequence::evaluate(const eim_ByteImage& imageA, vlf_WayPoint& wayPointA) const {
  for (int32 i = 0; i < tracerArrE.size(); ++i) {
    // A member returning nonzero stops the loop, so later members never see this way point.
    if (member(i).evaluate(imageA, wayPointA) != 0) break;
  }
  // The result is the way point's status field, not the last member's return value.
  return wayPointA.statusE;
}

void vin_TracerSequence::initTiling(const eim_ByteImage& imageA, int32 x0A, int32 y0A, int32 xStepA,
                                    int32 yStepA, int32 xStepsA, int32 yStepsA) {
  for (int32 i = 0; i < tracerArrE.size(); ++i) {
    member(i).initTiling(imageA, x0A, y0A, xStepA, yStepA, xStepsA, yStepsA);
  }
}

void vin_TracerSequence::registerShared(const ebs_Object& sharedA) {
  for (int32 i = 0; i < tracerArrE.size(); ++i) member(i).registerShared(sharedA);
}

void vin_TracerSequence::clearShared(const ebs_Object& sharedA) {
  for (int32 i = 0; i < tracerArrE.size(); ++i) member(i).clearShared(sharedA);
}
