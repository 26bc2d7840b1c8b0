// Groups of templates and their relator.
//
// - vfr_GroupCue (0x401017): a cue collection of member cues (several
//   images of one person, or further groups). Its own similarity with
//   another cue is the largest of 0 and every member similarity (every pair
//   of members when the other cue is a group).
// - vfr_GroupRelator (0x401018): compares cues of which either side may be
//   a group. Leaves are compared by the sub relator, or by the cues' own
//   similarity without one; the member similarities of a group are reduced
//   to one value by the group sim type (average, root mean square, root
//   mean cube, maximum, median).
//
// Records (short version headers): the group cue 100, text "cue arr = "
// and the member array; the relator 101, text "sim type = " (the type's
// name), "neg sim handling = " (true/false), "sub relator = " (reference);
// binary the type as int32, the flag as one byte, the reference. Relator
// records 1.00 hold "sub dim =" (dropped) instead of the flag, older ones
// neither.
#ifndef VISION_ZENDRIK_LEGACY_VFR_GROUP_RELATOR_H_
#define VISION_ZENDRIK_LEGACY_VFR_GROUP_RELATOR_H_

#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/evc/Cue.h"
#include "vision/zendrik_legacy/vfr/SimTypes.h"

class vfr_GroupCue : public evc_CueCollection {
 public:
  vfr_GroupCue() {}
  vfr_GroupCue(const vfr_GroupCue& cueA);
  explicit vfr_GroupCue(const ebs_Object& objectA);
  ~vfr_GroupCue() override {}

  // Accepts vfr_GroupCue and its derived classes (members copied).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  // Members must be cues (else a parse error, nothing changed).
  esm_InStream& read(esm_InStream& inA) override;
  // Releases all members.
  void free() override;

  evc_Cue& operator=(const evc_Cue& cueA) override;
  // max(0, member similarities) as described above; 0 for empty groups.
  float sim(const evc_Cue& cueA) const override;
  using evc_Cue::sim;
  evc_CueCollection& operator=(const evc_CueCollection& collectionA) override;
  int32 size() const override { return arrE.size(); }
  // Member i (0 <= i < size()).
  const evc_Cue& cue(int32 indexA) const override;

  virtual vfr_GroupCue& operator=(const vfr_GroupCue& cueA);

  const ebs_ObjectArr& objectArr() const { return arrE; }
  ebs_ObjectArr& objectArr() { return arrE; }

 private:
  ebs_ObjectArr arrE;
};

class vfr_GroupRelator : public evc_Relator {
 public:
  vfr_GroupRelator() {}
  vfr_GroupRelator(const vfr_GroupRelator& relatorA);
  explicit vfr_GroupRelator(const ebs_Object& objectA);
  ~vfr_GroupRelator() override {}

  // Accepts vfr_GroupRelator and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  // Reads into a copy: a sub relator that is no evc_Relator is refused and
  // nothing changes.
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  evc_Relator& operator=(const evc_Relator& relatorA) override;
  float sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const override;
  using evc_Relator::sim;

  virtual vfr_GroupRelator& operator=(const vfr_GroupRelator& relatorA);

  vfr_GroupSimType simType() const { return simTypeE; }
  void simType(vfr_GroupSimType typeA) { simTypeE = typeA; }
  bool negSimHandling() const { return negSimHandlingE; }
  void negSimHandling(bool flagA) { negSimHandlingE = flagA; }
  // The sub relator (an empty reference: the cues' own similarity).
  const ebs_ObjectRef& subRelator() const { return subRelatorE; }
  void subRelator(const evc_Relator& relatorA) { subRelatorE = relatorA; }
  void clearSubRelator() { subRelatorE.free(); }

 private:
  float combine(const ebs_FloatArr& simsA) const;

  vfr_GroupSimType simTypeE = vfr_GS_MAX;
  bool negSimHandlingE = false;
  ebs_ObjectRef subRelatorE;
};

#endif  // VISION_ZENDRIK_LEGACY_VFR_GROUP_RELATOR_H_
