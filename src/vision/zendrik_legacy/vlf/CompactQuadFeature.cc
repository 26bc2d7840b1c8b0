/*
 * Implements the 4 x 4 sign grid items and the gray quad feature built on them. vlf_QuadCells
 * keeps a corner, a cell size and a 16-bit sign mask, and rebuilds the 25 corner coefficients from
 * the mask whenever the signs change: on place, on every turn or mirror, and after a read.
 * response uses the integral and squared tables twice: once for the whole region's sum and
 * variance, and once to weight the 5 x 5 cell corners by those coefficients. The feature's read
 * and write put the object header, the version header and the cascade's fields in that fixed
 * order.
 */
#include "vision/zendrik_legacy/vlf/CompactQuadFeature.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"
#include "vision/zendrik_legacy/vlf/CompactCascadeImpl.h"

namespace {

// The item record's class id is row 8 of the class table and the feature's is row 9.
const ebs_ClassId& quadDataRow() { return vlf_classIdArrG[8]; }
const ebs_ClassId& quadFeatureRow() { return vlf_classIdArrG[9]; }

// Written by write and required by read through ebs_version.
constexpr int32 kQuadFeatureVersion = 100;

}  // namespace

// Compiles the cascade members from CompactCascadeImpl.h for the gray types once, matching the
// extern declaration in the header.
template class vlf_QuadCascade<vlf_GrayQuadTypes>;

// ---------------------------------------------------------------- grid

void vlf_QuadCells::rawInit() {
  xE = yE = wE = hE = 0;
  sigE = 0;
  for (int8& coeff : coeffArrE) coeff = 0;
  clearBins();
}

// Bit 4 row + col, so row 1, column 2 is bit 6. The 0 outside the grid is what gives
// createCoeffArr its border corners.
int32 vlf_QuadCells::sign(int32 rowA, int32 colA) const {
  if (rowA < 0 || rowA > 3 || colA < 0 || colA > 3) return 0;
  return (sigE >> (4 * rowA + colA)) & 1 ? 1 : -1;
}

// The corners form a 5 x 5 lattice, indexed 5 r + c. With every sign +1, corner (0,0) = 1, (0,4) =
// 0 - 1 - 0 + 0 = -1, (4,0) = -1, (4,4) = +1, and every inner corner is 0. That is the plain
// four-corner box sum.
void vlf_QuadCells::createCoeffArr() {
  for (int32 r = 0; r <= 4; ++r) {
    for (int32 c = 0; c <= 4; ++c) {
      coeffArrE[5 * r + c] = static_cast<int8>(sign(r, c) - sign(r, c - 1) - sign(r - 1, c) +
                                               sign(r - 1, c - 1));
    }
  }
}

// Works on the caller's mask, not sigE. Unlike sign, it raises for a cell outside the grid.
bool vlf_QuadCells::sigBit(const uint16* sigA, int32 rowA, int32 colA, const char* functionA) {
  if (rowA < 0 || rowA > 3 || colA < 0 || colA > 3) {
    throw ert_Error("%s:\nrow or column out of range", functionA);
  }
  return (*sigA >> (4 * rowA + colA)) & 1;
}

void vlf_QuadCells::sigBit(uint16* sigA, int32 rowA, int32 colA, bool valA,
                           const char* functionA) {
  if (rowA < 0 || rowA > 3 || colA < 0 || colA > 3) {
    throw ert_Error("%s:\nrow or column out of range", functionA);
  }
  uint16 bit = static_cast<uint16>(1u << (4 * rowA + colA));
  *sigA = static_cast<uint16>(valA ? (*sigA | bit) : (*sigA & ~bit));
}

// Stores the grid even when it lies outside the patch and only reports that through the return
// value.
bool vlf_QuadCells::place(int32 patchWidthA, int32 patchHeightA, int32 xA, int32 yA, int32 wA,
                          int32 hA, uint16 sigA) {
  xE = static_cast<uint8>(xA);
  yE = static_cast<uint8>(yA);
  wE = static_cast<uint8>(wA);
  hE = static_cast<uint8>(hA);
  sigE = sigA;
  for (uint8& thr : thrArrE) thr = 0;
  for (int8& act : actArrE) act = 0;
  createCoeffArr();
  return inside(patchWidthA, patchHeightA);
}

// The grid spans four cells each way. For example, x = 2 and w = 3 cover columns 2 to 13, so the
// patch must be at least 14 wide.
bool vlf_QuadCells::inside(int32 patchWidthA, int32 patchHeightA) const {
  return xE + 4 * wE <= patchWidthA && yE + 4 * hE <= patchHeightA;
}

void vlf_QuadCells::checkCells(int32 patchWidthA, int32 patchHeightA,
                               const char* functionA) const {
  if (!inside(patchWidthA, patchHeightA)) throw ert_Error("%s:\nIntegrity test failed", functionA);
  // A cell without width or height would make the pixel count n in response 0.
  if (wE == 0 || hE == 0) {
    throw ert_Error("%s:\nitem of width %u and height %u has no area", functionA, wE, hE);
  }
}

