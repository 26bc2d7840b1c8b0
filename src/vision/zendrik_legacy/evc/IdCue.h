// Small cues that adapt other things to the cue interface:
//
// - evc_IdCue (0x15009): a cue with an integer identity (the person a
//   gallery template belongs to) that forwards every comparison to the cue
//   it holds. Record: version header "evc_IdCue version = 1.00", then "id =
//   " and "cue collection ref = " with the held cue's reference.
// - evc_ObjectCue (0x15012): wraps any legacy object so that it can sit in
//   a cue collection; it cannot be compared. Record: version 1.00 (number
//   only), "obj ref = " and the reference.
// - evc_ExtCue (0x15014) and evc_ExtRelator (0x15015): let a caller outside
//   the library run clusterers and searchers on raw templates. The cue only
//   points at the caller's template; the relator compares through the
//   caller's callback or a relator the caller holds. Neither owns nor
//   streams what it points at (records: version 1.00, number only, no
//   fields); a copy of an external cue points at nothing.
#ifndef VISION_ZENDRIK_LEGACY_EVC_ID_CUE_H_
#define VISION_ZENDRIK_LEGACY_EVC_ID_CUE_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/evc/Cue.h"

class evc_IdCue : public evc_Cue {
 public:
  evc_IdCue() : idE(0) {}
  evc_IdCue(const evc_IdCue& cueA);
  explicit evc_IdCue(const ebs_Object& objectA);
  ~evc_IdCue() override {}

  // From an evc_IdCue the id and a clone of its cue; from any other cue a
  // clone of it as the held cue (the id stays).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  evc_Cue& operator=(const evc_Cue& cueA) override;
  // The held cue's answers (a held cue is required, else ert_Error).
  uint32 formatId() const override;
  float sim(const evc_Cue& cueA) const override;
  using evc_Cue::sim;
  float disp(const evc_Cue& cueA, ets_Float2DVec& vecA) const override;
  ebs_ObjectPtr createTrafo(int32 precisionA) const override;

  // The id and a clone of the other's held cue.
  virtual evc_IdCue& operator=(const evc_IdCue& cueA);

  int32 id() const { return idE; }
  void id(int32 idA) { idE = idA; }
  // A new object of the class (a cue class) becomes the held cue.
  evc_Cue& create(const ebs_ClassId& classIdA);
  // The held cue.
  const evc_Cue& cue() const;
  const ebs_ObjectRef& cueRef() const { return cueE; }

 private:
  int32 idE;
  ebs_ObjectRef cueE;
};

class evc_ObjectCue : public evc_Cue {
 public:
  evc_ObjectCue() {}
  evc_ObjectCue(const evc_ObjectCue& cueA);
  explicit evc_ObjectCue(const ebs_Object& objectA);
  ~evc_ObjectCue() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  evc_Cue& operator=(const evc_Cue& cueA) override;
  // A clone of the other's object.
  virtual evc_ObjectCue& operator=(const evc_ObjectCue& cueA);

  const ebs_ObjectRef& objRef() const { return objE; }
  ebs_ObjectRef& objRef() { return objE; }

 private:
  ebs_ObjectRef objE;
};

class evc_ExtCue : public evc_Cue {
 public:
  evc_ExtCue() : templateE(nullptr) {}
  // Copies point at nothing.
  evc_ExtCue(const evc_ExtCue& cueA) : ert_RefCounter(), evc_Cue(cueA), templateE(nullptr) {}
  explicit evc_ExtCue(const ebs_Object& objectA);
  ~evc_ExtCue() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  evc_Cue& operator=(const evc_Cue& cueA) override;
  // evc_sim of the two cues' templates (the other cue must be an external
  // cue; both must point at a template).
  float sim(const evc_Cue& cueA) const override;
  using evc_Cue::sim;

  // Copies nothing.
  virtual evc_ExtCue& operator=(const evc_ExtCue& cueA);

  const uint32* templatePtr() const { return templateE; }
  void templatePtr(const uint32* templateA) { templateE = templateA; }

 private:
  const uint32* templateE;
};

// The caller's similarity of two templates.
typedef float (*evc_SimCallback)(void* contextA, const uint32* template1A,
                                 const uint32* template2A);

class evc_ExtRelator : public evc_Relator {
 public:
  evc_ExtRelator() : simCallbackE(nullptr), contextE(nullptr), relatorE(nullptr) {}
  evc_ExtRelator(const evc_ExtRelator& relatorA);
  explicit evc_ExtRelator(const ebs_Object& objectA);
  ~evc_ExtRelator() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  evc_Relator& operator=(const evc_Relator& relatorA) override;
  // The inner relator's answer, false without one.
  bool simIsThreadSafe() const override;
  // The callback on the two templates; else the inner relator's template
  // similarity; else the first cue's own sim. Both cues are external cues.
  float sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const override;
  using evc_Relator::sim;
  // 0 without an inner relator; else its stamp of the (external) cue's
  // template.
  uint32 imageStamp(const evc_Cue& cueA) const override;
  uint32 imageStamp(const uint32* arrA, int32 arrSizeA) const override;
  // The inner relator's check; without one ert_Error.
  bool isConsistent(const void* templatePtrA, ebs_String* reportPtrA) const override;

  // Copies the three pointers.
  virtual evc_ExtRelator& operator=(const evc_ExtRelator& relatorA);

  void simCallback(evc_SimCallback callbackA, void* contextA) {
    simCallbackE = callbackA;
    contextE = contextA;
  }
  void relator(const evc_Relator* relatorA) { relatorE = relatorA; }
  const evc_Relator* relator() const { return relatorE; }

 private:
  evc_SimCallback simCallbackE;
  void* contextE;
  const evc_Relator* relatorE;
};

#endif  // VISION_ZENDRIK_LEGACY_EVC_ID_CUE_H_
