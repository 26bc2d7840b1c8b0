/*
 * Scales a gray source image down step by step and serves the scaled windows to features. assign()
 * copies the source and sets the limit scale. prepareScale() halves the source in place until the
 * remaining factor is at most 2, and then resamples it into a work image with a gray border.
 * nextScale() and goToScale() only move to larger scales, because halving discards the finer
 * source. Window positions convert between image coordinates and work-image coordinates by the
 * current scale plus the border. Record reading validates into a temporary before it assigns.
 */
#include "vision/zendrik_legacy/vpf/SatScanner.h"

#include <cfloat>
#include <cmath>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vde/Overlap.h"
#include "vision/zendrik_legacy/vlf/Patch.h"
#include "vision/zendrik_legacy/vpf/ClassRegistry.h"
#include "vision/zendrik_legacy/vpf/RollEstimator.h"

namespace {

const ebs_ClassId& satScannerRow() { return vpf_classIdArrG[12]; }

constexpr int32 kSatScannerVersion = 100;

constexpr char kAssign[] =
    "void vpf_SatScanner::assign( const eim_ByteImage& imageA, const ets_IntRect& regionA ) "
    "const";

// A position divided by the scale, rounded (ties to even) and taken as a
// signed 16-bit value.
inline int32 scaled(float valueA, float scaleA) {
  // For example, 37 at scale 2 gives 18.5, which rounds to 18.
  return static_cast<int16>(ebs_roundEvenToInt32(valueA / scaleA));
}

}  // namespace

// The default is a 24 by 24 patch, scanned at scales 1 to 6 in steps of 1.1.
vpf_SatScanner::vpf_SatScanner()
    : patchWidthE(24),
      patchHeightE(24),
      minScaleE(1.0f),
      maxScaleE(6.0f),
      scaleStepE(1.1f),
      borderWidthE(0),
      borderHeightE(0),
      halvingsE(0),
      scaleE(1.0f),
      limitE(0.0f) {}

vpf_SatScanner::vpf_SatScanner(const vpf_SatScanner& scannerA) : vpf_SatScanner() {
  *this = scannerA;
}

vpf_SatScanner::vpf_SatScanner(const ebs_Object& objectA) : vpf_SatScanner() { *this = objectA; }

ebs_Object& vpf_SatScanner::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, satScannerRow(),
                      "ebs_Object& vpf_SatScanner::operator=( const ebs_Object& objectA ) ");
}

bool vpf_SatScanner::operator==(const ebs_Object& objectA) const {
  // Equality looks only at the class id, never at a field.
  return objectA.pid().is(satScannerRow());
}

const ebs_ClassId& vpf_SatScanner::pid() const { return satScannerRow(); }

// Only the configuration is copied. The source, the work image, the scale, the limit and the
// halvings stay those of this scanner.
vpf_SatScanner& vpf_SatScanner::operator=(const vpf_SatScanner& scannerA) {
  patchWidthE = scannerA.patchWidthE;
  patchHeightE = scannerA.patchHeightE;
  minScaleE = scannerA.minScaleE;
  maxScaleE = scannerA.maxScaleE;
  scaleStepE = scannerA.scaleStepE;
  borderWidthE = scannerA.borderWidthE;
  borderHeightE = scannerA.borderHeightE;
  return *this;
}

esm_OutStream& vpf_SatScanner::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kSatScannerVersion, true);
  ebs_writeField(outA, "patch width =   ", patchWidthE);
  ebs_writeField(outA, "patch height =  ", patchHeightE);
  ebs_writeField(outA, "min scale =     ", minScaleE);
  ebs_writeField(outA, "max scale =     ", maxScaleE);
  ebs_writeField(outA, "scale step =    ", scaleStepE);
  ebs_writeField(outA, "border width =  ", borderWidthE);
  ebs_writeField(outA, "border height = ", borderHeightE);
  return outA;
}

