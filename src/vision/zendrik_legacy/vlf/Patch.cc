/*
 * Builds summed-area tables of pixels and of squared pixels, and implements the patch window that
 * walks over them. create() sizes and fills the caller's arrays before pointing the patch at them.
 * move() and moveRight() then shift the pixel and table pointers together with the position, and
 * explicitInvDev() reads four corners of each table. Reading a record clears the pointers, so a
 * patch must be created or given pointers() again before it is moved or evaluated.
 */
#include "vision/zendrik_legacy/vlf/Patch.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"

namespace {

const ebs_ClassId& patchRow() { return vlf_classIdArrG[2]; }

constexpr int32 kPatchVersion = 100;

// Entries of a table over widthA x heightA pixels; ert_Error when they do not
// fit an int32 count.
int32 tableEntries(int32 widthA, int32 heightA, const char* functionA) {
  // Computed in 64 bits so the product cannot wrap before the limit test; 640 x 480 needs 641 x
  // 481 = 308321 entries.
  int64 entries = (static_cast<int64>(widthA) + 1) * (static_cast<int64>(heightA) + 1);
  if (widthA < 0 || heightA < 0 || entries > INT32_MAX) {
    throw ert_Error("%s:\nimage of %i x %i is too large for integral tables", functionA, widthA,
                    heightA);
  }
  return static_cast<int32>(entries);
}

}  // namespace

void vlf_createIntegralPatch(const uint8* sourceA, int32 sourceStrideA, int32 widthA,
                             int32 heightA, uint32* integralA, uint32* squaredA) {
  // The row offsets below are formed in 64 bits so that r * rowLength cannot overflow int32.
  int64 rowLength = static_cast<int64>(widthA) + 1;
  for (int32 c = 0; c <= widthA; ++c) {
    integralA[c] = 0;
    squaredA[c] = 0;
  }
  const uint8* source = sourceA;
  // Each entry is the running row sum plus the entry above. For pixel rows [1,2] and [3,4], table
  // row 1 is 0,1,3 and row 2 is 0,4,10.
  for (int32 r = 0; r < heightA; ++r) {
    const uint32* integralAbove = integralA + r * rowLength;
    const uint32* squaredAbove = squaredA + r * rowLength;
    uint32* integralRow = integralA + (r + 1) * rowLength;
    uint32* squaredRow = squaredA + (r + 1) * rowLength;
    integralRow[0] = 0;
    squaredRow[0] = 0;
    uint32 s = 0;
    uint32 q = 0;
    for (int32 c = 0; c < widthA; ++c) {
      uint32 p = source[c];
      s += p;
      // p * p is at most 65025; the totals wrap modulo 2^32.
      q += p * p;
      integralRow[c + 1] = integralAbove[c + 1] + s;
      squaredRow[c + 1] = squaredAbove[c + 1] + q;
    }
    source += sourceStrideA;
  }
}

void vlf_createSatImages(const eim_ByteImage& imageA, eim_IntImage& integralA,
                         eim_IntImage& squaredA) {
  integralA.size(imageA.width() + 1, imageA.height() + 1);
  squaredA.size(imageA.width() + 1, imageA.height() + 1);
  // The source stride equals the width, so the byte image's rows are taken as contiguous.
  vlf_createIntegralPatch(imageA.pixels(), imageA.width(), imageA.width(), imageA.height(),
                          reinterpret_cast<uint32*>(integralA.pixels()),
                          reinterpret_cast<uint32*>(squaredA.pixels()));
}

vlf_Patch::vlf_Patch() : vlf_Patch(0, 0, 0, 0, 0) {}

vlf_Patch::vlf_Patch(int32 widthA, int32 heightA, int32 imgWidthA, int32 imgHeightA,
                     int32 intWidthA)
    : vlf_PatchWindow(widthA, heightA, imgWidthA, imgHeightA, intWidthA),
      strideE(1),
      pixelPtrE(nullptr) {}

