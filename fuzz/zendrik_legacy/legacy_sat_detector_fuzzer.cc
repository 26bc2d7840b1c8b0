// Reads a face detector of the integral-image module (a vpf_SatDetector or
// a vpf_PyramidSatDetector, text or binary, recognised from the content)
// from bytes and runs it on a fixed 64 x 48 gray image: all channels at
// once, then each pose channel alone with its graphs and scale range set.
// A landmark refiner (vpf_LocalDetector) refines its own reference graph,
// moved into the image. Every failure must be an ert_Error.
//
// Seeds: fuzz/seeds/legacy_sat_detector_fuzzer/, detector records written
// by the kit's own writers.
#include <cstdint>
#include <cstdlib>

#include "legacy_fuzz_support.h"
#include "vision/zendrik_legacy/ebs/ObjectList.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/esm/InMemStream.h"
#include "vision/zendrik_legacy/vpf/ClassRegistry.h"
#include "vision/zendrik_legacy/vpf/LocalDetector.h"
#include "vision/zendrik_legacy/vpf/PyramidSatDetector.h"
#include "vision/zendrik_legacy/vpf/SatDetector.h"
#include "vision/zendrik_legacy/vtk/Init.h"

namespace {

// A dark-over-bright block on a gradient: contrast everywhere.
const eim_ByteImage& testImage() {
  static const eim_ByteImage image = [] {
    eim_ByteImage result(64, 48, false);
    for (int32 y = 0; y < 48; ++y) {
      for (int32 x = 0; x < 64; ++x) {
        uint8 value = static_cast<uint8>(2 * x + y);
        if (x >= 20 && x < 44 && y >= 12 && y < 36) value = y < 24 ? 10 : 240;
        result.pixels()[y * 64 + x] = value;
      }
    }
    return result;
  }();
  return image;
}

// Positions and sizes are taken from the record as they are: the refiner
// refuses a warped box beyond 32767 pixels a side or 2^24 pixels. Scans
// within that box visit every window of every node, so of the scans a box
// may hold only small ones run (at most 2^16 windows).
void runRefiner(const vpf_LocalDetector& detectorA, const eim_ByteImage& imageA) {
  if (detectorA.refGraphE.empty() || !detectorA.refGraphE.ptr()->pid().is(egp_classIdArrG[0x0E])) {
    return;
  }
  const int64 windows = (static_cast<int64>(detectorA.scanWidthE) + 1) *
                        (static_cast<int64>(detectorA.scanHeightE) + 1);
  if (windows > 65536 && windows < (int64{1} << 24)) return;
  egp_SpatialGraph graph(static_cast<const egp_SpatialGraph&>(*detectorA.refGraphE.ptr()));
  for (int32 i = 0; i < graph.numberOfNodes(); ++i) {
    ets_Float3DVec p = graph.position(i);
    graph.node(i)->position(ets_Float3DVec(p.xE + 10.0f, p.yE + 8.0f, 0.0f));
  }
  detectorA.process(imageA, graph, graph);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzStartOnce(&vtk_init);
  ebs_ObjectPtr object = fuzzLoadObject(data, size);
  if (object.null()) return 0;
  const eim_ByteImage& image = testImage();
  vde_DetInfoArr out;
  try {
    if (object->pid().is(vpf_classIdArrG[13])) {
      const vpf_SatDetector& detector = static_cast<const vpf_SatDetector&>(*object);
      detector.setRollRange(-20.0f, 40.0f);
      detector.process(image, ets_IntRect(0, 0, 0, 0), out);
      detector.process(image, ets_IntRect(-5, 3, 50, 60), out);
    } else if (object->pid().is(vpf_classIdArrG[21])) {
      vpf_PyramidSatDetector& detector = static_cast<vpf_PyramidSatDetector&>(*object);
      detector.process(image, ets_IntRect(0, 0, 0, 0), out);
      ebs_ObjectList graphs;
      detector.setRollRange(-20.0f, 40.0f);
      for (int32 c = 0; c < detector.channels(); ++c) {
        try {
          detector.setGraphId(c, graphs);
          detector.setChannelParameter(c, 20.0f, 60.0f);
          detector.pyramidProcess(c, image, ets_IntRect(0, 0, 0, 0), out);
        } catch (const ert_Error&) {
        }
      }
    } else if (object->pid().is(vpf_classIdArrG[17])) {
      runRefiner(static_cast<const vpf_LocalDetector&>(*object), image);
    }
  } catch (const ert_Error&) {
  }
  return 0;
}
