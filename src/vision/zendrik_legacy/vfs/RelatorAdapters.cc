/*
 * Adapts two kinds of held object to the evc relator interface. vfs_RelatorSimNormerArrRelator
 * scores one cue against each cue of a collection with a held evc_Relator, or with
 * evc_ArrRelator's own scoring when none is held, and then passes the scores to a held
 * vfs_SimNormer if there is one. vfs_ScalarMapRelator has the first cue build a vector against the
 * second, passes that vector through a held ets_ScalarMap, and maps the value s to (s + 1) / 2.
 * Held members are looked up at each call through vfs_heldAs and vfs_heldNormer, with the calling
 * method's name passed along for error messages.
 */
#include "vision/zendrik_legacy/vfs/RelatorAdapters.h"

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/ObjectCollection.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/evc/ClassRegistry.h"
#include "vision/zendrik_legacy/vfs/ClassRegistry.h"
#include "vision/zendrik_legacy/vfs/HeldObject.h"
#include "vision/zendrik_legacy/vfs/SimNormer.h"

namespace {

// Version 1.00 for both classes here.
constexpr int32 kRelatorVersion = 100;

// Rows of the evc class table, used to check that an element is a cue and that the held relator is
// an evc_Relator.
const ebs_ClassId& adapterCueRow() { return evc_classIdArrG[1]; }
const ebs_ClassId& adapterRelatorRow() { return evc_classIdArrG[4]; }

const char* const kArrSim =
    "void vfs_RelatorSimNormerArrRelator::sim( const evc_Cue& cueA, const ebs_ObjectCollection& "
    "collectionA, ebs_FloatArr& simArrA ) const";
const char* const kMapSim =
    "float vfs_ScalarMapRelator::sim( const evc_Cue& cue1A, const evc_Cue& cue2A ) const";

}  // namespace

// ---------------------------------------------------------------------------
// vfs_RelatorSimNormerArrRelator

vfs_RelatorSimNormerArrRelator::vfs_RelatorSimNormerArrRelator(const evc_Relator* relatorPtrA,
                                                               const ebs_Object* normerPtrA) {
  // A null pointer leaves the reference empty, so sim then uses the base class's scoring or skips
  // normalising.
  if (relatorPtrA != nullptr) relatorE = static_cast<const ebs_Object&>(*relatorPtrA);
  if (normerPtrA != nullptr) simNormerE = *normerPtrA;
}

vfs_RelatorSimNormerArrRelator& vfs_RelatorSimNormerArrRelator::operator=(
    const vfs_RelatorSimNormerArrRelator& relatorA) {
  evc_ArrRelator::operator=(relatorA);
  relatorE = relatorA.relatorE;
  simNormerE = relatorA.simNormerE;
  return *this;
}

ebs_Object& vfs_RelatorSimNormerArrRelator::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(
      *this, objectA, pid(),
      "ebs_Object& vfs_RelatorSimNormerArrRelator::operator=( const ebs_Object& objectA ) ");
}

evc_ArrRelator& vfs_RelatorSimNormerArrRelator::operator=(const evc_ArrRelator& relatorA) {
  operator=(static_cast<const ebs_Object&>(relatorA));
  return *this;
}

const ebs_ClassId& vfs_RelatorSimNormerArrRelator::pid() const { return vfs_classIdArrG[0x1A]; }

esm_OutStream& vfs_RelatorSimNormerArrRelator::write(esm_OutStream& outA) const {
  // The base class's record comes before this class's version and fields; read must follow the
  // same order.
  evc_ArrRelator::write(outA);
  ebs_version(outA, pid(), kRelatorVersion, true);
  ebs_writeField(outA, "relator = ", relatorE);
  ebs_writeField(outA, "sim normer = ", simNormerE);
  return outA;
}

