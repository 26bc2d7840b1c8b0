/*
 * Implements the settings, their record, their checks and the scan itself. assign fills the work
 * image with the input, copied or pre-filtered, halves it as the min scale needs and builds the
 * first scale. nextScale and goToScale only move upward through setScale, which halves the work
 * image further when needed. For each new scale, sampling() checks borders, radii, factor and
 * sizes before anything is stored, and createBitImage runs it again to get the step and sample
 * counts. After every build, resetScan puts the window at the region start and fills the patch
 * words of that row; next and goTo refill them only when the row changes.
 */
#include "vision/zendrik_legacy/vbf/Scanner.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vbf/ClassRegistry.h"
#include "vision/zendrik_legacy/vde/Overlap.h"

namespace {

const ebs_ClassId& scannerRow() { return vbf_classIdArrG[0x01]; }

constexpr int32 kScannerVersion = 103;
constexpr const char* kCreateBitImage = "void %s::createBitImage() const";

// Gives the side length after shiftA halvings. A shift of 31 or more yields 0, so the shift never
// reaches the width of int32, and an extreme scale then fails the size checks.
int32 shiftedSide(int32 sideA, int32 shiftA) { return shiftA >= 31 ? 0 : sideA >> shiftA; }

}  // namespace

// nearbyint rounds in the current floating-point rounding mode, which is ties to even by default
// (2.5 gives 2, 3.5 gives 4), before the value is narrowed.
int16 vbf_roundToInt16(float valueA) {
  return static_cast<int16>(ebs_truncToInt32(std::nearbyint(static_cast<double>(valueA))));
}

// rawInit runs first so every setting has a value before the copy assignment. That assignment
// copies only the settings and the bit parameters, so the new scanner needs an assign before it
// can scan.
vbf_Scanner::vbf_Scanner(const vbf_Scanner& scannerA) : ert_RefCounter(), ebs_Object(scannerA) {
  rawInit();
  *this = scannerA;
}

// Starts from the defaults, then takes objectA through the class-checked ebs_Object assignment.
vbf_Scanner::vbf_Scanner(const ebs_Object& objectA) : vbf_Scanner() { *this = objectA; }

// The defaults are 24 x 24 windows, scales from 1 to 6 by steps of 1.1, no borders and no
// pre-filter. A min width or height of -1 leaves the patch size plus one in charge of the scale
// limit in assign.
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
  // Self-assignment returns at once. Otherwise each setting and bitParamE is copied, while the
  // images, buffers, scale and window position stay as they were.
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
  // The version number comes after the base object's part, and read expects the same order.
  ebs_version(outA, pid(), kScannerVersion, true);
  writeSettings(outA);
  return outA;
}

esm_InStream& vbf_Scanner::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  int32 version = ebs_version(inA, pid(), kScannerVersion, true);
  // Maps the record version to the number of settings in its layout: 100 or below gives 5, 101
  // gives 7, 102 gives 8, anything else gives 10. For example, a 1.02 record leaves min width and
  // min height at their previous values.
  readSettings(inA, version <= 100 ? 5 : version == 101 ? 7 : version == 102 ? 8 : 10);
  return inA;
}

std::string vbf_Scanner::signature(const char* formatA) const {
  // snprintf cuts a longer signature at 159 characters instead of overrunning the buffer.
  char text[160];
  snprintf(text, sizeof(text), formatA, pid().name());
  return text;
}

void vbf_Scanner::writeSettings(esm_OutStream& outA) const {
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
}

// Settings the layout does not hold keep their current values, not the defaults from rawInit.
void vbf_Scanner::readSettings(esm_InStream& inA, int32 fieldsA) {
  ebs_readField(inA, "patch width =", patchWidthE);
  ebs_readField(inA, "patch height =", patchHeightE);
  ebs_readField(inA, "min scale =", minScaleE);
  ebs_readField(inA, "max scale =", maxScaleE);
  ebs_readField(inA, "scale step =", scaleStepE);
  if (fieldsA > 5) {
    ebs_readField(inA, "border width =", borderWidthE);
    ebs_readField(inA, "border height =", borderHeightE);
  }
  if (fieldsA > 7) ebs_readField(inA, "pre filter =", preFilterE);
  if (fieldsA > 8) {
    ebs_readField(inA, "min width =", minWidthE);
    ebs_readField(inA, "min height =", minHeightE);
  }
  const std::string read = signature("esm_InStream& %s::read( esm_InStream& inA )");
  // Border height is tested here with its own message, so a record reports "border height 32
  // exceeds 31" while assign, which only runs checkSettings, reports "borderHeightE >= 32".
  if (borderHeightE >= 32) {
    throw ert_Error("%s:\nborder height %i exceeds 31", read.c_str(), borderHeightE);
  }
  checkSettings(read.c_str());
}

