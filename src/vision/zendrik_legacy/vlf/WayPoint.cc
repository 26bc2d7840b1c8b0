/*
 * Keeps one point of a path: its position, activity, stage, status, confidence, scale, and roll,
 * tilt and pan, written and read as a versioned block record. Reading fills a copy and assigns it
 * only at the end, so a read that throws leaves the object as it was. reset clears the position
 * and the evaluation values, but refuses while valueStackE holds entries. vlf_WayPointScratch pops
 * from its stack, when destroyed, whatever lies beyond depthE.
 */
#include "vision/zendrik_legacy/vlf/WayPoint.h"

#include "vision/zendrik_legacy/ebs/BlockRecord.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"

namespace {

const ebs_ClassId& wayPointRow() { return vlf_classIdArrG[32]; }

constexpr int32 kWayPointVersion = 100;

}  // namespace

vlf_WayPoint::vlf_WayPoint(const vlf_WayPoint& wayPointA) : vlf_WayPoint() { *this = wayPointA; }

vlf_WayPoint::vlf_WayPoint(const ebs_Object& objectA) : vlf_WayPoint() { *this = objectA; }

ebs_Object& vlf_WayPoint::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, wayPointRow(),
                      "ebs_Object& vlf_WayPoint::operator=( const ebs_Object& objectA ) ");
}

bool vlf_WayPoint::operator==(const ebs_Object& objectA) const {
  // Only the other object's class id is checked, with is() against the way-point row. No field
  // value is compared.
  return objectA.pid().is(wayPointRow());
}

const ebs_ClassId& vlf_WayPoint::pid() const { return wayPointRow(); }

vlf_WayPoint& vlf_WayPoint::operator=(const vlf_WayPoint& wayPointA) {
  // The nine fields are copied one by one. valueStackE is not copied, so the target keeps its own
  // stack.
  if (this == &wayPointA) return *this;
  posE = wayPointA.posE;
  activityE = wayPointA.activityE;
  stageE = wayPointA.stageE;
  statusE = wayPointA.statusE;
  confidenceE = wayPointA.confidenceE;
  lScaleE = wayPointA.lScaleE;
  rollE = wayPointA.rollE;
  tiltE = wayPointA.tiltE;
  panE = wayPointA.panE;
  return *this;
}

esm_OutStream& vlf_WayPoint::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kWayPointVersion, true);
  // The nine fields are written inside a block, in the same order the binary read expects.
  ebs_beginBlock(outA);
  ebs_writeField(outA, "pos =        ", posE);
  ebs_writeField(outA, "activity =   ", activityE);
  ebs_writeField(outA, "stage =      ", stageE);
  ebs_writeField(outA, "status =     ", statusE);
  ebs_writeField(outA, "confidence = ", confidenceE);
  ebs_writeField(outA, "l scale =    ", lScaleE);
  ebs_writeField(outA, "roll =       ", rollE);
  ebs_writeField(outA, "tilt =       ", tiltE);
  ebs_writeField(outA, "pan =        ", panE);
  ebs_endBlock(outA);
  return outA;
}

esm_InStream& vlf_WayPoint::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kWayPointVersion, true);
  // The fields are read into a copy, so a field that fails to parse throws before *this changes.
  vlf_WayPoint next(*this);
  // Text records find each field by its name inside the block. Binary records rely on the order
  // that write uses.
  if (inA.ascii()) {
    ebs_readBlock(inA, [&] {
      ebs_readBlockField(inA, "pos", next.posE);
      ebs_readBlockField(inA, "activity", next.activityE);
      ebs_readBlockField(inA, "stage", next.stageE);
      ebs_readBlockField(inA, "status", next.statusE);
      ebs_readBlockField(inA, "confidence", next.confidenceE);
      ebs_readBlockField(inA, "l scale", next.lScaleE);
      ebs_readBlockField(inA, "roll", next.rollE);
      ebs_readBlockField(inA, "tilt", next.tiltE);
      ebs_readBlockField(inA, "pan", next.panE);
    });
  } else {
    next.posE.read(inA);
    inA.read(next.activityE);
    inA.read(next.stageE);
    inA.read(next.statusE);
    inA.read(next.confidenceE);
    inA.read(next.lScaleE);
    inA.read(next.rollE);
    inA.read(next.tiltE);
    inA.read(next.panE);
  }
  *this = next;
  return inA;
}

void vlf_WayPoint::reset() {
  if (valueStackE.size() > 0) {
    throw ert_Error("%s:\nattempting to reset while objects are on stack",
                    "void vlf_WayPoint::reset()");
  }
  // reset(posA) checks the stack again, so both overloads refuse in the same way.
  reset(ets_Float2DVec());
}

void vlf_WayPoint::reset(const ets_Float2DVec& posA) {
  if (valueStackE.size() > 0) {
    throw ert_Error("%s:\nattempting to reset while objects are on stack",
                    "void vlf_WayPoint::reset( const ets_Float2DVec& posA )");
  }
  // Only the position and the four evaluation values are cleared. lScaleE, rollE, tiltE and panE
  // keep their values.
  posE = posA;
  activityE = 0.0f;
  stageE = 0;
  statusE = 0;
  confidenceE = 0.0f;
}

vlf_WayPointScratch::~vlf_WayPointScratch() {
  // Pops only the entries that lie beyond depthE. When the stack is at or below that depth,
  // nothing is popped.
  const int32 pushed = stackE.size() - depthE;
  if (pushed > 0) stackE.pop(pushed);
}
