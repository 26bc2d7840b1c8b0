// evc_CompactCue (class id 0x15010): a feature vector quantised to 2 .. 16
// bits per component and packed into 16-bit words, small enough for
// recognition templates; evc_CompactCueRelator (0x15011) compares such cues,
// as objects or as exported templates, under one of three similarity maps.
//
// Packing: the components form one bit stream laid into consecutive 16-bit
// words from the least significant bit of word 0; component j occupies bits
// j * bits .. (j + 1) * bits - 1 and is a two's-complement integer q. Its
// scaled value A = q * 2^(16 - bits) (a signed 16-bit number) times the inv
// norm restores the float component. Cues hold at most 4096 components, so
// that the integer correlation stays within int32.
//
// Template (Template.h): 10 header words (size in bytes, class id, export
// format 0, format id, fermi centre and factor as signed 16.16, inv norm as
// unsigned 0.32, size, bits, checksum word) and the packed data. Export
// refuses values the header cannot hold (an inv norm of 1 or more, a fermi
// value outside the 16.16 range) and a buffer smaller than exportArrSize();
// import checks the size, checksum, class, format, bits (2 .. 16), size (at
// most 4096) and that the data fit in the template before it changes
// anything.
//
// Record (version 1.02, number only): text "format id = ", "fermi center = ",
// "fermi factor = ", "size =     ", "bits =     ", "inv norm = ", "data arr
// = " and the ebs_ShortArr record, one a line; binary int32, float, float,
// int32, int32, float and the array record. A record whose bits, size or
// data do not fit together is a read error.
#ifndef VISION_ZENDRIK_LEGACY_EVC_COMPACT_CUE_H_
#define VISION_ZENDRIK_LEGACY_EVC_COMPACT_CUE_H_

#include "vision/zendrik_legacy/ebs/ShortArr.h"
#include "vision/zendrik_legacy/evc/Cue.h"

class evc_FloatCue;

constexpr int32 evc_MAX_COMPACT_SIZE = 4096;

class evc_CompactCue : public evc_Cue {
 public:
  evc_CompactCue();
  evc_CompactCue(const evc_CompactCue& cueA);
  explicit evc_CompactCue(const ebs_Object& objectA);
  ~evc_CompactCue() override {}

  // Accepts evc_CompactCue and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Releases the packed data; the header fields stay.
  void free() override;

  evc_Cue& operator=(const evc_Cue& cueA) override;
  uint32 formatId() const override { return static_cast<uint32>(formatIdE); }
  // 11 + floor(bits * size / 32) words.
  int32 exportArrSize() const override;
  int32 exportArr(uint32* arrA, int32 arrSizeA) const override;
  int32 importArr(const uint32* arrA, int32 arrSizeA) override;
  // fastFermi((r - C) F) with the correlation r of corrl and the averaged
  // centres C and factors F.
  float sim(const evc_Cue& cueA) const override;
  using evc_Cue::sim;

  // Copies all fields.
  virtual evc_CompactCue& operator=(const evc_CompactCue& cueA);

  // Quantises the float cue to bitsA bits per component (2 .. 16; at most
  // 4096 finite components, else ert_Error and the cue is unchanged).
  void create(const evc_FloatCue& cueA, int32 bitsA);
  // The dequantised vector and the header fields into cueA.
  void exportIt(evc_FloatCue& cueA) const;
  // The correlation with another compact cue of the same format and size,
  // approximating the dot product of the vectors the cues were made from.
  float corrl(const evc_Cue& cueA) const;
  // The integer correlation sum of (A_i B_i + 2048) >> 12 of two packed
  // arrays of equal sizes (each read with its own bits).
  static int32 rawCorrl(const uint16* data1A, uint32 size1A, uint32 bits1A, const uint16* data2A,
                        uint32 size2A, uint32 bits2A);

  int32 formatIdValue() const { return formatIdE; }
  float fermiCenter() const { return fermiCenterE; }
  float fermiFactor() const { return fermiFactorE; }
  int32 size() const { return sizeE; }
  int32 bits() const { return bitsE; }
  float invNorm() const { return invNormE; }
  const ebs_ShortArr& dataArr() const { return dataArrE; }

 private:
  int32 formatIdE;
  float fermiCenterE;
  float fermiFactorE;
  int32 sizeE;
  int32 bitsE;
  float invNormE;
  ebs_ShortArr dataArrE;
};

// The similarity maps of the compact relator, from the correlation r and the
// logistic input m.
enum evc_SimMapType : int32 {
  evc_SM_RAW_SIM = 0,        // (r + 1) * 0.5
  evc_SM_STD_FERMI_SIM = 1,  // fastFermi(m)
  evc_SM_SOFT_FERMI_SIM = 2  // fastFermi(m) * 0.9 + (r + 1) * 0.05
};

// The enumerator's name; another value raises ert_Error.
const char* evc_name(evc_SimMapType typeA);
// The value of that exact name; another text raises ert_Error.
evc_SimMapType evc_simMapType(const char* nameA);

class evc_CompactCueRelator : public evc_Relator {
 public:
  evc_CompactCueRelator() : simMapE(evc_SM_STD_FERMI_SIM) {}
  evc_CompactCueRelator(const evc_CompactCueRelator& relatorA)
      : ert_RefCounter(), evc_Relator(relatorA), simMapE(relatorA.simMapE) {}
  explicit evc_CompactCueRelator(const ebs_Object& objectA);
  ~evc_CompactCueRelator() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  // Version 1.00 (number only); text "sim map = " and the map's name,
  // binary the map as int32.
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  evc_Relator& operator=(const evc_Relator& relatorA) override;
  // The map of the cues' correlation, clamped to [0, 1] (0 for an unknown
  // map).
  float sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const override;
  // The template form under this relator's map.
  float sim(const uint32* arr1A, int32 arr1SizeA, const uint32* arr2A,
            int32 arr2SizeA) const override;
  using evc_Relator::sim;

  // Copies the map.
  virtual evc_CompactCueRelator& operator=(const evc_CompactCueRelator& relatorA);

  evc_SimMapType simMap() const { return simMapE; }
  void simMap(evc_SimMapType simMapA) { simMapE = simMapA; }

  // The similarity of two compact-cue templates (sizes in words) under a
  // map; the checksums and class ids are not tested here.
  static float sim(const uint32* arr1A, int32 arr1SizeA, const uint32* arr2A, int32 arr2SizeA,
                   evc_SimMapType simMapA);

 private:
  evc_SimMapType simMapE;
};

// Whether the header of a compact-cue template of wordsA words (its size
// word / 4, within the buffer) describes data that fit: at least the 10
// header words and one data word, bits 2 .. 16, at most 4096 components and
// 11 + floor(bits * size / 32) words.
bool evc_compactLayoutFits(const uint32* arrA, int32 wordsA);

#endif  // VISION_ZENDRIK_LEGACY_EVC_COMPACT_CUE_H_
