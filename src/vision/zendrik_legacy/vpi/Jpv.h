// The Jpv image codec: 8-bit grey images (eim_ByteImage) and two-channel
// chroma images (eim_UVByteImage) coded in 8x8 blocks with a level shift, the
// integer DCT, DC prediction from the left and upper neighbours, a linear
// quantisation table that grows with frequency, optionally coarser AC steps
// outside a centred ellipse, a zig-zag scan cut after its last non-default
// byte, and finally the Huffman coder (vpi/Codec.h).
//
// - vpi_JpvParam (0x42D003): the settings. Quantisation step of coefficient
//   i = 8u + v: round(floor + base) for the DC, round(float(u + v) factor +
//   floor) for the others; outside the ellipse of `radius` percent of the
//   inscribed one the AC steps grow by 2^outDownExp. Steps must be at least 1
//   and outDownExp lie in 0 .. 31; the codec refuses other settings.
// - vpi_Jpv (0x42D004): the codec holding one parameter set.
//
// The pre-cue module carries the same two classes as vpt_JpvParam and
// vpt_Jpv (vpt/Jpv.h): both pairs are instances of the templates below,
// which differ only in their class rows and names.
//
// Raw stream: width and height (int32 little-endian), then per block, block
// rows top to bottom: 128 + nH, 128 - nL, the high bytes of the scan values
// nH - 1 .. 0 and their low bytes nL - 1 .. 0 (values centred on 0x8080;
// bytes beyond nH and nL are 0x80). Grey form: the Huffman stream of the raw
// stream. Chroma form: the Huffman stream of the u raw stream's length
// (vpi_int32Encode), the u raw stream and the v raw stream.
//
// Records after the class header, version 1.00 as a number only: the
// parameters as "floor =  ", "factor = ", "base =   ", "radius = ",
// "out down exp = " lines (binary three floats and two int32); the codec as
// "param = " and the parameter record (binary the record alone).
//
// The decoders check every length, count byte and image size of a stream
// before they trust it and fail with ert_Error; the coding operations keep
// no state, so one codec object may serve several threads.
#ifndef VISION_ZENDRIK_LEGACY_VPI_JPV_H_
#define VISION_ZENDRIK_LEGACY_VPI_JPV_H_

#include "vision/zendrik_legacy/ebs/ByteArr.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/UVByteImage.h"

// The five settings of a Jpv parameter set and what the codec derives from
// them; the object classes of both modules hold them.
class vpi_JpvSettings {
 public:
  vpi_JpvSettings() : floorE(10), factorE(7), baseE(40), radiusE(100), outDownExpE(0) {}

  // The 64 quantisation steps, and 65536 / step; a step below 1 (or beyond
  // the int32 range) raises ert_Error naming functionA.
  void createTbl(ebs_IntArr& tblA, const char* functionA) const;
  void createInvTbl(ebs_IntArr& tblA, const char* functionA) const;
  // Factor and base times scaleA; the rest unchanged.
  vpi_JpvSettings scaled(float scaleA) const;

  // The version header of classIdA and the five fields; reading changes
  // nothing unless the whole record reads.
  void writeFields(esm_OutStream& outA, const ebs_ClassId& classIdA) const;
  void readFields(esm_InStream& inA, const ebs_ClassId& classIdA);

  float floorE;
  float factorE;
  float baseE;
  int32 radiusE;
  int32 outDownExpE;
};

// The coding of one image with one parameter set; classNameA names the codec
// class in error messages.
void vpi_jpvEncode(const vpi_JpvSettings& paramA, const char* classNameA,
                   const eim_ByteImage& imageA, ebs_ByteArr& outA);
void vpi_jpvDecode(const vpi_JpvSettings& paramA, const char* classNameA, const ebs_ByteArr& inA,
                   eim_ByteImage& imageA);
void vpi_jpvEncode(const vpi_JpvSettings& paramA, const char* classNameA,
                   const eim_UVByteImage& imageA, ebs_ByteArr& outA);
void vpi_jpvDecode(const vpi_JpvSettings& paramA, const char* classNameA, const ebs_ByteArr& inA,
                   eim_UVByteImage& imageA);
