// vin_TracerSequence (class id 0x432021): a tracer made of other tracers.
// evaluate runs the members one after the other on the same way point and
// stops after the first whose status is not 0; initTiling, registerShared
// and clearShared pass the call to every member in order. The sequence owns
// its members and the shared data (normally an ebs_ObjectSSet of networks
// keyed by name), which reading and assignment hand to every member, so
// that members naming a shared network find it. The patch size, reference
// graph and specs of the group are the sequence's own.
//
// Record: class header, version "1.01" (number only), then in text "{",
// "tracer arr =    ", "ref graph ref = ", "specs ref =     ", "sample size =   "
// and "shared data =   " (keys tried in that order, each optional) and "}";
// binary the same values in order, shared data only from version 1.01 on.
// Every element of tracer arr must hold a vlf_Tracer: a record with an
// empty element or another class is refused.
#ifndef VISION_ZENDRIK_LEGACY_VIN_TRACER_SEQUENCE_H_
#define VISION_ZENDRIK_LEGACY_VIN_TRACER_SEQUENCE_H_

#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/vlf/Tracer.h"

class vin_TracerSequence : public vlf_Tracer {
 public:
  vin_TracerSequence() {}
  vin_TracerSequence(const vin_TracerSequence& sequenceA);
  explicit vin_TracerSequence(const ebs_Object& objectA);
  // Releases the shared data before the members.
  ~vin_TracerSequence() override;

  // Accepts vin_TracerSequence and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Releases the members and the ref graph and specs references; sample
  // size and shared data stay.
  void free() override;

  vlf_Tracer& operator=(const vlf_Tracer& tracerA) override;
  // The object of ref graph ref or specs ref; ert_Error when it is empty.
  void getRefGraph(egp_SpatialGraph& graphA) const override;
  void getSpecs(vlf_Specs& specsA) const override;
  vlf_PatchSize sampleSize() const override { return sampleSizeE; }
  // Returns the way point's status; with no members it is left unchanged.
  // A member's error passes through and the members after it do not run.
  int32 evaluate(const eim_ByteImage& imageA, vlf_WayPoint& wayPointA) const override;
  void initTiling(const eim_ByteImage& imageA, int32 x0A, int32 y0A, int32 xStepA, int32 yStepA,
                  int32 xStepsA, int32 yStepsA) override;
  void registerShared(const ebs_Object& sharedA) override;
  void clearShared(const ebs_Object& sharedA) override;

  // Copies every field (objects cloned), then update().
  virtual vin_TracerSequence& operator=(const vin_TracerSequence& sequenceA);

  // Hands the shared data, when it holds an object, to every member.
  void update();
  // The members, each checked to be a vlf_Tracer; then update().
  void init(const ebs_ObjectArr& tracerArrA);
  int32 size() const { return tracerArrE.size(); }
  const vlf_Tracer& tracer(int32 indexA) const;

  template <class Sequence, class Field>
  static void fieldsOf(Sequence& sequenceA, Field fieldA) {
    fieldA("tracer arr =    ", sequenceA.tracerArrE);
    fieldA("ref graph ref = ", sequenceA.refGraphRefE);
    fieldA("specs ref =     ", sequenceA.specsRefE);
    fieldA("sample size =   ", sequenceA.sampleSizeE);
    fieldA("shared data =   ", sequenceA.sharedDataE, 101);
  }

  ebs_ObjectRef refGraphRefE;
  ebs_ObjectRef specsRefE;
  vlf_PatchSize sampleSizeE;
  ebs_ObjectRef sharedDataE;

 private:
  vlf_Tracer& member(int32 indexA) const;

  ebs_ObjectArr tracerArrE;
};

#endif  // VISION_ZENDRIK_LEGACY_VIN_TRACER_SEQUENCE_H_