esm_InStream& vpf_SatScanner::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kSatScannerVersion, true);
  // Reading into a checked temporary leaves this scanner unchanged when the record is invalid.
  vpf_SatScanner in;
  ebs_readField(inA, "patch width =", in.patchWidthE);
  ebs_readField(inA, "patch height =", in.patchHeightE);
  ebs_readField(inA, "min scale =", in.minScaleE);
  ebs_readField(inA, "max scale =", in.maxScaleE);
  ebs_readField(inA, "scale step =", in.scaleStepE);
  ebs_readField(inA, "border width =", in.borderWidthE);
  ebs_readField(inA, "border height =", in.borderHeightE);
  in.checkConfiguration("esm_InStream& vpf_SatScanner::read( esm_InStream& inA )");
  *this = in;
  return inA;
}

void vpf_SatScanner::checkConfiguration(const char* functionA) const {
  // A scale below 1 would enlarge the source. Halving and resampling assume a factor of at least
  // 1.
  if (minScaleE < 1.0f) {
    throw ert_Error("%s:\nmin scale %f is below 1.0", functionA, static_cast<double>(minScaleE));
  }
  // A step that is not above 1, or a scale that is not finite, would never reach the limit in
  // nextScale(). A NaN maximum is refused, while an infinite or negative maximum is allowed.
  if (!(scaleStepE > 1.0f) || !std::isfinite(scaleStepE) || !std::isfinite(minScaleE) ||
      std::isnan(maxScaleE)) {
    throw ert_Error("%s:\nscales %f to %f in steps of %f never end the scan", functionA,
                    static_cast<double>(minScaleE), static_cast<double>(maxScaleE),
                    static_cast<double>(scaleStepE));
  }
  if (patchWidthE < 1 || patchHeightE < 1 || borderWidthE < 0 || borderHeightE < 0) {
    throw ert_Error("%s:\npatch of %i x %i with borders %i and %i", functionA, patchWidthE,
                    patchHeightE, borderWidthE, borderHeightE);
  }
  if (borderHeightE >= 32) {
    throw ert_Error("%s:\nborder height %i exceeds 31",
                    "void vpf_SatScanner::createWorkImage() const", borderHeightE);
  }
}

void vpf_SatScanner::freeTempData() {
  sourceE.free();
  workImageE.free();
  windowE.free();
  std::vector<uint16>().swap(rowBufferE);
}

void vpf_SatScanner::assign(const eim_ByteImage& imageA, const ets_IntRect& regionA) const {
  checkConfiguration(kAssign);
  const ets_Int2DVec& lo = regionA.vecMinE;
  const ets_Int2DVec& hi = regionA.vecMaxE;
  // A region that is empty in either axis selects the whole image.
  if (lo.xE != hi.xE && lo.yE != hi.yE) {
    sourceE.copy(imageA, regionA);
  } else {
    sourceE = imageA;
  }
  sourceE.shrink(false);
  // Sides of 65536 or more would overflow the 16.16 fixed-point products in createWorkImage().
  if (sourceE.width() >= 65536 || sourceE.height() >= 65536) {
    throw ert_Error("%s:\nsource of %i x %i: sides must stay below 65536", kAssign,
                    sourceE.width(), sourceE.height());
  }
  scaleE = minScaleE;
  // The limit is the largest scale at which a patch plus one pixel still fits. For example, a 640
  // by 480 source with 24-pixel patches gives 25.6 and 19.2, so the limit is 19.2. A maximum scale
  // of 6 then lowers it to 6. A negative maximum leaves it uncapped.
  float limitX = static_cast<float>(sourceE.width()) / static_cast<float>(patchWidthE + 1);
  float limitY = static_cast<float>(sourceE.height()) / static_cast<float>(patchHeightE + 1);
  limitE = limitX < limitY ? limitX : limitY;
  if (maxScaleE >= 0.0f && maxScaleE < limitE) limitE = maxScaleE;
  halvingsE = 0;
  prepareScale();
}

