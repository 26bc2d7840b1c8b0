/*
 * Turns a grey image into one bit per pixel and compares two such bit images by local block
 * matching. vfh_BitImgCue::create sets a pixel's bit where the pixel times its (2r + 1)-square
 * window area exceeds the window sum, packing 32 pixels per word, row after row. The cue then cuts
 * 32 x 32 or 16 x 16 patches at any bit offset and finds where a patch matches best inside a
 * search window. vfh_BitImgConverter builds such a cue from a face: after the module held in
 * lmRefE has run, it warps the image into a frame given by a reference graph scaled to an eye
 * distance, and crops the rectangle between two nodes. Both relators record, for each grid point,
 * the displacement at which a patch of the first cue best matches the second, and
 * vfh_coherenceScore rewards grid neighbours whose displacements agree.
 */
#include "vision/zendrik_legacy/vfh/BitImg.h"

#include <algorithm>

#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egp/Alignment.h"
#include "vision/zendrik_legacy/vfh/BitErrCount.h"
#include "vision/zendrik_legacy/vfh/ClassRows.h"
#include "vision/zendrik_legacy/vfh/FaceFrame.h"
#include "vision/zendrik_legacy/vfh/ModuleSteps.h"
#include "vision/zendrik_legacy/vfr/FaceImage.h"
#include "vision/zendrik_legacy/vfs/HeldObject.h"

namespace {

constexpr int32 kBitImgCueVersion = 100;
constexpr int32 kBitImgConverterVersion = 102;
constexpr int32 kBitImgRelatorVersion = 100;
constexpr int32 kRigidVersion = 101;
// Caps the filter radius so that the window side 2r + 1 stays at most 65535.
constexpr int32 kMaxRadius = 32767;

constexpr const char* kBitImgCueRead = "esm_InStream& vfh_BitImgCue::read( esm_InStream& inA )";
constexpr const char* kBitImgCreate =
    "void vfh_BitImgCue::create( const eim_ByteImage& imageA, int32 radiusA )";
constexpr const char* kGetPatch32 =
    "void vfh_BitImgCue::getPatch32( int32 xA, int32 yA, uint32* arrA ) const";
constexpr const char* kGetPatch16 =
    "void vfh_BitImgCue::getPatch16( int32 xA, int32 yA, uint32* arrA ) const";
constexpr const char* kErr32 =
    "uint32 vfh_BitImgCue::err32( int32 xA, int32 yA, const uint32* patchA ) const";
constexpr const char* kErr16 =
    "uint32 vfh_BitImgCue::err16( int32 xA, int32 yA, const uint32* patchA ) const";
constexpr const char* kBitImgConverterIn = "void vfh_BitImgConverter::inProcess() const";
constexpr const char* kBitImgRelatorSim =
    "float vfh_BitImgRelator::sim( const evc_Cue& cue1A, const evc_Cue& cue2A ) const";
constexpr const char* kRigidCueSim =
    "float vfh_BitImgRigid32Relator::sim( const evc_Cue& cue1A, const evc_Cue& cue2A ) const";
constexpr const char* kRigidSim =
    "float vfh_BitImgRigid32Relator::sim( const vfh_BitImgCue& cue1A, const vfh_BitImgCue& "
    "cue2A ) const";

// The smallest count over the window of patch positions and its first
// position: rows from max(y0, 0), at most hA of them, columns likewise,
// and never beyond the last position before (limitX, limitY).
template <class Count>
uint32 bestPosition(int32 x0A, int32 y0A, int32 wA, int32 hA, int32 limitXA, int32 limitYA,
                    Count countA, int32& bxA, int32& byA) {
  const int64 ys = std::max(y0A, 0);
  const int64 xs = std::max(x0A, 0);
  const int64 ye = std::min<int64>(ys + std::min<int64>(hA, int64(limitYA) - y0A), limitYA);
  const int64 xe = std::min<int64>(xs + std::min<int64>(wA, int64(limitXA) - x0A), limitXA);
  // Stays 0xFFFFFFFF when the clipped window is empty; bxA and byA then keep whatever the caller
  // set.
  uint32 best = 0xFFFFFFFFu;
  for (int64 y = ys; y < ye; ++y) {
    for (int64 x = xs; x < xe; ++x) {
      const uint32 count = countA(static_cast<int32>(x), static_cast<int32>(y));
      // Only a strictly smaller count replaces the best, so on ties the first position in
      // row-major order wins.
      if (count < best) {
        best = count;
        bxA = static_cast<int32>(x);
        byA = static_cast<int32>(y);
      }
    }
  }
  return best;
}

const vfh_BitImgCue& bitImgArg(const evc_Cue& cueA, const char* functionA) {
  // A null result from ebs_objectAs becomes an error that names the calling function.
  const vfh_BitImgCue* cue = ebs_objectAs<vfh_BitImgCue>(cueA, vfh_bitImgCueRow());
  if (cue == nullptr) throw ert_Error("%s: cues must be vfh_BitImgCue", functionA);
  return *cue;
}

// The similarity of a coherence score over pointsA grid points.
float coherenceSim(int32 scoreA, int32 pointsA) {
  // No grid points give 0 instead of a division by zero; otherwise it is score over points, capped
  // at 1, so a score of 6 on a 3 x 3 grid gives 6 / 9.
  if (pointsA <= 0) return 0.0f;
  const float s = static_cast<float>(scoreA) / static_cast<float>(pointsA);
  return s < 1.0f ? s : 1.0f;
}

}  // namespace

