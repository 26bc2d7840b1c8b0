// The bit-vector cues of the binary-template module and their relator.
//
// - vfh_BitCue (0x415004): one bit vector; bit i is set when value i of a
//   float vector is positive. Bits are packed 32 to a word, least
//   significant first; bits past the size are 0. Its similarity to another
//   bit cue is the fraction of equal bits over the shorter size (0 for two
//   empty cues). Record: short version 1.00, "size =    ", "bit arr = ".
// - vfh_BitVecArrCue (0x41501D): "size" bit vectors of "sub size" bits,
//   each in "block size" words of "data", with one weight per vector and a
//   logistic output stage. Its similarity is evc_fastFermi((sum of weight i
//   times the equal-bit fraction of vector i - fermi center) * fermi
//   factor). It converts from a vfr_SivCue whose parts are all vfh_BitCue
//   and exports a packed template:
//     word 0 byte length, 1 class id, 2 format id (0), 3 size, 4 sub size,
//     5 block size, 6 fermi center * 65636, 7 fermi factor * 65636 (both
//     truncated), then one weight * 2^30 per vector, the data words and a
//     check word that makes the 32-bit sum of all words 0xFFFFFFFF.
//   Values that do not fit an int32 word are refused. Record: short version
//   1.00, "size", "sub size", "block size", "fermi center", "fermi factor",
//   "wgt arr", "data".
// - vfh_BitVecArrCueRelator (0x41501E): compares two such cues, or two
//   packed templates without building objects (weights, center and factor
//   of the first; center and factor read back at scale 2^-16). Packed
//   templates are outside input: their header must describe data that lies
//   inside both the stated byte length and the given word count.
#ifndef VISION_ZENDRIK_LEGACY_VFH_BIT_CUE_H_
#define VISION_ZENDRIK_LEGACY_VFH_BIT_CUE_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/evc/Cue.h"
#include "vision/zendrik_legacy/vfh/BitErrCount.h"

class vfh_BitCue : public evc_Cue {
 public:
  vfh_BitCue() : sizeE(0) {}
  vfh_BitCue(const vfh_BitCue& cueA);
  explicit vfh_BitCue(const ebs_Object& objectA);
  ~vfh_BitCue() override {}

  // From a vfh_BitCue a copy; from an ebs_FloatArr (or derived, such as
  // ets_FloatVec) create(); any other class raises the conversion error.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  // A negative size, or fewer words than the size needs, raises ert_Error.
  esm_InStream& read(esm_InStream& inA) override;
  // Empties the cue.
  void free() override;

  evc_Cue& operator=(const evc_Cue& cueA) override;
  // The fraction of equal bits in the first ceil(n / 32) words, n the
  // smaller size; 0 when n is 0. Another class raises the conversion error.
  float sim(const evc_Cue& cueA) const override;
  using evc_Cue::sim;

  virtual vfh_BitCue& operator=(const vfh_BitCue& cueA);

  // Bit i = (valuesA[i] > 0).
  void create(const ebs_FloatArr& valuesA);
  // The number of words the size needs.
  int32 words() const { return vfh_bitWords(sizeE); }
  const uint32* wordPtr() const { return reinterpret_cast<const uint32*>(bitArrE.arrPtr()); }

  int32 sizeE;
  ebs_IntArr bitArrE;
};

class vfh_BitVecArrCue : public evc_Cue {
 public:
  vfh_BitVecArrCue();
  vfh_BitVecArrCue(const vfh_BitVecArrCue& cueA);
  explicit vfh_BitVecArrCue(const ebs_Object& objectA);
  ~vfh_BitVecArrCue() override {}

  // From a vfh_BitVecArrCue a copy; from a vfr_SivCue the conversion (all
  // checks before anything changes); otherwise the conversion error.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  // Negative counts raise ert_Error.
  esm_InStream& read(esm_InStream& inA) override;
  // Keeps the contents.
  void free() override {}

  evc_Cue& operator=(const evc_Cue& cueA) override;
  int32 exportArrSize() const override;
  // The packed template (see the file comment); a capacity below
  // exportArrSize(), a cue whose arrays are shorter than its counts (data
  // under size x block size words: " dataE is inconsistent"), whose block
  // size is under its vectors' words ("size32 > blockSize"), or a value
  // that does not fit its word raise ert_Error before anything is written.
  int32 exportArr(uint32* arrA, int32 arrSizeA) const override;
  float sim(const evc_Cue& cueA) const override;
  using evc_Cue::sim;

  virtual vfh_BitVecArrCue& operator=(const vfh_BitVecArrCue& cueA);

  // (bitsA - d) / bitsA, d the differing bits of the first ceil(bitsA / 32)
  // words; 0 for bitsA <= 0.
  static float sim(const uint32* aA, const uint32* bA, int32 bitsA);

  int32 sizeE;
  int32 subSizeE;
  int32 blockSizeE;
  float fermiCenterE;
  float fermiFactorE;
  ebs_FloatArr wgtArrE;
  ebs_IntArr dataE;

 private:
  void convert(const ebs_Object& sivCueA);
};

class vfh_BitVecArrCueRelator : public evc_Relator {
 public:
  vfh_BitVecArrCueRelator() {}
  vfh_BitVecArrCueRelator(const vfh_BitVecArrCueRelator& relatorA)
      : ert_RefCounter(), evc_Relator(relatorA) {}
  explicit vfh_BitVecArrCueRelator(const ebs_Object& objectA) { *this = objectA; }
  ~vfh_BitVecArrCueRelator() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  evc_Relator& operator=(const evc_Relator& relatorA) override;
  // cue1A's own sim of cue2A.
  float sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const override;
  // The packed comparison; inconsistent templates raise ert_Error.
  float sim(const uint32* arr1A, int32 size1A, const uint32* arr2A, int32 size2A) const override;

  virtual vfh_BitVecArrCueRelator& operator=(const vfh_BitVecArrCueRelator&) { return *this; }
};

#endif  // VISION_ZENDRIK_LEGACY_VFH_BIT_CUE_H_