// Averages each 2 by 2 block in place, rounding: pixels 10, 11, 12 and 13 give (46 + 2) >> 2 = 12.
// An odd last row or column is dropped. Writing in place works because output position r *
// newWidth + c never passes the input that is still to be read.
void vpf_SatScanner::halve() const {
  int32 width = sourceE.width();
  int32 height = sourceE.height();
  int32 newWidth = width >> 1;
  int32 newHeight = height >> 1;
  uint8* p = sourceE.pixels();
  for (int32 r = 0; r < newHeight; ++r) {
    const uint8* top = p + static_cast<int64>(2 * r) * width;
    const uint8* bottom = top + width;
    uint8* out = p + static_cast<int64>(r) * newWidth;
    for (int32 c = 0; c < newWidth; ++c) {
      out[c] = static_cast<uint8>(
          (top[2 * c] + top[2 * c + 1] + bottom[2 * c] + bottom[2 * c + 1] + 2) >> 2);
    }
  }
  sourceE.size(newWidth, newHeight);
  ++halvingsE;
}

void vpf_SatScanner::prepareScale() const {
  while (scaleE > 2.0f * static_cast<float>(1 << halvingsE) && halvingsE < 30) halve();
  createWorkImage();
  // The window is bound to the freshly built work image, so this must run after every rebuild.
  windowE.assign(workImageE);
}

void vpf_SatScanner::createWorkImage() const {
  if (borderHeightE >= 32) {
    throw ert_Error("%s:\n borderHeightE >= 32", "void vpf_SatScanner::createWorkImage() const");
  }
  // A scale that the halvings could not bring below 2 (the source is gone)
  // leaves no interior.
  float step = scaleE / static_cast<float>(1 << halvingsE) * 65536.0f;
  uint32 t = step < 4294967296.0f ? static_cast<uint32>(step) : 0xFFFFFFFFu;
  int32 width = sourceE.width();
  int32 height = sourceE.height();
  uint32 w16 = static_cast<uint32>(width) * 65536u;
  uint32 h16 = static_cast<uint32>(height) * 65536u;
  // This is the rounded-up quotient minus one. With factors of at least 1, the minus one keeps c0
  // + 1 and row1 inside the source. For example, width 160 at t 81920 gives 128 - 1 = 127.
  int32 dstW = w16 < t ? 0 : static_cast<int32>((w16 + t - 1) / t) - 1;
  int32 dstH = h16 < t ? 0 : static_cast<int32>((h16 + t - 1) / t) - 1;
  int32 bw = borderWidthE;
  int32 bh = borderHeightE;
  int64 wideW = static_cast<int64>(dstW) + 2 * static_cast<int64>(bw);
  int64 wideH = static_cast<int64>(dstH) + 2 * static_cast<int64>(bh);
  // Each side must stay below 65536, and the product of both sides plus one must not exceed
  // INT32_MAX.
  if (wideW >= 65536 || wideH >= 65536 || (wideW + 1) * (wideH + 1) > INT32_MAX) {
    throw ert_Error("%s:\nwork image of %lli x %lli with its borders: sides must stay below 65536",
                    "void vpf_SatScanner::createWorkImage() const", static_cast<long long>(wideW),
                    static_cast<long long>(wideH));
  }
  int32 workW = static_cast<int32>(wideW);
  int32 workH = static_cast<int32>(wideH);
  workImageE.size(workW, workH);
  rowBufferE.resize(static_cast<size_t>(width));
  uint8* work = workImageE.pixels();
  for (int32 y = 0; y < workH; ++y) {
    uint8* row = work + static_cast<int64>(y) * workW;
    // The border rows and columns are set to 128; the interior is overwritten below.
    if (y < bh || y >= workH - bh) {
      for (int32 x = 0; x < workW; ++x) row[x] = 128;
    } else {
      for (int32 x = 0; x < bw; ++x) row[x] = 128;
      for (int32 x = workW - bw; x < workW; ++x) row[x] = 128;
    }
  }
  const uint8* src = sourceE.pixels();
  uint16* buffer = rowBufferE.data();
  for (int32 j = 0; j < dstH; ++j) {
    uint32 v = static_cast<uint32>(j) * t;
    uint32 r0 = v >> 16;
    uint32 fy = v & 0xFFFF;
    const uint8* row0 = src + static_cast<int64>(r0) * width;
    const uint8* row1 = row0 + width;
    for (int32 x = 0; x < width; ++x) {
      // Vertical blend, kept with 6 fraction bits: at most 255 * 65536 >> 10 = 16320, which fits
      // uint16. For example, 100 and 200 at fy 32768 give 9600.
      buffer[x] = static_cast<uint16>((row0[x] * (65536u - fy) + row1[x] * fy) >> 10);
    }
    uint8* out = work + static_cast<int64>(bh + j) * workW + bw;
    for (int32 i = 0; i < dstW; ++i) {
      uint32 u = static_cast<uint32>(i) * t;
      uint32 c0 = u >> 16;
      uint32 fx = u & 0xFFFF;
      // Horizontal blend: 16320 * 65536 still fits uint32. Shifting by 22 removes the 16 weight
      // bits and the 6 fraction bits, truncating. For example, 9600 at fx 0 gives 150.
      out[i] = static_cast<uint8>((buffer[c0] * (65536u - fx) + buffer[c0 + 1] * fx) >> 22);
    }
  }
}

