/*
 * Stores, reads, writes and runs a revisor that holds two tracer references and a stage threshold.
 * read parses into local copies seeded from the current fields and checks that each reference
 * holds a tracer before swapping them in, so a refused record leaves the revisor unchanged.
 * process warps the byte image into a sample of the main tracer's size aligned to the input graph,
 * runs the main tracer once from the sample centre, lets an optional post tracer move the way
 * point, and maps the reference graph back through the inverted alignment. registerShared and
 * clearShared forward to whichever tracers are held.
 */
#include "vision/zendrik_legacy/vlf/TracerRevisor.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/BlockRecord.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egp/Alignment.h"
#include "vision/zendrik_legacy/eim/Warp.h"
#include "vision/zendrik_legacy/vde/PoseAngles.h"
#include "vision/zendrik_legacy/vlf/ClassRows.h"
#include "vision/zendrik_legacy/vlf/Tracer.h"

namespace {

constexpr int32 kTracerRevisorVersion = 100;
// Every bit set, so each transform below moves all nodes of the graph.
constexpr uint32 kAllNodes = 0xFFFFFFFFu;

const ebs_ClassId& tracerRevisorRow() { return vlf_classIdArrG[35]; }

// An empty reference, or one holding a tracer.
void checkTracer(const ebs_ObjectRef& refA, const char* keyA) {
  // An empty reference passes here; a missing main tracer raises only when process runs.
  if (!refA.empty() && vlf_heldTracer(refA) == nullptr) {
    throw ert_Error("%s:\n%s holds a '%s', not a vlf_Tracer",
                    "esm_InStream& vlf_TracerRevisor::read( esm_InStream& inA )", keyA,
                    refA.ptr()->pid().name());
  }
}

}  // namespace

// Delegating first sets minStageE to -1, then the class-checked assignment copies the source.
vlf_TracerRevisor::vlf_TracerRevisor(const vlf_TracerRevisor& revisorA) : vlf_TracerRevisor() {
  *this = revisorA;
}

vlf_TracerRevisor::vlf_TracerRevisor(const ebs_Object& objectA) : vlf_TracerRevisor() {
  *this = objectA;
}

ebs_Object& vlf_TracerRevisor::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, tracerRevisorRow(),
                      "ebs_Object& vlf_TracerRevisor::operator=( const ebs_Object& objectA ) ");
}

vtr_Revisor& vlf_TracerRevisor::operator=(const vtr_Revisor& revisorA) {
  // Routed through the class-checked overload, so a revisor of another class is refused rather
  // than sliced.
  operator=(static_cast<const ebs_Object&>(revisorA));
  return *this;
}

vlf_TracerRevisor& vlf_TracerRevisor::operator=(const vlf_TracerRevisor& revisorA) {
  if (this == &revisorA) return *this;
  mainTracerE = revisorA.mainTracerE;
  postTracerE = revisorA.postTracerE;
  minStageE = revisorA.minStageE;
  return *this;
}

const ebs_ClassId& vlf_TracerRevisor::pid() const { return tracerRevisorRow(); }

esm_OutStream& vlf_TracerRevisor::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kTracerRevisorVersion, true);
  ebs_beginBlock(outA);
  ebs_writeField(outA, "main tracer ref = ", mainTracerE);
  ebs_writeField(outA, "post tracer ref = ", postTracerE);
  ebs_writeField(outA, "min stage =       ", minStageE);
  ebs_endBlock(outA);
  return outA;
}

esm_InStream& vlf_TracerRevisor::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kTracerRevisorVersion, true);
  // Seeded from the current fields, so a key missing from the text keeps its value.
  ebs_ObjectRef mainTracer = mainTracerE;
  ebs_ObjectRef postTracer = postTracerE;
  int32 minStage = minStageE;
  if (inA.ascii()) {
    ebs_readBlock(inA, [&] {
      ebs_readBlockField(inA, "main tracer ref", mainTracer);
      ebs_readBlockField(inA, "post tracer ref", postTracer);
      ebs_readBlockField(inA, "min stage", minStage);
    });
  } else {
    mainTracer.read(inA);
    postTracer.read(inA);
    inA.read(minStage);
  }
  // Runs after both references are parsed but before the swaps below, which is why a refusal
  // changes no field.
  checkTracer(mainTracer, "main tracer ref");
  checkTracer(postTracer, "post tracer ref");
  mainTracerE.swap(mainTracer);
  postTracerE.swap(postTracer);
  minStageE = minStage;
  return inA;
}

