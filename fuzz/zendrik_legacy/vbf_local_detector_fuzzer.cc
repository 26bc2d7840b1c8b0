// Reads a bit-image landmark refiner (any vbf_LocalDetector, text or binary)
// from bytes and refines a fixed five-node graph with it on a fixed drawn
// face, the graph serving as input and output at once. Every failure must
// be an ert_Error.
//
// Seeds: fuzz/seeds/vbf_local_detector_fuzzer/, single- and multi-level
// refiners written by the kit's own writers with the bit-feature tests'
// constant and template features, which this target registers too.
#include <cstdint>
#include <cstdlib>

#include "legacy_fuzz_support.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/esm/InMemStream.h"
#include "vision/zendrik_legacy/vbf/LocalDetector.h"
#include "vision/zendrik_legacy/vbf/TestFeatures.h"

namespace {

constexpr int32 kSide = 96;
const float kNodes[5][2] = {{30, 35}, {70, 35}, {50, 55}, {35, 75}, {65, 75}};

eim_ByteImage& faceImage() {
  static eim_ByteImage image = [] {
    eim_ByteImage result(kSide, kSide, false);
    for (int32 y = 0; y < kSide; ++y) {
      for (int32 x = 0; x < kSide; ++x) {
        result.pixels()[y * kSide + x] = static_cast<uint8>(150 + ((x * 7 + y * 3) & 31));
      }
    }
    for (const float* node : kNodes) {
      for (int32 d = -4; d <= 4; ++d) {
        result.pixels()[static_cast<int32>(node[1]) * kSide + static_cast<int32>(node[0]) + d] = 10;
        result.pixels()[(static_cast<int32>(node[1]) + d) * kSide + static_cast<int32>(node[0])] = 10;
      }
    }
    return result;
  }();
  return image;
}

egp_SpatialGraph faceGraph() {
  egp_SpatialGraph graph;
  for (int32 i = 0; i < 5; ++i) {
    egp_SpatialNode& node = graph.addNode();
    node.id(i);
    node.position(ets_Float3DVec(kNodes[i][0] + 1.5f, kNodes[i][1] - 1.0f, 0.0f));
  }
  return graph;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzStartOnce(&vbe_init);
  ebs_ObjectPtr object = fuzzLoadObject(data, size);
  if (object.null()) return 0;
  const vbf_LocalDetector* detector = ebs_objectAs<vbf_LocalDetector>(*object, vbf_classIdArrG[0x24]);
  if (detector == nullptr) return 0;
  egp_SpatialGraph graph = faceGraph();
  try {
    detector->process(faceImage(), graph, graph);
    detector->actArr();
  } catch (const ert_Error&) {
  }
  return 0;
}
