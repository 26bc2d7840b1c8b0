/*
 * Runs the heat-map tracer. evaluate cuts a patch around the way point, runs the bound network on
 * it and reads each result row out as a coordinate with estimate. The coordinates then go through
 * vin_heatStep, and the first six selected rows are written into the way point. The network
 * reaches evaluate through bindingE, which update rebuilds from netE after each assignment and
 * which registerShared and clearShared also use. Records are read and written through the field
 * list fieldsOf, and reading checks the row indices.
 */
#include "vision/zendrik_legacy/vin/HmsTracer.h"

#include <algorithm>
#include <cmath>

#include "vision/zendrik_legacy/vin/ClassRows.h"
#include "vision/zendrik_legacy/vin/Records.h"

namespace {

// Function names handed to errors and checks, so messages name the public method.
const char* const kHmsEvaluate =
    "int32 vin_HmsTracer::evaluate( const eim_ByteImage& imageA, vlf_WayPoint& wayPointA ) const";
const char* const kHmsRead = "esm_InStream& vin_HmsTracer::read( esm_InStream& inA )";

// The read-out over a map of wA x hA elements whose heat heatA(x, y) is a
// double.
template <class Heat>
double heatReadOut(int32 wA, int32 hA, float groundActA, ets_FloatVec& outA, Heat heatA) {
  // One value per row: the row's centre of mass over column positions spread evenly from -1 to 1.
  // Example: three columns sit at -1, 0 and 1; heats 0, 1 and 3 with ground act 0.1 give mass 4.1,
  // moment 3 and out 3 / 4.1, about 0.73, and 4.1 is added to the total.
  outA.size(hA, false);
  double total = 0.0;
  for (int32 r = 0; r < hA; ++r) {
    // Ground act starts the mass at position 0, so it pulls weak rows towards the centre and keeps
    // the divisor positive whenever ground act is positive.
    double mass = groundActA;
    double moment = 0.0;
    for (int32 c = 0; c < wA; ++c) {
      const double x = wA >= 2 ? -1.0 + 2.0 * c / (wA - 1) : 0.0;
      const double e = heatA(c, r);
      mass += e;
      moment += x * e;
    }
    // A mass of zero or less, possible only when ground act is zero or less, leaves the raw moment
    // instead of dividing.
    outA[r] = static_cast<float>(mass > 0.0 ? moment * (1.0 / mass) : moment);
    total += mass;
  }
  return total;
}

}  // namespace

int32 vin_heatStep(vlf_WayPoint& wayPointA, ets_FloatVec& vecA, double totalA,
                   const ets_FloatVec& diagA, const ets_FloatVec& offsA, float wpaSclA,
                   float rejThrA, const char* functionA) {
  // Both correction vectors are checked before either is applied, so a refused vector leaves vecA
  // and the way point untouched; an empty vector means no correction.
  for (const ets_FloatVec* factors : {&diagA, &offsA}) {
    if (factors->size() != 0 && factors->size() < vecA.size()) {
      throw ert_Error("%s:\n%s has %i values for %i rows", functionA,
                      factors == &diagA ? "diag" : "offs", factors->size(), vecA.size());
    }
  }
  if (diagA.size() != 0) {
    for (int32 i = 0; i < vecA.size(); ++i) vecA[i] *= diagA[i];
  }
  if (offsA.size() != 0) {
    for (int32 i = 0; i < vecA.size(); ++i) vecA[i] += offsA[i];
  }
  vlf_WayPoint& wp = wayPointA;
  // The sum is formed in double from the float activity, then stored back as float.
  wp.activityE = static_cast<float>(wp.activityE + totalA * wpaSclA);
  const bool accepted = wp.activityE > rejThrA;
  wp.statusE = accepted ? 0 : -1;
  // With a threshold of zero or less each step adds a fixed 1 to confidence instead of dividing by
  // the threshold.
  wp.confidenceE += rejThrA > 0.0f ? wp.activityE / rejThrA : 1.0f;
  if (accepted) ++wp.stageE;
  return wp.statusE;
}

