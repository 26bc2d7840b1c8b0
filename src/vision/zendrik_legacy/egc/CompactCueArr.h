// Jet templates: absolute-phase jets in integer form, which galleries store
// as word arrays (exportArr / importArr) and compare by a fixed-point
// relator. Both describe their Gabor parameters by the six numbers of a
// compact set.
//
// - egc_APhCompactCueArr (class id 0x16020): every element of every jet as
//   two int16 values, the magnitude x 16384 (jets are normalised, so 16384
//   stands for 1.0) and the 16-bit phase; n jets of B = levels x directions
//   elements make 2 n B values.
// - egc_APhReducedCueArr (class id 0x16022): the same jets with the
//   magnitude cut to A (1 .. 14) bits and the phase to P (1 .. 16) bits,
//   each element one code of A + P bits (magnitude low), the codes one
//   continuous bit stream in 32-bit words, least significant bit first.
//
// Packing rounds half up; a magnitude whose rounded code does not fit A bits
// (and a negative one) saturates to the largest code (resp. 0), while a
// phase wraps round the turn. Decoding returns the top bits, so values come
// back rounded down to the kept precision.
//
// Blobs (uint32 words, host order, floats as their bits, no checksum):
//   compact: size, class id 0x16020, version 100, B, n, levels, directions,
//            maximum, factor, sigma, precision, V = 2 n B, then the V values
//            two a word (the even value in the low half): 12 + n B words;
//   reduced: size, class id 0x16022, version 100, A | P << 16,
//            levels | directions << 16, maximum, factor, sigma, precision, n,
//            W, then the W packed words: 11 + W words.
// Import refuses (ert_Error, the template unchanged) a blob longer than its
// buffer, of another class, of a newer version, or whose sizes do not agree
// with each other: B = levels x directions within the parameter caps, the
// size word equal to the layout's size, A in 1 .. 14 and P in 1 .. 16. A
// compact template also imports reduced blobs.
//
// Records: the class header, the version header ("<class> version = 1.00"),
// then the header fields as "key = value" lines and "data =       " with the
// values (ebs_ShortArr) or the packed words (ebs_IntArr); a record whose
// sizes do not agree is refused.
#ifndef VISION_ZENDRIK_LEGACY_EGC_COMPACT_CUE_ARR_H_
#define VISION_ZENDRIK_LEGACY_EGC_COMPACT_CUE_ARR_H_

#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/ShortArr.h"
#include "vision/zendrik_legacy/egc/APhCueArr.h"

class egc_APhReducedCueArr;

// The six numbers of a compact parameter set, as the templates keep them.
struct egc_TemplateParam {
  int32 levelsE = 0;
  int32 directionsE = 0;
  float maximumE = 0;
  float factorE = 0;
  float sigmaE = 0;
  float precisionE = 0;

  // From a parameter set: its six numbers, or, for an explicit kernel set,
  // numbers derived from the kernels (a set of one level gets factor 1).
  void set(const egc_GaborParam& paramA);
  // The compact set of the six numbers.
  egc_GaborParam gaborParam() const;
  int32 blockSize() const { return levelsE * directionsE; }
};

class egc_APhCompactCueArr : public evc_CueCollection {
 public:
  egc_APhCompactCueArr() : blockSizeE(0), cuesE(0) {}
  egc_APhCompactCueArr(const egc_APhCompactCueArr& arrA);
  explicit egc_APhCompactCueArr(const ebs_Object& objectA);
  ~egc_APhCompactCueArr() override {}

  // Accepts compact templates (copied), jet arrays and reduced templates
  // (converted) and their derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Releases nothing.
  void free() override {}

  int32 exportArrSize() const override;
  // Writes the compact blob; a buffer below exportArrSize() raises ert_Error.
  int32 exportArr(uint32* arrA, int32 arrSizeA) const override;
  // Reads a compact or reduced blob of at most arrSizeA words; returns its
  // size word.
  int32 importArr(const uint32* arrA, int32 arrSizeA) override;
  evc_CueCollection& operator=(const evc_CueCollection& collectionA) override;
  int32 size() const override { return cuesE; }
  // Not available (ert_Error).
  const evc_Cue& cue(int32 indexA) const override;
  using evc_CueCollection::operator=;