// dispA holds an x, y pair for each grid point, row-major over rowsA x colsA points. Neighbours
// whose displacements lie closer than maxDevA (squared distance below maxDevA squared) are joined
// into labelled groups, and each group of k points adds k - 2. Example: a 2 x 2 grid with equal
// displacements and maxDevA 1 forms one group of 4 and scores 2; with maxDevA 0 nothing links and
// the score is 0.
int32 vfh_coherenceScore(const std::vector<int32>& dispA, int32 rowsA, int32 colsA,
                         int32 maxDevA) {
  const int64 points = int64(rowsA) * colsA;
  std::vector<int32> labels(static_cast<size_t>(points), 0);
  const int64 limit = int64(maxDevA) * maxDevA;
  int32 next = 0;
  auto link = [&](int64 aA, int64 bA) {
    const int64 dx = int64(dispA[2 * aA]) - dispA[2 * bA];
    const int64 dy = int64(dispA[2 * aA + 1]) - dispA[2 * bA + 1];
    if (dx * dx + dy * dy >= limit) return;
    int32& a = labels[static_cast<size_t>(aA)];
    int32& b = labels[static_cast<size_t>(bA)];
    if (a == 0 && b == 0) {
      // Label 0 means the point is in no group yet; two such points open a new group.
      a = b = ++next;
    } else if (a == 0) {
      a = b;
    } else if (b == 0) {
      b = a;
    } else if (a != b) {
      // A merge rewrites every point of b's group to a's label, which costs a full pass over the
      // labels for each merge.
      const int32 from = b;
      const int32 to = a;
      for (int32& label : labels) {
        if (label == from) label = to;
      }
    }
  };
  // Horizontal neighbours first, then vertical ones; since merges relabel whole groups, the order
  // does not change which groups come out.
  for (int64 i = 0; i < rowsA; ++i) {
    for (int64 j = 0; j + 1 < colsA; ++j) link(i * colsA + j, i * colsA + j + 1);
  }
  for (int64 j = 0; j < colsA; ++j) {
    for (int64 i = 0; i + 1 < rowsA; ++i) link(i * colsA + j, (i + 1) * colsA + j);
  }
  std::vector<int32> sizes(static_cast<size_t>(next) + 1, 0);
  // Points never linked keep label 0 and are counted in sizes[0], which the scoring loop skips.
  for (int32 label : labels) ++sizes[static_cast<size_t>(label)];
  int32 score = 0;
  for (size_t label = 1; label < sizes.size(); ++label) score += std::max(0, sizes[label] - 2);
  return score;
}

// ---------------------------------------------------------------------------
// vfh_BitImgCue

vfh_BitImgCue::vfh_BitImgCue(const vfh_BitImgCue& cueA)
    : ert_RefCounter(), evc_Cue(cueA), widthE(0) {
  *this = cueA;
}

// Starts from a default cue and converts through the ebs_Object assignment.
vfh_BitImgCue::vfh_BitImgCue(const ebs_Object& objectA) : vfh_BitImgCue() { *this = objectA; }

ebs_Object& vfh_BitImgCue::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, vfh_bitImgCueRow(),
                      "ebs_Object& vfh_BitImgCue::operator=( const ebs_Object& objectA ) ");
}

evc_Cue& vfh_BitImgCue::operator=(const evc_Cue& cueA) {
  operator=(static_cast<const ebs_Object&>(cueA));
  return *this;
}

vfh_BitImgCue& vfh_BitImgCue::operator=(const vfh_BitImgCue& cueA) {
  if (this == &cueA) return *this;
  widthE = cueA.widthE;
  imageE = cueA.imageE;
  refGraphE = cueA.refGraphE;
  return *this;
}

const ebs_ClassId& vfh_BitImgCue::pid() const { return vfh_bitImgCueRow(); }

esm_OutStream& vfh_BitImgCue::write(esm_OutStream& outA) const {
  ebs_writeShortHeader(outA, *this, kBitImgCueVersion);
  ebs_writeField(outA, "width =     ", widthE);
  ebs_writeField(outA, "image =     ", imageE);
  ebs_writeField(outA, "ref graph = ", refGraphE);
  return outA;
}

// Reads into a temporary and assigns only after width, image and graph have been checked, so a
// failed read leaves this cue as it was.
esm_InStream& vfh_BitImgCue::read(esm_InStream& inA) {
  ebs_readShortHeader(inA, *this, kBitImgCueVersion);
  vfh_BitImgCue in;
  vfh_readKeyed(inA, "width", in.widthE);
  vfh_readKeyed(inA, "image", in.imageE);
  vfh_readKeyed(inA, "ref graph", in.refGraphE);
  // The stored words per row must equal the words the width needs; a width of 33 takes 2.
  if (in.widthE < 0 || in.imageE.width() != vfh_bitWords(in.widthE)) {
    throw ert_Error("%s:\nwidth %i does not match %i words a row", kBitImgCueRead, in.widthE,
                    in.imageE.width());
  }
  // Called only for its check of the held ref graph; the returned pointer is not used.
  vfs_heldAs<egp_SpatialGraph>(in.refGraphE, vfh_spatialGraphRow(), kBitImgCueRead, "ref graph");
  *this = in;
  return inA;
}