bool vpf_SatScanner::nextScale() const {
  float next = scaleE * scaleStepE;
  // The limit itself is never reached this way, but goToScale() accepts it.
  if (next >= limitE) return false;
  scaleE = next;
  prepareScale();
  return true;
}

bool vpf_SatScanner::goToScale(float scaleA) const {
  if (scaleA == scaleE) return true;
  // Halving has already discarded the finer source, so a smaller scale cannot be served.
  if (scaleA < scaleE) {
    throw ert_Error("%s:\nscaleA < scaleE: This function can only handle increasing scales",
                    "void goToScale( float scaleA ) const");
  }
  if (scaleA > limitE) return false;
  scaleE = scaleA;
  prepareScale();
  return true;
}

void vpf_SatScanner::resetScan() const { windowE.reset(); }

bool vpf_SatScanner::next(uint32 stepA) const {
  return windowE.next(stepA, patchWidthE, patchHeightE);
}

bool vpf_SatScanner::goTo(int32 xA, int32 yA) const {
  return windowE.goTo(xA, yA, patchWidthE, patchHeightE,
                      "void vpf_SatScanner::goTo( int32 xA, int32 yA ) const");
}

bool vpf_SatScanner::goTo(const ets_Float3DVec& posA) const {
  if (posA.zE != scaleE) goToScale(posA.zE);
  // The image position is divided by its own scale and the border is added. For example, (100, 60)
  // at scale 2.5 gives work position (40, 24) plus the borders.
  return goTo(scaled(posA.xE, posA.zE) + borderWidthE, scaled(posA.yE, posA.zE) + borderHeightE);
}

float vpf_SatScanner::activity(const vpf_Feature& featureA, float minVarA) const {
  // Returns -1 for a window outside the work image, or one whose spread is not above minVarA,
  // which includes a NaN minVarA. Otherwise the feature receives the window's table, its stride
  // and the patch area divided by the square root of the spread.
  if (!windowE.inside(windowE.xE, windowE.yE, patchWidthE, patchHeightE)) return -1.0f;
  vpf_checkFeatureFits(featureA.patchWidth(), featureA.patchHeight(), patchWidthE, patchHeightE,
                       "float vpf_SatScanner::activity( const vpf_Feature& featureA, float "
                       "minVarA ) const");
  float n = static_cast<float>(patchWidthE * patchHeightE);
  float v = windowE.spread(windowE.xE, windowE.yE, patchWidthE, patchHeightE);
  if (!(v > minVarA)) return -1.0f;
  return featureA.activity(windowE.sat(windowE.xE, windowE.yE), windowE.stride(),
                           n / std::sqrt(v));
}

