// vqc_Cue (class id 0x423002): the quantised recognition template. A
// feature vector reduced to "size" values of "bits" bits each, packed "pack
// size" to a 32-bit data word from the lowest bits up (value k in word
// k / pack size at bit bits * (k mod pack size)), with the template format
// id, the inv norm factor of its similarities and the stamp of the image it
// was made from. The quantiser sets bits and pack size and fills the values;
// the template itself never interprets them.
//
// Exported template (host byte order): 4 * (11 + D) bytes, 0x00423002, the
// export format 0, format id, size, bits, pack size, the bit pattern of inv
// norm, image stamp, D, the checksum word (the 32-bit sum of all words is
// 0xFFFFFFFF) and the D data words. Import checks the size against the
// words given, the checksum, the class id, the export format and that the
// data fill the template exactly, before it changes anything.
//
// Record (version 1.00, number only): text "size =      ", "bits =      ",
// "pack size = ", "data =      " (the ebs_IntArr record), "format id = ",
// "inv norm =  ", "image stamp = ", one a line; binary int32, int32, int32,
// the array record, int32, float, uint32. A record is not checked against
// the packing: users of the data check it.
#ifndef VISION_ZENDRIK_LEGACY_VQC_CUE_H_
#define VISION_ZENDRIK_LEGACY_VQC_CUE_H_

#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/evc/Cue.h"

// The header words of an exported vqc_Cue.
constexpr int32 vqc_CUE_HEADER_WORDS = 11;

// The words of an exported template as its word 0 names them (bytes / 4);
// a null array, no word or fewer words than named raise ert_Error
// "<functionA>:\nCorrupt data".
int32 vqc_templateWords(const uint32* arrA, int32 arrSizeA, const char* functionA);
// The check of an export of wordsA words into arrSizeA: a null array or too
// few words raise the ert_Error "insufficient external cue-memory
// allocated" naming functionA and both sizes in bytes.
void vqc_checkExportSpace(const uint32* arrA, int32 arrSizeA, int32 wordsA, const char* functionA);

class vqc_Cue : public evc_Cue {
 public:
  vqc_Cue();
  vqc_Cue(const vqc_Cue& cueA);
  explicit vqc_Cue(const ebs_Object& objectA);
  ~vqc_Cue() override {}

  // Accepts vqc_Cue and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  evc_Cue& operator=(const evc_Cue& cueA) override;
  uint32 formatId() const override { return static_cast<uint32>(formatIdE); }
  // 11 + D words.
  int32 exportArrSize() const override;
  // Writes exportArrSize() words; a smaller arrSizeA raises ert_Error and
  // writes nothing. Returns the words written.
  int32 exportArr(uint32* arrA, int32 arrSizeA) const override;
  // Takes the template from the first of arrSizeA words; returns the words
  // it occupies. A refused template raises ert_Error ("Corrupt data",
  // "Checksum error", "Format Error (...)") and leaves the cue unchanged.
  int32 importArr(const uint32* arrA, int32 arrSizeA) override;

  // Copies all fields.
  virtual vqc_Cue& operator=(const vqc_Cue& cueA);

  // sizeA zero values: ceil(sizeA / pack size) data words, all 0. Pack size
  // must be set before (a pack size below 1 or a negative size raises
  // ert_Error and changes nothing).
  void size(int32 sizeA);
  int32 size() const { return sizeE; }
  int32 bits() const { return bitsE; }
  void bits(int32 bitsA) { bitsE = bitsA; }
  int32 packSize() const { return packSizeE; }
  void packSize(int32 packSizeA) { packSizeE = packSizeA; }
  // The packed data words (int32 bit patterns).
  const ebs_IntArr& data() const { return dataE; }
  ebs_IntArr& data() { return dataE; }
  void formatId(int32 formatIdA) { formatIdE = formatIdA; }
  float invNorm() const { return invNormE; }
  void invNorm(float invNormA) { invNormE = invNormA; }
  uint32 imageStamp() const { return imageStampE; }
  void imageStamp(uint32 imageStampA) { imageStampE = imageStampA; }

 private:
  int32 sizeE;
  int32 bitsE;
  int32 packSizeE;
  ebs_IntArr dataE;
  int32 formatIdE;
  float invNormE;
  uint32 imageStampE;
};

#endif  // VISION_ZENDRIK_LEGACY_VQC_CUE_H_