// right and down step over the whole grid: 4 w pixel columns of stepA entries, and 4 h table rows.
// The unsigned differences wrap, and the wraps cancel, so a region sum that fits in 32 bits comes
// out exact.
float vlf_QuadCells::response(const uint32* integralA, const uint32* squaredA, uint32 intWidthA,
                              uint32 stepA, float minVarianceA) const {
  uint32 right = 4u * wE * stepA;
  uint32 down = 4u * hE * intWidthA;
  uint32 s = integralA[0] - integralA[right] - integralA[down] + integralA[down + right];
  uint32 sq = squaredA[0] - squaredA[right] - squaredA[down] + squaredA[down + right];
  // n = 16 w h pixels, and v = n sq - s^2 = n^2 times the region's variance. The test therefore
  // compares the variance itself with minVarianceA. For 1 x 1 cells, n = 16.
  float n = static_cast<float>(16 * wE * hE);
  float sf = static_cast<float>(s);
  float v = static_cast<float>(sq) * n - sf * sf;
  // A region no more varied than the floor, or not varied at all, is flat.
  if (n * n * minVarianceA >= v || !(v > 0.0f)) return 0.0f;
  // Each coefficient goes through int32 into uint32, so a -1 wraps. The two's-complement sum
  // becomes signed again at the return.
  uint32 sum = 0;
  for (uint32 r = 0; r <= 4; ++r) {
    // Corner row r lies r h table rows down, and corner column c lies c w pixel columns right.
    const uint32* row = integralA + r * hE * intWidthA;
    for (uint32 c = 0; c <= 4; ++c) {
      sum += static_cast<uint32>(static_cast<int32>(coeffArrE[5 * r + c])) * row[c * wE * stepA];
    }
  }
  // Dividing by sqrt(v) divides by n times the standard deviation.
  return static_cast<float>(static_cast<int32>(sum)) / std::sqrt(v);
}

// Builds a fresh mask: each destination cell asks mapA for its source cell. The coefficients then
// follow the new signs.
template <class Map>
void vlf_QuadCells::permuteSigns(Map mapA) {
  uint16 sig = 0;
  for (int32 r = 0; r < 4; ++r) {
    for (int32 c = 0; c < 4; ++c) {
      int32 fromRow = 0;
      int32 fromCol = 0;
      mapA(r, c, fromRow, fromCol);
      if ((sigE >> (4 * fromRow + fromCol)) & 1) sig = static_cast<uint16>(sig | (1u << (4 * r + c)));
    }
  }
  sigE = sig;
  createCoeffArr();
}

// The grid's extent along the turned axis is its height, 4 h. The cells turn too, so w and h swap.
void vlf_QuadCells::rotateRight(int32 patchHeightA) {
  vlf_rotateRight(xE, yE, static_cast<uint8>(4 * hE), patchHeightA);
  uint8 w = wE;
  wE = hE;
  hE = w;
  // Old (r, c) goes to (c, 3 - r).
  permuteSigns([](int32 r, int32 c, int32& fromRow, int32& fromCol) {
    fromRow = 3 - c;
    fromCol = r;
  });
}

void vlf_QuadCells::rotateLeft(int32 patchWidthA) {
  vlf_rotateLeft(xE, yE, static_cast<uint8>(4 * wE), patchWidthA);
  uint8 w = wE;
  wE = hE;
  hE = w;
  // Old (r, c) goes to (3 - c, r).
  permuteSigns([](int32 r, int32 c, int32& fromRow, int32& fromCol) {
    fromRow = c;
    fromCol = 3 - r;
  });
}

// Only x moves and the cell size stays; the columns reverse.
void vlf_QuadCells::mirrorX(int32 patchWidthA) {
  vlf_mirrorX(xE, static_cast<uint8>(4 * wE), patchWidthA);
  permuteSigns([](int32 r, int32 c, int32& fromRow, int32& fromCol) {
    fromRow = r;
    fromCol = 3 - c;
  });
}

// Only y moves; the rows reverse.
void vlf_QuadCells::mirrorY(int32 patchHeightA) {
  vlf_mirrorY(yE, static_cast<uint8>(4 * hE), patchHeightA);
  permuteSigns([](int32 r, int32 c, int32& fromRow, int32& fromCol) {
    fromRow = 3 - r;
    fromCol = c;
  });
}

void vlf_QuadCells::writeGrid(esm_OutStream& outA) const {
  vlf_writePlace(outA, xE, yE, wE, hE);
  if (outA.ascii()) outA.write(" sig = ");
  outA.write(sigE);
}

// Leaves coeffArrE stale; read rebuilds it.
void vlf_QuadCells::readGrid(esm_InStream& inA) {
  vlf_readPlace(inA, xE, yE, wE, hE);
  ebs_readField(inA, "sig =", sigE);
}

// ---------------------------------------------------------------- item

