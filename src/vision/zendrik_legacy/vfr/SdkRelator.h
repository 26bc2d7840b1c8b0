// Relators that wrap another relator.
//
// - vfr_SdkRelator (0x401036): the object that relator module files hold for
//   the toolkit's relator handle: the relator that compares templates, the
//   clusterer that groups them and the cluster relator that compares groups.
//   Every relator operation but repair goes to the held relator; the
//   clusterer and cluster relator are handed out by clustererPtr() and
//   clusterRelatorPtr(). Without a held relator needsParent() and
//   simIsThreadSafe() answer false, setParent() does nothing and the other
//   forwarded operations raise ert_Error.
// - vfr_ScalarMapRelator (0x40102A): turns the difference vector of two cues
//   (from its relator, or the first cue's own) into a similarity through a
//   trained scalar map; without a map it takes the similarity of its relator
//   (or of the first cue). The result is (raw + sim offset) x sim factor.
//
// Records (short version header): vfr_SdkRelator 1.00, text "relator ref =
// ", "clusterer ref = ", "cluster relator ref = " (keys padded to 22
// characters), binary the three references; the references must be empty
// or hold a relator, a clusterer and a cluster relator. vfr_ScalarMapRelator
// 1.01, text "relator = ", "scl map = " (references, empty or a relator and
// a scalar map), "sim offset = ", "sim factor = " (floats), binary the same
// in this order; a record of version 1.00 ends after the map.
#ifndef VISION_ZENDRIK_LEGACY_VFR_SDK_RELATOR_H_
#define VISION_ZENDRIK_LEGACY_VFR_SDK_RELATOR_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"
#include "vision/zendrik_legacy/evc/Cue.h"

class vfr_SdkRelator : public evc_Relator {
 public:
  vfr_SdkRelator() {}
  vfr_SdkRelator(const vfr_SdkRelator& relatorA);
  explicit vfr_SdkRelator(const ebs_Object& objectA);
  ~vfr_SdkRelator() override {}

  // Accepts vfr_SdkRelator (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  evc_Relator& operator=(const evc_Relator& relatorA) override;
  bool cue1(const ebs_ClassId& classIdA) const override;
  bool cue2(const ebs_ClassId& classIdA) const override;
  // The objects of clusterer ref and cluster relator ref, or null.
  const evc_Clusterer* clustererPtr() const override;
  const evc_ClusterRelator* clusterRelatorPtr() const override;
  uint32 cueFormatId() const override;
  bool simIsThreadSafe() const override;
  float sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const override;
  float disp(const evc_Cue& cue1A, const evc_Cue& cue2A, ets_Float2DVec& vecA) const override;
  float sim(const uint32* arr1A, int32 arr1SizeA, const uint32* arr2A,
            int32 arr2SizeA) const override;
  void vec(const evc_Cue& cue1A, const evc_Cue& cue2A, ets_FloatVec& vecA) const override;
  uint32 imageStamp(const evc_Cue& cueA) const override;
  uint32 imageStamp(const uint32* arrA, int32 arrSizeA) const override;
  bool isConsistent(const void* templatePtrA, ebs_String* reportPtrA) const override;
  bool needsParent() const override;
  void setParent(const ebs_Object* parentA) override;

  // The three references (cloned).
  virtual vfr_SdkRelator& operator=(const vfr_SdkRelator& relatorA);

  ebs_ObjectRef relatorRefE;
  ebs_ObjectRef clustererRefE;
  ebs_ObjectRef clusterRelatorRefE;

 private:
  // The held relator, or null.
  evc_Relator* held() const;
  // The held relator; none raises ert_Error naming functionA.
  const evc_Relator& heldFor(const char* functionA) const;
};

class vfr_ScalarMapRelator : public evc_Relator {
 public:
  vfr_ScalarMapRelator() : simOffsetE(0.0f), simFactorE(1.0f) {}
  vfr_ScalarMapRelator(const vfr_ScalarMapRelator& relatorA);
  explicit vfr_ScalarMapRelator(const ebs_Object& objectA);
  ~vfr_ScalarMapRelator() override {}

  // Accepts vfr_ScalarMapRelator (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  evc_Relator& operator=(const evc_Relator& relatorA) override;
  // Writes the work vector: one caller at a time.
  float sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const override;
  using evc_Relator::sim;

  // Both references (cloned) and both numbers; not the work vector.
  virtual vfr_ScalarMapRelator& operator=(const vfr_ScalarMapRelator& relatorA);

  ebs_ObjectRef relatorE;
  ebs_ObjectRef sclMapE;
  float simOffsetE;
  float simFactorE;

 private:
  mutable ets_FloatVec workVecE;
};

#endif  // VISION_ZENDRIK_LEGACY_VFR_SDK_RELATOR_H_
