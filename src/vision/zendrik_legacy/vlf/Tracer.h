// vlf_Tracer (class id 0x425021, not creatable): the interface of a tracer,
// an object that looks at a gray image around a way point's position and
// updates the way point's score, stage, status, position, scale and pose.
// The tiled detector evaluates one tracer on a grid and refines grid
// clusters with another; the network tracers implement it.
//
// The contract of evaluate: the caller has reset the way point to the
// position to examine (it may preset the scores and pose of a refining
// evaluation). The tracer adds its score to activity; sets status to 0 when
// the accumulated activity exceeds its rejection threshold and to -1
// otherwise (or when a correction exceeds its limit); adds 1 + m to
// confidence for an accepting evaluation and 1 / (1 - m) for a rejecting one,
// m being activity minus the threshold; increments stage when it accepts;
// may move the position and set l scale, roll, tilt and pan; and returns the
// status. Scratch objects come from the way point through a
// vlf_WayPointScratch, so that the stack is balanced on every return, also
// when evaluate raises ert_Error.
//
// initTiling prepares per-tile results for one image before the caller
// evaluates the corners of a grid of tiles on it: x steps + 1 columns and
// y steps + 1 rows of x step x y step tiles, the first with its upper-left
// corner at (x0, y0). registerShared and clearShared hand the tracer a
// container of named shared objects (networks) owned by someone else.
//
// The queries and setters of the interface itself raise ert_Error
// "...:\nFunction is not available in <class>"; initTiling, registerShared
// and clearShared do nothing. The interface writes its class header alone.
#ifndef VISION_ZENDRIK_LEGACY_VLF_TRACER_H_
#define VISION_ZENDRIK_LEGACY_VLF_TRACER_H_

#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/vlf/PatchSize.h"
#include "vision/zendrik_legacy/vlf/Specs.h"
#include "vision/zendrik_legacy/vlf/WayPoint.h"

class vlf_Tracer : public ebs_Object {
 public:
  vlf_Tracer() {}
  vlf_Tracer(const vlf_Tracer& tracerA) : ert_RefCounter(), ebs_Object(tracerA) {}
  ~vlf_Tracer() override {}

  // Accepts vlf_Tracer and its derived classes and runs the typed
  // assignment of the target's class.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vlf_Tracer; no data is compared.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;

  // Typed assignment; the interface copies nothing.
  virtual vlf_Tracer& operator=(const vlf_Tracer& tracerA);
  // The reference landmark graph of the face the tracer finds, in sample
  // coordinates at scale 1 with the sample centre at the origin.
  virtual void getRefGraph(egp_SpatialGraph& graphA) const;
  // The tracer's pose specification; its reference distance value is the
  // face's reference distance in sample pixels at scale 1.
  virtual void getSpecs(vlf_Specs& specsA) const;
  // The size of the image sample the tracer evaluates.
  virtual vlf_PatchSize sampleSize() const;
  virtual void specs(const vlf_Specs& specsA);
  virtual void refGraph(const egp_SpatialGraph& graphA);
  // One evaluation at the way point (see the contract above); returns the
  // way point's status.
  virtual int32 evaluate(const eim_ByteImage& imageA, vlf_WayPoint& wayPointA) const = 0;
  virtual void initTiling(const eim_ByteImage& imageA, int32 x0A, int32 y0A, int32 xStepA,
                          int32 yStepA, int32 xStepsA, int32 yStepsA);
  virtual void registerShared(const ebs_Object& sharedA);
  virtual void clearShared(const ebs_Object& sharedA);

  // A default vlf_Specs filled by getSpecs.
  vlf_Specs specs() const;
  // An empty graph filled by getRefGraph.
  egp_SpatialGraph refGraph() const;
};

// The tracer a reference holds; the reference's own ert_Error when it is
// empty or holds an object of another class.
vlf_Tracer& vlf_tracerOf(const ebs_ObjectRef& refA);
// The tracer a reference holds; null when it is empty or holds an object of
// another class.
vlf_Tracer* vlf_heldTracer(const ebs_ObjectRef& refA);

#endif  // VISION_ZENDRIK_LEGACY_VLF_TRACER_H_