const egp_SpatialGraph* vfh_BitImgCue::refGraph() const {
  return vfs_heldAs<egp_SpatialGraph>(refGraphE, vfh_spatialGraphRow(), kBitImgCueRead, "ref graph");
}

void vfh_BitImgCue::refGraph(const egp_SpatialGraph* graphA) { vfs_holdClone(refGraphE, graphA); }

void vfh_BitImgCue::create(const eim_ByteImage& imageA, int32 radiusA) {
  if (radiusA < 0 || radiusA > kMaxRadius) {
    throw ert_Error("%s:\nradius %i is outside 0 .. %i", kBitImgCreate, radiusA, kMaxRadius);
  }
  const int32 w = imageA.width();
  const int32 h = imageA.height();
  const int32 perRow = vfh_bitWords(w);
  // One row of perRow words for each image row, cleared first because the loop below only ever ORs
  // bits in.
  imageE.size(perRow, h);
  std::fill(imageE.pixels(), imageE.pixels() + imageE.size(), 0);
  widthE = w;
  // An empty image leaves an empty cue with widthE recorded, and no filtering runs.
  if (w == 0 || h == 0) return;
  // area stays the full (2r + 1)^2 at the borders too, where the clipped window holds fewer
  // pixels.
  const int64 side = 2 * int64(radiusA) + 1;
  const int64 area = side * side;
  const uint8* p = imageA.pixels();
  uint32* bits = reinterpret_cast<uint32*>(imageE.pixels());
  // Column sums over rows y - r .. y + r, kept as y advances.
  std::vector<int64> columns(static_cast<size_t>(w), 0);
  // Fills in rows 0 .. r of the first window; rows above the image are simply absent.
  for (int64 j = 0; j <= radiusA && j < h; ++j) {
    for (int32 x = 0; x < w; ++x) columns[static_cast<size_t>(x)] += p[j * w + x];
  }
  for (int32 y = 0; y < h; ++y) {
    if (y > 0) {
      // Moving down one row adds row y + r and drops row y - r - 1, each only when it lies inside
      // the image.
      const int64 enter = int64(y) + radiusA;
      const int64 leave = int64(y) - radiusA - 1;
      for (int32 x = 0; x < w; ++x) {
        if (enter < h) columns[static_cast<size_t>(x)] += p[enter * w + x];
        if (leave >= 0) columns[static_cast<size_t>(x)] -= p[leave * w + x];
      }
    }
    int64 sum = 0;
    // The same sliding scheme runs across the columns; the first window covers columns 0 .. r.
    for (int64 x = 0; x <= radiusA && x < w; ++x) sum += columns[static_cast<size_t>(x)];
    for (int32 x = 0; x < w; ++x) {
      if (x > 0) {
        const int64 enter = int64(x) + radiusA;
        const int64 leave = int64(x) - radiusA - 1;
        if (enter < w) sum += columns[static_cast<size_t>(enter)];
        if (leave >= 0) sum -= columns[static_cast<size_t>(leave)];
      }
      // Comparing pixel times area with the window sum compares the pixel with the window mean
      // without a division. Example, r = 1: a pixel of 100 among eight neighbours of 10 gives 900
      // > 180 and sets its bit; with r = 0 the sum is the pixel itself, so no bit is ever set.
      if (int64(p[int64(y) * w + x]) * area > sum) {
        // Pixel x goes to bit x & 31 of word x >> 5 of its row, lowest bit first.
        bits[int64(y) * perRow + (x >> 5)] |= 1u << (x & 31);
      }
    }
  }
}

void vfh_BitImgCue::exportIt(eim_ByteImage& imageA) const {
  // Writes 255 for set bits and 0 otherwise; padding bits past widthE in a row's last word are not
  // exported.
  imageA.size(widthE, height());
  uint8* out = imageA.pixels();
  const uint32* bits = words();
  const int32 perRow = wordsPerRow();
  for (int32 y = 0; y < height(); ++y) {
    for (int32 x = 0; x < widthE; ++x) {
      const bool set = (bits[int64(y) * perRow + (x >> 5)] >> (x & 31)) & 1u;
      out[int64(y) * widthE + x] = set ? 255 : 0;
    }
  }
}

// Returns the bitsA pixels from xA on in the low bits, pixel xA lowest. The next word is read only
// when the run crosses a word boundary (offset above 32 - bitsA), which also avoids shifting by 32
// at offset 0. Example: xA 40, bitsA 32 gives word 1 shifted right by 8, ORed with word 2 shifted
// left by 24. When bitsA is below 32, the bits above bitsA may hold further pixels.
uint32 vfh_BitImgCue::rowBits(int32 xA, int32 yA, int32 bitsA) const {
  const uint32* row = words() + int64(yA) * wordsPerRow();
  const int32 w = xA >> 5;
  const int32 b = xA & 31;
  uint32 value = row[w] >> b;
  if (b > 32 - bitsA) value |= row[w + 1] << (32 - b);
  return value;
}

void vfh_BitImgCue::patch32(int32 xA, int32 yA, uint32* arrA, const char* functionA) const {
  if (yA < 0 || yA > height() - 32) throw ert_Error("%s:yA (%i) is out of range", functionA, yA);
  // xA may reach the last offset whose 32-pixel run stays inside the stored words, so rowBits
  // never reads past a row; the run may cover padding bits past widthE.
  if (xA < 0 || int64(xA) > 32 * int64(wordsPerRow()) - 32) {
    throw ert_Error("%s:xA (%i) is out of range", functionA, xA);
  }
  for (int32 j = 0; j < 32; ++j) arrA[j] = rowBits(xA, yA + j, 32);
}