void vbf_Scanner::checkSettings(const char* functionA) const {
  vbf_checkPatchSize(functionA, patchWidthE, patchHeightE);
  // The negated test also refuses a NaN step, which would make every comparison false.
  if (!(scaleStepE > 1.0f)) {
    throw ert_Error("%s:\nscale step %g does not increase the scale", functionA,
                    static_cast<double>(scaleStepE));
  }
  if (borderHeightE >= 32) throw ert_Error("%s:\n borderHeightE >= 32", functionA);
  // Border height is tested first so that 32 or more gets its own message before this range
  // message.
  if (borderHeightE < 0 || borderWidthE < 0 || borderWidthE > 65535) {
    throw ert_Error("%s:\nborders of %i columns and %i rows are out of range", functionA,
                    borderWidthE, borderHeightE);
  }
}

// Raises h while the scale exceeds 2^(h + 1), starting from halvingsA, so the count never drops
// while scales rise. For example, 2.25 from 0 gives 1 and 5.0625 gives 2, while exactly 2 stays 0
// because the test is strict. A NaN scale returns halvingsA unchanged.
int32 vbf_Scanner::halvingsFor(float scaleA, int32 halvingsA) {
  int32 halvings = halvingsA;
  while (static_cast<double>(scaleA) > std::ldexp(1.0, halvings + 1)) ++halvings;
  return halvings;
}

vbf_Scanner::Sampling vbf_Scanner::sampling(const char* functionA, const vbf_BitParam* paramA,
                                            float scaleA, int32 halvingsA, int32 widthA,
                                            int32 heightA) const {
  if (borderHeightE >= 32) throw ert_Error("%s:\n borderHeightE >= 32", functionA);
  if (borderHeightE < 0 || borderWidthE < 0 || borderWidthE > 65535) {
    throw ert_Error("%s:\nborders of %i columns and %i rows are out of range", functionA,
                    borderWidthE, borderHeightE);
  }
  if (paramA != nullptr) vbf_checkRadii(functionA, *paramA);
  // After halvingsFor, the factor lies between 1 and 2, for example 5.0625 / 4 = 1.265625.
  float factor = scaleA / static_cast<float>(std::ldexp(1.0, halvingsA));
  // The negated test also catches NaN. A factor below 1 would place samples past the end of the
  // work image.
  if (!(factor >= 1.0f) || !std::isfinite(factor)) {
    throw ert_Error("%s:\n scale %g is below 1 or not finite", functionA,
                    static_cast<double>(scaleA));
  }
  // Sides below 65536 keep side * 65536 within uint32 in the divisions below.
  if (widthA >= 65536 || heightA >= 65536) {
    throw ert_Error("%s:\n work image of %i x %i pixels is too large", functionA, widthA, heightA);
  }
  // Converts the factor to 16.16 fixed point: 1.265625 * 65536 = 82944.
  uint32 step = static_cast<uint32>(static_cast<int32>(factor * 65536.0f));
  // The sample count is floor(W * 65536 / step). For example, 25 * 65536 / 82944 = 19.75, which
  // gives 19.
  uint32 wide = (static_cast<uint32>(widthA) * 65536u) / step;
  uint32 high = (static_cast<uint32>(heightA) * 65536u) / step;
  if (paramA != nullptr) {
    // The surround box is 2R + 1 wide (3 for R = 1). Both sample counts must exceed it before the
    // exact-multiple reduction below.
    uint32 outerSide = 2 * static_cast<uint32>(paramA->outerRadius()) + 1;
    if (wide <= outerSide || high <= outerSide) {
      throw ert_Error("%s:\n scaled image is too small", functionA);
    }
  }
  // When the division is exact, the last sample would fall on the pixel just past the edge, so one
  // sample is dropped. At scale 1 a 40-wide image has step 65536 and gives 40 samples, reduced to
  // 39.
  if (wide * step == static_cast<uint32>(widthA) * 65536u) --wide;
  if (high * step == static_cast<uint32>(heightA) * 65536u) --high;
  // The sizes are widened to int64, so adding the borders cannot overflow before a derived class
  // judges them.
  checkScaleImages(functionA, static_cast<int64>(wide) + 2 * borderWidthE,
                   static_cast<int64>(high) + 2 * borderHeightE);
  return Sampling{step, static_cast<int32>(wide), static_cast<int32>(high)};
}