void vpi_jpvRawEncode(const vpi_JpvSettings& paramA, const char* classNameA,
                      const eim_ByteImage& imageA, ebs_ByteArr& outA);
void vpi_jpvRawDecode(const vpi_JpvSettings& paramA, const char* classNameA, const ebs_ByteArr& inA,
                      eim_ByteImage& imageA);
int32 vpi_jpvEncodeBlock(const vpi_JpvSettings& paramA, const char* classNameA, int32 predA,
                         int32 shiftA, const uint8* imageA, int32 bxA, int32 byA, int32 widthA,
                         int32 heightA, ebs_ByteArr& codeA);
int32 vpi_jpvDecodeBlock(const vpi_JpvSettings& paramA, const char* classNameA, int32 predA,
                         int32 shiftA, uint8* imageA, int32 bxA, int32 byA, int32 widthA,
                         int32 heightA, const ebs_ByteArr& codeA);

// The contrast factor by which the pre-image and pre-cue creators scale their
// grey settings: the standard deviation of the pixels inside the ellipse of
// radiusA percent, divided by refContrastA; 1 when refContrastA is at most 0.
float vpi_contrastFactor(const eim_ByteImage& imageA, int32 radiusA, float refContrastA);

// The conversion refusal of operator=(const ebs_Object&) of the class named
// classNameA.
[[noreturn]] void vpi_refuseJpvConversion(const char* classNameA, const ebs_Object& sourceA,
                                          const ebs_ClassId& targetA);

// The parameter class of a module; Names gives its class rows and names.
template <class Names>
class vpi_TmplJpvParam : public ebs_Object, public vpi_JpvSettings {
 public:
  vpi_TmplJpvParam() {}
  vpi_TmplJpvParam(const vpi_TmplJpvParam& paramA)
      : ert_RefCounter(), ebs_Object(paramA), vpi_JpvSettings(paramA) {}
  explicit vpi_TmplJpvParam(const ebs_Object& objectA) { *this = objectA; }
  ~vpi_TmplJpvParam() override {}

  // Accepts the class (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override {
    const vpi_TmplJpvParam* source = ebs_objectAs<vpi_TmplJpvParam>(objectA, pid());
    if (source == nullptr) vpi_refuseJpvConversion(Names::PARAM, objectA, pid());
    return *this = *source;
  }
  // True for any parameter set of the class; the settings are not compared.
  bool operator==(const ebs_Object& objectA) const override { return objectA.pid().is(pid()); }
  const ebs_ClassId& pid() const override { return Names::paramRow(); }
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override {
    ebs_Object::write(outA);
    writeFields(outA, pid());
    return outA;
  }
  esm_InStream& read(esm_InStream& inA) override {
    ebs_Object::read(inA);
    readFields(inA, pid());
    return inA;
  }
  void free() override {}

  virtual vpi_TmplJpvParam& operator=(const vpi_TmplJpvParam& paramA) {
    static_cast<vpi_JpvSettings&>(*this) = paramA;
    return *this;
  }

  void createTbl(ebs_IntArr& tblA) const { vpi_JpvSettings::createTbl(tblA, Names::CREATE_TBL); }
  void createInvTbl(ebs_IntArr& tblA) const {
    vpi_JpvSettings::createInvTbl(tblA, Names::CREATE_INV_TBL);
  }
  // A copy whose factor and base are multiplied by scaleA.
  vpi_TmplJpvParam operator*(float scaleA) const {
    vpi_TmplJpvParam result;
    static_cast<vpi_JpvSettings&>(result) = scaled(scaleA);
    return result;
  }
};

// The codec class of a module.
template <class Names>
class vpi_TmplJpv : public ebs_Object {
 public:
  typedef vpi_TmplJpvParam<Names> Param;

  vpi_TmplJpv() {}
  vpi_TmplJpv(const vpi_TmplJpv& jpvA) : ert_RefCounter(), ebs_Object(jpvA), paramE(jpvA.paramE) {}
  explicit vpi_TmplJpv(const ebs_Object& objectA) { *this = objectA; }
  explicit vpi_TmplJpv(const Param& paramA) : paramE(paramA) {}
  ~vpi_TmplJpv() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override {
    const vpi_TmplJpv* source = ebs_objectAs<vpi_TmplJpv>(objectA, pid());
    if (source == nullptr) vpi_refuseJpvConversion(Names::CODEC, objectA, pid());
    return *this = *source;
  }
  // True for any codec of the class; the parameters are not compared.
  bool operator==(const ebs_Object& objectA) const override { return objectA.pid().is(pid()); }
  const ebs_ClassId& pid() const override { return Names::codecRow(); }
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  virtual vpi_TmplJpv& operator=(const vpi_TmplJpv& jpvA) {
    paramE = jpvA.paramE;
    return *this;
  }

