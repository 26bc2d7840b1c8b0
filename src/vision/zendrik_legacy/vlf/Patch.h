// Integral tables and the patch window every gray cascade feature is
// evaluated on.
//
// An integral table over w x h 8-bit pixels has (w + 1) x (h + 1) uint32
// entries, rows of w + 1 entries; row 0 and column 0 are zero and entry
// (y + 1, x + 1) is the sum of the pixels up to column x and row y. The
// squared table holds the sums of the squared pixels. Sums wrap modulo 2^32;
// a rectangle sum from four entries is exact while the true sum stays below
// 2^32.
//
// `vlf_Patch` (class id 0x425002) is a window of fixed size into an image and
// its two tables. It never owns what it points at: the pixels and tables
// belong to the caller, who keeps them alive and unmoved for as long as the
// patch is used (a patch must not outlive its tables). A patch read from a
// stream or default-constructed has no tables; moves, `explicitInvDev` and
// evaluations refuse it until it is created over an image or given tables.
//
// Record (version 1.00, number only, behind the class header): text
// "width =     ", "height =    ", "img width = ", "img height = ",
// "int width = ", "x =         ", "y =         ", "stride =    ", one int32 a
// line; binary the eight int32. The pointers are not stored.
#ifndef VISION_ZENDRIK_LEGACY_VLF_PATCH_H_
#define VISION_ZENDRIK_LEGACY_VLF_PATCH_H_

#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/IntegerImage.h"

// Fills both tables ((widthA + 1) * (heightA + 1) entries each, provided by
// the caller) from widthA x heightA pixels whose rows lie sourceStrideA bytes
// apart.
void vlf_createIntegralPatch(const uint8* sourceA, int32 sourceStrideA, int32 widthA,
                             int32 heightA, uint32* integralA, uint32* squaredA);

// Sizes both integer images to (width + 1) x (height + 1) of the byte image
// and fills them as vlf_createIntegralPatch does.
void vlf_createSatImages(const eim_ByteImage& imageA, eim_IntImage& integralA,
                         eim_IntImage& squaredA);

// The window that the gray and the colour patches share: its size, the
// size of the image it lies in, the row length of its tables, its position,
// and the table entries at its top-left corner (null until it is given
// tables).
class vlf_PatchWindow {
 public:
  vlf_PatchWindow(int32 widthA, int32 heightA, int32 imgWidthA, int32 imgHeightA,
                  int32 intWidthA)
      : widthE(widthA),
        heightE(heightA),
        imgWidthE(imgWidthA),
        imgHeightE(imgHeightA),
        intWidthE(intWidthA),
        xE(0),
        yE(0),
        intPtrE(nullptr),
        sqrPtrE(nullptr) {}

  // The smallest of x, y, img width - x - 1 and img height - y - 1.
  int32 slack() const;
  // Raises ert_Error naming functionA when the window has no tables.
  void checkTables(const char* functionA) const;
  bool hasTables() const { return intPtrE != nullptr && sqrPtrE != nullptr; }

  int32 width() const { return widthE; }
  int32 height() const { return heightE; }
  int32 imgWidth() const { return imgWidthE; }
  int32 imgHeight() const { return imgHeightE; }
  int32 intWidth() const { return intWidthE; }
  int32 x() const { return xE; }
  int32 y() const { return yE; }
  // Moves the window; the table pointers are the caller's to move.
  void position(int32 xA, int32 yA) {
    xE = xA;
    yE = yA;
  }
  const uint32* intPtr() const { return intPtrE; }
  const uint32* sqrPtr() const { return sqrPtrE; }

 protected:
  // The seven integers as "width =     " to "y =         " lines (text) or
  // int32 values (binary); reading leaves the window without tables.
  void writeWindow(esm_OutStream& outA) const;
  void readWindow(esm_InStream& inA);

  int32 widthE;
  int32 heightE;
  int32 imgWidthE;
  int32 imgHeightE;
  int32 intWidthE;
  int32 xE;
  int32 yE;
  const uint32* intPtrE;
  const uint32* sqrPtrE;
};

class vlf_Patch : public ebs_Object, public vlf_PatchWindow {
 public:
  vlf_Patch();
  // A patch of widthA x heightA in an image of imgWidthA x imgHeightA whose
  // tables have rows of intWidthA entries; position (0, 0), stride 1, no
  // tables yet.
  vlf_Patch(int32 widthA, int32 heightA, int32 imgWidthA, int32 imgHeightA, int32 intWidthA);
  // Reads the same pixels and tables.
  vlf_Patch(const vlf_Patch& patchA);
  explicit vlf_Patch(const ebs_Object& objectA);
  ~vlf_Patch() override {}

  // Accepts vlf_Patch and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vlf_Patch; no field is compared.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  // The pointers are cleared: a patch read from a stream has no tables.
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // Copies the eight integers and the three pointers.
  virtual vlf_Patch& operator=(const vlf_Patch& patchA);

  // Makes the patch cover the whole image: sizes both arrays to
  // (width + 1) * (height + 1) entries, fills them from the image's pixels
  // and points the patch at the first pixel and the first entries.
  void create(const eim_ByteImage& imageA, ebs_IntArr& integralA, ebs_IntArr& squaredA);
  // The same over widthA x heightA pixels in rows of widthA bytes.
  void create(const uint8* pixelsA, int32 widthA, int32 heightA, ebs_IntArr& integralA,
              ebs_IntArr& squaredA);
  // Points the patch at its top-left pixel and table entries (storage the
  // caller keeps alive), for a patch filled field by field.
  void pointers(const uint8* pixelA, const uint32* integralA, const uint32* squaredA);

  // Moves by (dxA, dyA) when the window stays inside the image; false, and
  // nothing changed, otherwise.
  bool move(int32 dxA, int32 dyA);
  // One pixel to the right unless the window touches the right edge.
  bool moveRight();
  // n / sqrt(n Q - S^2) of the window's pixels (n pixels, sum S, square sum
  // Q), 0 for a flat window.
  float explicitInvDev() const;

  int32 stride() const { return strideE; }
  void stride(int32 strideA) { strideE = strideA; }
  const uint8* pixelPtr() const { return pixelPtrE; }

 private:
  int32 strideE;
  const uint8* pixelPtrE;
};

// The sum over the w x h rectangle whose top-left table entry is tableA, in
// a table with rows of intWidthA entries (uint32 arithmetic).
inline uint32 vlf_rectSum(const uint32* tableA, int32 intWidthA, int32 wA, int32 hA) {
  const uint32* bottom = tableA + static_cast<int64>(hA) * intWidthA;
  return tableA[0] - tableA[wA] - bottom[0] + bottom[wA];
}

// n / sqrt(n Q - S^2) in single precision for n pixels with sum S and square
// sum Q (both as unsigned values), 0 when n Q - S^2 is not positive: the
// inverse standard deviation of a window, gray or one colour channel.
float vlf_inverseDeviation(uint32 sumA, uint32 squareSumA, int32 pixelsA);

// Coordinates of an item of extent eA at vA inside a patch of size sA, for
// mirrored and turned patches (8-bit results).
void vlf_mirrorX(uint8& vA, uint8 eA, int32 sA);
void vlf_mirrorY(uint8& vA, uint8 eA, int32 sA);
// (a, b) becomes (s - (b + e), a).
void vlf_rotateRight(uint8& aA, uint8& bA, uint8 eA, int32 sA);
// (a, b) becomes (b, s - (a + e)).
void vlf_rotateLeft(uint8& aA, uint8& bA, uint8 eA, int32 sA);

#endif  // VISION_ZENDRIK_LEGACY_VLF_PATCH_H_