void vbf_Scanner::assign(const uint8* pixelsA, int32 widthA, int32 heightA,
                         const vbf_BitParam& paramA) const {
  const std::string assign = signature(
      "void %s::assign( const eim_ByteImage& imageA, const "
      "vbf_BitParam& bitParamA ) const");
  checkSettings(assign.c_str());
  // The pixel count must fit in int32 because the work array is sized with an int32.
  if (widthA < 0 || heightA < 0 || static_cast<int64>(widthA) * heightA > 0x7FFFFFFF) {
    throw ert_Error("%s:\nan image of %i x %i pixels cannot be scanned", assign.c_str(), widthA,
                    heightA);
  }
  // Everything that could refuse the first scale is checked before the work
  // image changes (and before the pre-filter, which needs 5 x 5 pixels).
  float scale = minScaleE;
  // The first scale is fully validated against the sides that the coming halvings will produce.
  // Repeated >> 1 equals one >> h, so any refusal happens before workE or any position changes.
  int32 halvings = halvingsFor(scale, 0);
  sampling(signature(kCreateBitImage).c_str(), &paramA, scale, halvings,
           shiftedSide(widthA, halvings), shiftedSide(heightA, halvings));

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
  // The scale limit is the input size divided by max(patch + 1, min size). For example, 100 x 80
  // with pw = ph = 10 gives min(100 / 11, 80 / 11) = 7.27. A max scale of 0 or more then caps it.
  int32 columns = patchWidthE + 1 > minWidthE ? patchWidthE + 1 : minWidthE;
  int32 rows = patchHeightE + 1 > minHeightE ? patchHeightE + 1 : minHeightE;
  float limitX = static_cast<float>(widthA) / static_cast<float>(columns);
  float limitY = static_cast<float>(heightA) / static_cast<float>(rows);
  scaleLimitE = limitX < limitY ? limitX : limitY;
  if (maxScaleE >= 0.0f && maxScaleE < scaleLimitE) scaleLimitE = maxScaleE;
  // Restarts the halving count because the work image now holds the unhalved input.
  halvingsE = 0;
  while (halvingsE < halvings) downscale();
  // buildScale is virtual, so a derived scanner builds its own per-scale data here.
  buildScale();
  resetScan();
}

void vbf_Scanner::downscale() const {
  // Halves in place, with the source and destination sharing the buffer and a stride of
  // workWidthE. Odd sides round down, for example 51 becomes 25.
  vbf_halve(workE.arrPtr(), workE.arrPtr(), workWidthE, workWidthE, workHeightE);
  workWidthE >>= 1;
  workHeightE >>= 1;
  ++halvingsE;
}

void vbf_Scanner::createBitImage() const {
  // Re-runs the checks on the state now stored and takes the step and sample counts from them.
  Sampling resampling = sampling(signature(kCreateBitImage).c_str(), &bitParamE, scaleE, halvingsE,
                                 workWidthE, workHeightE);
  // The sample row and line buffers are resized to the current scale and kept between scales.
  sampleRowE.size(resampling.wide, false);
  vbf_ResampledRows rows(workE.arrPtr(), workWidthE, resampling.step, resampling.wide,
                         lineBuffer(workWidthE), sampleRowE.arrPtr());
  buildBitImage(rows, resampling);
}

