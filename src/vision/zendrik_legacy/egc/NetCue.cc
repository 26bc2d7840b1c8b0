/*
 * Implements the three net-scored classes declared in NetCue.h. A cue scores a jet by putting its
 * magnitudes in the mutable inputE buffer, either as a view or as a copy, and calling activity(),
 * which resolves the network reference and checks the input count. The array keeps one network
 * reference per node and lends out a single window cue, rebinding it on each cue() call. The graph
 * takes its Gabor parameters from that array. Every read() parses into locals, checks that each
 * reference holds a network, and only then swaps the results into the members.
 */
#include "vision/zendrik_legacy/egc/NetCue.h"

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egc/ClassRows.h"
#include "vision/zendrik_legacy/egc/TrafoChoice.h"
#include "vision/zendrik_legacy/enn/Net.h"

namespace {

constexpr int32 kNetCueVersion = 100;

// Row 3 of the network module's class table; netOf and checkNet test held objects against it, and
// the tests pass enn_MlpNet objects through those checks.
const ebs_ClassId& netRow() { return enn_classIdArrG[3]; }

// The object of a reference as a network; ert_Error for an empty reference
// or another class.
const enn_Net& netOf(const ebs_ObjectRef& refA, const char* functionA) {
  // Checked first so that an empty reference gets its own message before any pointer is
  // dereferenced.
  if (refA.empty()) throw ert_Error("%s: no network referenced", functionA);
  // Null when the held object is not of the network row; the message then names the actual class,
  // e.g. 'ebs_FloatArr'.
  const enn_Net* net = ebs_objectAs<enn_Net>(*refA.ptr(), netRow());
  if (net == nullptr) {
    throw ert_Error("%s: the net ref holds a '%s', not an enn_Net", functionA,
                    refA.ptr()->pid().name());
  }
  return *net;
}

// Refuses a held object that is not a network (an empty reference passes).
void checkNet(const ebs_ObjectPtr& ptrA, const char* functionA) {
  // Unlike netOf, a null pointer passes here, so net(ebs_ObjectPtr()) and records with an empty
  // reference can clear the network.
  if (!ptrA.null() && !ptrA->pid().is(netRow())) {
    throw ert_Error("%s: the net ref holds a '%s', not an enn_Net", functionA,
                    ptrA->pid().name());
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// egc_AbsNetCue

egc_AbsNetCue::egc_AbsNetCue(const egc_AbsNetCue& cueA) : ert_RefCounter(), evc_Cue(cueA) {
  *this = cueA;
}

egc_AbsNetCue::egc_AbsNetCue(const ebs_Object& objectA) { *this = objectA; }

ebs_Object& egc_AbsNetCue::operator=(const ebs_Object& objectA) {
  // ebs_assignAs checks the class against this row and throws on a mismatch, as the test's 'cannot
  // convert' message for an egc_AbsCue shows.
  return ebs_assignAs(*this, objectA, absNetCueRow(),
                      "ebs_Object& egc_AbsNetCue::operator=( const ebs_Object& objectA ) ");
}

evc_Cue& egc_AbsNetCue::operator=(const evc_Cue& cueA) {
  // Routes through the ebs_Object overload so that cues arriving through the evc_Cue interface get
  // the same class check.
  operator=(static_cast<const ebs_Object&>(cueA));
  return *this;
}

egc_AbsNetCue& egc_AbsNetCue::operator=(const egc_AbsNetCue& cueA) {
  if (this == &cueA) return *this;
  // Copies the parameters but only rebinds the reference, so both cues share one network object;
  // the scratch buffer inputE is not copied.
  gaborParamE = cueA.gaborParamE;
  netRefE.objectPtr(cueA.netRefE.objectPtr());
  return *this;
}

const ebs_ClassId& egc_AbsNetCue::pid() const { return absNetCueRow(); }

esm_OutStream& egc_AbsNetCue::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kNetCueVersion, false);
  ebs_writeField(outA, "gabor param = ", gaborParamE);
  ebs_writeField(outA, "net ref =     ", netRefE);
  return outA;
}

esm_InStream& egc_AbsNetCue::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kNetCueVersion, false);
  // Parses into locals and validates the reference before any member changes, so a record that
  // refers to a non-network leaves parameters and network as they were.
  egc_GaborParam param;
  ebs_ObjectRef ref;
  ebs_readField(inA, "gabor param =", param);
  ebs_readField(inA, "net ref =", ref);
  checkNet(ref.objectPtr(), "esm_InStream& egc_AbsNetCue::read( esm_InStream& inA )");
  gaborParamE = param;
  netRefE.swap(ref);
  return inA;
}

void egc_AbsNetCue::net(const ebs_ObjectPtr& netA) {
  checkNet(netA, "void egc_AbsNetCue::net( const ebs_ObjectPtr& netA )");
  netRefE.objectPtr(netA);
}

