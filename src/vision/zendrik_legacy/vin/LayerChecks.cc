/*
 * Implements the range checks that the bundled-window layers run on their records and maps,
 * raising ert_Error with functionA at the head of each message. The window element count and the
 * result-area bound do their arithmetic in int64, so no product or quotient wraps before it is
 * compared. The int64 window refusal clamps its values into int32 before passing them to
 * vin_refuseWindow, so in the message any value beyond int32 shows as the nearer int32 limit.
 */
#include "vision/zendrik_legacy/vin/LayerChecks.h"

#include <limits>

namespace {

// Saturates rather than wraps: 2^40 becomes 2147483647 and -2^40 becomes -2147483648.
int32 clampedToInt32(int64 valueA) {
  return static_cast<int32>(
      std::max<int64>(std::numeric_limits<int32>::min(),
                      std::min<int64>(std::numeric_limits<int32>::max(), valueA)));
}

}  // namespace

// Zero passes; only values below zero are refused.
void vin_checkNotNegative(int32 valueA, const char* fieldA, const char* functionA) {
  if (valueA < 0) throw ert_Error("%s:\n%s %i is negative", functionA, fieldA, valueA);
}

void vin_checkNotNegative(const vin_ImageSize& sizeA, const char* fieldA, const char* functionA) {
  if (sizeA.wE < 0 || sizeA.hE < 0) {
    throw ert_Error("%s:\n%s (%i,%i) is negative", functionA, fieldA, sizeA.wE, sizeA.hE);
  }
}

void vin_checkNotNegative(const ets_Int2DVec& vecA, const char* fieldA, const char* functionA) {
  if (vecA.xE < 0 || vecA.yE < 0) {
    throw ert_Error("%s:\n%s (%i,%i) is negative", functionA, fieldA, vecA.xE, vecA.yE);
  }
}

// Example: f bundle 65536 and kernel (256,256) give a width of 16777216, which fits, but 16777216
// * 256 = 4294967296 exceeds the int32 maximum and is refused.
int32 vin_windowElements(int32 fBundleA, const vin_ImageSize& kernelSizeA, const char* functionA) {
  // Both factors of each product are within int32, so neither overflows.
  const int64 width = static_cast<int64>(fBundleA) * kernelSizeA.wE;
  if (width > std::numeric_limits<int32>::max() ||
      width * kernelSizeA.hE > std::numeric_limits<int32>::max()) {
    throw ert_Error(
        "%s:\nthe window of f bundle %i and kernel size (%i,%i) exceeds the int32 range", functionA,
        fBundleA, kernelSizeA.wE, kernelSizeA.hE);
  }
  return static_cast<int32>(width * kernelSizeA.hE);
}

void vin_checkResultArea(const vin_ImageSize& rAreaA, int64 blockWA, int64 blockHA,
                         const vin_ImageSize& fAreaA, int32 factorA, const char* functionA) {
  // An empty block (either side zero or less) skips this check, so it fits any result area.
  if (blockWA > 0 && blockHA > 0 && (blockWA > rAreaA.wE || blockHA > rAreaA.hE)) {
    throw ert_Error("%s:\nr area (%i,%i) does not hold the block of (%lli,%lli) elements written",
                    functionA, rAreaA.wE, rAreaA.hE, blockWA, blockHA);
  }
  // elements > factor * f elements, without overflow.
  const int64 elements = rAreaA.elements();
  const int64 fElements = fAreaA.elements();
  // Example: factor 4 and 3 f elements: 12 elements give 11 / 4 = 2 and pass, 13 give 12 / 4 = 3
  // and are refused. An empty result area passes even with a factor of zero or less.
  if (elements > 0 && (factorA <= 0 || (elements - 1) / factorA >= fElements)) {
    throw ert_Error("%s:\nr area (%i,%i) holds more than %i times the elements of f area (%i,%i)",
                    functionA, rAreaA.wE, rAreaA.hE, factorA, fAreaA.wE, fAreaA.hE);
  }
}

void vin_refuseWideWindow(const char* functionA, int64 xA, int64 yA, int64 wA, int64 hA,
                          int32 widthA, int32 heightA) {
  // Each of the four int64 values is clamped on its own; the map size is already int32.
  vin_refuseWindow(functionA, vin_Offset(clampedToInt32(xA), clampedToInt32(yA)),
                   vin_ImageSize(clampedToInt32(wA), clampedToInt32(hA)), widthA, heightA);
}
