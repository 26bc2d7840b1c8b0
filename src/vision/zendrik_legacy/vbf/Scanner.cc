#include "vision/zendrik_legacy/vbf/Scanner.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>
#include <cstring>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vbf/ClassRegistry.h"

namespace {

const ebs_ClassId& scannerRow() { return vbf_classIdArrG[0x01]; }

constexpr int32 kVersion = 103;
constexpr const char* kCreateBitImage = "void vbf_Scanner::createBitImage() const";
constexpr const char* kAssign =
    "void vbf_Scanner::assign( const eim_ByteImage& imageA, const vbf_BitParam& bitParamA ) const";

int32 shiftedSide(int32 sideA, int32 shiftA) { return shiftA >= 31 ? 0 : sideA >> shiftA; }

}  // namespace

int16 vbf_roundToInt16(float valueA) {
  return static_cast<int16>(ebs_truncToInt32(std::nearbyint(static_cast<double>(valueA))));
}

vbf_Scanner::vbf_Scanner(const vbf_Scanner& scannerA) : ert_RefCounter(), ebs_Object(scannerA) {
  rawInit();
  *this = scannerA;
}

vbf_Scanner::vbf_Scanner(const ebs_Object& objectA) : vbf_Scanner() { *this = objectA; }

void vbf_Scanner::rawInit() {
  patchWidthE = 24;
  patchHeightE = 24;
  minScaleE = 1.0f;
  maxScaleE = 6.0f;
  scaleStepE = 1.1f;
  borderWidthE = 0;
  borderHeightE = 0;
  preFilterE = false;
  minWidthE = -1;
  minHeightE = -1;
}

ebs_Object& vbf_Scanner::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, scannerRow(),
                      "ebs_Object& vbf_Scanner::operator=( const ebs_Object& objectA ) ");
}

vbf_Scanner& vbf_Scanner::operator=(const vbf_Scanner& scannerA) {
  if (this == &scannerA) return *this;
  patchWidthE = scannerA.patchWidthE;
  patchHeightE = scannerA.patchHeightE;
  minScaleE = scannerA.minScaleE;
  maxScaleE = scannerA.maxScaleE;
  scaleStepE = scannerA.scaleStepE;
  borderWidthE = scannerA.borderWidthE;
  borderHeightE = scannerA.borderHeightE;
  preFilterE = scannerA.preFilterE;
  minWidthE = scannerA.minWidthE;
  minHeightE = scannerA.minHeightE;
  bitParamE = scannerA.bitParamE;
  return *this;
}

bool vbf_Scanner::operator==(const ebs_Object& objectA) const {
  return ebs_objectAs<vbf_Scanner>(objectA, scannerRow()) != nullptr;
}

const ebs_ClassId& vbf_Scanner::pid() const { return scannerRow(); }

esm_OutStream& vbf_Scanner::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kVersion, true);
  ebs_writeField(outA, "patch width =   ", patchWidthE);
  ebs_writeField(outA, "patch height =  ", patchHeightE);
  ebs_writeField(outA, "min scale =     ", minScaleE);
  ebs_writeField(outA, "max scale =     ", maxScaleE);
  ebs_writeField(outA, "scale step =    ", scaleStepE);
  ebs_writeField(outA, "border width =  ", borderWidthE);
  ebs_writeField(outA, "border height = ", borderHeightE);
  ebs_writeField(outA, "pre filter = ", preFilterE);
  ebs_writeField(outA, "min width =  ", minWidthE);
  ebs_writeField(outA, "min height = ", minHeightE);
  return outA;
}

esm_InStream& vbf_Scanner::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  int32 version = ebs_version(inA, pid(), kVersion, true);
  ebs_readField(inA, "patch width =", patchWidthE);
  ebs_readField(inA, "patch height =", patchHeightE);
  ebs_readField(inA, "min scale =", minScaleE);
  ebs_readField(inA, "max scale =", maxScaleE);
  ebs_readField(inA, "scale step =", scaleStepE);
  if (version > 100) {
    ebs_readField(inA, "border width =", borderWidthE);
    ebs_readField(inA, "border height =", borderHeightE);
  }
  if (version > 101) ebs_readField(inA, "pre filter =", preFilterE);
  if (version > 102) {
    ebs_readField(inA, "min width =", minWidthE);
    ebs_readField(inA, "min height =", minHeightE);
  }
  checkSettings("esm_InStream& vbf_Scanner::read( esm_InStream& inA )");
  return inA;
}

