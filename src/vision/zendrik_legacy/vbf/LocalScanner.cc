/*
 * Turns one gray image into a centre-surround bit image, optionally reduced by 2^s, and walks a
 * window of patch width x patch height over a region of it, keeping one patch word per column for
 * the current top row. assign copies the pixels, then runs downscale, createBitImage and resetScan
 * in that order. Afterwards origScanRegion and bitParam change the region or radii, and nextOffset
 * rebuilds everything for the next phase of the reduction grid. regionE keeps the request in image
 * coordinates and workRegionE its shifted, clipped form; xE, yE and patchE follow the window
 * through next and goTo. All scan state is mutable, so const methods change it; only the three
 * settings are written and read, and assignment copies them with the bit parameter.
 */
#include "vision/zendrik_legacy/vbf/LocalScanner.h"

#include <cstring>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vbf/ClassRegistry.h"

namespace {

// The registry row of this class: pid returns it, and the checked conversions in both operator=
// and operator== go through it.
const ebs_ClassId& localScannerRow() { return vbf_classIdArrG[0x13]; }

// Written and expected by ebs_version; the text record shows it as "1.00".
constexpr int32 kLocalScannerVersion = 100;
constexpr int32 kMaxScaleExp = 15;
// Function names used as prefixes of error messages, so callers see which step refused the input.
constexpr const char* kLocalCreateBitImage = "void vbf_LocalScanner::createBitImage() const";
constexpr const char* kGoTo = "void vbf_LocalScanner::goTo( int32 xA, int32 yA ) const";

// The rows of a plain image.
class PlainRows : public vbf_SampleRows {
 public:
  // Rows lie widthA bytes apart with no padding, matching the buffers that assign and downscale
  // fill.
  PlainRows(const uint8* pixelsA, int32 widthA) : pixelsE(pixelsA), widthE(widthA) {}
  // The offset is computed in int64 so a large row index times the width cannot overflow int32.
  const uint8* row(int32 jA) override { return pixelsE + static_cast<int64>(jA) * widthE; }

 private:
  const uint8* pixelsE;
  int32 widthE;
};

}  // namespace

// Only the settings and the bit parameter come over through operator=; the image buffers, regions
// and scan position keep their defaults, so the copy must be assigned an image before it scans.
vbf_LocalScanner::vbf_LocalScanner(const vbf_LocalScanner& scannerA)
    : ert_RefCounter(), ebs_Object(scannerA) {
  rawInit();
  *this = scannerA;
}

// Starts from the defaults of rawInit, then converts through ebs_assignAs, which throws when
// objectA is not a vbf_LocalScanner.
vbf_LocalScanner::vbf_LocalScanner(const ebs_Object& objectA) : vbf_LocalScanner() {
  *this = objectA;
}

// Defaults: a 24 x 24 window on the unreduced image.
void vbf_LocalScanner::rawInit() {
  patchWidthE = 24;
  patchHeightE = 24;
  scaleExpE = 0;
}

ebs_Object& vbf_LocalScanner::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, localScannerRow(),
                      "ebs_Object& vbf_LocalScanner::operator=( const ebs_Object& objectA ) ");
}

vbf_LocalScanner& vbf_LocalScanner::operator=(const vbf_LocalScanner& scannerA) {
  // Self-assignment returns at once; the mutable image state is left as it is in both directions.
  if (this == &scannerA) return *this;
  patchWidthE = scannerA.patchWidthE;
  patchHeightE = scannerA.patchHeightE;
  scaleExpE = scannerA.scaleExpE;
  bitParamE = scannerA.bitParamE;
  return *this;
}

bool vbf_LocalScanner::operator==(const ebs_Object& objectA) const {
  return ebs_objectAs<vbf_LocalScanner>(objectA, localScannerRow()) != nullptr;
}

const ebs_ClassId& vbf_LocalScanner::pid() const { return localScannerRow(); }