void vfh_BitImgCue::patch16(int32 xA, int32 yA, uint32* arrA, const char* functionA) const {
  if (yA < 0 || yA > height() - 16) throw ert_Error("%s:yA (%i) is out of range", functionA, yA);
  if (xA < 0 || int64(xA) > 32 * int64(wordsPerRow()) - 16) {
    throw ert_Error("%s:xA (%i) is out of range", functionA, xA);
  }
  for (int32 j = 0; j < 8; ++j) {
    // Packs two 16-pixel rows per word, row 2j in the low half and row 2j + 1 in the high half;
    // the mask drops the extra pixels rowBits returns above bit 15, and the shift by 16 pushes
    // them out for the odd row.
    arrA[j] = (rowBits(xA, yA + 2 * j, 16) & 0xFFFFu) | (rowBits(xA, yA + 2 * j + 1, 16) << 16);
  }
}

void vfh_BitImgCue::getPatch32(int32 xA, int32 yA, uint32* arrA) const {
  patch32(xA, yA, arrA, kGetPatch32);
}

void vfh_BitImgCue::getPatch16(int32 xA, int32 yA, uint32* arrA) const {
  patch16(xA, yA, arrA, kGetPatch16);
}

uint32 vfh_BitImgCue::err32(int32 xA, int32 yA, const uint32* patchA) const {
  uint32 patch[32];
  // Cuts the patch with the same range checks as getPatch32, so a position outside the image
  // throws instead of being counted.
  patch32(xA, yA, patch, kErr32);
  return vfh_bitErrCount32(patch, patchA);
}

uint32 vfh_BitImgCue::err16(int32 xA, int32 yA, const uint32* patchA) const {
  uint32 patch[8];
  patch16(xA, yA, patch, kErr16);
  // The general counter over 8 words, the size of one packed 16 x 16 patch.
  return vfh_bitErrCount(patch, patchA, 8);
}

uint32 vfh_BitImgCue::bestPos32(int32 x0A, int32 y0A, int32 wA, int32 hA, const uint32* patchA,
                                int32& bxA, int32& byA) const {
  // The limits are the largest x and y at which a 32-pixel patch may start, with the x limit
  // clamped into int32; bestPosition stops before them.
  return bestPosition(
      x0A, y0A, wA, hA, static_cast<int32>(std::min<int64>(32 * int64(wordsPerRow()) - 32, 0x7FFFFFFF)),
      height() - 32, [&](int32 xA, int32 yA) { return err32(xA, yA, patchA); }, bxA, byA);
}

uint32 vfh_BitImgCue::bestPos16(int32 x0A, int32 y0A, int32 wA, int32 hA, const uint32* patchA,
                                int32& bxA, int32& byA) const {
  return bestPosition(
      x0A, y0A, wA, hA, static_cast<int32>(std::min<int64>(32 * int64(wordsPerRow()) - 16, 0x7FFFFFFF)),
      height() - 16, [&](int32 xA, int32 yA) { return err16(xA, yA, patchA); }, bxA, byA);
}

// ---------------------------------------------------------------------------
// vfh_BitImgConverter

vfh_BitImgConverter::vfh_BitImgConverter()
    : eyeDistanceE(0.0f),
      warpImageE(false),
      warpGraphE(true),
      ulcIdE(0),
      llcIdE(0),
      filterRadiusE(0),
      storeGraphE(true),
      minEyeDistanceE(-1.0f),
      minConfidenceE(-1.0f) {}

vfh_BitImgConverter::vfh_BitImgConverter(const vfh_BitImgConverter& converterA)
    : vfh_BitImgConverter() {
  *this = converterA;
}

vfh_BitImgConverter::vfh_BitImgConverter(const ebs_Object& objectA) : vfh_BitImgConverter() {
  *this = objectA;
}

ebs_Object& vfh_BitImgConverter::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, vfh_bitImgConverterRow(),
                      "ebs_Object& vfh_BitImgConverter::operator=( const ebs_Object& objectA ) ");
}

epi_Module& vfh_BitImgConverter::operator=(const epi_Module& moduleA) {
  operator=(static_cast<const ebs_Object&>(moduleA));
  return *this;
}

vfh_BitImgConverter& vfh_BitImgConverter::operator=(const vfh_BitImgConverter& converterA) {
  if (this == &converterA) return *this;
  epi_Module::operator=(converterA);
  lmRefE = converterA.lmRefE;
  refGraphE = converterA.refGraphE;
  eyeDistanceE = converterA.eyeDistanceE;
  warpImageE = converterA.warpImageE;
  warpGraphE = converterA.warpGraphE;
  ulcIdE = converterA.ulcIdE;
  llcIdE = converterA.llcIdE;
  filterRadiusE = converterA.filterRadiusE;
  storeGraphE = converterA.storeGraphE;
  minEyeDistanceE = converterA.minEyeDistanceE;
  minConfidenceE = converterA.minConfidenceE;
  return *this;
}

const ebs_ClassId& vfh_BitImgConverter::pid() const { return vfh_bitImgConverterRow(); }