vlf_CompactQuadData& vlf_CompactQuadData::operator=(const vlf_CompactQuadData& dataA) {
  // Copies the whole vlf_QuadCells part, coefficients included.
  vlf_QuadCells::operator=(dataA);
  return *this;
}

const ebs_ClassId& vlf_CompactQuadData::pid() const { return quadDataRow(); }

esm_OutStream& vlf_CompactQuadData::write(esm_OutStream& outA) const {
  writeGrid(outA);
  if (outA.ascii()) outA.write('\n');
  writeBins(outA);
  return outA;
}

esm_InStream& vlf_CompactQuadData::read(esm_InStream& inA) {
  readGrid(inA);
  readBins(inA);
  // The record holds no coefficients. Without this step, response would use those of the item's
  // previous signs.
  createCoeffArr();
  return inA;
}

bool vlf_CompactQuadData::create(int32 patchWidthA, int32 patchHeightA, int32 xA, int32 yA,
                                 int32 wA, int32 hA, uint16 sigA) {
  return place(patchWidthA, patchHeightA, xA, yA, wA, hA, sigA);
}

void vlf_CompactQuadData::checkIntegrity(int32 patchWidthA, int32 patchHeightA) const {
  checkCells(patchWidthA, patchHeightA,
             "void vlf_CompactQuadData::checkIntegrity( int32 patchWidthA, int32 patchHeightA ) "
             "const");
}

// Reads a bit of the caller's mask, so the item itself is untouched.
bool vlf_CompactQuadData::getSig(const uint16* sigPtrA, int32 rowA, int32 colA) const {
  return sigBit(sigPtrA, rowA, colA,
                "bool vlf_CompactQuadData::getSig( uint16* sigPtrA, int32 rowA, int32 colA ) const");
}

void vlf_CompactQuadData::setSig(uint16* sigPtrA, int32 rowA, int32 colA, bool valA) const {
  sigBit(sigPtrA, rowA, colA, valA,
         "void vlf_CompactQuadData::setSig( uint16* sigPtrA, int32 rowA, int32 colA, bool valA ) "
         "const");
}

void vlf_CompactQuadData::thrArr(const ebs_FloatArr& thrArrA) {
  setThresholds(thrArrA, "void vlf_CompactQuadData::thrArr( const ebs_FloatArr& thrArrA )");
}

void vlf_CompactQuadData::thrArr(float minA, float maxA, const ebs_FloatArr& thrArrA) {
  setThresholds(minA, maxA, thrArrA,
                "void vlf_CompactQuadData::thrArr( float minA, float maxA, const ebs_FloatArr& "
                "thrArrA )");
}

void vlf_CompactQuadData::actArr(const ebs_FloatArr& actArrA) {
  // Fills actArrE and actShiftE from the float activations.
  vlf_quantiseActivations(actArrA, actArrE, actShiftE,
                          "void vlf_CompactQuadData::actArr( const ebs_FloatArr& actArrA )");
}

float vlf_CompactQuadData::response(const uint32* integralA, const uint32* squaredA,
                                    uint32 intWidthA, float minVarianceA) const {
  // The entry of the grid's top-left pixel. The step is 1 because the gray tables hold one entry
  // per pixel column.
  uint32 corner = yE * intWidthA + xE;
  return vlf_QuadCells::response(integralA + corner, squaredA + corner, intWidthA, 1,
                                 minVarianceA);
}

// ------------------------------------------------------------- feature

vlf_CompactQuadFeature::vlf_CompactQuadFeature(const vlf_CompactQuadFeature& featureA)
    : ert_RefCounter(), vlf_QuadCascade(featureA) {
  *this = featureA;
}

// Default-constructs, then takes the data through the class-checked ebs_Object assignment.
vlf_CompactQuadFeature::vlf_CompactQuadFeature(const ebs_Object& objectA)
    : vlf_CompactQuadFeature() {
  *this = objectA;
}

ebs_Object& vlf_CompactQuadFeature::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(
      *this, objectA, quadFeatureRow(),
      "ebs_Object& vlf_CompactQuadFeature::operator=( const ebs_Object& objectA ) ");
}

// Routes through the ebs_Object assignment so that the same class test applies.
vlf_Feature& vlf_CompactQuadFeature::operator=(const vlf_Feature& featureA) {
  operator=(static_cast<const ebs_Object&>(featureA));
  return *this;
}

vlf_CompactQuadFeature& vlf_CompactQuadFeature::operator=(
    const vlf_CompactQuadFeature& featureA) {
  // Copies the min variance and the container; the base interface state is not copied here.
  assignCompact(featureA);
  return *this;
}

const ebs_ClassId& vlf_CompactQuadFeature::pid() const { return quadFeatureRow(); }

// read expects exactly this order: object header, version header, fields.
esm_OutStream& vlf_CompactQuadFeature::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kQuadFeatureVersion, true);
  writeFields(outA);
  return outA;
}

// readFields ends with the integrity test, so a record that reads but is inconsistent still
// raises.
esm_InStream& vlf_CompactQuadFeature::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kQuadFeatureVersion, true);
  readFields(inA);
  return inA;
}
