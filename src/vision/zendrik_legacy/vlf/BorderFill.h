// The synthetic border of a cascade detector's work image (gray or colour,
// channelsA interleaved bytes per pixel): with a softening of 0, or an inner
// block narrower or lower than 2 pixels, every border pixel is 128;
// otherwise the border is grown outward line by line from the inner block,
// each pixel fading towards 128 by the softening factor (16.16 fixed point)
// from its neighbour line's two diagonal pixels (one at the line ends). The
// caller checks that the borders fit and that the softening lies in [0, 1].
#ifndef VISION_ZENDRIK_LEGACY_VLF_BORDER_FILL_H_
#define VISION_ZENDRIK_LEGACY_VLF_BORDER_FILL_H_

#include "vision/zendrik_legacy/ert/Types.h"

void vlf_fillBorder(uint8* dataA, int32 widthA, int32 heightA, int32 channelsA, int32 leftA,
                    int32 rightA, int32 topA, int32 bottomA, float softeningA);

#endif  // VISION_ZENDRIK_LEGACY_VLF_BORDER_FILL_H_
