// Colour values of the image module's colour and chroma images.
//
// ebs_RGBByte holds three bytes labelled r, g, b in this order; ebs_RGBFloat
// three floats labelled b, g, r in this order (first, second, third), used as
// an accumulator when colour images are resampled: conversions between the
// two go by position, not by label. ebs_UVByte is a chroma pair.
// ebs_RGBByteArr is an array of colours with a class id (0xc) but not an
// ebs_Object.
//
// Text forms: "[r = 10, g = 20, b = 30]" (bytes written and read as int16
// numbers of which the low byte is kept), "[b = 10, g = 20, r = 30]" for the
// float colour, "[u = 1, v = 2]"; binary the raw bytes or floats.
#ifndef VISION_ZENDRIK_LEGACY_EBS_COLOR_H_
#define VISION_ZENDRIK_LEGACY_EBS_COLOR_H_

#include "vision/zendrik_legacy/ebs/ClassId.h"
#include "vision/zendrik_legacy/ert/TmplArr.h"
#include "vision/zendrik_legacy/esm/ArrayForm.h"
#include "vision/zendrik_legacy/esm/IOType.h"

// Which gray value a colour gives: one byte, or the luminance
// (19596 r + 38469 g + 7471 b + 0x8000) >> 16.
enum ebs_ColorType : int32 {
  ebs_BLUE = 1,
  ebs_GREEN = 2,
  ebs_RED = 3,
  ebs_LUMINANCE = 4,
};

// The luminance of a colour: (19596 r + 38469 g + 7471 b + 0x8000) >> 16 in
// unsigned 32-bit arithmetic (the weights sum to 65536).
inline uint8 ebs_luminance(uint32 redA, uint32 greenA, uint32 blueA) {
  return static_cast<uint8>((19596u * redA + 38469u * greenA + 7471u * blueA + 0x8000u) >> 16);
}

// Which real component a complex or polar value gives.
enum ebs_CmplConvType : int32 {
  ebs_REAL_PART = 1,
  ebs_IMAGINARY_PART = 2,
  ebs_MAGNITUDE = 3,
};

class ebs_RGBByte {
 public:
  ebs_RGBByte() : rE(0), gE(0), bE(0) {}
  ebs_RGBByte(uint8 rA, uint8 gA, uint8 bA) : rE(rA), gE(gA), bE(bA) {}

  bool operator==(const ebs_RGBByte& cA) const { return rE == cA.rE && gE == cA.gE && bE == cA.bE; }

  esm_OutStream& write(esm_OutStream& outA) const;
  esm_InStream& read(esm_InStream& inA);
  void write(const char* fileA, esm_IOType ioTypeA) const;
  void read(const char* fileA);

  uint8 rE;
  uint8 gE;
  uint8 bE;
};

class ebs_RGBFloat {
 public:
  ebs_RGBFloat() : bE(0), gE(0), rE(0) {}
  // Byte 1 to component 1 and so on.
  explicit ebs_RGBFloat(const ebs_RGBByte& colorA) { *this = colorA; }
  ebs_RGBFloat& operator=(const ebs_RGBByte& colorA) {
    set(colorA.rE, colorA.gE, colorA.bE);
    return *this;
  }
  // The first, second and third component.
  void set(float firstA, float secondA, float thirdA) {
    bE = firstA;
    gE = secondA;
    rE = thirdA;
  }

  esm_OutStream& write(esm_OutStream& outA) const;
  esm_InStream& read(esm_InStream& inA);
  void write(const char* fileA, esm_IOType ioTypeA) const;
  void read(const char* fileA);

  float bE;
  float gE;
  float rE;
};

class ebs_UVByte {
 public:
  ebs_UVByte() : uE(0), vE(0) {}
  ebs_UVByte(uint8 uA, uint8 vA) : uE(uA), vE(vA) {}

  bool operator==(const ebs_UVByte& cA) const { return uE == cA.uE && vE == cA.vE; }

  esm_OutStream& write(esm_OutStream& outA) const;
  esm_InStream& read(esm_InStream& inA);
  void write(const char* fileA, esm_IOType ioTypeA) const;
  void read(const char* fileA);

  uint8 uE;
  uint8 vE;
};

template <>
struct esm_ArrElement<ebs_RGBByte> : esm_ValueElement<ebs_RGBByte, 3> {};

// Stream form "size = N ( e0, e1, ... )" or the int32 count and three bytes
// per element; no class header.
class ebs_RGBByteArr : public ert_TmplArr<ebs_RGBByte> {
 public:
  ebs_RGBByteArr() {}
  explicit ebs_RGBByteArr(int32 sizeA) { size(sizeA); }
  ebs_RGBByteArr(const ebs_RGBByteArr& arrA) : ert_TmplArr<ebs_RGBByte>(arrA) {}
  ~ebs_RGBByteArr() override {}

  ebs_RGBByteArr& operator=(const ebs_RGBByteArr& arrA) {
    ert_TmplArr<ebs_RGBByte>::operator=(arrA);
    return *this;
  }

  using ert_TmplArr<ebs_RGBByte>::size;
  // New storage does not keep the old colours.
  void size(int32 sizeA) { ert_TmplArr<ebs_RGBByte>::size(sizeA, false); }
  void init(const ebs_RGBByte& valueA);

  virtual const ebs_ClassId& pid() const;
  virtual esm_OutStream& write(esm_OutStream& outA) const;
  virtual esm_InStream& read(esm_InStream& inA);
  void write(const char* fileA, esm_IOType ioTypeA) const;
  void read(const char* fileA);
};

#endif  // VISION_ZENDRIK_LEGACY_EBS_COLOR_H_
