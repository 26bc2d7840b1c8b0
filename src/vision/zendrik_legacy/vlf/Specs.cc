/*
 * Defines a head pose (three angles, their tolerated deviations, and translation and scale
 * deviations) and a cascade feature's specs, which add a reference distance to the pose.
 * vlf_normalizedAngle brings angles into [-180, 180]; rotate and rollOverlap rely on it. vlf_Specs
 * streams its version header, then the pose fields through writePose and readPose, then the
 * reference distance.
 */
#include "vision/zendrik_legacy/vlf/Specs.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"

namespace {

// The one class id row that pid, operator== and the ebs_Object assignment all use.
const ebs_ClassId& specsRow() { return vlf_classIdArrG[12]; }

// Written on every write; reading a version below 101 skips the reference distance, which keeps
// its current value.
constexpr int32 kSpecsVersion = 101;

// Beyond this many degrees whole turns are taken off by fmod first, so that
// an angle read from a file cannot keep the turn loops busy.
constexpr float kManyTurns = 360.0f * 64.0f;

}  // namespace

float vlf_normalizedAngle(float angleA) {
  float angle = angleA;
  // fmod keeps the sign, so both loops still run afterwards. For example, 23100 becomes 60 here,
  // and -190 becomes 170 in the second loop.
  if (std::fabs(angle) > kManyTurns) angle = std::fmod(angle, 360.0f);
  while (angle > 180.0f) angle -= 360.0f;
  while (angle < -180.0f) angle += 360.0f;
  return angle;
}

// Runs through the virtual vlf_Specs assignment, so the pose and refDistanceE are both copied.
vlf_Specs::vlf_Specs(const vlf_Specs& specsA)
    : ert_RefCounter(), ebs_Object(specsA), vlf_Pose(specsA) {
  *this = specsA;
}

vlf_Specs::vlf_Specs(const ebs_Object& objectA) : vlf_Specs() { *this = objectA; }

ebs_Object& vlf_Specs::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, specsRow(),
                      "ebs_Object& vlf_Specs::operator=( const ebs_Object& objectA ) ");
}

bool vlf_Specs::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(specsRow());
}

const ebs_ClassId& vlf_Specs::pid() const { return specsRow(); }

vlf_Specs& vlf_Specs::operator=(const vlf_Specs& specsA) {
  vlf_Pose::operator=(specsA);
  refDistanceE = specsA.refDistanceE;
  return *this;
}

esm_OutStream& vlf_Specs::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kSpecsVersion, true);
  writePose(outA);
  ebs_writeField(outA, "ref distance = ", refDistanceE);
  return outA;
}

esm_InStream& vlf_Specs::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  int32 version = ebs_version(inA, pid(), kSpecsVersion, true);
  readPose(inA);
  // Must stay after readPose so the field order matches write.
  if (version >= 101) ebs_readField(inA, "ref distance =", refDistanceE);
  return inA;
}

void vlf_Pose::writePose(esm_OutStream& outA) const {
  ebs_writeField(outA, "tilt =      ", tiltE);
  ebs_writeField(outA, "pan =       ", panE);
  ebs_writeField(outA, "roll =      ", rollE);
  ebs_writeField(outA, "tilt dev =  ", tiltDevE);
  ebs_writeField(outA, "pan dev =   ", panDevE);
  ebs_writeField(outA, "roll dev =  ", rollDevE);
  ebs_writeField(outA, "trans dev = ", transDevE);
  ebs_writeField(outA, "scale dev = ", scaleDevE);
}

void vlf_Pose::readPose(esm_InStream& inA) {
  ebs_readField(inA, "tilt =", tiltE);
  ebs_readField(inA, "pan =", panE);
  ebs_readField(inA, "roll =", rollE);
  ebs_readField(inA, "tilt dev =", tiltDevE);
  ebs_readField(inA, "pan dev =", panDevE);
  ebs_readField(inA, "roll dev =", rollDevE);
  ebs_readField(inA, "trans dev =", transDevE);
  ebs_readField(inA, "scale dev =", scaleDevE);
}

float vlf_Pose::rollOverlap(float rollA, float rangeA) const {
  float r = vlf_normalizedAngle(rollA);
  float lo = vlf_normalizedAngle(rollE - rollDevE);
  // hi is not normalised, so it can exceed 180. With roll 10 and dev 20, lo is -10 and hi is 30.
  // For rollA 0 and range 15 the result is 15; for rollA 40 and range 10 it is -10.
  float hi = lo + 2.0f * rollDevE;
  float top = r + rangeA;
  return (hi < top ? hi : top) - (lo > r ? lo : r);
}

bool vlf_Pose::inside(float tiltA, float panA, float rollA, float toleranceA) const {
  return std::fabs(tiltA - tiltE) <= tiltDevE + toleranceA &&
         std::fabs(panA - panE) <= panDevE + toleranceA &&
         std::fabs(rollA - rollE) <= rollDevE + toleranceA;
}

void vlf_Pose::rotate(float angleA) { rollE = vlf_normalizedAngle(rollE + angleA); }

void vlf_Pose::mirrorX() {
  panE = -panE;
  rollE = -rollE;
}

void vlf_Pose::mirrorY() {
  panE = -panE;
  // Roll 30 becomes 150 and -30 becomes -150, so a roll inside [-180, 180] stays inside it.
  rollE = (rollE > 0.0f ? 180.0f : -180.0f) - rollE;
}

void vlf_Specs::mirror(float angleA) {
  // Floating-point equality: only exactly 0 or 90 avoids the throw.
  if (angleA == 0.0f) {
    mirrorX();
  } else if (angleA == 90.0f) {
    mirrorY();
  } else {
    throw ert_Error("%s:\nonly angle values 0, 90 are allowed",
                    "void vlf_Specs::mirror( float angleA )");
  }
}