esm_OutStream& vbf_LocalScanner::write(esm_OutStream& outA) const {
  // Base part first, then the version, then the three fields in the order read expects them.
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kLocalScannerVersion, true);
  // Text keys are padded to 15 characters so the values line up; read matches the unpadded keys.
  ebs_writeField(outA, "patch width =  ", patchWidthE);
  ebs_writeField(outA, "patch height = ", patchHeightE);
  ebs_writeField(outA, "scale exp =    ", scaleExpE);
  return outA;
}

esm_InStream& vbf_LocalScanner::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kLocalScannerVersion, true);
  ebs_readField(inA, "patch width =", patchWidthE);
  ebs_readField(inA, "patch height =", patchHeightE);
  ebs_readField(inA, "scale exp =", scaleExpE);
  // The values are checked only after all three fields are read, so the error names read and
  // covers any field that is out of range.
  checkSettings("esm_InStream& vbf_LocalScanner::read( esm_InStream& inA )");
  return inA;
}

void vbf_LocalScanner::checkSettings(const char* functionA) const {
  // The test shows patch height 33 refused here with a message naming the 0 to 32 row range.
  vbf_checkPatchSize(functionA, patchWidthE, patchHeightE);
  // Beyond 15, 1 << s in the phase and position arithmetic would grow past the sizes the scan
  // handles.
  if (scaleExpE < 0 || scaleExpE > kMaxScaleExp) {
    throw ert_Error("%s:\nscale exp %i is out of range (0 to %i)", functionA, scaleExpE,
                    kMaxScaleExp);
  }
}

void vbf_LocalScanner::assign(const uint8* pixelsA, int32 widthA, int32 heightA,
                              const vbf_BitParam& paramA) const {
  const char* function =
      "void vbf_LocalScanner::assign( const eim_ByteImage& imageA, const vbf_BitParam& "
      "bitParamA ) const";
  // Settings are checked before anything is copied, so a bad setting leaves the previous image in
  // place.
  checkSettings(function);
  if (widthA < 0 || heightA < 0 || static_cast<int64>(widthA) * heightA > 0x7FFFFFFF) {
    throw ert_Error("%s:\nan image of %i x %i pixels cannot be scanned", function, widthA,
                    heightA);
  }
  // With s > 0 the pixels go to sourceE, which downscale keeps reading for every phase; with s = 0
  // they go straight into workE and are scanned as they are.
  ert_TmplArr<uint8>& target = scaleExpE > 0 ? sourceE : workE;
  target.size(widthA * heightA, false);
  // An empty image copies nothing.
  if (widthA * heightA > 0) memcpy(target.arrPtr(), pixelsA, static_cast<size_t>(widthA * heightA));
  sourceWidthE = widthA;
  sourceHeightE = heightA;
  workWidthE = widthA;
  workHeightE = heightA;
  bitParamE = paramA;
  // A new image always starts at phase (0, 0), whatever phase nextOffset had reached before.
  offsetXE = 0;
  offsetYE = 0;
  // The whole image becomes the region; createBitImage sets the matching work region, so
  // setWorkScanRegion is not needed here.
  regionE.init(0, 0, widthA, heightA);
  // The order matters: downscale needs the source and offsets, createBitImage needs the work
  // image, and resetScan needs the bit image and work region.
  downscale();
  createBitImage();
  resetScan();
}

