// Pseudo-random generators of the basic module.
//
// Small, fixed generators whose sequences are part of the results of the
// statistics estimators, clustering, template keys and array shuffles.
#ifndef VISION_ZENDRIK_LEGACY_EBS_RANDOM_H_
#define VISION_ZENDRIK_LEGACY_EBS_RANDOM_H_

#include "vision/zendrik_legacy/ert/Types.h"

// A 16-bit linear feedback shift register: 0 to 65534; feeding each result
// back walks a sequence of period 65535 (from 0: 12286, 42580, ...).
int32 ebs_random(int32 xA);
// The same on [0, 1].
float ebs_random(float xA);
// The minimal-standard multiplicative generator (16807 mod 2^31 - 1).
uint32 ebs_random32(uint32 xA);
// The same on (0, 1).
double ebs_random32(double xA);

#endif  // VISION_ZENDRIK_LEGACY_EBS_RANDOM_H_
