// Colour integral tables and the colour patch window that the colour cascade
// features are evaluated on.
//
// A pair of colour tables over a w x h RGB image has (w + 1) x (h + 1)
// entries of four interleaved uint32 channels (rows of 4 (w + 1) words): row
// 0 and column 0 are zero, and channel k of entry (y + 1, x + 1) is the sum
// of channel k of the pixels up to column x and row y; the squared table
// holds the sums of the squared channel values. Sums wrap modulo 2^32. The
// channels are those of a colour format: vcf_YRGB luma, red, green, blue;
// vcf_YUV0 luma, chroma U, chroma V and a constant 0, converted per pixel in
// 16-bit fixed point (BT.601 weights, chroma offset 128, clamped).
//
// `vcf_PatchBuf` (class id 0x42700F) owns one pair of tables; `vcf_Patch`
// (0x427004) is a window into them (it never owns them: the buffer must
// outlive the patch and keep its tables unmoved). A patch read from a
// stream or default-constructed has no tables, and evaluations refuse it.
//
// Records (version 1.00, number only, behind the class header):
// vcf_PatchBuf text "lin = " and "sqr = " each followed by an ebs_IntArr
// record and a line feed, binary the two records; vcf_Patch text
// "width =     ", "height =    ", "img width = ", "img height = ",
// "int width = ", "x =         ", "y =         " one int32 a line, binary the
// seven int32 (the pointers are not stored).
#ifndef VISION_ZENDRIK_LEGACY_VCF_PATCH_H_
#define VISION_ZENDRIK_LEGACY_VCF_PATCH_H_

#include "vision/zendrik_legacy/ebs/Color.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/eim/Image.h"
#include "vision/zendrik_legacy/ets/Float3DVec.h"
#include "vision/zendrik_legacy/vlf/Patch.h"

class vcf_PatchSize;

// The channels of a colour table (stored as int32; other values are no
// format).
enum vcf_ColorFormat : int32 {
  vcf_YRGB = 0,
  vcf_YUV0 = 1,
};

// Fill a pair of colour tables (4 (widthA + 1) (heightA + 1) words each,
// provided by the caller) from widthA x heightA RGB pixels whose rows lie
// sourceStrideA pixels apart, in the YRGB or the YUV0 format: Y =
// (19596 R + 38469 G + 7471 B + 32768) >> 16, U = clamp(floor((-9568 R -
// 18874 G + 28443 B + 32768) / 65536) + 128) and V = clamp(floor((40436 R -
// 33883 G - 6554 B + 32768) / 65536) + 128), clamped to 0 .. 255.
void vcf_createIntegralPatchYRGB(const ebs_RGBByte* sourceA, int32 sourceStrideA, int32 widthA,
                                 int32 heightA, uint32* linearA, uint32* squaredA);
void vcf_createIntegralPatchYUV0(const ebs_RGBByte* sourceA, int32 sourceStrideA, int32 widthA,
                                 int32 heightA, uint32* linearA, uint32* squaredA);
// The same over widthA x heightA pixels of three interleaved bytes each
// (rows of 3 widthA bytes), taken as channels 0, 1 and 2; channel 3 is 0.
void vcf_createIntegralPatch3C(const uint8* sourceA, int32 widthA, int32 heightA,
                               uint32* linearA, uint32* squaredA);

class vcf_PatchBuf : public ebs_Object {
 public:
  vcf_PatchBuf() {}
  vcf_PatchBuf(const vcf_PatchBuf& bufA);
  explicit vcf_PatchBuf(const ebs_Object& objectA);
  ~vcf_PatchBuf() override {}

  // Accepts vcf_PatchBuf and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vcf_PatchBuf; no field is compared.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  virtual vcf_PatchBuf& operator=(const vcf_PatchBuf& bufA);

  // The linear and the squared sums.
  ebs_IntArr linE;
  ebs_IntArr sqrE;
};

class vcf_Patch : public ebs_Object, public vlf_PatchWindow {
 public:
  vcf_Patch();
  // A patch of widthA x heightA in an image of imgWidthA x imgHeightA whose
  // tables have rows of intWidthA words; position (0, 0), no tables yet.
  vcf_Patch(int32 widthA, int32 heightA, int32 imgWidthA, int32 imgHeightA, int32 intWidthA);
  // Reads the same tables.
  vcf_Patch(const vcf_Patch& patchA);
  explicit vcf_Patch(const ebs_Object& objectA);
  ~vcf_Patch() override {}

  // Accepts vcf_Patch and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vcf_Patch; no field is compared.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  // The pointers are cleared: a patch read from a stream has no tables.
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // Copies the seven integers and the two pointers.
  virtual vcf_Patch& operator=(const vcf_Patch& patchA);

  // Makes the patch cover the whole image: sizes the buffer's tables to
  // 4 (width + 1) (height + 1) words, then fills them in the format from the
  // image, which must be an eim_RGBByteImage (else "%s:\nunsupported image
  // type %s"); a format other than vcf_YRGB and vcf_YUV0 raises "%s:\n
  // unsupported destination format '%i'". On either error the patch is
  // unchanged.
  void create(const eim_Image& patchA, vcf_ColorFormat formatA, vcf_PatchBuf& bufA);
  // Points the patch at channel 0 of its top-left table entries (storage
  // the caller keeps alive), for a patch filled field by field.
  void pointers(const uint32* integralA, const uint32* squaredA);

  // n / sqrt(n Q - S^2) of one channel 0 .. 3 over the window (n pixels,
  // sum S, square sum Q), 0 for a window flat in that channel; another
  // channel raises.
  float explicitInvDev(int32 channelA) const;
};

// The overlap of two detections of a patch of sizeA: corner (x, y) and
// scale z each, boxes from (x, y) to (x + z width, y + z height); the area of
// their intersection over the larger box's area, 0 when that is 0.
float vcf_overlap(const ets_Float3DVec& aA, const ets_Float3DVec& bA, const vcf_PatchSize& sizeA);

// The coordinate helpers of the gray module, under the colour module's
// names: an item of extent eA at vA inside a patch of size sA.
void vcf_mirrorX(uint8& vA, uint8 eA, int32 sA);
void vcf_mirrorY(uint8& vA, uint8 eA, int32 sA);
void vcf_rotateRight(uint8& aA, uint8& bA, uint8 eA, int32 sA);
void vcf_rotateLeft(uint8& aA, uint8& bA, uint8 eA, int32 sA);

#endif  // VISION_ZENDRIK_LEGACY_VCF_PATCH_H_