void vbf_LocalScanner::downscale() const {
  // At s = 0 assign already put the pixels into workE and the work size equals the source size.
  if (scaleExpE < 1) return;
  // The phase offset drops its first columns and rows; e.g. width 20 at offsetX 1 leaves 19,
  // halved to 9.
  int32 width = sourceWidthE - offsetXE;
  int32 height = sourceHeightE - offsetYE;
  width = width > 0 ? width : 0;
  height = height > 0 ? height : 0;
  // Sized for the first halving; later halvings shrink the image, so they fit the same buffer.
  workE.size((width >> 1) * (height >> 1), false);
  // The first halving reads the source from the phase corner, with the source width as row stride.
  vbf_halve(workE.arrPtr(),
            sourceE.arrPtr() + static_cast<int64>(offsetYE) * sourceWidthE + offsetXE,
            sourceWidthE, width, height);
  workWidthE = width >> 1;
  workHeightE = height >> 1;
  // The remaining s - 1 halvings work in place on workE, with the current work width as stride,
  // and halve the work size each time with the remainder dropped.
  for (int32 i = 1; i < scaleExpE; ++i) {
    vbf_halve(workE.arrPtr(), workE.arrPtr(), workWidthE, workWidthE, workHeightE);
    workWidthE >>= 1;
    workHeightE >>= 1;
  }
}

namespace {

// Refuses, before anything is built, what the bit image cannot be built
// from.
void checkLocalBitImage(const vbf_BitParam& paramA, int32 widthA, int32 heightA) {
  vbf_checkRadii(kLocalCreateBitImage, paramA);
  // The box the surround covers: an outer radius of 1 gives side 3, so a 3 x 3 image is refused
  // and 4 x 4 passes.
  int32 side = 2 * paramA.outerRadius() + 1;
  if (widthA <= side || heightA <= side) {
    throw ert_Error("%s:\n image is too small", kLocalCreateBitImage);
  }
}

}  // namespace

void vbf_LocalScanner::createBitImage() const {
  // The check runs before build, so a refused image leaves the old bit image untouched.
  checkLocalBitImage(bitParamE, workWidthE, workHeightE);
  PlainRows rows(workE.arrPtr(), workWidthE);
  bitImageE.build(rows, workWidthE, workHeightE, bitParamE, 0, 0);
  // The work region is reset to the whole bit image; callers that keep a requested region call
  // setWorkScanRegion afterwards, as nextOffset does.
  workRegionE.init(0, 0, workWidthE, workHeightE);
}

void vbf_LocalScanner::bitParam(const vbf_BitParam& paramA) const {
  // Equal radii skip the rebuild but still return to the region start.
  if (!(bitParamE == paramA)) {
    // Only checked when a bit image exists, and before bitParamE is replaced, so a refused
    // parameter leaves the scanner as it was.
    if (bitImageE.width() > 0) checkLocalBitImage(paramA, workWidthE, workHeightE);
    bitParamE = paramA;
    // The rebuild resets the work region to the whole bit image; the requested region is not
    // reapplied.
    if (bitImageE.width() > 0) createBitImage();
  }
  resetScan();
}

namespace {

// Image coordinates to work coordinates: e.g. 18 >> 1 = 9 at s = 1.
int32 shifted(int32 valueA, int32 shiftA) { return valueA >> shiftA; }

}  // namespace

void vbf_LocalScanner::setWorkScanRegion() const {
  // Region (2, 2) - (18, 14) at s = 1 becomes (1, 1) - (9, 7).
  int32 x0 = shifted(regionE.vecMinE.xE, scaleExpE);
  int32 y0 = shifted(regionE.vecMinE.yE, scaleExpE);
  int32 x1 = shifted(regionE.vecMaxE.xE, scaleExpE);
  int32 y1 = shifted(regionE.vecMaxE.yE, scaleExpE);
  // The minimum is clipped at 0 and the maximum at the bit image size.
  ets_IntRect work(x0 > 0 ? x0 : 0, y0 > 0 ? y0 : 0,
                   x1 < bitImageE.width() ? x1 : bitImageE.width(),
                   y1 < bitImageE.height() ? y1 : bitImageE.height());
  // Only columns are checked: e.g. 9 columns with pw 8 leave one window, 8 columns leave none and
  // are refused.
  int64 columns = static_cast<int64>(work.vecMaxE.xE) - work.vecMinE.xE;
  if (columns - patchWidthE < 1) {
    throw ert_Error("%s:\nscan region (%i, %i) - (%i, %i) leaves no window of %i columns",
                    "void vbf_LocalScanner::setWorkScanRegion() const", work.vecMinE.xE,
                    work.vecMinE.yE, work.vecMaxE.xE, work.vecMaxE.yE, patchWidthE);
  }
  // Stored only after the check, so a refused region leaves the previous work region.
  workRegionE = work;
}

