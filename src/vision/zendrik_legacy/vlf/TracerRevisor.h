// vlf_TracerRevisor (class id 0x425023): a revisor of the legacy trackers
// that finds a tracked face again with tracers instead of a detector.
//
// process() cuts a sample of the tracer's sample size out of the byte
// image: the input graph is aligned (rigid, no mirror) onto the main
// tracer's reference graph turned by the input's tilt and pan, with the
// reference origin on the sample centre. The main tracer then evaluates a
// way point reset to the sample centre; it is accepted when its status is 0
// or, with "min stage" other than -1, when its stage reached "min stage".
// An optional post tracer refines the accepted way point. The output graph
// is the reference graph placed at the way point (scale 10^l scale, the way
// point's pose) and mapped back into the image; its principal matrix is the
// pose. The answer is x / (1 + x) with x = confidence - stage of the main
// tracer's way point (-1 at x = -1), or -1 when the face is not found.
//
// Record after the class header: the version 1.00 alone, then in text a
// block "{" ... "}" with "main tracer ref = ", "post tracer ref = "
// (references) and "min stage =       " (int), read in any order, each
// optional; binary the two references and the int32. Reading refuses
// references that hold no tracer and then leaves the revisor as it was.
#ifndef VISION_ZENDRIK_LEGACY_VLF_TRACER_REVISOR_H_
#define VISION_ZENDRIK_LEGACY_VLF_TRACER_REVISOR_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/vtr/Revisor.h"

class vlf_TracerRevisor : public vtr_Revisor {
 public:
  vlf_TracerRevisor() : minStageE(-1) {}
  vlf_TracerRevisor(const vlf_TracerRevisor& revisorA);
  explicit vlf_TracerRevisor(const ebs_Object& objectA);
  ~vlf_TracerRevisor() override {}

  // Accepts vlf_TracerRevisor and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  vtr_Revisor& operator=(const vtr_Revisor& revisorA) override;
  // Copies the three fields (the tracers cloned).
  virtual vlf_TracerRevisor& operator=(const vlf_TracerRevisor& revisorA);
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  // The image must be an eim_ByteImage; a missing main tracer raises the
  // reference's error.
  float process(const eim_Image& imageA, const egp_SpatialGraph& inGraphA,
                egp_SpatialGraph& outGraphA) const override;
  // Handed to the main tracer, then to the post tracer, when held.
  void registerShared(const ebs_Object& objectA) override;
  void clearShared(const ebs_Object& objectA) override;

  ebs_ObjectRef mainTracerE;
  ebs_ObjectRef postTracerE;
  int32 minStageE;
};

#endif  // VISION_ZENDRIK_LEGACY_VLF_TRACER_REVISOR_H_
