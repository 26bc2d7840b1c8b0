// vlf_WayPoint (class id 0x425020): the state a tracer works on: a position
// in the image being searched and the score, stage count and pose the
// tracer accumulates there, plus a stack of reusable scratch objects that
// tracers borrow so that an evaluation at every grid position allocates its
// buffers only once.
//
// A tracer takes scratch objects through a vlf_WayPointScratch, which pops
// whatever it pushed when it goes out of scope, also when the tracer fails:
// the stack is then empty again and the way point can be reset.
//
// Record (version 1.00, number only): text "{", one line per field
// ("pos =        " with the vector's text form, "activity =   ",
// "stage =      ", "status =     ", "confidence = ", "l scale =    ",
// "roll =       ", "tilt =       ", "pan =        ") and "}"; the reader
// takes the keys in any order, repeated (the last wins) or missing (the
// field keeps its value). Binary: pos (two floats), activity, stage and
// status (int32), confidence, l scale, roll, tilt, pan. The value stack is
// never streamed, copied or compared.
#ifndef VISION_ZENDRIK_LEGACY_VLF_WAY_POINT_H_
#define VISION_ZENDRIK_LEGACY_VLF_WAY_POINT_H_

#include "vision/zendrik_legacy/ebs/ObjectSet.h"
#include "vision/zendrik_legacy/ets/Float2DVec.h"

class vlf_WayPoint : public ebs_Object {
 public:
  vlf_WayPoint()
      : activityE(0.0f),
        stageE(0),
        statusE(0),
        confidenceE(0.0f),
        lScaleE(0.0f),
        rollE(0.0f),
        tiltE(0.0f),
        panE(0.0f) {}
  // The nine fields; the new way point has its own empty value stack.
  vlf_WayPoint(const vlf_WayPoint& wayPointA);
  explicit vlf_WayPoint(const ebs_Object& objectA);
  ~vlf_WayPoint() override {}

  // Accepts vlf_WayPoint and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vlf_WayPoint; no field is compared.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  // A failed read leaves the way point as it was.
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // Copies the nine fields; the value stack is not touched.
  virtual vlf_WayPoint& operator=(const vlf_WayPoint& wayPointA);

  // Position posA (or the origin), activity, stage, status and confidence 0;
  // l scale, roll, tilt and pan keep their values. While objects are on the
  // value stack ert_Error is raised and nothing changes.
  void reset();
  void reset(const ets_Float2DVec& posA);

  ebs_ObjectStack& valueStack() { return valueStackE; }
  const ebs_ObjectStack& valueStack() const { return valueStackE; }

  ets_Float2DVec posE;
  float activityE;
  int32 stageE;
  // 0 while the way point is accepted, -1 once a tracer rejected it.
  int32 statusE;
  float confidenceE;
  // log10 of the scale the tracer found, relative to the sampled scale.
  float lScaleE;
  float rollE;
  float tiltE;
  float panE;

 private:
  ebs_ObjectStack valueStackE;
};

// Scratch objects of one tracer evaluation: objects pushed through it stay
// on the way point's value stack (for reuse) until the scratch ends, which
// pops the stack back to the depth it had at the start.
class vlf_WayPointScratch {
 public:
  explicit vlf_WayPointScratch(vlf_WayPoint& wayPointA)
      : stackE(wayPointA.valueStack()), depthE(stackE.size()) {}
  ~vlf_WayPointScratch();
  vlf_WayPointScratch(const vlf_WayPointScratch&) = delete;
  vlf_WayPointScratch& operator=(const vlf_WayPointScratch&) = delete;

  // An object of the class, reused from an earlier evaluation when the
  // stack holds one.
  ebs_Object& push(const ebs_ClassId& classIdA) { return stackE.push(classIdA); }

 private:
  ebs_ObjectStack& stackE;
  int32 depthE;
};

#endif  // VISION_ZENDRIK_LEGACY_VLF_WAY_POINT_H_
