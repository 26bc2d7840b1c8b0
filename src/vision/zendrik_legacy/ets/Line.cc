/*
 * Implements a 2D line in double precision given by a start point and a direction, with streaming,
 * point evaluation and intersection. intersection() returns the parameter on this line, not a
 * point; pass it to point() to get the coordinates. Nearly parallel lines and zero directions
 * yield the ets_LINE_NO_INTERSECTION sentinel rather than a division.
 */
#include "vision/zendrik_legacy/ets/Line.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"

namespace {

// Directions whose cross product is below this (a little above 2^-128) are
// taken as parallel.
constexpr double kParallelLimit = 2.938736052218037e-39;

}  // namespace

ets_Line& ets_Line::create(const ets_Double2DVec& startA, const ets_Double2DVec& directionA) {
  startE = startA;
  directionE = directionA;
  return *this;
}

// Row 0x1C is class id 0x101C.
const ebs_ClassId& ets_Line::pid() const { return ets_classIdArrG[0x1C]; }

esm_OutStream& ets_Line::write(esm_OutStream& outA) const {
  ebs_writeField(outA, "start = ", startE);
  ebs_writeField(outA, "direction = ", directionE);
  return outA;
}

esm_InStream& ets_Line::read(esm_InStream& inA) {
  ebs_readField(inA, "start =", startE);
  ebs_readField(inA, "direction =", directionE);
  return inA;
}

void ets_Line::write(const char* fileA, esm_IOType ioTypeA) const {
  ebs_writeValueFile(*this, fileA, ioTypeA);
}

void ets_Line::read(const char* fileA) { ebs_readValueFile(*this, fileA); }

// The direction is not normalized, so t is measured in units of its length.
ets_Double2DVec ets_Line::point(double tA) const {
  return startE + ets_Double2DVec(directionE.xE * tA, tA * directionE.yE);
}

double ets_Line::intersection(const ets_Line& lineA) const {
  // Turning lineA's direction a quarter turn gives a normal; points on lineA have equal dot
  // products with it.
  const ets_Double2DVec normal(-lineA.directionE.yE, lineA.directionE.xE);
  // Equals the 2D cross product of the two directions; it is zero when they are parallel or either
  // one is zero.
  double denominator = directionE * normal;
  // t = numerator / denominator makes (point(t) - lineA.startE) orthogonal to the normal, so
  // point(t) lies on lineA; e.g. start (0, 0), direction (1, 0) against lineA start (3, 5),
  // direction (0, 1) gives normal (-1, 0), -3 / -1 = 3, and point(3) = (3, 0).
  double numerator = (lineA.startE - startE) * normal;
  // Checked before dividing, so parallel lines produce the sentinel rather than infinity or NaN.
  if (std::fabs(denominator) < kParallelLimit) return ets_LINE_NO_INTERSECTION;
  return numerator / denominator;
}