vlf_Patch::vlf_Patch(const vlf_Patch& patchA)
    : ert_RefCounter(), ebs_Object(patchA), vlf_PatchWindow(patchA) {
  *this = patchA;
}

vlf_Patch::vlf_Patch(const ebs_Object& objectA) : vlf_Patch() { *this = objectA; }

ebs_Object& vlf_Patch::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, patchRow(),
                      "ebs_Object& vlf_Patch::operator=( const ebs_Object& objectA ) ");
}

bool vlf_Patch::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(patchRow());
}

const ebs_ClassId& vlf_Patch::pid() const { return patchRow(); }

vlf_Patch& vlf_Patch::operator=(const vlf_Patch& patchA) {
  vlf_PatchWindow::operator=(patchA);
  strideE = patchA.strideE;
  pixelPtrE = patchA.pixelPtrE;
  return *this;
}

esm_OutStream& vlf_Patch::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kPatchVersion, true);
  writeWindow(outA);
  ebs_writeField(outA, "stride =    ", strideE);
  return outA;
}

esm_InStream& vlf_Patch::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kPatchVersion, true);
  readWindow(inA);
  ebs_readField(inA, "stride =", strideE);
  // Pointers from the writer's process are meaningless here, so they are cleared.
  pointers(nullptr, nullptr, nullptr);
  return inA;
}

void vlf_Patch::create(const eim_ByteImage& imageA, ebs_IntArr& integralA,
                       ebs_IntArr& squaredA) {
  create(imageA.pixels(), imageA.width(), imageA.height(), integralA, squaredA);
}

void vlf_Patch::create(const uint8* pixelsA, int32 widthA, int32 heightA, ebs_IntArr& integralA,
                       ebs_IntArr& squaredA) {
  // Validates the size before either array is resized.
  int32 entries = tableEntries(widthA, heightA,
                               "void vlf_Patch::create( const eim_ByteImage& imageA, "
                               "ebs_IntArr& intArrA, ebs_IntArr& sqrArrA )");
  integralA.size(entries, false);
  squaredA.size(entries, false);
  uint32* integral = reinterpret_cast<uint32*>(integralA.arrPtr());
  uint32* squared = reinterpret_cast<uint32*>(squaredA.arrPtr());
  vlf_createIntegralPatch(pixelsA, widthA, widthA, heightA, integral, squared);
  // The window becomes the whole image at (0, 0), with table rows one entry longer than the pixel
  // rows.
  widthE = imgWidthE = widthA;
  heightE = imgHeightE = heightA;
  intWidthE = widthA + 1;
  xE = yE = 0;
  strideE = 1;
  // The pointers are set only after the tables are filled and sized, because resizing could move
  // the storage.
  pointers(pixelsA, integral, squared);
}

void vlf_Patch::pointers(const uint8* pixelA, const uint32* integralA, const uint32* squaredA) {
  pixelPtrE = pixelA;
  intPtrE = integralA;
  sqrPtrE = squaredA;
}

void vlf_PatchWindow::writeWindow(esm_OutStream& outA) const {
  ebs_writeField(outA, "width =     ", widthE);
  ebs_writeField(outA, "height =    ", heightE);
  ebs_writeField(outA, "img width = ", imgWidthE);
  ebs_writeField(outA, "img height = ", imgHeightE);
  ebs_writeField(outA, "int width = ", intWidthE);
  ebs_writeField(outA, "x =         ", xE);
  ebs_writeField(outA, "y =         ", yE);
}

void vlf_PatchWindow::readWindow(esm_InStream& inA) {
  ebs_readField(inA, "width =", widthE);
  ebs_readField(inA, "height =", heightE);
  ebs_readField(inA, "img width =", imgWidthE);
  ebs_readField(inA, "img height =", imgHeightE);
  ebs_readField(inA, "int width =", intWidthE);
  ebs_readField(inA, "x =", xE);
  ebs_readField(inA, "y =", yE);
  intPtrE = nullptr;
  sqrPtrE = nullptr;
}