void vbf_Scanner::checkSettings(const char* functionA) const {
  vbf_checkPatchSize(functionA, patchWidthE, patchHeightE);
  if (!(scaleStepE > 1.0f)) {
    throw ert_Error("%s:\nscale step %g does not increase the scale", functionA,
                    static_cast<double>(scaleStepE));
  }
  if (borderHeightE >= 32) throw ert_Error("%s:\n borderHeightE >= 32", functionA);
  if (borderHeightE < 0 || borderWidthE < 0 || borderWidthE > 65535) {
    throw ert_Error("%s:\nborders of %i columns and %i rows are out of range", functionA,
                    borderWidthE, borderHeightE);
  }
}

int32 vbf_Scanner::halvingsFor(float scaleA, int32 halvingsA) {
  int32 halvings = halvingsA;
  while (static_cast<double>(scaleA) > std::ldexp(1.0, halvings + 1)) ++halvings;
  return halvings;
}

void vbf_Scanner::checkBitImage(const vbf_BitParam& paramA, float scaleA, int32 halvingsA,
                                int32 widthA, int32 heightA, uint32& stepA, int32& samplesWideA,
                                int32& samplesHighA) const {
  if (borderHeightE >= 32) throw ert_Error("%s:\n borderHeightE >= 32", kCreateBitImage);
  if (borderHeightE < 0 || borderWidthE < 0 || borderWidthE > 65535) {
    throw ert_Error("%s:\nborders of %i columns and %i rows are out of range", kCreateBitImage,
                    borderWidthE, borderHeightE);
  }
  vbf_checkRadii(kCreateBitImage, paramA);
  float factor = scaleA / static_cast<float>(std::ldexp(1.0, halvingsA));
  if (!(factor >= 1.0f) || !std::isfinite(factor)) {
    throw ert_Error("%s:\n scale %g is below 1 or not finite", kCreateBitImage,
                    static_cast<double>(scaleA));
  }
  if (widthA >= 65536 || heightA >= 65536) {
    throw ert_Error("%s:\n work image of %i x %i pixels is too large", kCreateBitImage, widthA,
                    heightA);
  }
  uint32 step = static_cast<uint32>(static_cast<int32>(factor * 65536.0f));
  uint32 wide = (static_cast<uint32>(widthA) * 65536u) / step;
  uint32 high = (static_cast<uint32>(heightA) * 65536u) / step;
  uint32 outerSide = 2 * static_cast<uint32>(paramA.outerRadius()) + 1;
  if (wide <= outerSide || high <= outerSide) {
    throw ert_Error("%s:\n scaled image is too small", kCreateBitImage);
  }
  if (wide * step == static_cast<uint32>(widthA) * 65536u) --wide;
  if (high * step == static_cast<uint32>(heightA) * 65536u) --high;
  stepA = step;
  samplesWideA = static_cast<int32>(wide);
  samplesHighA = static_cast<int32>(high);
}

void vbf_Scanner::assign(const uint8* pixelsA, int32 widthA, int32 heightA,
                         const vbf_BitParam& paramA) const {
  checkSettings(kAssign);
  if (widthA < 0 || heightA < 0 || static_cast<int64>(widthA) * heightA > 0x7FFFFFFF) {
    throw ert_Error("%s:\nan image of %i x %i pixels cannot be scanned", kAssign, widthA, heightA);
  }
  // Everything that could refuse the first scale is checked before the work
  // image changes (and before the pre-filter, which needs 5 x 5 pixels).
  float scale = minScaleE;
  int32 halvings = halvingsFor(scale, 0);
  uint32 step;
  int32 wide, high;
  checkBitImage(paramA, scale, halvings, shiftedSide(widthA, halvings),
                shiftedSide(heightA, halvings), step, wide, high);

  int64 size = static_cast<int64>(widthA) * heightA;
  workE.size(static_cast<int32>(size), false);
  if (preFilterE) {
    vbf_imageFilter5(pixelsA, widthA, heightA, widthA, workE.arrPtr());
  } else {
    memcpy(workE.arrPtr(), pixelsA, static_cast<size_t>(size));
  }
  workWidthE = widthA;
  workHeightE = heightA;
  scaleE = scale;
  bitParamE = paramA;
  int32 columns = patchWidthE + 1 > minWidthE ? patchWidthE + 1 : minWidthE;
  int32 rows = patchHeightE + 1 > minHeightE ? patchHeightE + 1 : minHeightE;
  float limitX = static_cast<float>(widthA) / static_cast<float>(columns);
  float limitY = static_cast<float>(heightA) / static_cast<float>(rows);
  scaleLimitE = limitX < limitY ? limitX : limitY;
  if (maxScaleE >= 0.0f && maxScaleE < scaleLimitE) scaleLimitE = maxScaleE;
  halvingsE = 0;
  while (halvingsE < halvings) downscale();
  createBitImage();
  resetScan();
}