  virtual egc_APhCompactCueArr& operator=(const egc_APhCompactCueArr& arrA);
  // Every jet of the array, normalised.
  egc_APhCompactCueArr& operator=(const egc_APhHomCueArr& arrA);
  // The decoded values of a reduced template.
  egc_APhCompactCueArr& operator=(const egc_APhReducedCueArr& arrA);

  // nA jets of paramA's blocks (values unspecified).
  void init(int32 nA, const egc_GaborParam& paramA);
  // Stores the normalised jet cueA (an egc_APhCue of B elements) as jet
  // indexA (0 .. n - 1); anything else raises ert_Error.
  void cue(int32 indexA, const evc_Cue& cueA);
  void gaborParam(const egc_GaborParam& paramA);
  egc_GaborParam gaborParam() const { return paramE.gaborParam(); }
  const egc_TemplateParam& templateParam() const { return paramE; }
  int32 blockSize() const { return blockSizeE; }
  const ebs_ShortArr& data() const { return dataE; }

 private:
  // Stores the B elements of a normalised jet as jet indexA.
  void storeJet(int32 indexA, const egc_APhCue& jetA);

  ebs_ShortArr dataE;
  int32 blockSizeE;
  int32 cuesE;
  egc_TemplateParam paramE;
  egc_APhCue workJetE;
};

class egc_APhReducedCueArr : public evc_CueCollection {
 public:
  egc_APhReducedCueArr() : absBitsE(14), phsBitsE(16), cuesE(0) {}
  egc_APhReducedCueArr(const egc_APhReducedCueArr& arrA);
  explicit egc_APhReducedCueArr(const ebs_Object& objectA);
  ~egc_APhReducedCueArr() override {}

  // Accepts reduced templates (copied), jet arrays and compact templates
  // (packed) and their derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Releases nothing.
  void free() override {}

  int32 exportArrSize() const override;
  int32 exportArr(uint32* arrA, int32 arrSizeA) const override;
  int32 importArr(const uint32* arrA, int32 arrSizeA) override;
  evc_CueCollection& operator=(const evc_CueCollection& collectionA) override;
  int32 size() const override { return cuesE; }
  // Not available (ert_Error).
  const evc_Cue& cue(int32 indexA) const override;
  using evc_CueCollection::operator=;

  virtual egc_APhReducedCueArr& operator=(const egc_APhReducedCueArr& arrA);
  // Packs the template with the current bit counts (outside 1 .. 14 and
  // 1 .. 16 they raise ert_Error before anything changes).
  egc_APhReducedCueArr& operator=(const egc_APhCompactCueArr& arrA);
  egc_APhReducedCueArr& operator=(const egc_APhHomCueArr& arrA);

  // The bit counts of the next packing.
  void bits(int32 absBitsA, int32 phsBitsA) {
    absBitsE = static_cast<int16>(absBitsA);
    phsBitsE = static_cast<int16>(phsBitsA);
  }
  int32 absBits() const { return absBitsE; }
  int32 phsBits() const { return phsBitsE; }
  void gaborParam(const egc_GaborParam& paramA);
  egc_GaborParam gaborParam() const { return paramE.gaborParam(); }
  const egc_TemplateParam& templateParam() const { return paramE; }
  // The number of elements, levels x directions x cues.
  int32 elements() const;
  // Decodes the stream into 2 N int16 values (a smaller array raises
  // ert_Error).
  void extractCues(int16* arrA, int32 arrSizeA) const;
  void extractCues(ebs_ShortArr& arrA) const;
  const ebs_IntArr& data() const { return dataE; }

 private:
  int16 absBitsE;
  int16 phsBitsE;
  egc_TemplateParam paramE;
  int32 cuesE;
  ebs_IntArr dataE;
};

// Decodes nA codes of absBitsA + phsBitsA bits from the first wordsA words
// (later words read as 0) into 2 nA values of dstA; a destination below
// 2 nA values raises ert_Error.
void egc_APhReducedCueArr_extractCues(const uint32* arrA, int32 wordsA, int32 nA, int16 absBitsA,
                                      int16 phsBitsA, int16* dstA, int32 dstArrSizeA);

#endif  // VISION_ZENDRIK_LEGACY_EGC_COMPACT_CUE_ARR_H_
