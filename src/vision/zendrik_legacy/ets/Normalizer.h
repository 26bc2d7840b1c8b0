// ets_Normalizer (class id 0x102A): the vector map that scales its input to
// unit length (a zero vector stays zero). It has no parameters; model files
// use it as a step of map chains.
//
// Record after the class header: the version "1.00" alone on its line
// (binary int32 100).
#ifndef VISION_ZENDRIK_LEGACY_ETS_NORMALIZER_H_
#define VISION_ZENDRIK_LEGACY_ETS_NORMALIZER_H_

#include "vision/zendrik_legacy/ets/VectorMap.h"

class ets_Normalizer : public ets_VectorMap {
 public:
  ets_Normalizer() {}
  ets_Normalizer(const ets_Normalizer& normalizerA)
      : ert_RefCounter(), ets_VectorMap(normalizerA) {}
  explicit ets_Normalizer(const ebs_Object& objectA);
  ~ets_Normalizer() override {}
  void rawInit() {}

  virtual ets_Normalizer& operator=(const ets_Normalizer& normalizerA);
  // Accepts ets_Normalizer and the classes derived from it.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  ets_VectorMap& operator=(const ets_VectorMap& mapA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  using ets_VectorMap::map;
  // outA becomes inA scaled by 1/sqrt of its float dot product.
  const ets_VectorMap& map(const ets_FloatVec& inA, ets_FloatVec& outA) const override;
};

#endif  // VISION_ZENDRIK_LEGACY_ETS_NORMALIZER_H_
