// evc_fastFermi: the piecewise-linear logistic with which the cue
// similarities map a correlation into (0, 1); the network nodes use the same
// function as enn_fastFermi.
#ifndef VISION_ZENDRIK_LEGACY_EVC_FAST_FERMI_H_
#define VISION_ZENDRIK_LEGACY_EVC_FAST_FERMI_H_

#include "vision/zendrik_legacy/enn/FastFermi.h"

inline float evc_fastFermi(float xA) { return enn_fastFermi(xA); }

#endif  // VISION_ZENDRIK_LEGACY_EVC_FAST_FERMI_H_
