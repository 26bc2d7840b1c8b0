// How the converters of the module bring a face into their normalised
// frame: the reference graph, scaled to the eye distance, is laid onto the
// face's landmark graph, and the face is resampled into an image in which
// the reference graph's nodes sit on the landmarks.
#ifndef VISION_ZENDRIK_LEGACY_VFH_FACE_FRAME_H_
#define VISION_ZENDRIK_LEGACY_VFH_FACE_FRAME_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ege/RBFMap.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/FloatImage.h"
#include "vision/zendrik_legacy/epi/CommonDCR.h"

// Every node, whatever its group bits.
constexpr uint32 vfh_ALL_BITS = 0xFFFFFFFFu;

// Whether node indexA carries the group bit patchBitA (-1: every node).
bool vfh_selected(const egp_SpatialGraph& graphA, int32 indexA, int32 patchBitA);

// The face image and landmark graph of the carrier's main slots.
const eim_ByteImage& vfh_mainImage(const epi_CommonDCR& carrierA, const char* functionA);
const egp_SpatialGraph& vfh_mainGraph(const epi_CommonDCR& carrierA);

// The patch frame of the template converters. workA becomes the reference
// graph scaled about its centre to eyeDistanceA between its eye nodes (no
// graph or no eye nodes raise ert_Error naming functionA), moved so that
// the box of the selected nodes widened by patchWidthA / 2 starts at the
// origin; with warpImageA the face is warped onto it (linear RBF) into an
// image of the box's size, otherwise aligned by a rigid (mirror) transform
// into an image one patch width larger on both axes, the graph moved by
// half a patch and bent onto the aligned landmarks (thin-plate RBF).
void vfh_patchFrame(const eim_ByteImage& imageA, const egp_SpatialGraph& graphA,
                    const ebs_ObjectRef& refGraphA, float eyeDistanceA, int32 patchWidthA,
                    int32 patchBitA, bool warpImageA, const char* functionA,
                    egp_SpatialGraph& workA, ege_RBFMap2D& rbfA, eim_ByteImage& normImageA);

// The wA x hA section of the image from (x0A, y0A) on as a float (byte)
// image; pixels beyond the image are 0.
void vfh_cutSection(const eim_ByteImage& imageA, int64 x0A, int64 y0A, int32 wA, int32 hA,
                    eim_FloatImage& patchA);
void vfh_cutSection(const eim_ByteImage& imageA, int64 x0A, int64 y0A, int32 wA, int32 hA,
                    eim_ByteImage& patchA);

// The patchWidthA square centred on the node position (rounded) as a float
// image; pixels beyond the image are 0.
void vfh_cutPatch(const eim_ByteImage& imageA, const ets_Float3DVec& positionA, int32 patchWidthA,
                  eim_FloatImage& patchA);
void vfh_cutPatch(const eim_ByteImage& imageA, const ets_Float3DVec& positionA, int32 patchWidthA,
                  eim_ByteImage& patchA);

#endif  // VISION_ZENDRIK_LEGACY_VFH_FACE_FRAME_H_
