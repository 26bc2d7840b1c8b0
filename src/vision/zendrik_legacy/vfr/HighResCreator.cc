/*
 * Turns an image and a face graph into a feature vector of local frequency content, and returns a
 * confidence value. process scales the reference graph to eyeDistanceE and warps the image so that
 * graph's nodes line up with the input graph. Around each node selected by patchBitE it cuts a
 * square patchWidthE wide and Fourier-transforms it. The radius-weighted spectrum cells inside the
 * ring set by fMinE and fMaxE form one normalized block per node. All cells feed a radial profile,
 * and how well it matches frqProfileVecE sets the confidence. process writes the work graph,
 * image, patch, spectrum and RBF members, so calls on one object share them.
 */
#include "vision/zendrik_legacy/vfr/HighResCreator.h"

#include <cmath>
#include <vector>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/ebs/InnerProduct.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egp/Alignment.h"
#include "vision/zendrik_legacy/vfr/ClassRows.h"
#include "vision/zendrik_legacy/vfr/FaceFrame.h"
#include "vision/zendrik_legacy/vfr/FaceImage.h"

namespace {

// Written in each header. read skips the warp flag below version 102, and the profile and Fermi
// factor at version 100.
constexpr int32 kHighResVersion = 102;

constexpr const char* kHighResProcess =
    "void vfr_HighResFeatureVectorCreator::process( const eim_Image& imageA, const "
    "egp_SpatialGraph& graphA, ets_FloatVec& vecA ) const";
constexpr const char* kHighResRead =
    "esm_InStream& vfr_HighResFeatureVectorCreator::read( esm_InStream& inA )";

// The distance of spectrum cell (row iA, column jA) from the centre (h, h).
float cellRadius(int32 halfA, int32 iA, int32 jA) {
  // Columns give x and rows give y; with h = 16, cell (0, 16) lies 16 above the centre.
  const float dx = static_cast<float>(halfA - jA);
  const float dy = static_cast<float>(halfA - iA);
  return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

vfr_HighResFeatureVectorCreator::vfr_HighResFeatureVectorCreator()
    : eyeDistanceE(100.0f),
      patchWidthE(32),
      patchBitE(12),
      warpImageE(true),
      fMinE(0.5f),
      fMaxE(1.5f),
      normalizeVectorE(true),
      confFermiFactorE(1.0f) {}

vfr_HighResFeatureVectorCreator::vfr_HighResFeatureVectorCreator(
    const vfr_HighResFeatureVectorCreator& creatorA)
    : ert_RefCounter(), ebs_Object(creatorA), vfr_FeatureVectorCreator(creatorA) {
  *this = creatorA;
}

vfr_HighResFeatureVectorCreator::vfr_HighResFeatureVectorCreator(const ebs_Object& objectA)
    : vfr_HighResFeatureVectorCreator() {
  *this = objectA;
}

ebs_Object& vfr_HighResFeatureVectorCreator::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(
      *this, objectA, vfr_highResCreatorRow(),
      "ebs_Object& vfr_HighResFeatureVectorCreator::operator=( const ebs_Object& objectA ) ");
}

vfr_FeatureVectorCreator& vfr_HighResFeatureVectorCreator::operator=(
    const vfr_FeatureVectorCreator& creatorA) {
  operator=(static_cast<const ebs_Object&>(creatorA));
  return *this;
}

vfr_HighResFeatureVectorCreator& vfr_HighResFeatureVectorCreator::operator=(
    const vfr_HighResFeatureVectorCreator& creatorA) {
  if (this == &creatorA) return *this;
  refGraphE = creatorA.refGraphE;
  eyeDistanceE = creatorA.eyeDistanceE;
  patchWidthE = creatorA.patchWidthE;
  patchBitE = creatorA.patchBitE;
  warpImageE = creatorA.warpImageE;
  fMinE = creatorA.fMinE;
  fMaxE = creatorA.fMaxE;
  vectorMapE = creatorA.vectorMapE;
  normalizeVectorE = creatorA.normalizeVectorE;
  frqProfileVecE = creatorA.frqProfileVecE;
  confFermiFactorE = creatorA.confFermiFactorE;
  return *this;
}

const ebs_ClassId& vfr_HighResFeatureVectorCreator::pid() const { return vfr_highResCreatorRow(); }

esm_OutStream& vfr_HighResFeatureVectorCreator::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kHighResVersion, true);
  ebs_writeField(outA, "ref graph =    ", refGraphE);
  ebs_writeField(outA, "eye distance = ", eyeDistanceE);
  ebs_writeField(outA, "patch width =  ", patchWidthE);
  ebs_writeField(outA, "patch bit =    ", patchBitE);
  ebs_writeField(outA, "warp image =   ", warpImageE);
  ebs_writeField(outA, "f min =        ", fMinE);
  ebs_writeField(outA, "f max =        ", fMaxE);
  ebs_writeField(outA, "normalize vector = ", normalizeVectorE);
  ebs_writeField(outA, "vector map =       ", vectorMapE);
  ebs_writeField(outA, "frq profile vec =   ", frqProfileVecE);
  ebs_writeField(outA, "conf fermi factor = ", confFermiFactorE);
  return outA;
}

