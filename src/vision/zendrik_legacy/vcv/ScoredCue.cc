/*
 * Implements the scored cue: assignment by class, a versioned record of the held cue and the
 * score, and similarity that unwraps scored cues before the relator sees them. heldCue is the
 * guard that turns an empty reference, or one holding something other than a cue, into ert_Error.
 */
#include "vision/zendrik_legacy/vcv/ScoredCue.h"

#include "vision/zendrik_legacy/ebs/BlockRecord.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/evc/ClassRegistry.h"
#include "vision/zendrik_legacy/vcv/ClassRegistry.h"

namespace {

constexpr int32 kScoredCueVersion = 100;

const ebs_ClassId& scoredCueRow() { return vcv_classIdArrG[0x06]; }
const ebs_ClassId& anyCueRow() { return evc_classIdArrG[0x01]; }

// The held cue of a scored cue; an empty one raises ert_Error.
const evc_Cue& heldCue(const vcv_ScoredCue& cueA) {
  // The message names sim because sim is the only caller.
  const evc_Cue* held = cueA.cuePtr();
  if (held == nullptr) {
    throw ert_Error("%s:\nscored cue holds no cue",
                    "float vcv_ScoredCue::sim( const evc_Cue& cueA, const evc_Relator& relatorA ) "
                    "const");
  }
  return *held;
}

}  // namespace

vcv_ScoredCue::vcv_ScoredCue(const evc_Cue& cueA, float scoreA) : scoreE(scoreA) { cueRefE = cueA; }

// Delegating first gives the score 0 before every field is assigned.
vcv_ScoredCue::vcv_ScoredCue(const vcv_ScoredCue& cueA) : vcv_ScoredCue() { *this = cueA; }

vcv_ScoredCue::vcv_ScoredCue(const ebs_Object& objectA) : vcv_ScoredCue() { *this = objectA; }

ebs_Object& vcv_ScoredCue::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<vcv_ScoredCue>(
      *this, objectA, scoredCueRow(),
      "ebs_Object& vcv_ScoredCue::operator=( const ebs_Object& objectA ) ");
}

evc_Cue& vcv_ScoredCue::operator=(const evc_Cue& cueA) {
  operator=(static_cast<const ebs_Object&>(cueA));
  return *this;
}

vcv_ScoredCue& vcv_ScoredCue::operator=(const vcv_ScoredCue& cueA) {
  if (this == &cueA) return *this;
  cueRefE = cueA.cueRefE;
  scoreE = cueA.scoreE;
  return *this;
}

const ebs_ClassId& vcv_ScoredCue::pid() const { return scoredCueRow(); }

const evc_Cue* vcv_ScoredCue::cuePtr() const {
  // Null both for an empty reference and for a held object that is not a cue.
  return cueRefE.empty() ? nullptr : ebs_objectAs<evc_Cue>(*cueRefE.ptr(), anyCueRow());
}

esm_OutStream& vcv_ScoredCue::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kScoredCueVersion, true);
  ebs_beginBlock(outA);
  ebs_writeField(outA, "cue ref = ", cueRefE);
  ebs_writeField(outA, "score =   ", scoreE);
  ebs_endBlock(outA);
  return outA;
}

esm_InStream& vcv_ScoredCue::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kScoredCueVersion, true);
  // Starting from the current values lets a text record that lacks an entry keep it.
  ebs_ObjectRef cue = cueRefE;
  float score = scoreE;
  if (inA.ascii()) {
    ebs_readBlock(inA, [&] {
      ebs_readBlockField(inA, "cue ref", cue);
      ebs_readBlockField(inA, "score", score);
    });
  } else {
    cue.read(inA);
    inA.read(score);
  }
  // The check comes before the swap, so a record holding a non-cue leaves the score and cue
  // unchanged.
  if (!cue.empty() && !cue.ptr()->pid().is(anyCueRow())) {
    inA.parseError(
        "esm_InStream& vcv_ScoredCue::read( esm_InStream& inA ): cue ref holds '%s', "
        "not a cue",
        cue.ptr()->pid().name());
  }
  cueRefE.swap(cue);
  scoreE = score;
  return inA;
}

float vcv_ScoredCue::sim(const evc_Cue& cueA, const evc_Relator& relatorA) const {
  const evc_Cue& own = heldCue(*this);
  const vcv_ScoredCue* other = ebs_objectAs<vcv_ScoredCue>(cueA, scoredCueRow());
  // Only cueA is unwrapped, by one level; with held values 1 and 2 and a relator of 10 × first +
  // second this gives 12.
  return relatorA.sim(own, other != nullptr ? heldCue(*other) : cueA);
}