esm_OutStream& vfh_BitImgConverter::write(esm_OutStream& outA) const {
  epi_Module::write(outA);
  ebs_version(outA, pid(), kBitImgConverterVersion, true);
  vfh_writeKeyed(outA, "lm ref", 16, lmRefE);
  vfh_writeKeyed(outA, "ref graph", 16, refGraphE);
  vfh_writeKeyed(outA, "eye distance", 16, eyeDistanceE);
  vfh_writeKeyed(outA, "warp image", 16, warpImageE);
  vfh_writeKeyed(outA, "warp graph", 16, warpGraphE);
  vfh_writeKeyed(outA, "ulc id", 16, ulcIdE);
  vfh_writeKeyed(outA, "llc id", 16, llcIdE);
  vfh_writeKeyed(outA, "filter radius", 16, filterRadiusE);
  vfh_writeKeyed(outA, "store graph", 14, storeGraphE);
  vfh_writeKeyed(outA, "min eye distance", 19, minEyeDistanceE);
  vfh_writeKeyed(outA, "min confidence", 17, minConfidenceE);
  return outA;
}

esm_InStream& vfh_BitImgConverter::read(esm_InStream& inA) {
  epi_Module::read(inA);
  // Fields added after version 100 are read only from newer streams.
  const int32 version = ebs_version(inA, pid(), kBitImgConverterVersion, true);
  vfh_readKeyed(inA, "lm ref", lmRefE);
  vfh_readKeyed(inA, "ref graph", refGraphE);
  vfh_readKeyed(inA, "eye distance", eyeDistanceE);
  vfh_readKeyed(inA, "warp image", warpImageE);
  vfh_readKeyed(inA, "warp graph", warpGraphE);
  vfh_readKeyed(inA, "ulc id", ulcIdE);
  vfh_readKeyed(inA, "llc id", llcIdE);
  vfh_readKeyed(inA, "filter radius", filterRadiusE);
  vfh_readKeyed(inA, "store graph", storeGraphE);
  // Version 100 streams lack both of the last two fields, and 101 lacks min confidence; a field
  // that is missing is not reset and keeps the value the converter held before reading.
  if (version >= 101) vfh_readKeyed(inA, "min eye distance", minEyeDistanceE);
  if (version >= 102) vfh_readKeyed(inA, "min confidence", minConfidenceE);
  return inA;
}

void vfh_BitImgConverter::inProcess() const {
  epi_CommonDCR& carrier = outDcrE;
  // The module held in lmRefE runs first on the output carrier; the image and graph read below
  // come from that same carrier.
  vfh_runHeldModule(lmRefE, carrier, false, kBitImgConverterIn, "lm ref");
  // When vfh_refuseWeakFace reports a refusal, processing ends before any cue is stored.
  if (vfh_refuseWeakFace(carrier, minConfidenceE, minEyeDistanceE)) return;
  const eim_ByteImage& image = vfh_mainImage(carrier, kBitImgConverterIn);
  const egp_SpatialGraph& graph = vfh_mainGraph(carrier);
  // workGraphE, rbfE and normImageE are members written inside this const method, so calls on one
  // converter share them and keep the last call's state.
  workGraphE = vfs_requiredAs<egp_SpatialGraph>(refGraphE, vfh_spatialGraphRow(), kBitImgConverterIn,
                                                "ref graph");
  const ebs_BitField all(vfh_ALL_BITS);
  // For graph warping alone, the found graph is first aligned rigidly (mirroring allowed) to the
  // reference graph; a thin-plate spline fitted between the two is then applied to the reference
  // graph.
  if (!warpImageE && warpGraphE) {
    egp_SpatialGraph aligned(graph);
    aligned.transformXY(egp_float2DAlt(graph, workGraphE, ets_RIGID_MIRROR), all);
    egp_rbfMap2D(workGraphE, aligned, rbfE, ets_RIGID_MIRROR, ege_RBF_THIN_PLATE_SPLINE);
    workGraphE.transformXY(rbfE, all);
  }
  const float d = vfr_eyeDistance(workGraphE);
  // A distance of -1 is taken to mean the graph has no eye nodes.
  if (d == -1.0f) throw ert_Error("%s:\nreference graph has no eye nodes", kBitImgConverterIn);
  // Scales about the graph's centre so its eye distance becomes eyeDistanceE; for example, d = 50
  // and eyeDistanceE = 40 scale by 0.8.
  workGraphE.scale(eyeDistanceE / d, workGraphE.center(all), all);
  const int32 ulc = workGraphE.index(ulcIdE);
  const int32 llc = workGraphE.index(llcIdE);
  if (ulc < 0 || llc < 0) {
    throw ert_Error("%s:\nreference graph has no node %i ('ulc id') or %i ('llc id')", kBitImgConverterIn,
                    ulcIdE, llcIdE);
  }
  const ets_Float3DVec corner = workGraphE.position(ulc);
  const ets_Float3DVec far = workGraphE.position(llc);
  // The rectangle runs from node ulc to node llc, with its sides truncated to whole pixels; a zero
  // side passes and yields an empty cue, while a negative side throws.
  const int32 w = ebs_truncToInt32(far.xE - corner.xE);
  const int32 h = ebs_truncToInt32(far.yE - corner.yE);
  if (w < 0 || h < 0) {
    throw ert_Error("%s:\nthe template rectangle (%i x %i) is empty", kBitImgConverterIn, w, h);
  }
  // Moves the graph so the ulc node sits at the origin, the top-left corner of the warped image.
  workGraphE.moveXY(ets_Float2DVec(-corner.xE, -corner.yE), all);
  // With image warping, a linear RBF between the frame graph and the found graph drives an inverse
  // warp; otherwise one rigid, mirror-allowed transform between the graphs warps the image.
  if (warpImageE) {
    egp_rbfMap2D(workGraphE, graph, rbfE, ets_RIGID_MIRROR, ege_RBF_LINEAR);
    normImageE.warpInverse(image, rbfE, w, h);
  } else {
    normImageE.warp(image, egp_float2DAlt(graph, workGraphE, ets_RIGID_MIRROR), w, h);
  }
  vfh_BitImgCue cue;
  cue.create(normImageE, filterRadiusE);
  // The cue carries the final frame graph only when storeGraphE is set.
  if (storeGraphE) cue.refGraph(&workGraphE);
  vfh_storeCue(carrier, cue);
}

