// Scans of the rectangle-feature module: features moved over an integral
// image (Functions.h), the windows they accept, overlap removal and window
// geometry.
//
// A window position is (x, y, s): in upper-left form the window's corner in
// image pixels, in centre form its centre; the window covers patch width s
// by patch height s pixels. round(v) below is v rounded to the nearest
// integer (ties to even) and kept in 16 bits.
//
// The multi-scale scans derive their scales from the feature's reference
// distance b (its first two cluster points) and two parameter sets, the
// feature's preferred ones P and the given ones Q (each divided by b when
// b > 0, else taken as 1): starting at P's minimum, the scale grows by P's
// factor until it reaches Q's minimum, and the ladder runs on by that
// factor while the scale is below Q's maximum and the scaled patch fits
// the image. At scale s the windows lie on a grid of step round(Q's grid
// base s b) (at least 1), rows first. A feature with fewer than two
// cluster points scans nothing. A factor of 1 or less, or a preferred
// minimum of 0 or less where the ladder has to climb or run, would never
// end the ladder and raises ert_Error before anything is scanned.
//
// The local scans search around an expected window: centre c, range r and
// step d, (x, y, z) each, z scaling. A step z of 1 or less, a centre scale
// of 0 or less, a negative range z or values that are not finite raise
// ert_Error before anything is scanned.
//
// Positions and activities are outputs, emptied first; the results are the
// numbers of windows returned. Errors of the features pass through.
#ifndef VISION_ZENDRIK_LEGACY_ERF_SCAN_H_
#define VISION_ZENDRIK_LEGACY_ERF_SCAN_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/eim/IntegerImage.h"
#include "vision/zendrik_legacy/erf/Feature.h"
#include "vision/zendrik_legacy/erf/ScanParam.h"
#include "vision/zendrik_legacy/ets/Float2DAlt.h"
#include "vision/zendrik_legacy/ets/Float3DArr.h"

// Every window of positive activity on the ladder, in visiting order; then,
// for a threshold below 1, erf_removeOverlaps with the feature's patch.
int32 erf_multiScan(const eim_IntImage& imageA, const erf_ScanFeature& featureA,
                    const erf_ScanParam& paramA, ets_Float3DVecArr& posArrA, ebs_FloatArr& actArrA,
                    float overlapThrA);
// As erf_multiScan; when no window is positive, the single best window,
// refined with step 1 within a grid step around it when refineA is set.
int32 erf_bestMultiScan(const eim_IntImage& imageA, const erf_ScanFeature& featureA,
                        const erf_ScanParam& paramA, ets_Float3DVecArr& posArrA,
                        ebs_FloatArr& actArrA, float overlapThrA, bool refineA);
// The same over the feature orientations of mirrorArrA, in order, the whole
// ladder for each; every returned window carries its orientation in
// mirrorOutA.
int32 erf_bestMultiScan(const eim_IntImage& imageA, const erf_ScanFeature& featureA,
                        const erf_ScanParam& paramA, const ebs_IntArr& mirrorArrA,
                        ets_Float3DVecArr& posArrA, ebs_FloatArr& actArrA, ebs_IntArr& mirrorOutA,
                        float overlapThrA, bool refineA);
// The window of highest activity on the ladder (the first of equal ones;
// (0, 0, 1) when none is visited), its activity through bestActA when not
// null (left alone for a feature without two cluster points).
ets_Float3DVec erf_singleScan(const eim_IntImage& imageA, const erf_ScanFeature& featureA,
                              const erf_ScanParam& paramA, float* bestActA);
// Every positive window of the local search over the scales from c.z / r.z
// to c.z r.z in factors of d.z: corners within round(r.x s), round(r.y s)
// of the window centred on c, steps round(d.x s), round(d.y s).
int32 erf_multiScan(const eim_IntImage& imageA, const erf_Feature& featureA,
                    const ets_Float3DVec& centreA, const ets_Float3DVec& rangeA,
                    const ets_Float3DVec& stepA, ets_Float3DVecArr& posArrA,
                    ebs_FloatArr& actArrA);
// The best window of the local search at scale c.z, in centre form, its
// activity through bestActA (-1 when no window beats it); a coarse pass with
// steps of 2 or more is refined by up to 25 passes over the neighbours of
// the best corner.
ets_Float3DVec erf_singleScan(const eim_IntImage& imageA, const erf_Feature& featureA,
                              const ets_Float3DVec& centreA, const ets_Float2DVec& rangeA,
                              const ets_Float2DVec& stepA, float* bestActA);

// Thins overlapping windows (their intersection above thrA times the
// smaller area), keeping the stronger of each pair (of equal ones the later
// one); a removed window's place takes the last window and its entries.
// Returns the number kept.
int32 erf_removeOverlaps(float thrA, int32 patchWidthA, int32 patchHeightA,
                         ets_Float3DVecArr& posArrA, ebs_FloatArr& actArrA);
int32 erf_removeOverlaps(float thrA, int32 patchWidthA, int32 patchHeightA,
                         ets_Float3DVecArr& posArrA, ebs_FloatArr& actArrA, ebs_IntArr& intArrA);
int32 erf_removeOverlaps(float thrA, int32 patchWidthA, int32 patchHeightA,
                         ets_Float3DVecArr& posArrA, ebs_FloatArr& actArrA,
                         ebs_FloatArr& valueArrA);

// The intersection area of two windows over the smaller of their areas (0
// when they do not intersect), in upper-left and in centre form.
float erf_overlapUls(const ets_Float3DVec& aA, const ets_Float3DVec& bA, int32 patchWidthA,
                     int32 patchHeightA);
float erf_overlapRds(const ets_Float3DVec& aA, const ets_Float3DVec& bA, int32 patchWidthA,
                     int32 patchHeightA);
// Upper-left to centre form, (x + (w >> 1) s, y + (h >> 1) s, s), and back.
ets_Float3DVec erf_convertRdsVec(const ets_Float3DVec& ulsA, int32 patchWidthA,
                                 int32 patchHeightA);
ets_Float3DVec erf_convertUlsVec(const ets_Float3DVec& rdsA, int32 patchWidthA,
                                 int32 patchHeightA);
// For the map p -> M p + t with determinant d: s' = s / sqrt(d) (s for
// d <= 0) and (x - tx s', y - ty s', s').
ets_Float3DVec erf_convertUlsVec(const ets_Float3DVec& posA, const ets_Float2DAlt& altA);

#endif  // VISION_ZENDRIK_LEGACY_ERF_SCAN_H_