  void encode(const eim_ByteImage& imageA, ebs_ByteArr& outA) const {
    vpi_jpvEncode(paramE, Names::CODEC, imageA, outA);
  }
  // Resizes the image to the stream's size.
  void decode(const ebs_ByteArr& inA, eim_ByteImage& imageA) const {
    vpi_jpvDecode(paramE, Names::CODEC, inA, imageA);
  }
  void encode(const eim_UVByteImage& imageA, ebs_ByteArr& outA) const {
    vpi_jpvEncode(paramE, Names::CODEC, imageA, outA);
  }
  void decode(const ebs_ByteArr& inA, eim_UVByteImage& imageA) const {
    vpi_jpvDecode(paramE, Names::CODEC, inA, imageA);
  }
  // The raw stream, without Huffman coding.
  void rawEncode(const eim_ByteImage& imageA, ebs_ByteArr& outA) const {
    vpi_jpvRawEncode(paramE, Names::CODEC, imageA, outA);
  }
  void rawDecode(const ebs_ByteArr& inA, eim_ByteImage& imageA) const {
    vpi_jpvRawDecode(paramE, Names::CODEC, inA, imageA);
  }
  // The code of block (bxA, byA) of a row-major widthA x heightA image,
  // predicted by predA, AC steps shifted by shiftA; returns the block's DC
  // before prediction.
  int32 encodeBlock(int32 predA, int32 shiftA, const uint8* imageA, int32 bxA, int32 byA,
                    int32 widthA, int32 heightA, ebs_ByteArr& codeA) const {
    return vpi_jpvEncodeBlock(paramE, Names::CODEC, predA, shiftA, imageA, bxA, byA, widthA,
                              heightA, codeA);
  }
  // Writes the block's pixels inside the image; returns its reconstructed DC.
  int32 decodeBlock(int32 predA, int32 shiftA, uint8* imageA, int32 bxA, int32 byA, int32 widthA,
                    int32 heightA, const ebs_ByteArr& codeA) const {
    return vpi_jpvDecodeBlock(paramE, Names::CODEC, predA, shiftA, imageA, bxA, byA, widthA,
                              heightA, codeA);
  }

  const Param& param() const { return paramE; }
  void param(const Param& paramA) { paramE = paramA; }

 private:
  Param paramE;
};

// The codec record: "param = " and the parameter record.
void vpi_writeJpv(esm_OutStream& outA, const ebs_ClassId& classIdA, const ebs_Object& paramA);
void vpi_readJpv(esm_InStream& inA, const ebs_ClassId& classIdA, ebs_Object& paramA);

template <class Names>
esm_OutStream& vpi_TmplJpv<Names>::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  vpi_writeJpv(outA, pid(), paramE);
  return outA;
}

template <class Names>
esm_InStream& vpi_TmplJpv<Names>::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  vpi_readJpv(inA, pid(), paramE);
  return inA;
}

struct vpi_JpvNames {
  static constexpr const char* PARAM = "vpi_JpvParam";
  static constexpr const char* CODEC = "vpi_Jpv";
  static constexpr const char* CREATE_TBL =
      "void vpi_JpvParam::createTbl( ebs_IntArr& tblA ) const";
  static constexpr const char* CREATE_INV_TBL =
      "void vpi_JpvParam::createInvTbl( ebs_IntArr& tblA ) const";
  static const ebs_ClassId& paramRow();
  static const ebs_ClassId& codecRow();
};

typedef vpi_TmplJpvParam<vpi_JpvNames> vpi_JpvParam;
typedef vpi_TmplJpv<vpi_JpvNames> vpi_Jpv;

#endif  // VISION_ZENDRIK_LEGACY_VPI_JPV_H_
