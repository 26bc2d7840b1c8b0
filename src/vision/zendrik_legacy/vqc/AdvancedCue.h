// vqc_AdvancedCue (class id 0x423010): the protected template. It holds
// nothing but its exported form, n uint32 words:
//
//   0      4 * n (bytes)            6      score * 2^28 (signed)
//   1      0x00423010               7      Q, the number of 4-bit values
//   2      checksum word            8      bit pattern of the inv norm
//   3      format id                9, 10  0
//   4, 5   Hamming parity R and -R  11 ... the values, eight to a word
//
// so n = 11 + Q / 8. The checksum word makes the 32-bit sum of all words
// 0xFFFFFFFF; the parity pair covers every other word (Checksum.h), so that
// one flipped bit can be repaired (by the relator) and two are detected.
// Templates are made from a vqc_Cue of 4-bit values (whose data words are
// copied unchanged) or imported.
//
// Record (version 1.00, number only): text "{", "data = " and the
// ebs_IntArr record, "}"; binary the array record. A record is not checked;
// checkConsistency() tells whether the words form a sound template.
#ifndef VISION_ZENDRIK_LEGACY_VQC_ADVANCED_CUE_H_
#define VISION_ZENDRIK_LEGACY_VQC_ADVANCED_CUE_H_

#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/evc/Cue.h"

class vqc_AdvancedCue : public evc_Cue {
 public:
  vqc_AdvancedCue() {}
  vqc_AdvancedCue(const vqc_AdvancedCue& cueA);
  explicit vqc_AdvancedCue(const ebs_Object& objectA);
  ~vqc_AdvancedCue() override {}

  // Copies a vqc_AdvancedCue; converts a vqc_Cue of 4-bit values whose size
  // is a multiple of 8 (the template is then finalised with score -1).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Releases the words.
  void free() override;

  evc_Cue& operator=(const evc_Cue& cueA) override;
  // Word 3; a template without its header (fewer than 11 words) answers
  // as evc_Cue.
  uint32 formatId() const override;
  // Word 6 back from fixed point; -1 without a header.
  float score() const override;
  // Word 6 = round(scoreA * 2^28). A consistent template gets its checksum
  // and parity renewed; a score outside the fixed-point range, or a
  // template without a header, raises ert_Error and changes nothing.
  void score(float scoreA) override;
  int32 exportArrSize() const override { return arrE.size(); }
  // Copies the n words; a smaller arrSizeA raises ert_Error.
  int32 exportArr(uint32* arrA, int32 arrSizeA) const override;
  // Takes word 0 / 4 words and checks them (checkConsistency); the words
  // stay in the template even when the check raises.
  int32 importArr(const uint32* arrA, int32 arrSizeA) override;

  // Copies the words.
  virtual vqc_AdvancedCue& operator=(const vqc_AdvancedCue& cueA);

  // An unfinished template of cueSizeA zero values (a multiple of 8, not
  // negative): the size words, the class id and score -1.
  void alloc(int32 cueSizeA);
  // Sets the checksum and the parity pair, then checks the template.
  void finalize();
  // Raises ert_Error for the first fault: too short for its header ("cue is
  // empty"), a parity fault, the checksum, the byte size, the value count.
  void checkConsistency() const;

  // The words (n = arr().size()); writers finalise afterwards.
  const ebs_IntArr& arr() const { return arrE; }
  ebs_IntArr& arr() { return arrE; }
  // round(scoreA * 2^28) as word 6 holds it; ert_Error outside int32.
  static int32 fixedScore(float scoreA);

 private:
  const uint32* words() const { return reinterpret_cast<const uint32*>(arrE.arrPtr()); }
  uint32* words() { return reinterpret_cast<uint32*>(arrE.arrPtr()); }
  bool hasHeader() const;
  // 0 for a sound template, else the number (1 to 5) of the first check of
  // checkConsistency that fails; hammingA gets the parity test's code.
  int32 firstFault(int32& hammingA) const;

  ebs_IntArr arrE;
};

#endif  // VISION_ZENDRIK_LEGACY_VQC_ADVANCED_CUE_H_