void vbf_Scanner::downscale() const {
  vbf_halve(workE.arrPtr(), workE.arrPtr(), workWidthE, workWidthE, workHeightE);
  workWidthE >>= 1;
  workHeightE >>= 1;
  ++halvingsE;
}

void vbf_Scanner::createBitImage() const {
  uint32 step;
  int32 wide, high;
  checkBitImage(bitParamE, scaleE, halvingsE, workWidthE, workHeightE, step, wide, high);
  lineE.size(workWidthE, false);
  sampleRowE.size(wide, false);
  vbf_ResampledRows rows(workE.arrPtr(), workWidthE, step, wide, lineE.arrPtr(), sampleRowE.arrPtr());
  bitImageE.build(rows, wide, high, bitParamE, borderWidthE, borderHeightE);
  regionE.init(0, 0, bitImageE.width(), bitImageE.height());
}

void vbf_Scanner::bitParam(const vbf_BitParam& paramA) {
  if (!(bitParamE == paramA)) {
    if (workE.size() == 0) {
      bitParamE = paramA;
    } else {
      uint32 step;
      int32 wide, high;
      checkBitImage(paramA, scaleE, halvingsE, workWidthE, workHeightE, step, wide, high);
      bitParamE = paramA;
      createBitImage();
    }
  }
  resetScan();
}

void vbf_Scanner::setScale(float scaleA) const {
  int32 halvings = halvingsFor(scaleA, halvingsE);
  uint32 step;
  int32 wide, high;
  checkBitImage(bitParamE, scaleA, halvings, shiftedSide(workWidthE, halvings - halvingsE),
                shiftedSide(workHeightE, halvings - halvingsE), step, wide, high);
  scaleE = scaleA;
  while (halvingsE < halvings) downscale();
  createBitImage();
  resetScan();
}

bool vbf_Scanner::nextScale() const {
  float next = scaleE * scaleStepE;
  if (next >= scaleLimitE) return false;
  setScale(next);
  return true;
}

bool vbf_Scanner::goToScale(float scaleA) const {
  if (scaleA == scaleE) return true;
  if (scaleA < scaleE) {
    throw ert_Error("%s:\nscaleA < scaleE: This function can only handle increasing scales",
                    "void goToScale( float scaleA ) const");
  }
  if (scaleA > scaleLimitE) return false;
  setScale(scaleA);
  return true;
}

void vbf_Scanner::fillPatchWords(int32 yA, int32 x0A, int32 x1A) const {
  bitImageE.fillPatch(yA, x0A, x1A, patchWidthE, patchE);
}

void vbf_Scanner::initPatchBuffer() const {
  fillPatchWords(regionE.vecMinE.yE, regionE.vecMinE.xE, regionE.vecMaxE.xE);
}

void vbf_Scanner::resetScan() const {
  xE = regionE.vecMinE.xE;
  yE = regionE.vecMinE.yE;
  initPatchBuffer();
}

