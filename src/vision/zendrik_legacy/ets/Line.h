// ets_Line (row 0x101C): a 2D line in double precision, a start point and a
// direction (of any length), with the parameter form p(t) = start +
// t direction; and ets_LineArr, a plain array of lines. The background
// tone-down filter intersects the lines of a face outline with image rows.
//
// A small value class outside the object tree like the points: no class
// header and no version in streams. Text "start = ( x, y )", a line feed,
// "direction = ( x, y )", a line feed; binary the four raw doubles.
#ifndef VISION_ZENDRIK_LEGACY_ETS_LINE_H_
#define VISION_ZENDRIK_LEGACY_ETS_LINE_H_

#include "vision/zendrik_legacy/ert/TmplArr.h"
#include "vision/zendrik_legacy/ets/DoubleGeometry.h"

// The parameter intersection() gives for parallel lines or a zero direction:
// the largest float, as a double.
constexpr double ets_LINE_NO_INTERSECTION = 3.4028234663852886e+38;

class ets_Line {
 public:
  ets_Line() {}
  ets_Line(const ets_Line& lineA) = default;
  ets_Line(const ets_Double2DVec& startA, const ets_Double2DVec& directionA)
      : startE(startA), directionE(directionA) {}
  virtual ~ets_Line() {}
  ets_Line& operator=(const ets_Line& lineA) = default;
  void rawInit() {}

  ets_Line& create(const ets_Double2DVec& startA, const ets_Double2DVec& directionA);

  virtual const ebs_ClassId& pid() const;
  virtual esm_OutStream& write(esm_OutStream& outA) const;
  virtual esm_InStream& read(esm_InStream& inA);
  void write(const char* fileA, esm_IOType ioTypeA) const;
  void read(const char* fileA);

  // start + t direction.
  ets_Double2DVec point(double tA) const;
  // The parameter t at which this line meets lineA, so that point(t) lies
  // on lineA; ets_LINE_NO_INTERSECTION when the directions are (nearly)
  // parallel or one of them is zero.
  double intersection(const ets_Line& lineA) const;

  ets_Double2DVec startE;
  ets_Double2DVec directionE;
};

class ets_LineArr : public ert_TmplArr<ets_Line> {
 public:
  ets_LineArr() {}
};

#endif  // VISION_ZENDRIK_LEGACY_ETS_LINE_H_
