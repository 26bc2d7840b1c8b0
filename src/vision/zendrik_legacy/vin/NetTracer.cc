/*
 * Builds, copies, streams and evaluates the regression tracer. fieldsOf lists every stored field
 * once and drives both write and read, and after reading the indices and vec map are validated.
 * bindingE holds the network resolved from netE, which sampleSize and evaluate use. Assignment and
 * free therefore rebind it after netE changes.
 */
#include "vision/zendrik_legacy/vin/NetTracer.h"

#include <algorithm>

#include "vision/zendrik_legacy/vin/ClassRows.h"
#include "vision/zendrik_legacy/vin/Records.h"

namespace {

const char* const kNetTracerEvaluate =
    "int32 vin_NetTracer::evaluate( const eim_ByteImage& imageA, vlf_WayPoint& wayPointA ) const";
const char* const kNetTracerRead = "esm_InStream& vin_NetTracer::read( esm_InStream& inA )";

// Ordered like the index enum, so kIndexKeys[k] names indexArrE[k] in read errors.
const char* const kIndexKeys[vin_NetTracer::INDICES] = {
    "act index", "x index", "y index", "l scale index", "roll index", "tilt index", "pan index",
    "cos roll index"};

}  // namespace

// Negative limits turn their tests off, since evaluate applies each limit only when it is >= 0.
vin_NetTracer::vin_NetTracer()
    : warpInputE(false),
      rejThrE(-1.0f),
      transLimitE(-1.0f),
      lScaleLimitE(-1.0f),
      rollLimitE(-1.0f),
      cosRollLimitE(-1.0f) {
  // -1 marks every output index as unused.
  std::fill(indexArrE, indexArrE + INDICES, -1);
}

vin_NetTracer::vin_NetTracer(const vin_NetTracer& tracerA) : vin_NetTracer() { *this = tracerA; }

vin_NetTracer::vin_NetTracer(const ebs_Object& objectA) : vin_NetTracer() { *this = objectA; }

ebs_Object& vin_NetTracer::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, vin_netTracerRow(),
                      "ebs_Object& vin_NetTracer::operator=( const ebs_Object& objectA ) ");
}

vlf_Tracer& vin_NetTracer::operator=(const vlf_Tracer& tracerA) {
  operator=(static_cast<const ebs_Object&>(tracerA));
  return *this;
}

vin_NetTracer& vin_NetTracer::operator=(const vin_NetTracer& tracerA) {
  if (this == &tracerA) return *this;
  warpInputE = tracerA.warpInputE;
  netE = tracerA.netE;
  vecMapE = tracerA.vecMapE;
  refGraphRefE = tracerA.refGraphRefE;
  specsRefE = tracerA.specsRefE;
  std::copy(tracerA.indexArrE, tracerA.indexArrE + INDICES, indexArrE);
  rejThrE = tracerA.rejThrE;
  transLimitE = tracerA.transLimitE;
  lScaleLimitE = tracerA.lScaleLimitE;
  rollLimitE = tracerA.rollLimitE;
  cosRollLimitE = tracerA.cosRollLimitE;
  // bindingE is not copied; without update it would keep the network bound before the assignment.
  update();
  return *this;
}

const ebs_ClassId& vin_NetTracer::pid() const { return vin_netTracerRow(); }

esm_OutStream& vin_NetTracer::write(esm_OutStream& outA) const {
  return vin_writeRecord(outA, *this, [](auto& tA, auto fieldA) { fieldsOf(tA, fieldA); });
}

esm_InStream& vin_NetTracer::read(esm_InStream& inA) {
  return vin_readRecord(
      inA, *this, [](auto& tA, auto fieldA) { fieldsOf(tA, fieldA); },
      [](const vin_NetTracer& tracerA) {
        // Each index is checked together with its key, so an error names the offending field.
        for (int32 k = 0; k < INDICES; ++k) {
          vin_checkIndex(tracerA.indexArrE[k], kIndexKeys[k], kNetTracerRead);
        }
        vin_checkVecMap(tracerA.vecMapE, kNetTracerRead);
      });
}

void vin_NetTracer::free() {
  netE.free();
  // Rebinding after the release keeps bindingE from holding the freed network.
  bindingE.update(netE);
}

void vin_NetTracer::update() { bindingE.update(netE); }

void vin_NetTracer::registerShared(const ebs_Object& sharedA) {
  bindingE.registerShared(netE, sharedA);
}

void vin_NetTracer::clearShared(const ebs_Object& sharedA) { bindingE.clearShared(netE, sharedA); }

void vin_NetTracer::getRefGraph(egp_SpatialGraph& graphA) const {
  vin_copyHeld(refGraphRefE, graphA, "ref graph", vin_GET_REF_GRAPH_FORM, *this);
}

void vin_NetTracer::getSpecs(vlf_Specs& specsA) const {
  vin_copyHeld(specsRefE, specsA, "specs", vin_GET_SPECS_FORM, *this);
}

void vin_NetTracer::specs(const vlf_Specs& specsA) { specsRefE = specsA; }