void vbf_Scanner::scanRegion(const ets_IntRect& regionA) {
  int32 x0 = regionA.vecMinE.xE > 0 ? regionA.vecMinE.xE : 0;
  int32 y0 = regionA.vecMinE.yE > 0 ? regionA.vecMinE.yE : 0;
  int32 x1 = regionA.vecMaxE.xE < bitImageE.width() ? regionA.vecMaxE.xE : bitImageE.width();
  int32 y1 = regionA.vecMaxE.yE < bitImageE.height() ? regionA.vecMaxE.yE : bitImageE.height();
  regionE.init(x0, y0, x1, y1);
  resetScan();
}

void vbf_Scanner::scanRegion(int32 indexA, int32 widthA, int32 heightA) {
  int32 width = bitImageE.width();
  int64 x = width > 0 ? indexA % width : 0;
  int64 y = width > 0 ? indexA / width : 0;
  int64 x0 = x - (widthA >> 1);
  int64 y0 = y - (heightA >> 1);
  int64 x1 = x + widthA + patchWidthE - 1;
  int64 y1 = y + heightA + patchHeightE - 1;
  regionE.init(static_cast<int32>(x0 > 0 ? x0 : 0), static_cast<int32>(y0 > 0 ? y0 : 0),
               static_cast<int32>(x1 < width ? x1 : width),
               static_cast<int32>(y1 < bitImageE.height() ? y1 : bitImageE.height()));
  resetScan();
}

bool vbf_Scanner::next(uint32 stepA) const {
  if (static_cast<int64>(xE) + stepA <
      static_cast<int64>(regionE.vecMaxE.xE) - patchWidthE) {
    xE += static_cast<int32>(stepA);
    return true;
  }
  if (static_cast<int64>(yE) + stepA >=
      static_cast<int64>(regionE.vecMaxE.yE) - patchHeightE) {
    return false;
  }
  xE = regionE.vecMinE.xE;
  yE += static_cast<int32>(stepA);
  fillPatchWords(yE, regionE.vecMinE.xE, regionE.vecMaxE.xE);
  return true;
}

bool vbf_Scanner::goTo(int32 xA, int32 yA) const {
  int32 width = bitImageE.width();
  int32 height = bitImageE.height();
  if (regionE.vecMinE.xE != 0 || regionE.vecMinE.yE != 0 || regionE.vecMaxE.xE != width ||
      regionE.vecMaxE.yE != height) {
    throw ert_Error("%s:\nThis function may not be used when a (sub-) scan region was specified",
                    "void vbf_Scanner::goTo( int32 xA, int32 yA ) const");
  }
  if (xA < 0 || static_cast<int64>(xA) > static_cast<int64>(width) - patchWidthE) return false;
  if (yA == yE) {
    xE = xA;
    return true;
  }
  if (yA < 0 || static_cast<int64>(yA) >= static_cast<int64>(height) - patchHeightE) {
    return false;
  }
  xE = xA;
  yE = yA;
  fillPatchWords(yE, 0, width);
  return true;
}

bool vbf_Scanner::goTo(const ets_Float3DVec& posA) const {
  if (posA.zE != scaleE) goToScale(posA.zE);
  int32 x = vbf_roundToInt16(posA.xE / posA.zE);
  int32 y = vbf_roundToInt16(posA.yE / posA.zE);
  return goTo(x + borderWidthE, y + borderHeightE);
}

ets_Float3DVec vbf_Scanner::pos(int32 indexA) const {
  int32 width = regionE.vecMaxE.xE - regionE.vecMinE.xE;
  if (width <= 0) {
    throw ert_Error("%s:\nthe scan region is empty", "ets_Float3DVec vbf_Scanner::pos( int32 indexA ) const");
  }
  int32 x = indexA % width + regionE.vecMinE.xE - borderWidthE;
  int32 y = indexA / width + regionE.vecMinE.yE - borderHeightE;
  return ets_Float3DVec(static_cast<float>(x) * scaleE, static_cast<float>(y) * scaleE, scaleE);
}

int32 vbf_Scanner::scanIndex(const ets_Float2DVec& pointA) const {
  int64 x = vbf_roundToInt16(pointA.xE / scaleE) + borderWidthE;
  int64 y = vbf_roundToInt16(pointA.yE / scaleE) + borderHeightE;
  int64 index = (x - regionE.vecMinE.xE) +
                (y - regionE.vecMinE.yE) * (regionE.vecMaxE.xE - regionE.vecMinE.xE);
  return static_cast<int32>(index);
}

