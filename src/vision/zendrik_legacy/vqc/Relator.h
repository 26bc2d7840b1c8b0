// The relators of the packed templates: similarities of two templates, as
// objects or as exported word arrays, and the repair of protected ones.
//
// - vqc_Relator (class id 0x423003) compares vqc_Cue templates. The raw
//   similarity is a weighted correlation of the centred values of both
//   templates. For 4-bit values the leading l words keep one weight per
//   value and the trailing n - l words one weight per word; the trailing
//   part is summed in stages (ending n / 2^m, ..., n / 2 words from the
//   start), and a stage whose partial sum stays below its termination
//   threshold ends the comparison early. The raw value is multiplied by the
//   two templates' inv norms, mapped linearly (sim delta + sim factor * x),
//   optionally passed through evc_fastFermi and adjusted for templates of
//   one image.
// - vqc_AdvancedRelator (class id 0x423011) compares vqc_AdvancedCue
//   templates by the same 4-bit similarity (no image-stamp terms) and
//   repairs one flipped bit of a stored protected template.
//
// The trained data is an ebs_ObjectSet: id 0 the weight array (an
// ebs_FloatArr), id 1 the quantum exponent q (ebs_IntObj), id 2 the delta
// term (ebs_FloatObj, needed with apply internal delta). init() derives the
// working weights: every weight raised to unbias exp and rescaled to the
// former mean, then, with a group fraction above 0, the trailing words'
// weights reduced to the weight of each word's first value. init() refuses
// an empty data reference, q outside 1 ... 32 (4 for the protected
// relator), a group fraction outside [0, 1], grouping with q other than 4
// and 32 or more thresholds; a refused init() leaves the relator
// uninitialised. Reading and assignment run init() when the data reference
// holds an object.
//
// Exported arrays are refused unless both hold the 11 header words and the
// n data words the relator reads ("Incorrect cue formet", "Corrupt cue
// data"); a refused comparison diagnoses both templates with isConsistent
// first ("Cue 1 has errors: ...").
//
// Records (number-only versions): vqc_Relator 1.02, one line per parameter
// ("data =", "trm thr arr =", "unbias exp =", "group fraction =", "apply
// internal delta =", "sim factor =", "sim delta =", "logistic map =",
// "image stamp factor =", "image stamp thr =", "cue format id ="); 1.00 has
// neither apply internal delta nor image stamp thr, 1.01 no apply internal
// delta. vqc_AdvancedRelator 1.00, the same first eight keys and "cue format
// id =" in a braced block, keys in any order.
#ifndef VISION_ZENDRIK_LEGACY_VQC_RELATOR_H_
#define VISION_ZENDRIK_LEGACY_VQC_RELATOR_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/evc/Cue.h"

class vqc_AdvancedCue;
class vqc_Cue;

// The working state init() derives from the trained data.
struct vqc_RelatorWeights {
  // Per-value weights of words 0 to l - 1, then one weight per word.
  ebs_FloatArr weightsE;
  int32 quantumExpE = 0;
  int32 valuesPerWordE = 0;
  int32 wordsE = 0;
  int32 ungroupedWordsE = 0;
  float deltaE = 0;

  // The raw similarity of the data words of two templates (each at least
  // wordsE words): with 4-bit values the staged, grouped correlation, else
  // the per-value correlation about the centre of the value range.
  float rawSim(const uint32* aA, const uint32* bA, const ebs_FloatArr& trmThrArrA) const;
};

// The parameters both relators share, and the working state init()
// derives from them.
class vqc_RelatorParams {
 public:
  bool initialized() const { return initializedE; }
  const vqc_RelatorWeights& weights() const { return weightsE; }
  // The raw similarity of data words (at least n each).
  float rawSim(const uint32* aA, const uint32* bA) const;

  // Clears the working state and takes over the parameters of paramsA (its
  // data reference cloned).
  void assignParams(const vqc_RelatorParams& paramsA);
  // The same, moving the data reference of paramsA here.
  void adoptParams(vqc_RelatorParams& paramsA);

  ebs_ObjectRef dataE;
  ebs_FloatArr trmThrArrE;
  float unbiasExpE = 0;
  float groupFractionE = 0;
  bool applyInternalDeltaE = false;
  float simFactorE = 0;
  float simDeltaE = 0;
  bool logisticMapE = false;
  int32 cueFormatIdE = -1;