esm_InStream& vfs_RelatorSimNormerArrRelator::read(esm_InStream& inA) {
  evc_ArrRelator::read(inA);
  ebs_version(inA, pid(), kRelatorVersion, true);
  ebs_readField(inA, "relator =", relatorE);
  ebs_readField(inA, "sim normer =", simNormerE);
  return inA;
}

void vfs_RelatorSimNormerArrRelator::sim(const evc_Cue& cueA,
                                         const ebs_ObjectCollection& collectionA,
                                         ebs_FloatArr& simArrA) const {
  // The normer is looked up before any scoring is done.
  const vfs_SimNormer* normer = simNormerE.empty() ? nullptr : &vfs_heldNormer(simNormerE, kArrSim);
  if (relatorE.empty()) {
    evc_ArrRelator::sim(cueA, collectionA, simArrA);
  } else {
    const evc_Relator* relator =
        vfs_heldAs<evc_Relator>(relatorE, adapterRelatorRow(), kArrSim, "relator");
    const int32 n = collectionA.size();
    // One score per element; an empty collection gives an empty array, and that array still goes
    // to the normer.
    simArrA.size(n, false);
    for (int32 i = 0; i < n; ++i) {
      const ebs_Object& element = collectionA.object(i);
      // An element of any other class is refused, with its index and class name in the message.
      const evc_Cue* cue = ebs_objectAs<evc_Cue>(element, adapterCueRow());
      if (cue == nullptr) {
        throw ert_Error("%s:\nelement %i is a '%s', not a cue", kArrSim, i, element.pid().name());
      }
      simArrA[i] = relator->sim(cueA, *cue);
    }
  }
  if (normer != nullptr) normer->normalize(simArrA);
}

// ---------------------------------------------------------------------------
// vfs_ScalarMapRelator

vfs_ScalarMapRelator::vfs_ScalarMapRelator(const ets_ScalarMap& mapA) {
  scalarMapE = static_cast<const ebs_Object&>(mapA);
}

vfs_ScalarMapRelator& vfs_ScalarMapRelator::operator=(const vfs_ScalarMapRelator& relatorA) {
  evc_Relator::operator=(relatorA);
  scalarMapE = relatorA.scalarMapE;
  return *this;
}

ebs_Object& vfs_ScalarMapRelator::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, pid(),
                      "ebs_Object& vfs_ScalarMapRelator::operator=( const ebs_Object& objectA ) ");
}

evc_Relator& vfs_ScalarMapRelator::operator=(const evc_Relator& relatorA) {
  operator=(static_cast<const ebs_Object&>(relatorA));
  return *this;
}

// Compares classes only, so two relators holding different scalar maps compare equal.
bool vfs_ScalarMapRelator::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(pid());
}

const ebs_ClassId& vfs_ScalarMapRelator::pid() const { return vfs_classIdArrG[0x0E]; }

esm_OutStream& vfs_ScalarMapRelator::write(esm_OutStream& outA) const {
  ebs_writeShortHeader(outA, *this, kRelatorVersion);
  ebs_writeField(outA, "scalar map = ", scalarMapE);
  return outA;
}

esm_InStream& vfs_ScalarMapRelator::read(esm_InStream& inA) {
  ebs_readShortHeader(inA, *this, kRelatorVersion);
  ebs_readField(inA, "scalar map =", scalarMapE);
  return inA;
}

float vfs_ScalarMapRelator::sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const {
  const ets_ScalarMap* map =
      vfs_heldAs<ets_ScalarMap>(scalarMapE, vfs_scalarMapRow(), kMapSim, "scalar map");
  // scratchE is a member reused by every call, so this const method still writes shared state.
  cue1A.vec(cue2A, scratchE);
  // With no map, the vector's sum is the similarity, with no rescaling.
  if (map == nullptr) return scratchE.sum();
  float s = map->map(scratchE);
  // (s + 1) / 2 in double, then narrowed: s = -1 gives 0, s = 0 gives 0.5 and s = 1 gives 1.
  return static_cast<float>((static_cast<double>(s) + 1.0) * 0.5);
}