float egc_AbsNetCue::sim(const evc_Cue& cueA) const {
  // Compares exact class ids rather than using is(), so classes derived from either jet class fall
  // through to the throw.
  if (cueA.pid().id() == aPhCueRow().id()) return sim(static_cast<const egc_APhCue&>(cueA));
  if (cueA.pid().id() == absCueRow().id()) return sim(static_cast<const egc_AbsCue&>(cueA));
  throw ert_Error("float egc_AbsCue::sim( const evc_Cue& cueA ) const: cannot compare %s to %s",
                  absNetCueRow().name(), pid().name());
}

float egc_AbsNetCue::activity(const char* functionA) const {
  const enn_Net& net = netOf(netRefE, functionA);
  // Example: a network built for 3 inputs, given a four-value jet, throws 'the network takes 3
  // inputs, the jet has 4 values'.
  if (net.inNodes() != inputE.size()) {
    throw ert_Error("%s: the network takes %i inputs, the jet has %i values", functionA,
                    net.inNodes(), inputE.size());
  }
  return net.activity(inputE);
}

float egc_AbsNetCue::sim(const egc_AbsCue& cueA) const {
  // Points inputE at the jet's own value buffer instead of copying it; view() takes a non-const
  // pointer, hence the const_cast.
  inputE.view(const_cast<float*>(cueA.values()), cueA.size());
  return activity("float egc_AbsNetCue::sim( const egc_AbsCue& cueA ) const");
}

float egc_AbsNetCue::sim(const egc_APhCue& cueA) const {
  const int32 n = cueA.size();
  // Resizes the scratch buffer to the jet's length and copies only each element's magnitude absE,
  // dropping the phase, so an egc_APhCue scores like an egc_AbsCue with the same magnitudes.
  inputE.size(n, false);
  const ebs_AbsPhase* elements = cueA.elements();
  for (int32 k = 0; k < n; ++k) inputE[k] = elements[k].absE;
  return activity("float egc_AbsNetCue::sim( const egc_APhCue& cueA ) const");
}

ebs_ObjectPtr egc_AbsNetCue::createTrafo(int32 precisionA) const {
  // The transform is always chosen for egc_AbsCue, matching the magnitude-only input, whichever
  // jet class is compared later.
  return egc_createTrafo(absCueRow(), gaborParamE, precisionA);
}

// ---------------------------------------------------------------------------
// egc_AbsNetCueArr

egc_AbsNetCueArr::egc_AbsNetCueArr(const egc_AbsNetCueArr& arrA)
    : ert_RefCounter(), evc_CueCollection(arrA) {
  *this = arrA;
}

egc_AbsNetCueArr::egc_AbsNetCueArr(const ebs_Object& objectA) { *this = objectA; }

ebs_Object& egc_AbsNetCueArr::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, absNetCueArrRow(),
                      "ebs_Object& egc_AbsNetCueArr::operator=( const ebs_Object& objectA ) ");
}

evc_CueCollection& egc_AbsNetCueArr::operator=(const evc_CueCollection& collectionA) {
  operator=(static_cast<const ebs_Object&>(collectionA));
  return *this;
}

egc_AbsNetCueArr& egc_AbsNetCueArr::operator=(const egc_AbsNetCueArr& arrA) {
  if (this == &arrA) return *this;
  // Rebuilds the reference array at the source's size and rebinds each entry to the source's
  // object, so networks are shared and empty entries stay empty.
  const int32 n = arrA.netArrE.size();
  netArrE.free();
  netArrE.size(n, false);
  for (int32 i = 0; i < n; ++i) netArrE[i].objectPtr(arrA.netArrE[i].objectPtr());
  windowE.gaborParam(arrA.gaborParam());
  // The window keeps the source's parameters but drops whatever network it last held, so it refers
  // to nothing until the next cue() call.
  windowE.net(ebs_ObjectPtr());
  return *this;
}

const ebs_ClassId& egc_AbsNetCueArr::pid() const { return absNetCueArrRow(); }

esm_OutStream& egc_AbsNetCueArr::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kNetCueVersion, false);
  // The parameters are held by the window cue, not by a separate field.
  ebs_writeField(outA, "gabor param = ", gaborParam());
  ebs_writeField(outA, "net arr = ", netArrE);
  return outA;
}