namespace {

// The overlap of two windows of pw x ph bits at (bx, by) and (qx, qy).
inline int64 windowOverlap(int64 bxA, int64 byA, int64 qxA, int64 qyA, int32 pwA, int32 phA) {
  int64 dx = pwA - (bxA > qxA ? bxA - qxA : qxA - bxA);
  int64 dy = phA - (byA > qyA ? byA - qyA : qyA - byA);
  return (dx > 0 ? dx : 0) * (dy > 0 ? dy : 0);
}

// The non-maximum suppression of many windows, with the same result as the
// direct form (the same entries in the same order): a tree over the array
// positions finds the first largest activity of the rest, and the windows
// near the kept one are looked up by their index instead of visiting every
// remaining entry.
class OverlapRemoval {
 public:
  OverlapRemoval(int32 nA, int32 widthA, int32 pwA, int32 phA, int64 limitA, int32* indexA,
                 float* actA)
      : nE(nA), widthE(widthA), pwE(pwA), phE(phA), limitE(limitA), indexE(indexA), actE(actA) {
    leavesE = 1;
    while (leavesE < nE) leavesE <<= 1;
    treeE.assign(static_cast<size_t>(2 * leavesE), -1);
    elementE.resize(static_cast<size_t>(nE));
    positionE.resize(static_cast<size_t>(nE));
    byKeyE.resize(static_cast<size_t>(nE));
    for (int32 i = 0; i < nE; ++i) {
      elementE[i] = i;
      positionE[i] = i;
      byKeyE[i] = {indexE[i], i};
      treeE[leavesE + i] = i;
    }
    std::sort(byKeyE.begin(), byKeyE.end());
    for (int32 node = leavesE - 1; node > 0; --node) pull(node);
  }

  int32 run() {
    std::vector<int32> removed;
    for (int32 j = 0; nE - j > 1; ++j) {
      swap(j, firstLargest(j));
      const int64 bx = indexE[j] % widthE;
      const int64 by = indexE[j] / widthE;
      removed.clear();
      const int64 cells = (2 * static_cast<int64>(pwE) - 1) * (2 * static_cast<int64>(phE) - 1);
      if (pwE <= 0 || phE <= 0) {
        // No two windows overlap.
      } else if (cells >= nE - j) {
        for (int32 k = j + 1; k < nE; ++k) {
          if (windowOverlap(bx, by, indexE[k] % widthE, indexE[k] / widthE, pwE, phE) > limitE) {
            removed.push_back(k);
          }
        }
      } else {
        for (int64 qy = std::max<int64>(by - phE + 1, 0); qy <= by + phE - 1; ++qy) {
          for (int64 qx = std::max<int64>(bx - pwE + 1, 0);
               qx <= bx + pwE - 1 && qx < widthE; ++qx) {
            const int64 key = qy * widthE + qx;
            if (key > 0x7FFFFFFF) continue;
            auto first = std::lower_bound(byKeyE.begin(), byKeyE.end(),
                                          std::pair<int32, int32>(static_cast<int32>(key), -1));
            for (auto it = first; it != byKeyE.end() && it->first == key; ++it) {
              const int32 k = positionE[it->second];
              if (k > j && k < nE && elementE[k] == it->second &&
                  windowOverlap(bx, by, qx, qy, pwE, phE) > limitE) {
                removed.push_back(k);
              }
            }
          }
        }
      }
      // From the last position down, each removed entry takes the last one.
      std::sort(removed.begin(), removed.end(), std::greater<int32>());
      for (int32 k : removed) {
        const int32 last = nE - 1;
        if (k != last) move(last, k);
        set(last, -1);
        --nE;
      }
    }
    return nE;
  }

