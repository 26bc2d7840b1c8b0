// Reads a bit-image scan detector (a vbf_ScanDetector, or a vpf_ScanDetector
// with its gray stage; text or binary) from bytes and runs both of its scans
// on a fixed 64 x 48 image: the whole image, then the positions the first
// scan found. Every failure must be an ert_Error.
//
// Settings that are valid but only make the scan slow are not run: wide
// borders (up to 65535 columns of windows on every scale) and scale steps
// so close to 1 that the scan visits millions of scales.
//
// Seeds: fuzz/seeds/vbf_scan_detector_fuzzer/, detectors written by the
// kit's own writers with the bit-feature tests' constant and template
// features and the integral-image tests' constant patch feature, which this
// target registers too.
#include <cstdint>
#include <cstdlib>

#include "legacy_fuzz_support.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/esm/InMemStream.h"
#include "vision/zendrik_legacy/vbf/ScanDetector.h"
#include "vision/zendrik_legacy/vbf/TestFeatures.h"
#include "vision/zendrik_legacy/vpf/ScanDetector.h"
#include "vision/zendrik_legacy/vpf/TestFeatures.h"

namespace {

const eim_ByteImage& fixedImage() {
  static eim_ByteImage image = [] {
    eim_ByteImage result(64, 48, false);
    uint32 state = 12345;
    for (int32 i = 0; i < 64 * 48; ++i) {
      state = state * 1103515245u + 12345u;
      result.pixels()[i] = static_cast<uint8>(state >> 24);
    }
    return result;
  }();
  return image;
}

void startModules() {
  vbe_init();
  vpe_init();
}

template <class Detector>
void scan(const Detector& detectorA) {
  if (detectorA.borderWidth() > 64 || !(detectorA.scaleStep() >= 1.05f)) return;
  ets_Float3DVecArr found, rescored;
  ebs_FloatArr acts, rescoredActs;
  try {
    detectorA.process(fixedImage(), found, acts);
    detectorA.process(fixedImage(), found, rescored, rescoredActs);
  } catch (const ert_Error&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzStartOnce(&startModules);
  ebs_ObjectPtr object = fuzzLoadObject(data, size);
  if (object.null()) return 0;
  if (const vbf_ScanDetector* bits = ebs_objectAs<vbf_ScanDetector>(*object, vbf_classIdArrG[6])) {
    scan(*bits);
  } else if (const vpf_ScanDetector* gray =
                 ebs_objectAs<vpf_ScanDetector>(*object, vpf_classIdArrG[6])) {
    scan(*gray);
  }
  return 0;
}
