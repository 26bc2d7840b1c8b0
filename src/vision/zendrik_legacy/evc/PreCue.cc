/*
 * Gives evc_PreCue and evc_PreCueCreator their base behaviour. Conversions accept any member of
 * the class's family and then dispatch to the virtual same-class assignment, which the base leaves
 * empty. Equality tests only family membership. A creator builds an object of its preCueId()
 * class, checks that it is a pre-cue and passes it to createPreCue to be filled.
 */
#include "vision/zendrik_legacy/evc/PreCue.h"

#include "vision/zendrik_legacy/evc/ClassRegistry.h"

namespace {

const ebs_ClassId& preCueRow() { return evc_classIdArrG[0x19]; }
const ebs_ClassId& creatorRow() { return evc_classIdArrG[0x1A]; }

}  // namespace

// ---------------------------------------------------------------------------
// evc_PreCue

ebs_Object& evc_PreCue::operator=(const ebs_Object& objectA) {
  // Accepts evc_PreCue or any class derived from it; other classes raise ert_Error.
  const evc_PreCue* source = ebs_objectAs<evc_PreCue>(objectA, preCueRow());
  if (source == nullptr) {
    ebs_refuseConversion("ebs_Object& evc_PreCue::operator=( const ebs_Object& objectA ) ",
                         objectA.pid(), preCueRow());
  }
  // The virtual same-class assignment lets a derived pre-cue copy its own fields.
  return *this = *source;
}

bool evc_PreCue::operator==(const ebs_Object& objectA) const {
  // Compares classes, not contents, so any two pre-cues are equal.
  return objectA.pid().is(preCueRow());
}

const ebs_ClassId& evc_PreCue::pid() const { return preCueRow(); }

eim_PreImage& evc_PreCue::operator=(const eim_PreImage& preImageA) {
  const evc_PreCue* source = ebs_objectAs<evc_PreCue>(preImageA, preCueRow());
  if (source == nullptr) {
    ebs_refuseConversion("eim_PreImage& evc_PreCue::operator=( const eim_PreImage& preImageA ) ",
                         preImageA.pid(), preCueRow());
  }
  return *this = *source;
}

// The base has no fields to copy.
evc_PreCue& evc_PreCue::operator=(const evc_PreCue&) { return *this; }

bool evc_PreCue::hasGraph() const { return false; }

void evc_PreCue::getGraph(egp_SpatialGraph&) const {
  // pid() is virtual, so the message names the derived class.
  throw ert_Error("%s:\nFunction is not available in %s",
                  "virtual void evc_PreCue::getGraph( egp_SpatialGraph& graphA ) const",
                  pid().name());
}

// ---------------------------------------------------------------------------
// evc_PreCueCreator

ebs_Object& evc_PreCueCreator::operator=(const ebs_Object& objectA) {
  const evc_PreCueCreator* source = ebs_objectAs<evc_PreCueCreator>(objectA, creatorRow());
  if (source == nullptr) {
    ebs_refuseConversion("ebs_Object& evc_PreCueCreator::operator=( const ebs_Object& objectA ) ",
                         objectA.pid(), creatorRow());
  }
  return *this = *source;
}

bool evc_PreCueCreator::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(creatorRow());
}

const ebs_ClassId& evc_PreCueCreator::pid() const { return creatorRow(); }

evc_PreCueCreator& evc_PreCueCreator::operator=(const evc_PreCueCreator&) { return *this; }

ebs_ObjectRef evc_PreCueCreator::operator()(const eim_Image& imageA,
                                            const egp_SpatialGraph& graphA, int32 idA) const {
  return preCue(imageA, graphA, idA);
}

ebs_ObjectRef evc_PreCueCreator::preCue(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                                        int32 idA) const {
  // Creation by class id; a class that cannot be created raises an error here, before the type
  // check.
  ebs_ObjectRef result(preCueId());
  // A creator naming a class that is no pre-cue gets a clear error instead
  // of a pre-cue that is something else.
  evc_PreCue* preCue = dynamic_cast<evc_PreCue*>(result.ptr());
  if (preCue == nullptr) {
    throw ert_Error(
        "ebs_ObjectRef evc_PreCueCreator::preCue( const eim_Image& imageA, const "
        "egp_SpatialGraph& graphA, int32 idA ) const: class '%s' is not a pre cue",
        preCueId().name());
  }
  // createPreCue fills the new object, so an implementation never has to allocate one.
  createPreCue(imageA, graphA, idA, *preCue);
  return result;
}