// ---------------------------------------------------------------------------
// vfh_BitImgRelator

vfh_BitImgRelator::vfh_BitImgRelator()
    : patchWidthE(32), searchWidthE(96), maxDevE(0), patchBitE(12), colsE(0) {}

vfh_BitImgRelator::vfh_BitImgRelator(const vfh_BitImgRelator& relatorA) : vfh_BitImgRelator() {
  *this = relatorA;
}

vfh_BitImgRelator::vfh_BitImgRelator(const ebs_Object& objectA) : vfh_BitImgRelator() {
  *this = objectA;
}

ebs_Object& vfh_BitImgRelator::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, vfh_bitImgRelatorRow(),
                      "ebs_Object& vfh_BitImgRelator::operator=( const ebs_Object& objectA ) ");
}

evc_Relator& vfh_BitImgRelator::operator=(const evc_Relator& relatorA) {
  operator=(static_cast<const ebs_Object&>(relatorA));
  return *this;
}

vfh_BitImgRelator& vfh_BitImgRelator::operator=(const vfh_BitImgRelator& relatorA) {
  if (this == &relatorA) return *this;
  patchWidthE = relatorA.patchWidthE;
  searchWidthE = relatorA.searchWidthE;
  maxDevE = relatorA.maxDevE;
  refGraphE = relatorA.refGraphE;
  patchBitE = relatorA.patchBitE;
  colsE = relatorA.colsE;
  return *this;
}

const ebs_ClassId& vfh_BitImgRelator::pid() const { return vfh_bitImgRelatorRow(); }

esm_OutStream& vfh_BitImgRelator::write(esm_OutStream& outA) const {
  ebs_writeShortHeader(outA, *this, kBitImgRelatorVersion);
  vfh_writeKeyed(outA, "patch width", 15, patchWidthE);
  vfh_writeKeyed(outA, "search width", 15, searchWidthE);
  vfh_writeKeyed(outA, "max dev", 15, maxDevE);
  vfh_writeKeyed(outA, "ref graph", 15, refGraphE);
  vfh_writeKeyed(outA, "patch bit", 15, patchBitE);
  vfh_writeKeyed(outA, "cols", 15, colsE);
  return outA;
}

esm_InStream& vfh_BitImgRelator::read(esm_InStream& inA) {
  ebs_readShortHeader(inA, *this, kBitImgRelatorVersion);
  vfh_readKeyed(inA, "patch width", patchWidthE);
  vfh_readKeyed(inA, "search width", searchWidthE);
  vfh_readKeyed(inA, "max dev", maxDevE);
  vfh_readKeyed(inA, "ref graph", refGraphE);
  vfh_readKeyed(inA, "patch bit", patchBitE);
  vfh_readKeyed(inA, "cols", colsE);
  return inA;
}