esm_InStream& vfr_HighResFeatureVectorCreator::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  const int32 version = ebs_version(inA, pid(), kHighResVersion, true);
  // Fields go into a copy, so fields an older record lacks keep the current values, and *this is
  // assigned only after both reference checks return.
  vfr_HighResFeatureVectorCreator in(*this);
  ebs_readField(inA, "ref graph =", in.refGraphE);
  ebs_readField(inA, "eye distance =", in.eyeDistanceE);
  ebs_readField(inA, "patch width =", in.patchWidthE);
  ebs_readField(inA, "patch bit =", in.patchBitE);
  // warpImageE exists only from version 102 on.
  if (version >= 102) ebs_readField(inA, "warp image =", in.warpImageE);
  ebs_readField(inA, "f min =", in.fMinE);
  ebs_readField(inA, "f max =", in.fMaxE);
  ebs_readField(inA, "normalize vector =", in.normalizeVectorE);
  ebs_readField(inA, "vector map =", in.vectorMapE);
  // Versions 101 and later carry the frequency profile and the Fermi factor.
  if (version > 100) {
    ebs_readField(inA, "frq profile vec =", in.frqProfileVecE);
    ebs_readField(inA, "conf fermi factor =", in.confFermiFactorE);
  }
  vfr_checkGraphRef(in.refGraphE, kHighResRead, "ref graph");
  vfr_checkMapRef(in.vectorMapE, kHighResRead, "vector map");
  *this = in;
  return inA;
}

// Ring radii scale with the half patch width: for h = 16, lo = 0.5 / π · 16 ≈ 2.55 and hi = 1.5 /
// π · 16 ≈ 7.64 cells.
void vfr_HighResFeatureVectorCreator::ring(int32 halfA, float& loA, float& hiA) const {
  loA = static_cast<float>(static_cast<double>(fMinE) / M_PI * halfA);
  hiA = static_cast<float>(static_cast<double>(fMaxE) / M_PI * halfA);
}

// Counts the cells in the upper h rows whose radius lies in [lo, hi). process keeps exactly these
// cells per node, so vecA's size is the node count times this value. Widths below 2 give 0, and
// odd widths use h = p >> 1, so 33 gives 16.
int32 vfr_HighResFeatureVectorCreator::patchVecSize() const {
  if (patchWidthE < 2) return 0;
  const int32 h = patchWidthE >> 1;
  float lo = 0.0f;
  float hi = 0.0f;
  ring(h, lo, hi);
  int32 count = 0;
  for (int32 i = 0; i < h; ++i) {
    for (int32 j = 0; j < patchWidthE; ++j) {
      const float r = cellRadius(h, i, j);
      if (lo <= r && r < hi) ++count;
    }
  }
  return count;
}

