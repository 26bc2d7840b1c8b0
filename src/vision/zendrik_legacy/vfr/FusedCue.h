// Fused templates: several recognition templates of one face, each made by
// its own converter, compared part by part.
//
// - vfr_FusedConverter (0x40101D): runs its converter modules one after the
//   other on the carrier and collects the template each stores in the main
//   visual cue (the held cue of an evc_IdCue) into a vfr_FusedCue, which,
//   wrapped in an evc_IdCue with the carrier's image id, becomes the main
//   visual cue.
// - vfr_FusedCue (0x40101E): the part cues. Exported template: word 0 its
//   size in bytes, word 1 the class id 0x0040101E, word 2 0, word 3 the
//   number of parts, word 4 the checksum word (the 32-bit sum of all words
//   is 0xFFFFFFFF), then the parts' own templates back to back. Its own
//   similarity with another fused cue is the mean of the part similarities
//   over the parts both have.
// - vfr_FusedRelator (0x40101F): compares part i with relator i and fuses
//   the non-negative part similarities by the weighted mean, or all of them,
//   weighted, by a scalar map. On exported templates it checks the headers
//   and keeps every part inside its template; it needs one weight per part
//   and at least as many relators as weights.
//
// Records (short version headers): the converter 1.00 after the module base,
// "converter list = " and the list; the cue 1.00, "cue arr = " and the part
// array; the relator 1.03, "relator arr = ", "weight arr = ", "scl map = ".
// Relator records 1.00 end after the weights; 1.02 carries eight retired
// settings after the scalar map, which are read and dropped. Lists, parts
// and relators of the wrong class are refused, leaving the object as it
// was.
#ifndef VISION_ZENDRIK_LEGACY_VFR_FUSED_CUE_H_
#define VISION_ZENDRIK_LEGACY_VFR_FUSED_CUE_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/ObjectList.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/epi/Module.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"
#include "vision/zendrik_legacy/evc/Cue.h"

class ets_ScalarMap;

class vfr_FusedConverter : public epi_Module {
 public:
  vfr_FusedConverter() {}
  vfr_FusedConverter(const vfr_FusedConverter& moduleA);
  explicit vfr_FusedConverter(const ebs_Object& objectA);
  ~vfr_FusedConverter() override {}

  // Accepts vfr_FusedConverter (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  epi_Module& operator=(const epi_Module& moduleA) override;
  // The module base and clones of the converters.
  virtual vfr_FusedConverter& operator=(const vfr_FusedConverter& moduleA);
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void collectivate() override;
  void free() override;

  // A converter whose visual cue is no cue, or an evc_IdCue without one,
  // raises ert_Error.
  void inProcess() const override;

  ebs_ObjectList converterListE;
};

class vfr_FusedCue : public evc_Cue {
 public:
  vfr_FusedCue() {}
  vfr_FusedCue(const vfr_FusedCue& cueA);
  explicit vfr_FusedCue(const ebs_Object& objectA);
  ~vfr_FusedCue() override {}

  // Accepts vfr_FusedCue and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void collectivate() override;
  void free() override;

  evc_Cue& operator=(const evc_Cue& cueA) override;
  // 5 + the parts' sizes, in words.
  int32 exportArrSize() const override;
  // The template described above; a buffer of fewer than exportArrSize()
  // words raises ert_Error before anything is written.
  int32 exportArr(uint32* arrA, int32 arrSizeA) const override;
  // The mean similarity of the parts both cues have (0 without); cueA must
  // be a fused cue.
  float sim(const evc_Cue& cueA) const override;
  using evc_Cue::sim;

  // Clones of the other's parts.
  virtual vfr_FusedCue& operator=(const vfr_FusedCue& cueA);

  int32 size() const { return partsE.size(); }
  // Part i (0 <= i < size()).
  const evc_Cue& part(int32 indexA) const;
  const ebs_ObjectArr& parts() const { return partsE; }
  ebs_ObjectArr& parts() { return partsE; }

 private:
  ebs_ObjectArr partsE;
};

class vfr_FusedRelator : public evc_Relator {
 public:
  vfr_FusedRelator() {}
  vfr_FusedRelator(const vfr_FusedRelator& relatorA);
  explicit vfr_FusedRelator(const ebs_Object& objectA);
  ~vfr_FusedRelator() override {}

  // Accepts vfr_FusedRelator and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void collectivate() override;
  // Frees the relators and empties the weights.
  void free() override;

  evc_Relator& operator=(const evc_Relator& relatorA) override;
  // The fused similarity of two fused cues over the parts both have that
  // have a relator and a weight.
  float sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const override;
  // The fused similarity of two exported fused templates (sizes in words).
  float sim(const uint32* arr1A, int32 arr1SizeA, const uint32* arr2A,
            int32 arr2SizeA) const override;
  // vecA[i] = relator i's similarity of the two cues' parts i times weight i.
  void vec(const evc_Cue& cue1A, const evc_Cue& cue2A, ets_FloatVec& vecA) const override;

  // The settings (the work vector is not copied).
  virtual vfr_FusedRelator& operator=(const vfr_FusedRelator& relatorA);

  // Relator i (0 <= i < number of relators).
  const evc_Relator& relator(int32 indexA) const;

  ebs_ObjectArr relatorArrE;
  ebs_FloatArr weightArrE;
  ebs_ObjectRef sclMapE;

 private:
  // The weighted mean of the non-negative similarities, or the scalar map
  // of all of them weighted.
  float fuse(const ebs_FloatArr& simsA) const;
  // The scalar map (null without one; another class raises ert_Error).
  const ets_ScalarMap* scalarMap() const;

  mutable ets_FloatVec workVecE;
};

#endif  // VISION_ZENDRIK_LEGACY_VFR_FUSED_CUE_H_