void vlf_PatchWindow::checkTables(const char* functionA) const {
  if (!hasTables()) {
    throw ert_Error("%s:\nthe patch has no integral tables: create it over an image first",
                    functionA);
  }
}

bool vlf_Patch::move(int32 dxA, int32 dyA) {
  checkTables("bool vlf_Patch::move( int32 dxA, int32 dyA )");
  int64 nx = static_cast<int64>(xE) + dxA;
  int64 ny = static_cast<int64>(yE) + dyA;
  // The candidate position is tested in 64 bits; on failure nothing moves.
  if (nx < 0 || nx + widthE > imgWidthE || ny < 0 || ny + heightE > imgHeightE) return false;
  xE = static_cast<int32>(nx);
  yE = static_cast<int32>(ny);
  // The pixel pointer steps by imgWidth per row, while the table pointers step by intWidth.
  if (pixelPtrE != nullptr) pixelPtrE += static_cast<int64>(dyA) * imgWidthE + dxA;
  // With intWidth 641, moving by (2, 1) advances both table pointers by 643 entries.
  int64 tableStep = static_cast<int64>(dyA) * intWidthE + dxA;
  intPtrE += tableStep;
  sqrPtrE += tableStep;
  return true;
}

bool vlf_Patch::moveRight() {
  checkTables("bool vlf_Patch::moveRight()");
  // Stops when the right edge of the window touches the image edge.
  if (xE + widthE == imgWidthE) return false;
  ++xE;
  if (pixelPtrE != nullptr) ++pixelPtrE;
  ++intPtrE;
  ++sqrPtrE;
  return true;
}

int32 vlf_PatchWindow::slack() const {
  // For x 10, y 3 in a 100 x 50 image, the candidates are 10, 3, 89 and 46, so the result is 3.
  int32 result = xE;
  if (yE < result) result = yE;
  if (imgWidthE - xE - 1 < result) result = imgWidthE - xE - 1;
  if (imgHeightE - yE - 1 < result) result = imgHeightE - yE - 1;
  return result;
}

float vlf_inverseDeviation(uint32 sumA, uint32 squareSumA, int32 pixelsA) {
  float n = static_cast<float>(pixelsA);
  float s = static_cast<float>(sumA);
  // n Q - S^2 equals n^2 times the variance. For pixels 0 and 2, v = 2 x 4 - 4 = 4, and the result
  // 2 / 2 = 1 is 1 / sigma.
  float v = n * static_cast<float>(squareSumA) - s * s;
  // Zero or negative values, from a flat window or float rounding, give 0 instead of a division by
  // zero.
  return v > 0.0f ? n / std::sqrt(v) : 0.0f;
}

float vlf_Patch::explicitInvDev() const {
  checkTables("float vlf_Patch::explicitInvDev() const");
  return vlf_inverseDeviation(vlf_rectSum(intPtrE, intWidthE, widthE, heightE),
                              vlf_rectSum(sqrPtrE, intWidthE, widthE, heightE),
                              widthE * heightE);
}

// For s 24, v 3 and e 5, v becomes 24 - 8 = 16.
void vlf_mirrorX(uint8& vA, uint8 eA, int32 sA) { vA = static_cast<uint8>(sA - (vA + eA)); }

void vlf_mirrorY(uint8& vA, uint8 eA, int32 sA) { vA = static_cast<uint8>(sA - (vA + eA)); }

void vlf_rotateRight(uint8& aA, uint8& bA, uint8 eA, int32 sA) {
  // a is saved first because aA is overwritten before bA receives it.
  uint8 a = aA;
  aA = static_cast<uint8>(sA - (bA + eA));
  bA = a;
}

void vlf_rotateLeft(uint8& aA, uint8& bA, uint8 eA, int32 sA) {
  uint8 a = aA;
  aA = bA;
  bA = static_cast<uint8>(sA - (a + eA));
}