 protected:
  // Derives the working state once (see the file comment); -1 for
  // requiredQuantumExpA accepts any quantum exponent of 1 ... 32. A refusal
  // raises ert_Error naming functionA and changes nothing.
  void deriveWeights(int32 requiredQuantumExpA, const char* functionA);

 private:
  // Clears the working state, swaps dataA in and copies the other
  // parameters of paramsA.
  void takeParams(ebs_ObjectRef& dataA, const vqc_RelatorParams& paramsA);

  bool initializedE = false;
  vqc_RelatorWeights weightsE;
};

class vqc_Relator : public evc_Relator, public vqc_RelatorParams {
 public:
  vqc_Relator();
  vqc_Relator(const vqc_Relator& relatorA);
  explicit vqc_Relator(const ebs_Object& objectA);
  ~vqc_Relator() override {}

  // Accepts vqc_Relator and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  evc_Relator& operator=(const evc_Relator& relatorA) override;
  // True for vqc_Cue and its derived classes.
  bool cue1(const ebs_ClassId& classIdA) const override;
  bool cue2(const ebs_ClassId& classIdA) const override;
  uint32 cueFormatId() const override { return static_cast<uint32>(cueFormatIdE); }
  bool simIsThreadSafe() const override { return true; }
  // Two vqc_Cue objects, each holding at least n data words.
  float sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const override;
  // Two exported vqc_Cue templates of arr1SizeA and arr2SizeA words.
  float sim(const uint32* arr1A, int32 arr1SizeA, const uint32* arr2A,
            int32 arr2SizeA) const override;
  uint32 imageStamp(const evc_Cue& cueA) const override;
  uint32 imageStamp(const uint32* arrA, int32 arrSizeA) const override;
  // The self-test of an exported template (trusting its size word); the
  // findings replace the report's text. Never reads before templatePtrA.
  bool isConsistent(const void* templatePtrA, ebs_String* reportPtrA) const override;

  // Clears the working state, copies the parameters and runs init() when
  // the data reference holds an object.
  virtual vqc_Relator& operator=(const vqc_Relator& relatorA);

  // Derives the working state once (see the file comment).
  void init();
  using vqc_RelatorParams::rawSim;
  // The raw similarity of two templates' data; the relator must be
  // initialised and each template hold n data words.
  float rawSim(const vqc_Cue& cue1A, const vqc_Cue& cue2A) const;

  float imageStampFactorE;
  float imageStampThrE;
};

class vqc_AdvancedRelator : public evc_Relator, public vqc_RelatorParams {
 public:
  vqc_AdvancedRelator();
  vqc_AdvancedRelator(const vqc_AdvancedRelator& relatorA);
  explicit vqc_AdvancedRelator(const ebs_Object& objectA);
  ~vqc_AdvancedRelator() override {}

  // Copies a vqc_AdvancedRelator; takes over the parameters of a
  // vqc_Relator (without its image-stamp terms).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  evc_Relator& operator=(const evc_Relator& relatorA) override;
  uint32 cueFormatId() const override { return static_cast<uint32>(cueFormatIdE); }
  bool simIsThreadSafe() const override { return true; }
  // Two vqc_AdvancedCue objects, compared as their exported arrays.
  float sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const override;
  float sim(const uint32* arr1A, int32 arr1SizeA, const uint32* arr2A,
            int32 arr2SizeA) const override;
  // Repairs one flipped bit of a protected template of sizeA bytes through
  // its parity pair; returns 0 (sound), 1 (repaired, checksum verified),
  // 2 (not repairable; the words are left as they were), 3 (located word
  // outside), 4 (size not a multiple of 4), 5 (fewer than 11 words), 6
  // (more than 100000 words) or 7 (not a protected template). A null
  // template raises ert_Error.
  int32 repair(void* templatePtrA, int32 sizeA) const override;
  // The same with the size from word 0, which must agree with the value
  // count of word 7 (else 2).
  int32 repair(void* templatePtrA) const override;
  bool isConsistent(const void* templatePtrA, ebs_String* reportPtrA) const override;

  virtual vqc_AdvancedRelator& operator=(const vqc_AdvancedRelator& relatorA);

  void init();
  using vqc_RelatorParams::rawSim;
  // The raw similarity of the templates' data words (from word 11); each
  // template must hold n data words.
  float rawSim(const vqc_AdvancedCue& cue1A, const vqc_AdvancedCue& cue2A) const;
};

#endif  // VISION_ZENDRIK_LEGACY_VQC_RELATOR_H_