void vin_NetTracer::refGraph(const egp_SpatialGraph& graphA) { refGraphRefE = graphA; }

vlf_PatchSize vin_NetTracer::sampleSize() const {
  // An empty net raises; a net that is set but not bound gives 0 x 0 below.
  if (netE.empty()) {
    throw ert_Error("%s:\nno network specified", "vlf_PatchSize vin_NetTracer::sampleSize() const");
  }
  const ebs_Object* net = bindingE.net();
  if (net != nullptr) {
    // The float interface is tried first, then the int8 one; a bound object of neither class falls
    // through to 0 x 0.
    if (const vin_Net* floatNet = ebs_objectAs<vin_Net>(*net, vin_netRow())) {
      return vlf_PatchSize(floatNet->fArea().wE, floatNet->fArea().hE);
    }
    if (const vin_Int8Net* int8Net = ebs_objectAs<vin_Int8Net>(*net, vin_int8NetRow())) {
      return vlf_PatchSize(int8Net->fArea().wE, int8Net->fArea().hE);
    }
  }
  return vlf_PatchSize(0, 0);
}

vin_Image& vin_NetTracer::createImage(const eim_ByteImage& imageA, const vlf_WayPoint& wayPointA,
                                      const vin_ImageSize& sizeA, vin_Image& outA) const {
  eim_ByteImage patch;
  vin_cutPatch(imageA, wayPointA, {sizeA.wE, sizeA.hE, sizeA.wE, sizeA.hE, warpInputE, false},
               patch);
  vin_patchToMap(patch, outA);
  return outA;
}

vin_Int8Image& vin_NetTracer::createImage(const eim_ByteImage& imageA,
                                          const vlf_WayPoint& wayPointA,
                                          const vin_ImageSize& sizeA, vin_Int8Image& outA) const {
  eim_ByteImage patch;
  vin_cutPatch(imageA, wayPointA, {sizeA.wE, sizeA.hE, sizeA.wE, sizeA.hE, warpInputE, false},
               patch);
  vin_patchToMap(patch, outA);
  return outA;
}

int32 vin_NetTracer::evaluate(const eim_ByteImage& imageA, vlf_WayPoint& wayPointA) const {
  // Values pushed through scratch, output included, live on the way point's value stack.
  vlf_WayPointScratch scratch(wayPointA);
  ets_FloatVec& output = dynamic_cast<ets_FloatVec&>(scratch.push(ets_FloatVec().pid()));
  auto toVec = [&](const auto& mapA) { vin_mapToVec(mapA, output); };
  vin_runTracerNet(bindingE.net(), imageA, wayPointA, {0, 0, 0, 0, warpInputE, false}, scratch,
                   kNetTracerEvaluate, toVec, toVec);
  const ets_FloatVec& v = vin_applyVecMap(vecMapE, output, scratch);
  // Validated before any v[] read below, so no read falls outside v.
  vin_checkIndices(indexArrE, INDICES, v, kNetTracerEvaluate);

  vlf_WayPoint& wp = wayPointA;
  if (indexArrE[ACT] != -1) vin_activityStep(wp, v[indexArrE[ACT]], rejThrE);
  // Both x and y must be set, and one alone moves nothing. The position moves even when the step
  // is rejected.
  if (indexArrE[X] != -1 && indexArrE[Y] != -1) {
    const float dx = v[indexArrE[X]];
    const float dy = v[indexArrE[Y]];
    wp.posE.xE += dx;
    wp.posE.yE += dy;
    const float length2 = dx * dx + dy * dy;
    // Squaring in double keeps transLimitE * transLimitE from overflowing float. With dx 3, dy 4
    // and a limit of 4, 25 > 16 rejects.
    if (transLimitE >= 0.0f &&
        static_cast<double>(length2) >
            static_cast<double>(transLimitE) * static_cast<double>(transLimitE)) {
      wp.statusE = -1;
    }
  }
  // With warp input the output is added to the current value; otherwise it replaces it. The limit
  // tests the raw output, so roll 0.1 with output 0.3 and limit 0.2 gives roll 0.4 and status -1.
  auto angle = [&](int32 indexA, float limitA, float& fieldA) {
    if (indexA == -1) return;
    const float o = v[indexA];
    fieldA = warpInputE ? fieldA + o : o;
    if (limitA >= 0.0f && std::abs(o) > limitA) wp.statusE = -1;
  };
  angle(indexArrE[L_SCALE], lScaleLimitE, wp.lScaleE);
  angle(indexArrE[ROLL], rollLimitE, wp.rollE);
  // Tilt and pan are always replaced and have no limit.
  if (indexArrE[TILT] != -1) wp.tiltE = v[indexArrE[TILT]];
  if (indexArrE[PAN] != -1) wp.panE = v[indexArrE[PAN]];
  if (indexArrE[COS_ROLL] != -1 && cosRollLimitE >= 0.0f && v[indexArrE[COS_ROLL]] < cosRollLimitE) {
    wp.statusE = -1;
  }
  // The stage advances only when no step, the activity step included, left a nonzero status.
  if (wp.statusE == 0) ++wp.stageE;
  return wp.statusE;
}