vin_HmsTracer::vin_HmsTracer()
    : warpInputE(false),
      oneActE(1.0f),
      zeroActE(0.0f),
      groundActE(0.1f),
      wpaSclE(1.0f),
      rejThrE(0.0f),
      filterWarpCoordAdjustE(false) {}

vin_HmsTracer::vin_HmsTracer(const vin_HmsTracer& tracerA) : vin_HmsTracer() { *this = tracerA; }

vin_HmsTracer::vin_HmsTracer(const ebs_Object& objectA) : vin_HmsTracer() { *this = objectA; }

ebs_Object& vin_HmsTracer::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, vin_hmsTracerRow(),
                      "ebs_Object& vin_HmsTracer::operator=( const ebs_Object& objectA ) ");
}

vlf_Tracer& vin_HmsTracer::operator=(const vlf_Tracer& tracerA) {
  operator=(static_cast<const ebs_Object&>(tracerA));
  return *this;
}

// Copies every field except bindingE; update then binds this tracer to the copied net, so the
// binding follows netE and not the source's binding.
vin_HmsTracer& vin_HmsTracer::operator=(const vin_HmsTracer& tracerA) {
  if (this == &tracerA) return *this;
  warpInputE = tracerA.warpInputE;
  netE = tracerA.netE;
  oneActE = tracerA.oneActE;
  zeroActE = tracerA.zeroActE;
  groundActE = tracerA.groundActE;
  wpaSclE = tracerA.wpaSclE;
  refGraphRefE = tracerA.refGraphRefE;
  specsRefE = tracerA.specsRefE;
  diagE = tracerA.diagE;
  offsE = tracerA.offsE;
  netRowIdxArrE = tracerA.netRowIdxArrE;
  rejThrE = tracerA.rejThrE;
  fAreaE = tracerA.fAreaE;
  filterWarpCoordAdjustE = tracerA.filterWarpCoordAdjustE;
  update();
  return *this;
}

const ebs_ClassId& vin_HmsTracer::pid() const { return vin_hmsTracerRow(); }

esm_OutStream& vin_HmsTracer::write(esm_OutStream& outA) const {
  return vin_writeRecord(outA, *this, 102, [](auto& tA, auto fieldA) { fieldsOf(tA, fieldA); });
}

esm_InStream& vin_HmsTracer::read(esm_InStream& inA) {
  return vin_readRecord(
      inA, *this, 102, [](auto& tA, auto fieldA) { fieldsOf(tA, fieldA); },
      [](const vin_HmsTracer& tracerA) {
        // Each entry is checked once the whole record has been read, so a bad index is refused at
        // read.
        for (int32 k = 0; k < tracerA.netRowIdxArrE.size(); ++k) {
          vin_checkIndex(tracerA.netRowIdxArrE[k], "net row idx arr entry", kHmsRead);
        }
      });
}

void vin_HmsTracer::update() { bindingE.update(netE); }

void vin_HmsTracer::registerShared(const ebs_Object& sharedA) {
  bindingE.registerShared(netE, sharedA);
}

void vin_HmsTracer::clearShared(const ebs_Object& sharedA) { bindingE.clearShared(netE, sharedA); }

vin_PatchCut vin_HmsTracer::cut(const vin_ImageSize& sizeA) const {
  // A zero width or height in f area falls back to the one in sizeA, each dimension on its own.
  return {sizeA.wE,   sizeA.hE,   fAreaE.wE != 0 ? fAreaE.wE : sizeA.wE,
          fAreaE.hE != 0 ? fAreaE.hE : sizeA.hE, warpInputE, filterWarpCoordAdjustE};
}

vin_Image& vin_HmsTracer::createImage(const eim_ByteImage& imageA, const vlf_WayPoint& wayPointA,
                                      const vin_ImageSize& sizeA, vin_Image& outA) const {
  eim_ByteImage patch;
  vin_cutPatch(imageA, wayPointA, cut(sizeA), patch);
  vin_patchToMap(patch, outA);
  return outA;
}

