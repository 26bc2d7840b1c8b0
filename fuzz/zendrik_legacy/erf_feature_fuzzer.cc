// Reads a rectangle-feature cascade (erf_CascadeFeature) or a local feature
// set (erf_LocalFeatureSet), text or binary, recognised from the content,
// and scans a fixed 64 x 48 integral image with it: the cascade over its
// scale ladder (all windows, the best ones over four orientations, the
// single best), each entry of the set by the local scans around its
// expected window. The object is written back in both encodings and the
// set's structure printed. Every failure must be an ert_Error.
//
// Settings that are valid but only make a scan slow are not run: ladders
// of scale factors below 1.05 and local searches over more than 16 scales.
//
// Seeds: fuzz/seeds/erf_feature_fuzzer/, cascades and sets written by the
// kit's own writers in the module's tests.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "legacy_fuzz_support.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/erf/Cascade.h"
#include "vision/zendrik_legacy/erf/ClassRegistry.h"
#include "vision/zendrik_legacy/erf/ClassRows.h"
#include "vision/zendrik_legacy/erf/Functions.h"
#include "vision/zendrik_legacy/erf/LocalFeatureSet.h"
#include "vision/zendrik_legacy/erf/Scan.h"
#include "vision/zendrik_legacy/esm/OutMemStream.h"

namespace {

void startModules() {
  erf_init();
  egp_init();
}

// Bright and dark blocks on a gradient: features see contrast everywhere.
const eim_IntImage& testIntegral() {
  static const eim_IntImage integral = [] {
    eim_ByteImage image(64, 48, false);
    for (int32 y = 0; y < 48; ++y) {
      for (int32 x = 0; x < 64; ++x) {
        uint8 value = static_cast<uint8>(3 * x + 2 * y);
        if (x >= 20 && x < 44 && y >= 12 && y < 36) value = y < 24 ? 15 : 230;
        image.pixels()[y * 64 + x] = value;
      }
    }
    eim_IntImage result;
    erf_integrate(image, result);
    return result;
  }();
  return integral;
}

void writeBack(const ebs_Object& objectA) {
  for (esm_IOType type : {esm_IO_ASCII, esm_IO_BINARY}) {
    esm_OutMemStream out(type);
    objectA.write(out);
  }
}

void scanCascade(const erf_CascadeFeature& cascadeA) {
  static const ebs_IntArr kMirrors = [] {
    ebs_IntArr codes;
    for (int32 code : {0, 1, 4, 7}) codes.add(code);
    return codes;
  }();
  if (!(cascadeA.preferredScanParam().scaleStepFactorE >= 1.05f)) return;
  const erf_ScanParam requested(0.25f, 10.0f, 60.0f, 0.0f);
  ets_Float3DVecArr positions;
  ebs_FloatArr activities;
  ebs_IntArr mirrors;
  erf_multiScan(testIntegral(), cascadeA, requested, positions, activities, 0.5f);
  erf_bestMultiScan(testIntegral(), cascadeA, requested, kMirrors, positions, activities,
                    mirrors, 0.3f, true);
  erf_singleScan(testIntegral(), cascadeA, requested, nullptr);
}

void scanEntry(const erf_LocalFeatureSet& setA, int32 indexA) {
  const erf_Feature& feature = setA.feature(indexA);
  const ets_Float3DVecArr& window = setA.positionRangeStep(indexA);
  const ets_Float3DVec& centre = window[0];
  const ets_Float3DVec& range = window[1];
  const ets_Float3DVec& step = window[2];
  float best = 0.0f;
  erf_singleScan(testIntegral(), feature, centre, ets_Float2DVec(range.xE, range.yE),
                 ets_Float2DVec(step.xE, step.yE), &best);
  const double scales = 2.0 * std::log(std::fabs(static_cast<double>(range.zE)) + 1.0) /
                        std::log(static_cast<double>(step.zE));
  if (step.zE > 1.0f && !(scales <= 16.0)) return;
  ets_Float3DVecArr positions;
  ebs_FloatArr activities;
  erf_multiScan(testIntegral(), feature, centre, range, step, positions, activities);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzStartOnce(&startModules);
  ebs_ObjectPtr object = fuzzLoadObject(data, size);
  if (object.null()) return 0;
  try {
    writeBack(*object);
    if (const erf_CascadeFeature* cascade = ebs_objectAs<erf_CascadeFeature>(*object, erf_cascadeRow())) {
      scanCascade(*cascade);
    } else if (const erf_LocalFeatureSet* set =
                   ebs_objectAs<erf_LocalFeatureSet>(*object, erf_localSetRow())) {
      esm_OutMemStream out(esm_IO_ASCII);
      set->printStructure(out);
      for (int32 i = 0; i < set->size(); ++i) {
        try {
          scanEntry(*set, i);
        } catch (const ert_Error&) {
        }
      }
    }
  } catch (const ert_Error&) {
  }
  return 0;
}
