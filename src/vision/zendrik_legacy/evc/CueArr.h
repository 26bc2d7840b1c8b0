// evc_CueArr (class id 0x15007): a cue collection held in an object array,
// one cue per reference, that exports the whole set as one template.
//
// Template: word 0 the size in bytes (4 x (4 + the elements' words)), word 1
// 0x15007, word 2 the number of elements N, word 3 the bitwise NOT of (word 0
// + word 1), then the N element templates back to back. Word 3 makes the
// words sum to 0xFFFFFFFF without reading the elements, which carry their
// own checksums.
//
// Record: the class header followed by the ebs_ObjectArr record; reading
// refuses references that hold no cue.
#ifndef VISION_ZENDRIK_LEGACY_EVC_CUE_ARR_H_
#define VISION_ZENDRIK_LEGACY_EVC_CUE_ARR_H_

#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/evc/Cue.h"

class evc_CueArr : public evc_CueCollection {
 public:
  evc_CueArr() {}
  evc_CueArr(const evc_CueArr& arrA);
  explicit evc_CueArr(const ebs_Object& objectA);
  ~evc_CueArr() override {}

  // Accepts evc_CueArr and its derived classes (a deep copy).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void collectivate() override;
  void free() override;

  evc_Cue& operator=(const evc_Cue& cueA) override;
  // 4 plus the elements' template words.
  int32 exportArrSize() const override;
  // The template into arrA (capacity arrSizeA words; a smaller capacity
  // than exportArrSize() raises "buffer too small"); returns its words.
  int32 exportArr(uint32* arrA, int32 arrSizeA) const override;
  // Rebuilds the cues from a template of arrSizeA words; the element
  // classes come from their templates and must be cues. Returns the words
  // read.
  int32 importArr(const uint32* arrA, int32 arrSizeA) override;
  evc_CueCollection& operator=(const evc_CueCollection& collectionA) override;
  int32 size() const override { return arrE.size(); }
  // The cue of reference i (i below size(); the reference must hold one).
  const evc_Cue& cue(int32 indexA) const override;

  // A deep copy of the other's cues.
  virtual evc_CueArr& operator=(const evc_CueArr& arrA);

  // Every slot receives a new object of the class.
  evc_CueArr& init(const ebs_ClassId& classIdA);
  const ebs_ObjectArr& objectArr() const { return arrE; }
  ebs_ObjectArr& objectArr() { return arrE; }

 private:
  ebs_ObjectArr arrE;
};

#endif  // VISION_ZENDRIK_LEGACY_EVC_CUE_ARR_H_