esm_InStream& egc_AbsNetCueArr::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kNetCueVersion, false);
  egc_GaborParam param;
  ebs_ObjectArr nets;
  ebs_readField(inA, "gabor param =", param);
  ebs_readField(inA, "net arr =", nets);
  // Every reference is checked before netArrE is touched, so one bad entry anywhere leaves the
  // whole array unchanged.
  for (int32 i = 0; i < nets.size(); ++i) {
    checkNet(nets[i].objectPtr(), "esm_InStream& egc_AbsNetCueArr::read( esm_InStream& inA )");
  }
  netArrE.free();
  netArrE.size(nets.size(), false);
  // Swap moves each parsed reference into place without rebinding through objectPtr().
  for (int32 i = 0; i < nets.size(); ++i) netArrE[i].swap(nets[i]);
  windowE.gaborParam(param);
  windowE.net(ebs_ObjectPtr());
  return inA;
}

const evc_Cue& egc_AbsNetCueArr::cue(int32 indexA) const {
  if (indexA < 0 || indexA >= netArrE.size()) {
    throw ert_RangeError("const evc_Cue& egc_AbsNetCueArr::cue( int32 indexA ) const: index %i "
                         "outside [0, %i)",
                         indexA, netArrE.size());
  }
  // Rebinds the one mutable window to network indexA and returns it; a reference kept from an
  // earlier call now refers to the same network, as the test's &first == &second shows.
  windowE.net(netArrE[indexA].objectPtr());
  return windowE;
}

void egc_AbsNetCueArr::init(int32 nA, const egc_GaborParam& paramA) {
  if (nA < 0) {
    throw ert_RangeError(
        "void egc_AbsNetCueArr::init( int32 nA, const egc_GaborParam& paramA ): negative count "
        "%i",
        nA);
  }
  // Both the references and the window are reset, so init(1, ...) on a two-network array leaves a
  // single empty reference.
  netArrE.free();
  netArrE.size(nA, false);
  windowE.gaborParam(paramA);
  windowE.net(ebs_ObjectPtr());
}

void egc_AbsNetCueArr::net(int32 indexA, const ebs_ObjectPtr& netA) {
  const char* function = "void egc_AbsNetCueArr::net( int32 indexA, const ebs_ObjectPtr& netA )";
  if (indexA < 0 || indexA >= netArrE.size()) {
    throw ert_RangeError("%s: index %i outside [0, %i)", function, indexA, netArrE.size());
  }
  // The index is checked before the class, so an out-of-range index reports the range error even
  // for a non-network.
  checkNet(netA, function);
  netArrE[indexA].objectPtr(netA);
}

ebs_ObjectPtr egc_AbsNetCueArr::createTrafo(int32 precisionA) const {
  return egc_createTrafo(absCueRow(), gaborParam(), precisionA);
}

// ---------------------------------------------------------------------------
// egc_AbsNetGraph

egc_AbsNetGraph::egc_AbsNetGraph(const egc_AbsNetGraph& graphA) : egc_AbsNetGraph() {
  *this = graphA;
}

egc_AbsNetGraph::egc_AbsNetGraph(const ebs_Object& objectA) : egc_AbsNetGraph() {
  *this = objectA;
}

ebs_Object& egc_AbsNetGraph::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, absNetGraphRow(),
                      "ebs_Object& egc_AbsNetGraph::operator=( const ebs_Object& objectA ) ");
}

evc_CueGraph& egc_AbsNetGraph::operator=(const evc_CueGraph& graphA) {
  operator=(static_cast<const ebs_Object&>(graphA));
  return *this;
}

egc_AbsNetGraph& egc_AbsNetGraph::operator=(const egc_AbsNetGraph& graphA) {
  // Only the base graph state is copied; this class adds no fields of its own.
  evc_CueGraph::operator=(static_cast<const evc_CueGraph&>(graphA));
  return *this;
}

const ebs_ClassId& egc_AbsNetGraph::pid() const { return absNetGraphRow(); }

esm_OutStream& egc_AbsNetGraph::write(esm_OutStream& outA) const {
  evc_CueGraph::write(outA);
  // Its own version follows the base graph's record; read() expects the same order.
  ebs_version(outA, pid(), kNetCueVersion, false);
  return outA;
}

esm_InStream& egc_AbsNetGraph::read(esm_InStream& inA) {
  evc_CueGraph::read(inA);
  ebs_version(inA, pid(), kNetCueVersion, false);
  return inA;
}

const egc_GaborParam& egc_AbsNetGraph::gaborParam() const {
  // The parameters live in the cue collection; any other collection class throws here, and
  // createTrafo() fails with it.
  const auto* nets = ebs_objectAs<egc_AbsNetCueArr>(cueCollection(), absNetCueArrRow());
  if (nets == nullptr) {
    throw ert_Error(
        "const egc_GaborParam& egc_AbsNetGraph::gaborParam() const: cannot extract gabor "
        "parameter form cue data collection '%s'",
        cueCollection().pid().name());
  }
  return nets->gaborParam();
}

ebs_ObjectPtr egc_AbsNetGraph::createTrafo(int32 precisionA) const {
  return egc_createTrafo(absCueRow(), gaborParam(), precisionA);
}