void vbf_Scanner::buildBitImage(vbf_SampleRows& rowsA, const Sampling& samplingA) const {
  bitImageE.build(rowsA, samplingA.wide, samplingA.high, bitParamE, borderWidthE, borderHeightE);
  // Each new bit image makes the whole image the scan region again.
  regionE.init(0, 0, bitImageE.width(), bitImageE.height());
}

uint16* vbf_Scanner::lineBuffer(int32 sizeA) const {
  lineE.size(sizeA, false);
  return lineE.arrPtr();
}

void vbf_Scanner::bitParam(const vbf_BitParam& paramA) {
  // An unchanged parameter only resets the scan. Before any assign, the work image is empty and
  // the radii are just stored. Afterwards they are checked at the current scale first, so a
  // refused parameter leaves the old radii and bit image in place.
  if (!(bitParamE == paramA)) {
    if (workE.size() == 0) {
      bitParamE = paramA;
    } else {
      sampling(signature(kCreateBitImage).c_str(), &paramA, scaleE, halvingsE, workWidthE,
               workHeightE);
      bitParamE = paramA;
      createBitImage();
    }
  }
  resetScan();
}

void vbf_Scanner::setScale(float scaleA) const {
  // The halvings are counted upward from the current count, and the new sides are the current work
  // sides shifted by the extra halvings.
  int32 halvings = halvingsFor(scaleA, halvingsE);
  sampling(signature(kCreateBitImage).c_str(), &bitParamE, scaleA, halvings,
           shiftedSide(workWidthE, halvings - halvingsE),
           shiftedSide(workHeightE, halvings - halvingsE));
  // The scale and work image change only after sampling has accepted them.
  scaleE = scaleA;
  while (halvingsE < halvings) downscale();
  buildScale();
  resetScan();
}

bool vbf_Scanner::nextScale() const {
  float next = scaleE * scaleStepE;
  // A scale equal to the limit ends the scan here, while goToScale accepts it. With step 1.5 and
  // limit 7.27, 5.0625 * 1.5 = 7.59 stops the scan at 5.0625.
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
  // The limit itself is still accepted because the comparison is strict.
  if (scaleA > scaleLimitE) return false;
  setScale(scaleA);
  return true;
}

void vbf_Scanner::fillPatchWords(int32 yA, int32 x0A, int32 x1A) const {
  bitImageE.fillPatch(yA, x0A, x1A, patchWidthE, patchE);
}

void vbf_Scanner::initPatchBuffer() const {
  // Fills the words of the region's first row across the region's columns only.
  fillPatchWords(regionE.vecMinE.yE, regionE.vecMinE.xE, regionE.vecMaxE.xE);
}

void vbf_Scanner::resetScan() const {
  xE = regionE.vecMinE.xE;
  yE = regionE.vecMinE.yE;
  initPatchBuffer();
}

void vbf_Scanner::scanRegion(const ets_IntRect& regionA) {
  // Clamps the rectangle to the bit image: negative minima become 0 and maxima beyond the image
  // become its width or height.
  int32 x0 = regionA.vecMinE.xE > 0 ? regionA.vecMinE.xE : 0;
  int32 y0 = regionA.vecMinE.yE > 0 ? regionA.vecMinE.yE : 0;
  int32 x1 = regionA.vecMaxE.xE < bitImageE.width() ? regionA.vecMaxE.xE : bitImageE.width();
  int32 y1 = regionA.vecMaxE.yE < bitImageE.height() ? regionA.vecMaxE.yE : bitImageE.height();
  regionE.init(x0, y0, x1, y1);
  resetScan();
}

