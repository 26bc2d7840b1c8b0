// vfr_LiveCheckModule (class 0x401016): rates the liveness of one face over
// its frames.
//
// Each run normalises the carrier's face into a square work image (the
// reference graph scaled about its centre, the face aligned onto it and the
// reference laid onto the face's landmarks, the image optionally equalised),
// takes the unit-length vector of the Gabor magnitudes at the reference
// nodes, and stores the images of that vector under the two analyzers
// (vector maps with ids 0 and 1 of the analyzer set) in two ring buffers of
// bufSizeE frames. From the bufSizeE-th frame after construction, reading or
// "reset" on, the confidence is 1 / (1 + exp(-(s0 - s1) fermiFactorE)) with
// s0 and s1 the spreads of the two buffers (variance()); before that, and
// without an analyzer set, it is 0. Frames of a new face need "reset".
//
// Record after the module base: the version 1.01 alone, then "ref graph =",
// "scale factor =", "work width =", "hist equalization =", "gabor param ="
// (with the parameter record), "analyzer ref =", "buf size =", "fermi factor
// ="; 1.00 ends after "buf size =". A reference graph that is not an
// egp_SpatialGraph, an analyzer set that is not an ebs_ObjectSet or holds
// something other than a vector map under id 0 or 1, and a buffer size
// below 2 are refused, leaving the configuration as it was.
#ifndef VISION_ZENDRIK_LEGACY_VFR_LIVE_CHECK_MODULE_H_
#define VISION_ZENDRIK_LEGACY_VFR_LIVE_CHECK_MODULE_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/egc/APhCueArr.h"
#include "vision/zendrik_legacy/egc/APhSpcCueImg.h"
#include "vision/zendrik_legacy/egc/GaborParam.h"
#include "vision/zendrik_legacy/epi/Module.h"
#include "vision/zendrik_legacy/ets/FloatVecArr.h"
#include "vision/zendrik_legacy/ets/VectorMap.h"
#include "vision/zendrik_legacy/vfr/FaceFrame.h"

class vfr_LiveCheckModule : public epi_Module {
 public:
  vfr_LiveCheckModule();
  vfr_LiveCheckModule(const vfr_LiveCheckModule& moduleA);
  explicit vfr_LiveCheckModule(const ebs_Object& objectA);
  ~vfr_LiveCheckModule() override {}

  // Accepts vfr_LiveCheckModule (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  epi_Module& operator=(const epi_Module& moduleA) override;
  // The configuration, not the buffers.
  virtual vfr_LiveCheckModule& operator=(const vfr_LiveCheckModule& moduleA);
  // The same class.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void collectivate() override;
  void free() override { epi_Module::free(); }

  void inProcess() const override;
  // The buffers refill before the next score.
  void reset() const override;
  using epi_Module::execute;
  // "reset" (the argument is ignored).
  ebs_ObjectPtr execute(const ebs_String& commandA, const ebs_ObjectList& argumentsA) override;
  const void* execute(const ebs_String& commandA, const void* argPtrA) override;
  bool executes(const ebs_String& commandA) const override;

  // Σ |v_i - mean|² / (n - 1) over the n vectors (n >= 2).
  static float variance(const ets_FloatVecArr& bufferA);

  ebs_ObjectRef refGraphE;
  float scaleFactorE;
  int32 workWidthE;
  bool histEqualizationE;
  egc_GaborParam gaborParamE;
  ebs_ObjectRef analyzerRefE;
  int32 bufSizeE;
  float fermiFactorE;

 private:
  void init() const;
  // Analyzer idA of the set, checked to be a vector map (functionA names
  // the refusal).
  const ets_VectorMap& analyzer(int32 idA, const char* functionA) const;
  void checkSettings(const char* functionA) const;

  mutable bool initializedE;
  mutable vfr_FaceFrame frameE;
  mutable egc_APhSpcCueImg cueImageE;
  mutable egc_APhHomCueArr cuesE;
  mutable ets_FloatVec featureVecE;
  mutable ets_FloatVecArr firstBufferE;
  mutable ets_FloatVecArr secondBufferE;
  mutable int32 frameCountE;
};

#endif  // VISION_ZENDRIK_LEGACY_VFR_LIVE_CHECK_MODULE_H_