void vbf_LocalScanner::origScanRegion(const ets_IntRect& regionA) const {
  // The previous request is kept so a refused region restores it and regionE stays consistent with
  // workRegionE.
  ets_IntRect previous = regionE;
  regionE = regionA;
  try {
    setWorkScanRegion();
  } catch (...) {
    regionE = previous;
    throw;
  }
  resetScan();
}

void vbf_LocalScanner::fillPatchWords(int32 yA) const {
  // The words depend on the top row only, so they are refilled on each row change, while moving
  // along a row reuses them.
  bitImageE.fillPatch(yA, workRegionE.vecMinE.xE, workRegionE.vecMaxE.xE, patchWidthE, patchE);
}

void vbf_LocalScanner::initPatchBuffer() const { fillPatchWords(workRegionE.vecMinE.yE); }

void vbf_LocalScanner::resetScan() const {
  xE = workRegionE.vecMinE.xE;
  yE = workRegionE.vecMinE.yE;
  initPatchBuffer();
}

bool vbf_LocalScanner::next() const {
  // Windows start below maxX - pw, so the last x is maxX - pw - 1; e.g. region x 4 .. 20 with pw 6
  // ends at x 13.
  if (static_cast<int64>(xE) + 1 < static_cast<int64>(workRegionE.vecMaxE.xE) - patchWidthE) {
    ++xE;
    return true;
  }
  // A new row restarts at minX and refills the words for the new top row; at the last window both
  // tests fail and the window stays put.
  if (static_cast<int64>(yE) + 1 < static_cast<int64>(workRegionE.vecMaxE.yE) - patchHeightE) {
    xE = workRegionE.vecMinE.xE;
    ++yE;
    fillPatchWords(yE);
    return true;
  }
  return false;
}

void vbf_LocalScanner::goTo(int32 xA, int32 yA) const {
  // The same bounds as next: minX <= xA < maxX - pw, with the subtraction done in int64.
  if (xA < workRegionE.vecMinE.xE ||
      static_cast<int64>(xA) >= static_cast<int64>(workRegionE.vecMaxE.xE) - patchWidthE) {
    throw ert_Error("%s:\nxA out of range", kGoTo);
  }
  // x is stored before the row is checked, so a refused row still leaves the new x.
  xE = xA;
  // Staying on the current row skips both the row check and the refill of the words.
  if (yA == yE) return;
  if (yA < workRegionE.vecMinE.yE ||
      static_cast<int64>(yA) >= static_cast<int64>(workRegionE.vecMaxE.yE) - patchHeightE) {
    throw ert_Error("%s:\nyA out of range", kGoTo);
  }
  yE = yA;
  fillPatchWords(yE);
}

int32 vbf_LocalScanner::rowWindows(const char* functionA) const {
  // e.g. region x 4 .. 20 with pw 6 gives n = 10.
  int64 windows =
      static_cast<int64>(workRegionE.vecMaxE.xE) - workRegionE.vecMinE.xE - patchWidthE;
  if (windows < 1) throw ert_Error("%s:\nthe scan region leaves no window", functionA);
  return static_cast<int32>(windows);
}

void vbf_LocalScanner::goTo(int32 indexA) const {
  int32 n = rowWindows("void vbf_LocalScanner::goTo( int32 indexA ) const");
  // Row order: index 35 with n = 10 goes to (minX + 5, minY + 3).
  goTo(workRegionE.vecMinE.xE + indexA % n, workRegionE.vecMinE.yE + indexA / n);
}

