// vqc_Quantizer (class id 0x423004): turns a float feature vector into a
// packed template (vqc_Cue). The vector is first mapped by the optional
// "vec map" (an ets_VectorMap); template value k is then the level of
// element "idx arr"[k] among its own 2^e - 1 ascending thresholds ("thr
// arr" from k * (2^e - 1) on), e = "qtm exp" bits per value, found by
// binary search: the number of thresholds the element reaches.
//
// Record (version 1.00, number only): text "vec map = " (a reference),
// "qtm exp = ", "idx arr = ", "thr arr = " (array records), one a line;
// binary the same values in the same order. A record is not checked; map
// refuses what does not fit.
//
// map rewrites a work vector although it is const: one caller at a time.
#ifndef VISION_ZENDRIK_LEGACY_VQC_QUANTIZER_H_
#define VISION_ZENDRIK_LEGACY_VQC_QUANTIZER_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"
#include "vision/zendrik_legacy/vqc/Cue.h"

class vqc_Quantizer : public ebs_Object {
 public:
  vqc_Quantizer() : qtmExpE(0) {}
  vqc_Quantizer(const vqc_Quantizer& quantizerA);
  explicit vqc_Quantizer(const ebs_Object& objectA);
  ~vqc_Quantizer() override {}

  // Accepts vqc_Quantizer and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vqc_Quantizer (or derived class); parameters not compared.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // Copies the parameters (the vector map as a clone), not the work vector.
  virtual vqc_Quantizer& operator=(const vqc_Quantizer& quantizerA);
  // Fills cueA: bits e, pack size 32 / e, one value per index (format id,
  // inv norm and image stamp are left alone). An empty mapped vector gives
  // zero values. "qtm exp" outside 1 .. 16 raises ert_Error before the cue
  // is touched; a vector map of another class, an index outside the mapped
  // vector and too few thresholds raise it with the cue sized to zero
  // values. Errors of the map pass through.
  virtual void map(const ets_FloatVec& vecA, vqc_Cue& cueA) const;

  // The level of xA among the 2^expA - 1 ascending thresholds at thrA: the
  // number of them at or below xA (a NaN reaches all). expA must lie in
  // 1 .. 16, else ert_Error.
  static int32 qtm(float xA, const float* thrA, int32 expA);
  // A new template filled by map.
  vqc_Cue operator()(const ets_FloatVec& vecA) const;

  // Sets the parameters (the vector map held as a clone; null: none).
  void init(const ebs_Object* vecMapA, int32 qtmExpA, const ebs_IntArr& idxArrA,
            const ebs_FloatArr& thrArrA);

 private:
  ebs_ObjectRef vecMapE;
  int32 qtmExpE;
  ebs_IntArr idxArrE;
  ebs_FloatArr thrArrE;

  mutable ets_FloatVec workE;
};

#endif  // VISION_ZENDRIK_LEGACY_VQC_QUANTIZER_H_
