// Templates held as exported words, and their relator.
//
// - vcv_SdkCue (0x42E008): one template in its exported form (uint32
//   words, word 0 the size in bytes, word 3 the format id). It owns a copy
//   of the words or borrows a buffer that its creator keeps alive, so that
//   templates stored elsewhere can be compared without copying them.
// - vcv_SdkCueRelator (0x42E009): relates two such templates by handing
//   their words to the relator it holds.
//
// Records (short version header 100): text "{", "data = " and the owned
// words (an ebs_IntArr), "}" (a borrowing cue writes an empty array);
// binary the array. The relator: "{", "relator ref = " and the reference,
// "}"; binary the reference.
#ifndef VISION_ZENDRIK_LEGACY_VCV_SDK_CUE_H_
#define VISION_ZENDRIK_LEGACY_VCV_SDK_CUE_H_

#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/evc/Cue.h"

class vcv_SdkCue : public evc_Cue {
 public:
  vcv_SdkCue() {}
  // create(dataA, copyA).
  vcv_SdkCue(const void* dataA, bool copyA);
  vcv_SdkCue(const vcv_SdkCue& cueA);
  explicit vcv_SdkCue(const ebs_Object& objectA);
  ~vcv_SdkCue() override {}

  // Takes a vcv_SdkCue, an evc_ExtCue's template (verified) or any other
  // cue's exported words; the result owns its words.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  // The words must be empty or a template whose size word fits them (else a
  // parse error, nothing changed).
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  evc_Cue& operator=(const evc_Cue& cueA) override;
  // Word 3, or 0xFFFFFFFF without data or for a template of fewer words.
  uint32 formatId() const override;
  float score() const override { return -1.0f; }
  using evc_Cue::score;
  // Word 0 / 4, or 0 without data.
  int32 exportArrSize() const override;
  // -1 when the capacity is too small (nothing copied).
  int32 exportArr(uint32* arrA, int32 arrSizeA) const override;
  // Copies word 0 / 4 words (no checksum test); -1 when they exceed the
  // capacity or the size word is below 4.
  int32 importArr(const uint32* arrA, int32 arrSizeA) override;

  // A borrowed cue is copied through create with copy (and so verified).
  virtual vcv_SdkCue& operator=(const vcv_SdkCue& cueA);

  // With copy: the template must pass evc_consistent and is copied.
  // Without: the buffer is borrowed unverified but for its size word (4 to
  // 0x3FFFF bytes, else ert_Error); a null buffer empties the cue.
  void create(const void* dataPtrA, bool copyA);
  // The first word of the template, or null.
  const uint32* dataPtr() const { return dataPtrE; }
  bool owning() const { return dataPtrE != nullptr && dataE.size() > 0; }

 private:
  void own(const char* functionA);

  ebs_IntArr dataE;
  const uint32* dataPtrE = nullptr;
};

class vcv_SdkCueRelator : public evc_Relator {
 public:
  vcv_SdkCueRelator() {}
  vcv_SdkCueRelator(const vcv_SdkCueRelator& relatorA);
  explicit vcv_SdkCueRelator(const ebs_Object& objectA);
  ~vcv_SdkCueRelator() override {}

  // Takes a vcv_SdkCueRelator (its relator), an evc_ExtRelator (a clone of
  // the relator it holds) or any other relator (a clone of it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  // The reference must be NULL or hold an evc_Relator (else a parse error).
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  evc_Relator& operator=(const evc_Relator& relatorA) override;
  // vcv_SdkCue and its derived classes.
  bool cue1(const ebs_ClassId& classIdA) const override;
  bool cue2(const ebs_ClassId& classIdA) const override;
  // The forwarding operations raise ert_Error without a held relator.
  const evc_Clusterer* clustererPtr() const override;
  const evc_ClusterRelator* clusterRelatorPtr() const override;
  bool simIsThreadSafe() const override;
  // Both cues must be of class vcv_SdkCue and hold a template.
  float sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const override;
  float sim(const uint32* arr1A, int32 arr1SizeA, const uint32* arr2A,
            int32 arr2SizeA) const override;
  uint32 imageStamp(const evc_Cue& cueA) const override;
  uint32 imageStamp(const uint32* arrA, int32 arrSizeA) const override;
  int32 repair(void* templatePtrA, int32 sizeA) const override;
  int32 repair(void* templatePtrA) const override;
  bool isConsistent(const void* templatePtrA, ebs_String* reportPtrA) const override;
  // The held relator's answer, false without one; setParent does nothing
  // without one.
  bool needsParent() const override;
  void setParent(const ebs_Object* parentA) override;

  virtual vcv_SdkCueRelator& operator=(const vcv_SdkCueRelator& relatorA);

  const ebs_ObjectRef& relatorRef() const { return relatorRefE; }

 private:
  const evc_Relator* held() const;
  const evc_Relator& heldFor(const char* functionA) const;

  ebs_ObjectRef relatorRefE;
};

#endif  // VISION_ZENDRIK_LEGACY_VCV_SDK_CUE_H_