float vlf_TracerRevisor::process(const eim_Image& imageA, const egp_SpatialGraph& inGraphA,
                                 egp_SpatialGraph& outGraphA) const {
  const eim_ByteImage* image = ebs_objectAs<eim_ByteImage>(imageA, vlf_byteImageRow());
  if (image == nullptr) {
    throw ert_Error("%s:imageA (%s) must be eim_ByteImage\n",
                    "float vtr_Revisor::process( const eim_Image& imageA, const "
                    "egp_SpatialGraph& inGraphA, egp_SpatialGraph& outGraphA ) const",
                    imageA.pid().name());
  }
  const vlf_Tracer& tracer = vlf_tracerOf(mainTracerE);

  // The reference turned out of plane like the face, its roll left to the
  // alignment.
  ets_Float3DVec pose = vde_poseVec(inGraphA.principalMat(), vde_EULER_CONVENTION_1);
  pose.zE = 0;
  const egp_SpatialGraph refGraph = tracer.refGraph();
  egp_SpatialGraph turned = refGraph;
  turned.transform(vde_poseMat(pose, vde_EULER_CONVENTION_1), ebs_BitField(kAllNodes));

  ets_Float2DAlt alignment = egp_float2DAlt(inGraphA, turned, ets_RIGID);
  const vlf_PatchSize size = tracer.sampleSize();
  const ets_Float2DVec centre(static_cast<float>(size.widthE) * 0.5f,
                              static_cast<float>(size.heightE) * 0.5f);
  // The rigid map sends the input graph onto the origin-centred reference; adding the centre moves
  // that origin to the sample centre, e.g. for a 40 x 30 sample the image point (100, 50) that
  // matches the reference origin lands on (20, 15).
  alignment.vecE += centre;
  eim_ByteImage sample;
  eim_filterWarp(sample, *image, alignment, size.widthE, size.heightE, 2.0f, true, false);

  vlf_WayPoint wayPoint;
  wayPoint.reset(centre);
  tracer.evaluate(sample, wayPoint);
  // A min stage of -1 disables the stage test; e.g. min stage 3, stage 3 and status -1 still
  // accept, and confidence 4 gives x = 4 - 3 = 1 and an answer of 0.5.
  const bool accepted =
      (minStageE != -1 && wayPoint.stageE >= minStageE) || wayPoint.statusE == 0;
  if (!accepted) return -1;
  // Taken before the post tracer runs, so its stage and confidence never change the answer; it
  // only moves the way point and sets scale and pose.
  const float x = wayPoint.confidenceE - static_cast<float>(wayPoint.stageE);
  if (!postTracerE.empty()) vlf_tracerOf(postTracerE).evaluate(sample, wayPoint);

  const ets_Float3DMat placed = vde_poseMat(
      ets_Float3DVec(wayPoint.tiltE, wayPoint.panE, wayPoint.rollE), vde_EULER_CONVENTION_1);
  ets_Float3DMat scaled = placed;
  // l scale is a base-10 logarithm: 0.30103 gives a factor of 2.
  scaled *= static_cast<float>(std::pow(10.0, static_cast<double>(wayPoint.lScaleE)));
  outGraphA = refGraph;
  outGraphA.transform(ets_Float3DAlt(ets_Float3DVec(wayPoint.posE.xE, wayPoint.posE.yE, 0), scaled),
                      ebs_BitField(kAllNodes));

  // Inverting the alignment maps sample coordinates back into the image; z gets sqrt(det), the
  // uniform scale of the rigid map. For a face twice the reference size det is 4, so a move of 3
  // sample pixels becomes 6 image pixels and z = 1 becomes 2.
  const ets_Float2DAlt back = alignment.inverted();
  const ets_Float2DMat& b = back.matE;
  const ets_Float3DMat backMat(b.a11E, b.a12E, 0, b.a21E, b.a22E, 0, 0, 0, std::sqrt(b.det()));
  outGraphA.transform(ets_Float3DAlt(ets_Float3DVec(back.vecE.xE, back.vecE.yE, 0), backMat),
                      ebs_BitField(kAllNodes));
  // The principal matrix takes the pose alone, without the l scale factor.
  outGraphA.principalMat(placed);

  // x = -1 would divide by zero: the least confidence then.
  if (x == -1.0f) return -1;
  const double odds = static_cast<double>(x);
  // x / (1 + x): x = 2.5 gives 2.5 / 3.5, about 0.714; x = -0.5 gives -1.
  return static_cast<float>(odds / (1.0 + odds));
}

void vlf_TracerRevisor::registerShared(const ebs_Object& objectA) {
  // Empty references are skipped; the main tracer is always served before the post tracer.
  if (!mainTracerE.empty()) vlf_tracerOf(mainTracerE).registerShared(objectA);
  if (!postTracerE.empty()) vlf_tracerOf(postTracerE).registerShared(objectA);
}

void vlf_TracerRevisor::clearShared(const ebs_Object& objectA) {
  if (!mainTracerE.empty()) vlf_tracerOf(mainTracerE).clearShared(objectA);
  if (!postTracerE.empty()) vlf_tracerOf(postTracerE).clearShared(objectA);
}
