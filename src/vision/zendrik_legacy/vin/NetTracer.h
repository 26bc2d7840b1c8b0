// vin_NetTracer (class id 0x432020): the regression tracer. It cuts a patch
// of the network's field size around the way point (turned by the way
// point's roll and zoomed by its log scale when warp input is set), runs its
// network (float or int8, held or named in a shared set; see TracerParts.h)
// and reads chosen elements of the output vector (after the optional vec
// map): an activity increment judged against rej thr, a displacement added
// to the position, a log scale and roll (increments with warp input, else
// values), a tilt and a pan, and a cosine of the roll. A displacement longer
// than trans limit, a log scale or roll output beyond its limit, or a cosine
// below cos roll limit rejects the way point (negative limits: none); a
// rejecting step still writes every field it reaches. The stage grows when
// the way point stays accepted.
//
// Output indices are -1 (unused) or must address the output vector; others
// are refused (at read, or before use). Scratch maps come from the way
// point's value stack and are popped again on every return.
//
// Record: class header, version "1.00" (number only), then in text "{", one
// line per field ("warp input =     " ... "cos roll limit = ", keys in any
// order, each optional) and "}"; binary warp input (1 byte), net, vec map,
// ref graph ref, specs ref (references), the seven int32 indices (act, x, y,
// l scale, roll, tilt, pan), rej thr, trans limit, l scale limit, roll limit
// (floats), cos roll index (int32) and cos roll limit (float).
#ifndef VISION_ZENDRIK_LEGACY_VIN_NET_TRACER_H_
#define VISION_ZENDRIK_LEGACY_VIN_NET_TRACER_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/vin/TracerParts.h"
#include "vision/zendrik_legacy/vlf/Tracer.h"

class vin_NetTracer : public vlf_Tracer {
 public:
  vin_NetTracer();
  vin_NetTracer(const vin_NetTracer& tracerA);
  explicit vin_NetTracer(const ebs_Object& objectA);
  ~vin_NetTracer() override {}

  // Accepts vin_NetTracer and its derived classes; another class leaves the
  // tracer unchanged.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Releases the network: evaluate reports "missing network" until one is
  // read or assigned again.
  void free() override;

  vlf_Tracer& operator=(const vlf_Tracer& tracerA) override;
  // The object of ref graph ref or specs ref; ert_Error when it is empty.
  void getRefGraph(egp_SpatialGraph& graphA) const override;
  void getSpecs(vlf_Specs& specsA) const override;
  // The network's field area; 0 x 0 while the network is not bound or of
  // another class; ert_Error when net holds nothing.
  vlf_PatchSize sampleSize() const override;
  using vlf_Tracer::refGraph;
  using vlf_Tracer::specs;
  // Store a copy.
  void specs(const vlf_Specs& specsA) override;
  void refGraph(const egp_SpatialGraph& graphA) override;
  int32 evaluate(const eim_ByteImage& imageA, vlf_WayPoint& wayPointA) const override;
  void registerShared(const ebs_Object& sharedA) override;
  void clearShared(const ebs_Object& sharedA) override;

  // Copies every streamed field (objects cloned), then update().
  virtual vin_NetTracer& operator=(const vin_NetTracer& tracerA);

  // Binds the network held by net (none for a name).
  void update();
  // The network input of size sizeA around the way point.
  vin_Image& createImage(const eim_ByteImage& imageA, const vlf_WayPoint& wayPointA,
                         const vin_ImageSize& sizeA, vin_Image& outA) const;
  vin_Int8Image& createImage(const eim_ByteImage& imageA, const vlf_WayPoint& wayPointA,
                             const vin_ImageSize& sizeA, vin_Int8Image& outA) const;

  template <class Tracer, class Field>
  static void fieldsOf(Tracer& tracerA, Field fieldA) {
    fieldA("warp input =     ", tracerA.warpInputE);
    fieldA("net =            ", tracerA.netE);
    fieldA("vec map =        ", tracerA.vecMapE);
    fieldA("ref graph ref =  ", tracerA.refGraphRefE);
    fieldA("specs ref =      ", tracerA.specsRefE);
    fieldA("act index =      ", tracerA.indexArrE[0]);
    fieldA("x index =        ", tracerA.indexArrE[1]);
    fieldA("y index =        ", tracerA.indexArrE[2]);
    fieldA("l scale index =  ", tracerA.indexArrE[3]);
    fieldA("roll index =     ", tracerA.indexArrE[4]);
    fieldA("tilt index =     ", tracerA.indexArrE[5]);
    fieldA("pan index =      ", tracerA.indexArrE[6]);
    fieldA("rej thr =        ", tracerA.rejThrE);
    fieldA("trans limit =    ", tracerA.transLimitE);
    fieldA("l scale limit =  ", tracerA.lScaleLimitE);
    fieldA("roll limit =     ", tracerA.rollLimitE);
    fieldA("cos roll index = ", tracerA.indexArrE[7]);
    fieldA("cos roll limit = ", tracerA.cosRollLimitE);
  }

  // Positions of the output indices in indexArrE.
  enum { ACT, X, Y, L_SCALE, ROLL, TILT, PAN, COS_ROLL, INDICES };

  bool warpInputE;
  ebs_ObjectRef netE;
  ebs_ObjectRef vecMapE;
  ebs_ObjectRef refGraphRefE;
  ebs_ObjectRef specsRefE;
  int32 indexArrE[INDICES];
  float rejThrE;
  float transLimitE;
  float lScaleLimitE;
  float rollLimitE;
  float cosRollLimitE;

 private:
  vin_NetBinding bindingE;
};

#endif  // VISION_ZENDRIK_LEGACY_VIN_NET_TRACER_H_