vin_Int8Image& vin_HmsTracer::createImage(const eim_ByteImage& imageA,
                                          const vlf_WayPoint& wayPointA,
                                          const vin_ImageSize& sizeA, vin_Int8Image& outA) const {
  eim_ByteImage patch;
  vin_cutPatch(imageA, wayPointA, cut(sizeA), patch);
  vin_patchToMap(patch, outA);
  return outA;
}

double vin_HmsTracer::estimate(const vin_Image& mapA, float zeroActA, float groundActA,
                               ets_FloatVec& outA) {
  const float* values = mapA.pixels();
  const int32 w = mapA.width();
  return heatReadOut(w, mapA.height(), groundActA, outA, [&](int32 cA, int32 rA) {
    // The row-major index is formed in int64; heat below zero act is clipped to 0.
    const float e = values[static_cast<int64>(rA) * w + cA] - zeroActA;
    return static_cast<double>(e > 0.0f ? e : 0.0f);
  });
}

double vin_HmsTracer::estimate(const vin_Int8Image& mapA, float zeroActA, float groundActA,
                               ets_FloatVec& outA) {
  const int8* values = mapA.pixels();
  const int32 w = mapA.width();
  // Int8 values are scaled by 2^exp before zero act is subtracted; with exp -6 the value 64 reads
  // as 1.0.
  const double scale = std::ldexp(1.0, mapA.expE);
  return heatReadOut(w, mapA.height(), groundActA, outA, [&](int32 cA, int32 rA) {
    const double e = values[static_cast<int64>(rA) * w + cA] * scale - zeroActA;
    return e > 0.0 ? e : 0.0;
  });
}

int32 vin_HmsTracer::evaluate(const eim_ByteImage& imageA, vlf_WayPoint& wayPointA) const {
  vlf_WayPointScratch scratch(wayPointA);
  // The read-out vector lives in the way point's scratch space for this call.
  ets_FloatVec& v = dynamic_cast<ets_FloatVec&>(scratch.push(ets_FloatVec().pid()));
  double total = 0.0;
  // The same generic lambda is passed for both the float and the int8 result map, so both share
  // one read-out.
  auto readOut = [&](const auto& mapA) { total = estimate(mapA, zeroActE, groundActE, v); };
  vin_runTracerNet(bindingE.net(), imageA, wayPointA, cut(vin_ImageSize()), scratch, kHmsEvaluate,
                   readOut, readOut);
  // Only the first six entries are used, for x, y, log scale, roll, pan and tilt in that order;
  // any further entries are ignored.
  const int32 rows = std::min(netRowIdxArrE.size(), 6);
  // The entries are checked against the read-out vector here, before any of them indexes it below.
  vin_checkIndices(netRowIdxArrE.arrPtr(), rows, v, kHmsEvaluate);
  // diag and offs are applied to v in place, so the moves below use corrected coordinates;
  // activity, status and confidence are set even when the point is rejected.
  const int32 status = vin_heatStep(wayPointA, v, total, diagE, offsE, wpaSclE, rejThrE,
                                    kHmsEvaluate);
  vlf_WayPoint& wp = wayPointA;
  for (int32 k = 0; k < rows; ++k) {
    const int32 entry = netRowIdxArrE[k];
    // An entry of -1 leaves that way point field as it is.
    if (entry == -1) continue;
    const float value = v[entry];
    switch (k) {
      case 0:
        wp.posE.xE += value;
        break;
      case 1:
        wp.posE.yE += value;
        break;
      case 2:
        // Without warp input the scale and the roll are set outright; with warp input the value is
        // added to the current one.
        wp.lScaleE = warpInputE ? wp.lScaleE + value : value;
        break;
      case 3:
        wp.rollE = warpInputE ? wp.rollE + value : value;
        break;
      case 4:
        wp.panE = value;
        break;
      default:
        wp.tiltE = value;
        break;
    }
  }
  // The moves are made whatever the status returned by the heat step.
  return status;
}