int32 vbf_LocalScanner::index() const {
  int32 n = rowWindows("int32 vbf_LocalScanner::index() const");
  // The inverse of goTo(indexA), so index counts windows in the order next visits them.
  return (xE - workRegionE.vecMinE.xE) + (yE - workRegionE.vecMinE.yE) * n;
}

bool vbf_LocalScanner::nextOffset() const {
  // 2^s phases per axis, offsetX fastest: at s = 1 the order is (0, 0), (1, 0), (0, 1), (1, 1).
  const int32 phases = 1 << scaleExpE;
  // Once offsetY reached the phase count, later calls return false without rebuilding.
  if (offsetYE == phases) return false;
  if (++offsetXE == phases) {
    offsetXE = 0;
    if (++offsetYE == phases) return false;
  }
  // A new phase rebuilds the work image and bit image, reapplies the requested region in work
  // coordinates and returns to its start; setWorkScanRegion can still refuse that region.
  downscale();
  createBitImage();
  setWorkScanRegion();
  resetScan();
  return true;
}

ets_Float2DVec vbf_LocalScanner::pos(int32 indexA) const {
  int32 n = rowWindows("ets_Float2DVec vbf_LocalScanner::pos( int32 indexA ) const");
  // Work coordinates back to image coordinates: the corner is scaled by 2^s and the phase added;
  // e.g. work x 1 at s = 1 and offsetX 1 gives 3.
  int64 x = (static_cast<int64>(workRegionE.vecMinE.xE) + indexA % n) * (int64(1) << scaleExpE);
  int64 y = (static_cast<int64>(workRegionE.vecMinE.yE) + indexA / n) * (int64(1) << scaleExpE);
  return ets_Float2DVec(static_cast<float>(x + offsetXE), static_cast<float>(y + offsetYE));
}

float vbf_LocalScanner::weightedPosition(const ebs_IntArr& idxArrA, const ebs_FloatArr& actArrA,
                                         ets_Float2DVec& posA) const {
  // Only pairs present in both arrays count.
  int32 count = idxArrA.size() < actArrA.size() ? idxArrA.size() : actArrA.size();
  float sum = 0.0f;
  float accX = 0.0f;
  float accY = 0.0f;
  float rest = 1.0f;
  for (int32 k = 0; k < count; ++k) {
    float act = actArrA[k];
    ets_Float2DVec window = pos(idxArrA[k]);
    sum += act;
    accX += act * window.xE;
    accY += act * window.yE;
    // rest is the product of (1 - a) over all candidates, accumulated in double; two activities of
    // 0.5 leave 0.25 and give a confidence of 0.75.
    rest = static_cast<float>(static_cast<double>(rest) * (1.0 - static_cast<double>(act)));
  }
  // Written as !(sum > 0) so a sum of 0, a negative sum or NaN all give (0, 0) and 0.
  if (count == 0 || !(sum > 0.0f)) {
    posA = ets_Float2DVec(0.0f, 0.0f);
    return 0.0f;
  }
  float inverse = 1.0f / sum;
  // The weighted mean is taken over corners, so halfWindow moves it to the window centre.
  posA = ets_Float2DVec(accX * inverse, accY * inverse) + halfWindow();
  return 1.0f - rest;
}

void vbf_LocalScanner::getPatch(eim_ByteImage& imageA) const {
  // The window's columns start at xE within the patch words.
  vbf_renderPatch("void vbf_LocalScanner::getPatch( eim_ByteImage& imageA ) const", patchE, xE,
                  patchWidthE, patchHeightE, imageA);
}

ets_Float2DVec vbf_LocalScanner::halfWindow() const {
  // Window corners are in image pixels, so the half window is scaled by 2^s: pw 4, ph 6 at s = 1
  // give (4, 6).
  float scale = static_cast<float>(int64(1) << scaleExpE);
  return ets_Float2DVec(static_cast<float>(patchWidthE) * scale * 0.5f,
                        static_cast<float>(patchHeightE) * scale * 0.5f);
}