void vbf_Scanner::scanRegion(int32 indexA, int32 widthA, int32 heightA) {
  int32 width = bitImageE.width();
  // The index is decoded with the whole bit-image width, and an empty image maps it to the origin.
  // The 64-bit arithmetic below keeps the sums from overflowing before clamping.
  int64 x = width > 0 ? indexA % width : 0;
  int64 y = width > 0 ? indexA / width : 0;
  // Example: index 20 + 30w with a 3 x 3 size and pw = ph = 8 gives minima (19, 29) and maxima (20
  // + 3 + 8 - 1, 30 + 3 + 8 - 1) = (30, 40).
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
  // Within a row only x moves, because the patch words already cover every column of the row.
  if (static_cast<int64>(xE) + stepA < static_cast<int64>(regionE.vecMaxE.xE) - patchWidthE) {
    xE += static_cast<int32>(stepA);
    return true;
  }
  // Example: the region (10, 5)-(19, 14) with 8 x 8 windows fails both tests (11 < 11 and 6 < 6),
  // so only its start window is ever visited.
  if (static_cast<int64>(yE) + stepA >= static_cast<int64>(regionE.vecMaxE.yE) - patchHeightE) {
    return false;
  }
  // A row change returns x to the region start and refills the patch words for the new row.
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
    throw ert_Error(
        "%s:\nThis function may not be used when a (sub-) scan region was "
        "specified",
        signature("void %s::goTo( int32 xA, int32 yA ) const").c_str());
  }
  // The x bound is inclusive (W - pw is allowed), whereas next stops one column earlier.
  if (xA < 0 || static_cast<int64>(xA) > static_cast<int64>(width) - patchWidthE) return false;
  // A jump within the current row moves x without refilling, and skips the row test.
  if (yA == yE) {
    xE = xA;
    return true;
  }
  // The y bound is exclusive: H - ph is refused.
  if (yA < 0 || static_cast<int64>(yA) >= static_cast<int64>(height) - patchHeightE) {
    return false;
  }
  xE = xA;
  yE = yA;
  fillPatchWords(yE, 0, width);
  return true;
}

bool vbf_Scanner::goTo(const ets_Float3DVec& posA) const {
  // A smaller scale makes goToScale throw. The window is the input point divided by the scale,
  // rounded, plus the borders. For example, (6, 24) at scale 2 with borders 6 and 8 gives (9, 20).
  if (posA.zE != scaleE) goToScale(posA.zE);
  int32 x = vbf_roundToInt16(posA.xE / posA.zE);
  int32 y = vbf_roundToInt16(posA.yE / posA.zE);
  return goTo(x + borderWidthE, y + borderHeightE);
}

ets_Float3DVec vbf_Scanner::pos(int32 indexA) const {
  int32 width = regionE.vecMaxE.xE - regionE.vecMinE.xE;
  if (width <= 0) {
    throw ert_Error("%s:\nthe scan region is empty",
                    signature("ets_Float3DVec %s::pos( int32 indexA ) const").c_str());
  }
  // Example: index 9 + 20w in a whole-image region, with borders 6 and 8 at scale 2, gives ((9 -
  // 6) * 2, (20 - 8) * 2, 2) = (6, 24, 2).
  int32 x = indexA % width + regionE.vecMinE.xE - borderWidthE;
  int32 y = indexA / width + regionE.vecMinE.yE - borderHeightE;
  return ets_Float3DVec(static_cast<float>(x) * scaleE, static_cast<float>(y) * scaleE, scaleE);
}

int32 vbf_Scanner::scanIndex(const ets_Float2DVec& pointA) const {
  int64 x = vbf_roundToInt16(pointA.xE / scaleE) + borderWidthE;
  int64 y = vbf_roundToInt16(pointA.yE / scaleE) + borderHeightE;
  // Computed in 64 bits and then narrowed. This inverts pos for points on the scale grid.
  int64 index = (x - regionE.vecMinE.xE) +
                (y - regionE.vecMinE.yE) * (regionE.vecMaxE.xE - regionE.vecMinE.xE);
  return static_cast<int32>(index);
}

void vbf_Scanner::getPatch(eim_ByteImage& imageA) const {
  // Draws from the patch words starting at the current column xE.
  vbf_renderPatch(signature("void %s::getPatch( eim_ByteImage& imageA ) const").c_str(), patchE,
                  xE, patchWidthE, patchHeightE, imageA);
}

int32 vbf_Scanner::removeOverlaps(float thresholdA, ebs_IntArr& indexArrA,
                                  ebs_FloatArr& actArrA) const {
  // The indices are decoded with the bit-image width, and each window counts as pw x ph bits.
  return vde_removeWindowOverlaps(thresholdA, patchWidthE, patchHeightE, bitImageE.width(),
                                  indexArrA, actArrA, vde_BEST_FROM_FIRST);
}
