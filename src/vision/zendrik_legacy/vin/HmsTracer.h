// vin_HmsTracer (class id 0x432025): the heat-map tracer. Its network
// answers with heat maps: every row of the result map is read out as one
// coordinate in [-1, 1] by a thresholded centre of mass (estimate), each
// coordinate is scaled by diag and shifted by offs, and the entries of net
// row idx arr say which coordinate moves x, moves y, sets (or, with warp
// input, increments) the log scale and the roll, and sets pan and tilt. The
// total heat times wpa scl is added to the activity; the way point is
// accepted while the activity exceeds rej thr. There are no step limits.
//
// The patch is the image area f area (0 = the network's field size) around
// the way point, resampled to the field size; pixels outside the image
// repeat the nearest edge pixel. diag and offs, when given, hold at least
// one value per read-out row, and the entries of net row idx arr are -1 or
// a row: others are refused (at read, or before use).
//
// Record: class header, version "1.02" (number only), then in text "{", one
// line per field ("warp input =      " ... "f area =          ",
// "filter warp coord adjust = "; keys in any order, each optional) and "}";
// binary warp input (1 byte), net, one act, zero act, ground act, wpa scl,
// ref graph ref, specs ref, diag, offs, net row idx arr, rej thr, f area
// (from 1.01 on) and filter warp coord adjust (1 byte, from 1.02 on).
#ifndef VISION_ZENDRIK_LEGACY_VIN_HMS_TRACER_H_
#define VISION_ZENDRIK_LEGACY_VIN_HMS_TRACER_H_

#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/vin/TracerParts.h"
#include "vision/zendrik_legacy/vlf/Tracer.h"

// The heat step that the heat-map tracers share: v[i] *= diag[i] and then
// += offs[i] (each when given; a vector longer than diag or offs is refused
// naming functionA); activity += total * wpa scl (in double); status 0 when
// the activity exceeds rej thr, else -1; confidence += activity / rej thr
// (rej thr > 0) or 1; stage + 1 when accepted. Returns the status.
int32 vin_heatStep(vlf_WayPoint& wayPointA, ets_FloatVec& vecA, double totalA,
                   const ets_FloatVec& diagA, const ets_FloatVec& offsA, float wpaSclA,
                   float rejThrA, const char* functionA);

class vin_HmsTracer : public vlf_Tracer {
 public:
  vin_HmsTracer();
  vin_HmsTracer(const vin_HmsTracer& tracerA);
  explicit vin_HmsTracer(const ebs_Object& objectA);
  ~vin_HmsTracer() override {}

  // Accepts vin_HmsTracer and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Keeps everything (the network stays).
  void free() override {}

  vlf_Tracer& operator=(const vlf_Tracer& tracerA) override;
  int32 evaluate(const eim_ByteImage& imageA, vlf_WayPoint& wayPointA) const override;
  void registerShared(const ebs_Object& sharedA) override;
  void clearShared(const ebs_Object& sharedA) override;

  virtual vin_HmsTracer& operator=(const vin_HmsTracer& tracerA);

  void update();
  vin_Image& createImage(const eim_ByteImage& imageA, const vlf_WayPoint& wayPointA,
                         const vin_ImageSize& sizeA, vin_Image& outA) const;
  vin_Int8Image& createImage(const eim_ByteImage& imageA, const vlf_WayPoint& wayPointA,
                             const vin_ImageSize& sizeA, vin_Int8Image& outA) const;

  // The heat-map read-out: outA[r] is the centre of mass of row r over
  // column coordinates spanning [-1, 1] (0 for a single column) of the heat
  // max(0, value - zeroAct), with groundAct added to the row's mass at 0;
  // the result is the summed mass of all rows.
  static double estimate(const vin_Image& mapA, float zeroActA, float groundActA,
                         ets_FloatVec& outA);
  static double estimate(const vin_Int8Image& mapA, float zeroActA, float groundActA,
                         ets_FloatVec& outA);

  template <class Tracer, class Field>
  static void fieldsOf(Tracer& tracerA, Field fieldA) {
    fieldA("warp input =      ", tracerA.warpInputE);
    fieldA("net =             ", tracerA.netE);
    fieldA("one act =         ", tracerA.oneActE);
    fieldA("zero act =        ", tracerA.zeroActE);
    fieldA("ground act =      ", tracerA.groundActE);
    fieldA("wpa scl =         ", tracerA.wpaSclE);
    fieldA("ref graph ref =   ", tracerA.refGraphRefE);
    fieldA("specs ref =       ", tracerA.specsRefE);
    fieldA("diag =            ", tracerA.diagE);
    fieldA("offs =            ", tracerA.offsE);
    fieldA("net row idx arr = ", tracerA.netRowIdxArrE);
    fieldA("rej thr =         ", tracerA.rejThrE);
    fieldA("f area =          ", tracerA.fAreaE, 101);
    fieldA("filter warp coord adjust = ", tracerA.filterWarpCoordAdjustE, 102);
  }

  bool warpInputE;
  ebs_ObjectRef netE;
  float oneActE;
  float zeroActE;
  float groundActE;
  float wpaSclE;
  ebs_ObjectRef refGraphRefE;
  ebs_ObjectRef specsRefE;
  ets_FloatVec diagE;
  ets_FloatVec offsE;
  ebs_IntArr netRowIdxArrE;
  float rejThrE;
  vin_ImageSize fAreaE;
  bool filterWarpCoordAdjustE;

 private:
  vin_PatchCut cut(const vin_ImageSize& sizeA) const;

  vin_NetBinding bindingE;
};

#endif  // VISION_ZENDRIK_LEGACY_VIN_HMS_TRACER_H_