float vpf_SatScanner::rollDeg(const vpf_RollEstimator& estimatorA, int32 xA, int32 yA,
                              float rollMidDegA, float rollRangeDegA, float* outA) const {
  // The whole patch must lie inside the work image, borders included.
  if (xA < 0 || xA > workImageE.width() - patchWidthE || yA < 0 ||
      yA > workImageE.height() - patchHeightE) {
    throw ert_Error("%s:\nxA (%i) or yA (%i) out of range",
                    "float vpf_SatScanner::angDeg( const vpf_RollEstimator& estimatorA, int32 "
                    "xA, int32 yA, float rollMidDegA, float rollRangeDegA )",
                    xA, yA);
  }
  uint32 a = 0;
  uint32 q = 0;
  windowE.sums(xA, yA, patchWidthE, patchHeightE, a, q);
  float mean = 0.0f;
  float invDev = 0.0f;
  vpf_statistics(a, q, patchWidthE * patchHeightE, mean, invDev);
  return estimatorA.angleDeg(windowE.sat(xA, yA), windowE.stride(), invDev, rollMidDegA,
                             rollRangeDegA, outA);
}

ets_Float3DVec vpf_SatScanner::pos(int32 indexA) const {
  int32 width = windowE.regionWidth();
  if (width <= 0) {
    throw ert_Error("%s:\nthe scan region is empty",
                    "ets_Float3DVec vpf_SatScanner::pos( int32 indexA ) const");
  }
  const ets_Int2DVec& lo = windowE.regionE.vecMinE;
  // The index runs row-major over the scan region; the border is removed and the result multiplied
  // by the scale. For example, region width 10, index 23, region corner (5, 5), no border and
  // scale 2 give (16, 14, 2).
  float x = static_cast<float>(indexA % width + lo.xE - borderWidthE) * scaleE;
  float y = static_cast<float>(indexA / width + lo.yE - borderHeightE) * scaleE;
  return ets_Float3DVec(x, y, scaleE);
}

int32 vpf_SatScanner::scanIndex(const ets_Float2DVec& posA) const {
  int32 x = 0;
  int32 y = 0;
  getScanPos(posA, x, y);
  // The inverse of pos(), at the current scale.
  return windowE.regionIndex(x, y);
}

void vpf_SatScanner::getScanPos(const ets_Float2DVec& posA, int32& xA, int32& yA) const {
  xA = scaled(posA.xE, scaleE) + borderWidthE;
  yA = scaled(posA.yE, scaleE) + borderHeightE;
}

void vpf_SatScanner::scanRegion(const ets_IntRect& rectA) const { windowE.scanRegion(rectA); }

void vpf_SatScanner::scanRegion(int32 indexA, int32 widthA, int32 heightA) const {
  windowE.scanRegion(indexA, widthA, heightA, patchWidthE, patchHeightE,
                     "void vpf_SatScanner::scanRegion( int32 indexA, int32 widthA, int32 "
                     "heightA ) const");
}

void vpf_SatScanner::getPatch(eim_ByteImage& imageA) const {
  vpf_ScanWindow::copyWindow(workImageE, windowE.xE, windowE.yE, patchWidthE, patchHeightE,
                             imageA);
}

int32 vpf_SatScanner::removeOverlaps(float thrA, ebs_IntArr& idxA, ebs_FloatArr& actA) const {
  // Overlaps are judged on windows of the current work image, indexed row-major by its width.
  return vde_removeWindowOverlaps(thrA, patchWidthE, patchHeightE, workImageE.width(), idxA, actA,
                                  vde_BEST_ABOVE_LOWEST);
}
