// ets_CompactVec (class id 0x1026): a float vector quantised to 2 .. 16 bits
// per element and packed into 16-bit words, with one float back-conversion
// factor. Recognition converters quantise feature vectors into it and the
// recognition cue compares two of them by their dot product, taken on the
// packed words (the inner loop of template matching).
//
// Packing: element k is the two's-complement integer q_k in bits
// b k .. b k + b - 1 of a bit stream that fills the words from the least
// significant bit of word 0 on; the array has floor(b n / 16) + 1 words
// (one more than needed when b n is a multiple of 16), unused bits 0. The
// value of element k is (q_k 2^(16 - b)) f: the b bits read into the top of
// a signed 16-bit word, times the factor f.
//
// Record (version 1.00, the number only): text "size =       ",
// "bits =       ", "bwd factor = " and "data arr =   " with the
// ebs_ShortArr record, one a line; binary int32 size, int32 bits, float
// factor and the array record. A record whose bits lie outside 2 .. 16 or
// whose word array does not have the size the packing gives is a read error
// (an empty vector may also come without words).
#ifndef VISION_ZENDRIK_LEGACY_ETS_COMPACT_VEC_H_
#define VISION_ZENDRIK_LEGACY_ETS_COMPACT_VEC_H_

#include "vision/zendrik_legacy/ebs/ShortArr.h"

class ets_FloatVec;

class ets_CompactVec : public ebs_Object {
 public:
  ets_CompactVec() : sizeE(0), bitsE(8), bwdFactorE(0.0f) {}
  ets_CompactVec(const ets_CompactVec& vecA);
  explicit ets_CompactVec(const ebs_Object& objectA);
  ets_CompactVec(const ets_FloatVec& vecA, int32 bitsA);
  ~ets_CompactVec() override {}

  // Accepts ets_CompactVec, and ets_FloatVec quantised with the current bits.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // An ets_CompactVec with equal size, bits, factor and words.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Releases the words; the size becomes 0, bits and factor stay.
  void free() override;
  virtual ets_CompactVec& operator=(const ets_CompactVec& vecA);

  // Quantises vecA with bitsA bits per element: the largest magnitude maps
  // to 2^(bits - 1) - 1, each element is rounded half to even. Bits outside
  // 2 .. 16 or a value that is not finite raise ert_Error and change
  // nothing.
  void create(const ets_FloatVec& vecA, int32 bitsA);
  // The expanded float vector.
  void exportIt(ets_FloatVec& vecA) const;

  // The float dot product f_c (f_a S) with S the exact sum of the products
  // of the top-aligned integers (the widths may differ); vectors of
  // different sizes raise ert_Error.
  float operator*(const ets_CompactVec& vecA) const;
  // dotPrd of vecA's values; vecA must have size() elements.
  float operator*(const ets_FloatVec& vecA) const;
  // f times the double sum, in element order, of the float products of the
  // top-aligned integers with size() floats from valuesA.
  float dotPrd(const float* valuesA) const;

  int32 size() const { return sizeE; }
  int32 bits() const { return bitsE; }
  float bwdFactor() const { return bwdFactorE; }
  // Rescales the vector without touching the packed integers.
  void bwdFactor(float factorA) { bwdFactorE = factorA; }
  const ebs_ShortArr& dataArr() const { return dataArrE; }

 private:
  int32 sizeE;
  int32 bitsE;
  float bwdFactorE;
  ebs_ShortArr dataArrE;
};

#endif  // VISION_ZENDRIK_LEGACY_ETS_COMPACT_VEC_H_
