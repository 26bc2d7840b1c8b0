// Stateless helpers of the face-recognition module that prepare or summarise
// face images:
//
// - vfr_radialToneDown fades a float face patch towards its mean with the
//   distance from the integer centre (W >> 1, H >> 1): a logistic step from
//   about 1 at the centre to about 0 at radius 3W/8, slope 16/W (the width
//   alone sets both).
// - vfr_normalize makes a float image zero-mean and unit-variance and
//   returns the factor applied (0 for a flat image, which becomes all 0).
// - vfr_eyeDistance is the x-y distance of the nodes with ids 0 and 1 (the
//   eyes), -1 when either is missing.
// - vfr_fullRotate rotates an image about (W >> 1, H >> 1) into a
//   destination just large enough for the whole rotated image and returns
//   the transform from source to destination coordinates.
// - vfr_imageStamp is a cheap 32-bit stamp of a sparse grid of about
//   samplesA pixels; never 0.
#ifndef VISION_ZENDRIK_LEGACY_VFR_FACE_IMAGE_H_
#define VISION_ZENDRIK_LEGACY_VFR_FACE_IMAGE_H_

#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/FloatImage.h"
#include "vision/zendrik_legacy/ets/Float2DAlt.h"

// In place; an image one pixel wide raises ert_Error, an empty one stays.
void vfr_radialToneDown(eim_FloatImage& imageA);
float vfr_normalize(eim_FloatImage& imageA);
float vfr_eyeDistance(const egp_SpatialGraph& graphA);
// dstA is resized; the destination size is rounded to the nearest integer.
ets_Float2DAlt vfr_fullRotate(const eim_ByteImage& srcA, eim_ByteImage& dstA, float angleA);
// A sample count below 1 raises ert_Error.
int32 vfr_imageStamp(const eim_ByteImage& imageA, int32 samplesA);

#endif  // VISION_ZENDRIK_LEGACY_VFR_FACE_IMAGE_H_
