// Special functions of the legacy library: the logarithm of the gamma
// function (a four-term Lanczos series, accurate to a few 1e-5), the
// regularised incomplete beta function (a continued fraction, modified Lentz
// method) and the base-2 logarithm of a power of two.
#ifndef VISION_ZENDRIK_LEGACY_EBS_SPECIAL_FUNCTIONS_H_
#define VISION_ZENDRIK_LEGACY_EBS_SPECIAL_FUNCTIONS_H_

#include "vision/zendrik_legacy/ert/Types.h"

// ln Gamma(x) for x > 0.
float ebs_lngamma(float xA);
// ln I_x(a, b) for 0 <= x <= 1 and a, b > 0; x = 0 gives -1e10.
float ebs_lnibeta(float xA, float aA, float bA);
// exp(ebs_lnibeta(x, a, b)).
float ebs_ibeta(float xA, float aA, float bA);
// log2 of a positive power of two; anything else raises ert_RangeError.
int32 ebs_safeLog2(int32 widthA);
// tanh(x / 2) as the detectors compute it, in double precision: (1 - e^-x) /
// (1 + e^-x) for x > 0, else (e^x - 1) / (e^x + 1).
double ebs_tanhHalf(double xA);

#endif  // VISION_ZENDRIK_LEGACY_EBS_SPECIAL_FUNCTIONS_H_