float vfh_BitImgRelator::sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const {
  const vfh_BitImgCue& cue1 = bitImgArg(cue1A, kBitImgRelatorSim);
  const vfh_BitImgCue& cue2 = bitImgArg(cue2A, kBitImgRelatorSim);
  // Only patch widths 16 and 32 have patch and search code.
  const int32 p = patchWidthE;
  if (p != 16 && p != 32) throw ert_Error("%s:\npatch width %i is not supported", kBitImgRelatorSim, p);
  const egp_SpatialGraph* cueGraph = cue1.refGraph();
  if (cueGraph == nullptr) throw ert_Error("%s:\ncue1A has no ref graph", kBitImgRelatorSim);
  // The reference graph is fitted to the first cue's stored graph, so the grid lands on that cue;
  // the second cue's graph is not used.
  workGraphE =
      vfs_requiredAs<egp_SpatialGraph>(refGraphE, vfh_spatialGraphRow(), kBitImgRelatorSim, "ref graph");
  const ebs_BitField all(vfh_ALL_BITS);
  egp_rbfMap2D(workGraphE, *cueGraph, rbfE, ets_RIGID_MIRROR, ege_RBF_THIN_PLATE_SPLINE);
  workGraphE.transformXY(rbfE, all);

  std::vector<int32> grid;
  for (int32 i = 0; i < workGraphE.numberOfNodes(); ++i) {
    // Nodes without patchBitE selected are skipped; the selected ones, in node order, fill the
    // grid row by row with colsE per row.
    if (!vfh_selected(workGraphE, i, patchBitE)) continue;
    grid.push_back(ebs_truncToInt32(workGraphE.position(i).xE));
    grid.push_back(ebs_truncToInt32(workGraphE.position(i).yE));
  }
  const int32 n = static_cast<int32>(grid.size() / 2);
  // The grid must fill whole rows; colsE of 0, the default, always throws here.
  if (colsE <= 0 || n % colsE != 0) throw ert_Error("%s:\ncols, rows mismatch", kBitImgRelatorSim);
  const int32 rows = n / colsE;
  // h is the margin a search window needs around a node: half the search width plus half the
  // patch. With the defaults p = 32 and search width 96, h = 64 and s2 = 48.
  const int64 h = (int64(searchWidthE) + p) / 2;
  const int32 s2 = searchWidthE / 2;
  dispE.assign(grid.size(), 0);
  uint32 patch[32];
  for (int32 k = 0; k < n; ++k) {
    int64 x = grid[2 * static_cast<size_t>(k)];
    int64 y = grid[2 * static_cast<size_t>(k) + 1];
    // Clamps the node to at least h + 1 from each image side so the search window starts inside
    // the image; in an image narrower than 2h + 2 the lower bound wins.
    x = std::max<int64>(std::min<int64>(x, int64(cue1.width()) - h - 1), h + 1);
    y = std::max<int64>(std::min<int64>(y, int64(cue1.height()) - h - 1), h + 1);
    // The patch's top-left corner comes from its centre, and the window starts s2 further left and
    // up. Example with defaults: node x 100 gives x0 84 and window columns 36 .. 131.
    const int32 x0 = ebs_truncToInt32(static_cast<double>(x - p / 2));
    const int32 y0 = ebs_truncToInt32(static_cast<double>(y - p / 2));
    int32 bx = 0;
    int32 by = 0;
    const int32 wx = ebs_truncToInt32(static_cast<double>(int64(x0) - s2));
    const int32 wy = ebs_truncToInt32(static_cast<double>(int64(y0) - s2));
    if (p == 32) {
      cue1.getPatch32(x0, y0, patch);
      cue2.bestPos32(wx, wy, searchWidthE, searchWidthE, patch, bx, by);
    } else {
      cue1.getPatch16(x0, y0, patch);
      cue2.bestPos16(wx, wy, searchWidthE, searchWidthE, patch, bx, by);
    }
    // The displacement of the best match in cue2 from the patch's place in cue1; an empty window
    // leaves bx and by at 0.
    dispE[2 * static_cast<size_t>(k)] = bx - x0;
    dispE[2 * static_cast<size_t>(k) + 1] = by - y0;
  }
  // n grid points form the denominator; with maxDevE 0, the default, nothing links and the result
  // is 0.
  return coherenceSim(vfh_coherenceScore(dispE, rows, colsE, maxDevE), n);
}

// ---------------------------------------------------------------------------
// vfh_BitImgRigid32Relator

vfh_BitImgRigid32Relator::vfh_BitImgRigid32Relator()
    : xbE(0), ybE(0), colsE(0), rowsE(0), maxDevE(0), symmetricE(false) {}

vfh_BitImgRigid32Relator::vfh_BitImgRigid32Relator(const vfh_BitImgRigid32Relator& relatorA)
    : vfh_BitImgRigid32Relator() {
  *this = relatorA;
}

vfh_BitImgRigid32Relator::vfh_BitImgRigid32Relator(const ebs_Object& objectA)
    : vfh_BitImgRigid32Relator() {
  *this = objectA;
}

ebs_Object& vfh_BitImgRigid32Relator::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(
      *this, objectA, vfh_bitImgRigid32RelatorRow(),
      "ebs_Object& vfh_BitImgRigid32Relator::operator=( const ebs_Object& objectA ) ");
}

evc_Relator& vfh_BitImgRigid32Relator::operator=(const evc_Relator& relatorA) {
  operator=(static_cast<const ebs_Object&>(relatorA));
  return *this;
}

vfh_BitImgRigid32Relator& vfh_BitImgRigid32Relator::operator=(
    const vfh_BitImgRigid32Relator& relatorA) {
  if (this == &relatorA) return *this;
  xbE = relatorA.xbE;
  ybE = relatorA.ybE;
  colsE = relatorA.colsE;
  rowsE = relatorA.rowsE;
  maxDevE = relatorA.maxDevE;
  symmetricE = relatorA.symmetricE;
  return *this;
}

const ebs_ClassId& vfh_BitImgRigid32Relator::pid() const { return vfh_bitImgRigid32RelatorRow(); }

esm_OutStream& vfh_BitImgRigid32Relator::write(esm_OutStream& outA) const {
  ebs_writeShortHeader(outA, *this, kRigidVersion);
  vfh_writeKeyed(outA, "xb", 8, xbE);
  vfh_writeKeyed(outA, "yb", 8, ybE);
  vfh_writeKeyed(outA, "cols", 7, colsE);
  vfh_writeKeyed(outA, "rows", 7, rowsE);
  vfh_writeKeyed(outA, "max dev", 10, maxDevE);
  vfh_writeKeyed(outA, "symmetric", 12, symmetricE);
  return outA;
}

