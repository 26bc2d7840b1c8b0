/*
 * Brings a face image into a patch frame and cuts patches out of images. vfh_patchFrame scales the
 * reference graph into workA and shifts it so that the widened box of the selected nodes starts at
 * the origin. It then either warps the face onto that graph through an RBF, or aligns the face
 * rigidly and bends the graph onto the aligned landmarks. The cut functions share pasteSection,
 * which sizes and zero-fills the patch and then copies only the part that overlaps the image.
 */
#include "vision/zendrik_legacy/vfh/FaceFrame.h"

#include <algorithm>

#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/egp/Alignment.h"
#include "vision/zendrik_legacy/epi/DCRID.h"
#include "vision/zendrik_legacy/vfr/FaceFrame.h"

namespace {

// The section pasted into a patch filled with 0 first, so that the part
// beyond the image stays 0.
template <class Patch>
void pasteSection(const eim_ByteImage& imageA, int64 x0A, int64 y0A, int32 wA, int32 hA,
                  Patch& patchA) {
  patchA.size(wA, hA);
  std::fill(patchA.pixels(), patchA.pixels() + patchA.size(), 0);
  // The clipping runs in int64 so that x0A + wA cannot overflow. For example, x0A = -3 and wA = 10
  // on a 100-wide image give x1 = 0 and x2 = 7, and the copy lands at patch column 3.
  const int64 x1 = std::max<int64>(x0A, 0);
  const int64 y1 = std::max<int64>(y0A, 0);
  const int64 x2 = std::min<int64>(x0A + wA, imageA.width());
  const int64 y2 = std::min<int64>(y0A + hA, imageA.height());
  // A section that lies wholly outside the image leaves the patch all zero.
  if (x2 <= x1 || y2 <= y1) return;
  patchA.copy(static_cast<int32>(x1 - x0A), static_cast<int32>(y1 - y0A), imageA,
              ets_IntRect(static_cast<int32>(x1), static_cast<int32>(y1), static_cast<int32>(x2),
                          static_cast<int32>(y2)));
}

}  // namespace

bool vfh_selected(const egp_SpatialGraph& graphA, int32 indexA, int32 patchBitA) {
  return patchBitA == -1 || graphA.groupBF(indexA).bit(patchBitA);
}

const eim_ByteImage& vfh_mainImage(const epi_CommonDCR& carrierA, const char* functionA) {
  return vfr_byteImage(carrierA.image(epi_MAIN_BYTE_IMAGE), functionA);
}

const egp_SpatialGraph& vfh_mainGraph(const epi_CommonDCR& carrierA) {
  return carrierA.spatialGraph(epi_MAIN_SPATIAL_GRAPH);
}

void vfh_patchFrame(const eim_ByteImage& imageA, const egp_SpatialGraph& graphA,
                    const ebs_ObjectRef& refGraphA, float eyeDistanceA, int32 patchWidthA,
                    int32 patchBitA, bool warpImageA, const char* functionA,
                    egp_SpatialGraph& workA, ege_RBFMap2D& rbfA, eim_ByteImage& normImageA) {
  vfr_scaledRefGraph(refGraphA, eyeDistanceA, functionA, workA);
  const ebs_BitField all(vfh_ALL_BITS);
  // The value -1 selects every node; any other value picks one group bit, masked to 0..31 so that
  // the shift stays defined.
  const ebs_BitField selection(patchBitA == -1 ? vfh_ALL_BITS : 1u << (patchBitA & 31));
  const int32 h = patchWidthA / 2;
  // For example, patchWidthA 16 gives h = 8, so a selected box from x 10 to 50 widens to 2..58 and
  // w = 56.
  const ets_FloatRect box = workA.boundingBoxXY(selection);
  const float minX = box.vecMinE.xE - static_cast<float>(h);
  const float minY = box.vecMinE.yE - static_cast<float>(h);
  const float maxX = box.vecMaxE.xE + static_cast<float>(h);
  const float maxY = box.vecMaxE.yE + static_cast<float>(h);
  const int32 w = ebs_truncToInt32(maxX - minX);
  const int32 height = ebs_truncToInt32(maxY - minY);
  // Every node moves, not only the selected ones, so the graph keeps its shape while the widened
  // box's corner reaches the origin.
  workA.moveXY(ets_Float2DVec(-minX, -minY), all);
  if (warpImageA) {
    egp_rbfMap2D(workA, graphA, rbfA, ets_RIGID_MIRROR, ege_RBF_LINEAR);
    normImageA.warpInverse(imageA, rbfA, w, height);
    return;
  }
  // The second shift by h puts the selected nodes at least 2h in from each edge of the image,
  // which is made patchWidthA larger below.
  workA.moveXY(ets_Float2DVec(static_cast<float>(h), static_cast<float>(h)), all);
  const ets_Float2DAlt alt = egp_float2DAlt(graphA, workA, ets_RIGID_MIRROR);
  normImageA.warp(imageA, alt, ebs_truncToInt32(int64(w) + patchWidthA),
                  ebs_truncToInt32(int64(height) + patchWidthA));
  // The landmarks take the same rigid transform as the image, so they lie in normImageA's
  // coordinates before the thin-plate RBF bends workA onto them.
  egp_SpatialGraph aligned(graphA);
  aligned.transformXY(alt, all);
  egp_rbfMap2D(workA, aligned, rbfA, ets_RIGID_MIRROR, ege_RBF_THIN_PLATE_SPLINE);
  workA.transformXY(rbfA, all);
}

void vfh_cutSection(const eim_ByteImage& imageA, int64 x0A, int64 y0A, int32 wA, int32 hA,
                    eim_FloatImage& patchA) {
  pasteSection(imageA, x0A, y0A, wA, hA, patchA);
}

void vfh_cutSection(const eim_ByteImage& imageA, int64 x0A, int64 y0A, int32 wA, int32 hA,
                    eim_ByteImage& patchA) {
  pasteSection(imageA, x0A, y0A, wA, hA, patchA);
}

void vfh_cutPatch(const eim_ByteImage& imageA, const ets_Float3DVec& positionA, int32 patchWidthA,
                  eim_FloatImage& patchA) {
  const int32 n = patchWidthA / 2;
  // Odd widths lose a pixel. Width 7 gives n = 3 and a 6 x 6 patch, and a position rounding to
  // (10, 4) starts the section at (7, 1).
  pasteSection(imageA, int64(ebs_roundEvenToInt32(positionA.xE)) - n,
               int64(ebs_roundEvenToInt32(positionA.yE)) - n, 2 * n, 2 * n, patchA);
}

void vfh_cutPatch(const eim_ByteImage& imageA, const ets_Float3DVec& positionA, int32 patchWidthA,
                  eim_ByteImage& patchA) {
  const int32 n = patchWidthA / 2;
  pasteSection(imageA, int64(ebs_roundEvenToInt32(positionA.xE)) - n,
               int64(ebs_roundEvenToInt32(positionA.yE)) - n, 2 * n, 2 * n, patchA);
}
