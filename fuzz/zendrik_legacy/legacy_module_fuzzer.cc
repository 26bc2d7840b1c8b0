// Loads a module file from bytes through the toolkit's module handle and
// runs it over a carrier holding a small gray image and a six-node face
// graph, as the landmarker bridge does with each face. Every failure must
// be a toolkit error; the fuzzer catches only those.
//
// Seeds: fuzz/seeds/legacy_module_fuzzer/, module files written by the
// kit's own writers (the landmark and classifier modules of the bridge's
// tests among them), and inputs it once found slow (a patch classifier with
// a border of 746, now refused when read).
#include <cstdint>
#include <cstdlib>

#include "legacy_fuzz_support.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/epi/CommonDCR.h"
#include "vision/zendrik_legacy/vtk/DCR.h"
#include "vision/zendrik_legacy/vtk/Init.h"
#include "vision/zendrik_legacy/vtk/Module.h"

namespace {

// A 32 x 32 gradient with a dark square where the graph puts the face.
void putFace(vtk_DCR& dcrA) {
  static uint8_t pixels[32 * 32];
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      pixels[y * 32 + x] = static_cast<uint8_t>((x >= 8 && x < 24 && y >= 8 && y < 24) ? 40 : 4 * (x + y));
    }
  }
  dcrA.putImage(pixels, 32, 32, vtk_GRAY_BYTE, 0);
  egp_SpatialGraph graph;
  const struct {
    int32 id;
    float x;
    float y;
  } nodes[] = {{0, 12, 12}, {1, 20, 12}, {9, 16, 16}, {45, 16, 20}, {240, 8, 14}, {241, 24, 14}};
  for (const auto& node : nodes) {
    egp_SpatialNode& added = graph.addNode();
    added.id(node.id);
    added.position(ets_Float3DVec(node.x, node.y, 0));
  }
  epi_CommonDCR::detectionReset(dcrA.dcr().slotSet());
  dcrA.dcr().set(epi_MAIN_SPATIAL_GRAPH, graph);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzStartOnce(&vtk_init);
  vtk_GeneralModule module;
  try {
    module.read(data, static_cast<uint32>(size));
  } catch (const vtk_Error&) {
    return 0;
  }
  vtk_DCR dcr;
  putFace(dcr);
  try {
    (dcr >> module) >> dcr;
    if (dcr.approved()) {
      float x = 0, y = 0, z = 0;
      for (int id = 0; id < 320; ++id) dcr.getNodePosition(id, &x, &y, &z);
      dcr.getPoseAngles(&x, &y, &z);
      dcr.confidence();
    }
    // A clone runs too.
    vtk_GeneralModule copy(module);
    (dcr >> copy) >> dcr;
  } catch (const vtk_Error&) {
  }
  return 0;
}