float vfr_HighResFeatureVectorCreator::process(const eim_Image& imageA,
                                               const egp_SpatialGraph& graphA,
                                               ets_FloatVec& vecA) const {
  const eim_ByteImage& image = vfr_byteImage(imageA, kHighResProcess);
  vfr_scaledRefGraph(refGraphE, eyeDistanceE, kHighResProcess, workGraphE);
  const int32 p = patchWidthE;
  const int32 h = p >> 1;
  const ebs_BitField all(vfr_ALL_BITS);
  // A patchBitE of -1 selects every node. Otherwise only nodes with that group bit are selected,
  // and the mask's shift takes the bit modulo 32.
  const ebs_BitField patchMask(patchBitE == -1 ? vfr_ALL_BITS : 1u << (patchBitE & 31));
  const ets_FloatRect box = workGraphE.boundingBoxXY(patchMask);
  // Output width is the truncated box width plus one patch: a 60.7-wide box with p = 32 gives 60 +
  // 32 = 92, leaving half a patch of room on each side.
  const int32 w = ebs_truncToInt32(
      static_cast<double>(ebs_truncToInt32(box.vecMaxE.xE - box.vecMinE.xE)) + p);
  if (warpImageE) {
    const int32 height = ebs_truncToInt32(
        static_cast<double>(ebs_truncToInt32(box.vecMaxE.yE - box.vecMinE.yE)) + p);
    // The graph is centred in the output image; the RBF maps it onto the input graph, and
    // warpInverse samples the input through that map.
    vfr_centreXY(workGraphE, static_cast<float>(w >> 1), static_cast<float>(height >> 1));
    egp_rbfMap2D(workGraphE, graphA, rbfE, ets_RIGID_MIRROR, ege_RBF_LINEAR);
    workImageE.warpInverse(image, rbfE, w, height);
  } else {
    // Without warping, the box's lower corner is moved to m = (p + h) / 2, e.g. 24 for p = 32. A
    // rigid-with-mirror alignment maps the input graph onto it, and the image is warped by that
    // alignment into a square of side w + h.
    const float m = static_cast<float>(p + h) * 0.5f;
    workGraphE.move(ets_Float3DVec(m - box.vecMinE.xE, m - box.vecMinE.yE, 0.0f), all);
    const ets_Float2DAlt alt = egp_float2DAlt(graphA, workGraphE, ets_RIGID_MIRROR);
    const int32 side = ebs_truncToInt32(static_cast<double>(w) + h);
    workImageE.warp(image, alt, side, side);
    egp_SpatialGraph target(graphA);
    target.transformXY(alt, all);
    // The remaining non-rigid difference maps the work graph onto the aligned input graph, and the
    // work graph's nodes are moved by it instead of the image.
    egp_rbfMap2D(workGraphE, target, rbfE, ets_RIGID_MIRROR, ege_RBF_LINEAR);
    workGraphE.transformXY(rbfE, all);
  }

  // Uses the same node selection as the patch loop, so vecA can be sized before any patch is cut.
  int32 nodes = 0;
  for (int32 i = 0; i < workGraphE.numberOfNodes(); ++i) {
    nodes += patchBitE == -1 || workGraphE.groupBF(i).bit(patchBitE) ? 1 : 0;
  }
  const int32 blockSize = patchVecSize();
  vecA.size(nodes * blockSize, false);
  const int32 bins = frqProfileVecE.size();
  std::vector<float> profile(static_cast<size_t>(bins), 0.0f);
  std::vector<int32> counts(static_cast<size_t>(bins), 0);
  float lo = 0.0f;
  float hi = 0.0f;
  ring(h, lo, hi);
  ets_FloatVec block;
  int32 offset = 0;
  for (int32 n = 0; n < workGraphE.numberOfNodes(); ++n) {
    if (!(patchBitE == -1 || workGraphE.groupBF(n).bit(patchBitE))) continue;
    const int32 cx = ebs_roundEvenToInt32(workGraphE.position(n).xE);
    const int32 cy = ebs_roundEvenToInt32(workGraphE.position(n).yE);
    // The patch is centred on the node's rounded position, with half width h.
    patchE.copy(workImageE, ets_IntRect(cx - h, cy - h, cx + h, cy + h));
    vfr_radialToneDown(patchE);
    vfr_normalize(patchE);
    fftE.transformFwd(patchE, spectrumE);
    block.size(0, false);
    for (int32 i = 0; i < h; ++i) {
      for (int32 j = 0; j < p; ++j) {
        const float r = cellRadius(h, i, j);
        // Spectrum cell value weighted by its radius; only the upper h rows of the p-wide spectrum
        // are read.
        const float g = spectrumE.pixels()[j + i * p] * r;
        if (lo <= r && r < hi) block.add(g);
        if (bins > 0) {
          // Scales the radius to bins over h and clamps it. With 8 bins and h = 16, r = 10 goes to
          // bin 5, while a corner at r ≈ 22.6 maps to 11 and is clamped to 7.
          const int32 bin = std::min(
              bins - 1, ebs_roundEvenToInt32(r * static_cast<float>(bins) / static_cast<float>(h)));
          profile[static_cast<size_t>(bin)] += g;
          ++counts[static_cast<size_t>(bin)];
        }
      }
    }
    // Each node's block is normalized on its own, before the whole vector may be normalized again.
    block.normalize();
    // Guards vecA's bounds in case a block is longer than patchVecSize predicted; the check after
    // the loop catches a shorter total.
    if (offset + block.size() > vecA.size()) {
      throw ert_Error("%s:\nvector size error", kHighResProcess);
    }
    for (int32 k = 0; k < block.size(); ++k) vecA[offset + k] = block[k];
    offset += block.size();
  }
  if (offset != vecA.size()) throw ert_Error("%s:\nvector size error", kHighResProcess);

  // With no stored profile bins, the confidence stays 1.
  float confidence = 1.0f;
  if (bins > 0) {
    ets_FloatVec mean;
    mean.size(bins, false);
    // Mean weighted spectrum value per bin over all patches; bins that no cell reached get 0.
    for (int32 b = 0; b < bins; ++b) {
      mean[b] = counts[static_cast<size_t>(b)] > 0
                    ? profile[static_cast<size_t>(b)] / static_cast<float>(counts[static_cast<size_t>(b)])
                    : 0.0f;
    }
    mean.normalize();
    const float* q = frqProfileVecE.arrPtr();
    const float c = ebs_dotProduct_uSSE(mean.arrPtr(), q, bins);
    const float qq = ebs_dotProduct_uSSE(q, q, bins);
    // An all-zero stored profile carries no information: it scores as an
    // empty accumulated profile does (0.5) instead of 0 / 0.
    const double x = qq > 0.0f ? -(static_cast<double>(c) / std::sqrt(static_cast<double>(qq))) *
                                     static_cast<double>(confFermiFactorE)
                               : 0.0;
    // The confidence is the logistic 1 / (1 + exp(-f · c / |q|)). For example, c / |q| = 0.8 with
    // factor 1 gives 1 / (1 + 0.449) ≈ 0.69, and a closer match pushes it toward 1.
    const float e = std::exp(static_cast<float>(x));
    confidence = static_cast<float>(1.0 / (1.0 + static_cast<double>(e)));
  }
  // The whole vector is normalized last, and the vector map then sees the normalized values.
  if (normalizeVectorE) vecA.normalize();
  vfr_mapVector(vectorMapE, vecA);
  return confidence;
}