esm_InStream& vfh_BitImgRigid32Relator::read(esm_InStream& inA) {
  const int32 version = ebs_readShortHeader(inA, *this, kRigidVersion);
  vfh_readKeyed(inA, "xb", xbE);
  vfh_readKeyed(inA, "yb", ybE);
  vfh_readKeyed(inA, "cols", colsE);
  vfh_readKeyed(inA, "rows", rowsE);
  vfh_readKeyed(inA, "max dev", maxDevE);
  // Version 100 streams have no symmetric field, so it is reset to false rather than kept.
  symmetricE = false;
  if (version >= 101) vfh_readKeyed(inA, "symmetric", symmetricE);
  return inA;
}

float vfh_BitImgRigid32Relator::sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const {
  const vfh_BitImgCue& cue1 = bitImgArg(cue1A, kRigidCueSim);
  const vfh_BitImgCue& cue2 = bitImgArg(cue2A, kRigidCueSim);
  // Symmetric mode averages both directions, because reference blocks are always cut from the
  // first cue.
  if (!symmetricE) return sim(cue1, cue2);
  return (sim(cue1, cue2) + sim(cue2, cue1)) * 0.5f;
}

float vfh_BitImgRigid32Relator::sim(const vfh_BitImgCue& cue1A, const vfh_BitImgCue& cue2A) const {
  const int32 words = cue1A.wordsPerRow();
  const int32 height = cue1A.height();
  if (words != cue2A.wordsPerRow() || height != cue2A.height()) {
    throw ert_Error("%s: cues have different size", kRigidSim);
  }
  // Columns count in words: the grid starts at word xb >= 1 and needs one more word after its last
  // column, because disp reads the words on both sides of each block.
  if (xbE < 1 || colsE < 0 || int64(words) < int64(xbE) + colsE + 1) {
    throw ert_Error("%s: grid does not fit into image: xb = %i, cols = %i, width = %i", kRigidSim,
                    xbE, colsE, words);
  }
  // Rows count in 32-pixel blocks from yb >= 1; each block's 96-row strip reaches 32 rows above
  // and below it, so the image needs 32 (yb + rows) + 32 rows. Example: yb 1 with 2 rows needs at
  // least 128.
  if (ybE < 1 || rowsE < 0 || int64(height) < 32 * (int64(ybE) + rowsE) + 32) {
    throw ert_Error("%s: grid does not fit into image: yb = %i, rows = %i, height = %i", kRigidSim,
                    ybE, rowsE, height);
  }
  // Zero rows or columns pass the checks and give an empty grid, for which coherenceSim returns 0.
  dispE.assign(2 * static_cast<size_t>(rowsE) * static_cast<size_t>(colsE), 0);
  size_t k = 0;
  for (int32 row = 0; row < rowsE; ++row) {
    for (int32 col = 0; col < colsE; ++col) {
      // Block (row, col) is word xb + col of the 32 rows starting at 32 (yb + row).
      disp(xbE + col, ybE + row, cue1A.words(), cue2A.words(), words, dispE[k], dispE[k + 1]);
      k += 2;
    }
  }
  return coherenceSim(vfh_coherenceScore(dispE, rowsE, colsE, maxDevE), rowsE * colsE);
}

uint32 vfh_BitImgRigid32Relator::disp(int32 cxA, int32 cyA, const uint32* words1A,
                                      const uint32* words2A, int32 wordsPerRowA, int32& dxA,
                                      int32& dyA) const {
  // Both block coordinates are forced to at least 1, so the strip and the word to the left stay
  // inside the image.
  const int64 cx = std::max(cxA, 1);
  const int64 cy = std::max(cyA, 1);
  uint32 reference[32];
  // The reference block is word cx of the 32 rows starting at row 32 cy of image 1.
  for (int64 j = 0; j < 32; ++j) reference[j] = words1A[(32 * cy + j) * wordsPerRowA + cx];
  // Rows 32 cy - 32 .. 32 cy + 63 of image 2 shifted to start at pixel
  // 32 cx + dx.
  uint32 shifted[96];
  uint32 best = 0xFFFFFFFFu;
  dxA = 0;
  dyA = 0;
  for (int32 dx = -32; dx <= 32; ++dx) {
    for (int64 j = 0; j < 96; ++j) {
      const uint32* row = words2A + (32 * cy - 32 + j) * wordsPerRowA;
      // A negative shift takes the 32 pixels starting at 32 cx + dx from words cx - 1 and cx; dx =
      // -1 gives the last pixel of word cx - 1 followed by pixels 0 .. 30 of word cx. A positive
      // shift uses words cx and cx + 1, and dx = 32 yields word cx + 1 itself.
      if (dx < 0) {
        const uint64 pair = (uint64(row[cx]) << 32) | row[cx - 1];
        shifted[j] = static_cast<uint32>(pair >> (32 + dx));
      } else {
        const uint64 pair = (uint64(row[cx + 1]) << 32) | row[cx];
        shifted[j] = static_cast<uint32>(pair >> dx);
      }
    }
    for (int32 dy = -32; dy <= 32; ++dy) {
      // shifted + 32 + dy is the 32-row window dy rows from the reference block, so one strip per
      // dx serves all 65 vertical shifts; on ties the first by dx, then dy, is kept.
      const uint32 count = vfh_bitErrCount32(reference, shifted + 32 + dy);
      if (count < best) {
        best = count;
        dxA = dx;
        dyA = dy;
      }
    }
  }
  // The smallest bit error among the 65 x 65 = 4225 candidate shifts.
  return best;
}