 private:
  // The first position of the largest activity among [j, n): position j
  // itself when its activity is not a number (nothing compares above it).
  int32 firstLargest(int32 jA) {
    if (actE[jA] != actE[jA]) return jA;
    int32 best = -1;
    int32 lo = jA + leavesE;
    int32 hi = nE - 1 + leavesE;
    std::vector<int32>& right = rightE;
    right.clear();
    while (lo <= hi) {
      if (lo & 1) best = better(best, treeE[lo++]);
      if (!(hi & 1)) right.push_back(treeE[hi--]);
      lo >>= 1;
      hi >>= 1;
    }
    for (auto it = right.rbegin(); it != right.rend(); ++it) best = better(best, *it);
    return best >= 0 ? best : jA;
  }
  // Of two positions (-1: none), the one of the larger activity, the
  // earlier on ties; activities that are not numbers count as none.
  int32 better(int32 aA, int32 bA) const {
    if (bA < 0 || actE[bA] != actE[bA]) return aA;
    if (aA < 0 || actE[aA] != actE[aA]) return bA;
    if (actE[bA] > actE[aA]) return bA;
    if (actE[aA] > actE[bA]) return aA;
    return aA < bA ? aA : bA;
  }
  void pull(int32 nodeA) { treeE[nodeA] = better(treeE[2 * nodeA], treeE[2 * nodeA + 1]); }
  void set(int32 positionA, int32 valueA) {
    int32 node = positionA + leavesE;
    treeE[node] = valueA;
    for (node >>= 1; node > 0; node >>= 1) pull(node);
  }
  void move(int32 fromA, int32 toA) {
    indexE[toA] = indexE[fromA];
    actE[toA] = actE[fromA];
    elementE[toA] = elementE[fromA];
    positionE[elementE[toA]] = toA;
    set(toA, toA);
  }
  void swap(int32 aA, int32 bA) {
    if (aA == bA) return;
    std::swap(indexE[aA], indexE[bA]);
    std::swap(actE[aA], actE[bA]);
    std::swap(elementE[aA], elementE[bA]);
    positionE[elementE[aA]] = aA;
    positionE[elementE[bA]] = bA;
    set(aA, aA);
    set(bA, bA);
  }

  int32 nE;
  int32 widthE;
  int32 pwE;
  int32 phE;
  int64 limitE;
  int32* indexE;
  float* actE;
  int32 leavesE;
  std::vector<int32> treeE;      // per node the best position below it, -1 for none
  std::vector<int32> elementE;   // the entry at each position
  std::vector<int32> positionE;  // the position of each entry
  std::vector<std::pair<int32, int32>> byKeyE;  // (window index, entry), sorted
  std::vector<int32> rightE;
};

// Below this many windows the direct form is as fast.
constexpr int32 kDirectOverlapRemoval = 1024;

}  // namespace

int32 vbf_Scanner::removeOverlaps(float thresholdA, ebs_IntArr& indexArrA,
                                  ebs_FloatArr& actArrA) const {
  int32 n = indexArrA.size() < actArrA.size() ? indexArrA.size() : actArrA.size();
  if (thresholdA >= 1.0f) return n;
  int32 width = bitImageE.width();
  if (width <= 0) return n;
  int32 limit = ebs_truncToInt32(static_cast<float>(patchHeightE) *
                                 (thresholdA * static_cast<float>(patchWidthE)));
  bool indexed = n > kDirectOverlapRemoval && limit >= 0;
  for (int32 i = 0; i < n && indexed; ++i) indexed = indexArrA[i] >= 0;
  if (indexed) {
    n = OverlapRemoval(n, width, patchWidthE, patchHeightE, limit, &indexArrA[0], &actArrA[0])
            .run();
    indexArrA.size(n, true);
    actArrA.size(n, true);
    return n;
  }
  for (int32 j = 0; n - j > 1; ++j) {
    int32 best = j;
    for (int32 k = j + 1; k < n; ++k) {
      if (actArrA[k] > actArrA[best]) best = k;
    }
    int32 index = indexArrA[best];
    indexArrA[best] = indexArrA[j];
    indexArrA[j] = index;
    float act = actArrA[best];
    actArrA[best] = actArrA[j];
    actArrA[j] = act;
    int64 bx = index % width;
    int64 by = index / width;
    for (int32 k = n - 1; k > j; --k) {
      if (windowOverlap(bx, by, indexArrA[k] % width, indexArrA[k] / width, patchWidthE,
                        patchHeightE) > limit) {
        --n;
        indexArrA[k] = indexArrA[n];
        actArrA[k] = actArrA[n];
      }
    }
  }
  indexArrA.size(n, true);
  actArrA.size(n, true);
  return n;
}
