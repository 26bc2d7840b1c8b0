// Reads a channel face detector (vlf_ChannelDetector, text or binary) from
// bytes and scans a fixed 64 x 48 image with it. Every failure must be an
// ert_Error.
//
// Settings that are valid but only make the scan slow are not run: wide
// borders and scale steps so close to 1 that the scan visits thousands of
// scales.
//
// Seeds: fuzz/seeds/vlf_channel_detector_fuzzer/, detectors written by the
// kit's own writers in the channel detector's tests.
#include <cstdint>
#include <cstdlib>

#include "legacy_fuzz_support.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/vlf/ChannelDetector.h"
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"

namespace {

const eim_ByteImage& fixedImage() {
  static eim_ByteImage image = [] {
    eim_ByteImage result(64, 48, false);
    uint32 state = 4321;
    for (int32 i = 0; i < 64 * 48; ++i) {
      state = state * 1103515245u + 12345u;
      // A bright-dark step every eighth column over noise.
      result.pixels()[i] = static_cast<uint8>((i % 8 < 4 ? 160 : 60) + (state >> 27));
    }
    return result;
  }();
  return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzStartOnce(&vlf_init);
  ebs_ObjectPtr object = fuzzLoadObject(data, size);
  if (object.null()) return 0;
  const vlf_ChannelDetector* detector =
      ebs_objectAs<vlf_ChannelDetector>(*object, vlf_classIdArrG[0x0D]);
  if (detector == nullptr) return 0;
  if (detector->borderWidth() > 64 || !(detector->scaleStep() >= 1.05f)) return 0;
  vde_DetInfoArr found;
  try {
    detector->process(fixedImage(), ets_IntRect(), found);
    detector->process(fixedImage(), ets_IntRect(8, 4, 56, 40), found);
  } catch (const ert_Error&) {
  }
  return 0;
}
