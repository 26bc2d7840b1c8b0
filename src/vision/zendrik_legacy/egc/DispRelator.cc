/*
 * Provides three relators built on the displacement fit of Disp.h. The two threshold relators
 * compare two jet arrays node by node with egc_disp and average the scores that reach a threshold;
 * one also scales each node by a stored weight. egc_DispGraphImageRelator matches each node's
 * bunch of a bunch graph against the jet an image gives at that node's position, and keeps a small
 * per-node cache of positions already evaluated. That cache is rebuilt through resetCache whenever
 * the graph, the image or the settings are assigned. All three write and read their settings
 * behind the version tag kDispRelatorVersion.
 */
#include "vision/zendrik_legacy/egc/DispRelator.h"

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egc/APhCueArr.h"
#include "vision/zendrik_legacy/egc/APhSpcCueImg.h"
#include "vision/zendrik_legacy/egc/ClassRows.h"
#include "vision/zendrik_legacy/egc/Disp.h"
#include "vision/zendrik_legacy/evc/ClassRegistry.h"

namespace {

// Version tag that each write emits and each read passes to ebs_version.
constexpr int32 kDispRelatorVersion = 100;

const ebs_ClassId& cueImageRow() { return evc_classIdArrG[2]; }

// The jet array a threshold relator takes as cue (1 or 2), or the refusal.
const egc_APhHomCueArr& jetArrOf(const evc_Cue& cueA, int32 whichA, const char* classA) {
  const egc_APhHomCueArr* arr = ebs_objectAs<egc_APhHomCueArr>(cueA, aPhHomCueArrRow());
  if (arr != nullptr) return *arr;
  // The two refusals differ only in the message, which names the failing argument position.
  if (whichA == 1) {
    throw ert_Error(
        "float %s::sim( const evc_Cue& cue1A, const evc_Cue& cue2A ) const:\ncue1A '%s' is "
        "incompatible with relator.\nPossibly caused by invalid combination of modules.",
        classA, cueA.pid().name());
  }
  throw ert_Error(
      "float %s::sim( const evc_Cue& cue2A, const evc_Cue& cue2A ) const:\ncue2A '%s' is "
      "incompatible with relator.\nPossibly caused by invalid combination of modules.",
      classA, cueA.pid().name());
}

// The mean over cue1's jets of the displacement-compensated similarity of
// jet i of both arrays, weighted by weightsA (nodes beyond it weigh 1), a
// value below the threshold counting 0.
float thresholdSim(const evc_Cue& cue1A, const evc_Cue& cue2A, float thresholdA,
                   const ebs_FloatArr* weightsA, const char* classA) {
  // Both cues are checked before any comparison, and the kernel sets must match so that kernel j
  // means the same wave vector in both jets.
  const egc_APhHomCueArr& arr1 = jetArrOf(cue1A, 1, classA);
  const egc_APhHomCueArr& arr2 = jetArrOf(cue2A, 2, classA);
  const egc_GaborParam& param = arr1.gaborParam();
  if (!(param == arr2.gaborParam())) {
    throw ert_Error(
        "float %s::sim( const evc_Cue& cue1A, const evc_Cue& cue2A ) const:cue1A and cue2A have "
        "different gabor parameters",
        classA);
  }
  // Nodes are counted from cue1; cue2 may hold more jets, and its extra jets are ignored.
  const int32 n = arr1.size();
  if (arr2.size() < n) {
    throw ert_Error(
        "float %s::sim( const evc_Cue& cue1A, const evc_Cue& cue2A ) const: cue2A holds %i jets, "
        "cue1A %i",
        classA, arr2.size(), n);
  }
  const int32 kernels = param.size();
  // Each jet needs at least one value per kernel, because egc_disp reads kernels 0 .. kernels - 1
  // of both jets.
  if (arr1.jetLength() < kernels || arr2.jetLength() < kernels) {
    throw ert_Error(
        "float %s::sim( const evc_Cue& cue1A, const evc_Cue& cue2A ) const: jets of %i and %i "
        "values for %i kernels",
        classA, arr1.jetLength(), arr2.jetLength(), kernels);
  }
  // An empty cue1 returns 0 rather than dividing by zero below.
  if (n == 0) return 0.0f;
  float sum = 0.0f;
  for (int32 i = 0; i < n; ++i) {
    const ebs_AbsPhase* jet1 = arr1.jet(i).elements();
    const ebs_AbsPhase* jet2 = arr2.jet(i).elements();
    ets_Float2DVec d;
    float s = egc_disp(jet1, jet2, param.kArr().arrPtr(), param.kLengthArr().arrPtr(), kernels, d);
    // The weight is applied before the threshold test, so it can lift a node above the threshold
    // or push it below. Nodes past the end of the weight array keep their raw score.
    if (weightsA != nullptr && i < weightsA->size()) s *= (*weightsA)[i];
    // Nodes below the threshold still count in the divisor: scores 0.8 and 0.3 with threshold 0.5
    // give (0.8 + 0) / 2 = 0.4.
    if (s >= thresholdA) sum += s;
  }
  return sum / static_cast<float>(n);
}

}  // namespace

// ---------------------------------------------------------------------------
// egc_DispCueArrThrRelator

egc_DispCueArrThrRelator::egc_DispCueArrThrRelator(const egc_DispCueArrThrRelator& relatorA)
    : ert_RefCounter(), evc_DispSimRelator(relatorA), thresholdE(relatorA.thresholdE) {}

// Starts from the defaults, then takes the settings through operator=(const ebs_Object&).
egc_DispCueArrThrRelator::egc_DispCueArrThrRelator(const ebs_Object& objectA)
    : egc_DispCueArrThrRelator() {
  *this = objectA;
}

ebs_Object& egc_DispCueArrThrRelator::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(
      *this, objectA, dispCueArrThrRelatorRow(),
      "ebs_Object& egc_DispCueArrThrRelator::operator=( const ebs_Object& objectA ) ");
}

evc_Relator& egc_DispCueArrThrRelator::operator=(const evc_Relator& relatorA) {
  // Every base-typed assignment forwards to the ebs_Object overload, so all of them go through
  // ebs_assignAs with this class's row.
  operator=(static_cast<const ebs_Object&>(relatorA));
  return *this;
}

evc_DispSimRelator& egc_DispCueArrThrRelator::operator=(const evc_DispSimRelator& relatorA) {
  operator=(static_cast<const ebs_Object&>(relatorA));
  return *this;
}

egc_DispCueArrThrRelator& egc_DispCueArrThrRelator::operator=(
    const egc_DispCueArrThrRelator& relatorA) {
  thresholdE = relatorA.thresholdE;
  return *this;
}

bool egc_DispCueArrThrRelator::operator==(const ebs_Object& objectA) const {
  // Equal class ids are what let the static_cast below assume the concrete type; only the
  // threshold is then compared.
  if (objectA.pid().id() != pid().id()) return false;
  return static_cast<const egc_DispCueArrThrRelator&>(objectA).thresholdE == thresholdE;
}

const ebs_ClassId& egc_DispCueArrThrRelator::pid() const { return dispCueArrThrRelatorRow(); }

esm_OutStream& egc_DispCueArrThrRelator::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kDispRelatorVersion, false);
  ebs_writeField(outA, "threshold = ", thresholdE);
  return outA;
}

esm_InStream& egc_DispCueArrThrRelator::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kDispRelatorVersion, false);
  // The field is read into a local and stored only after the version check and the read have both
  // run.
  float threshold = 0.0f;
  ebs_readField(inA, "threshold =", threshold);
  thresholdE = threshold;
  return inA;
}

bool egc_DispCueArrThrRelator::cue1(const ebs_ClassId& classIdA) const {
  return classIdA.is(aPhHomCueArrRow());
}

bool egc_DispCueArrThrRelator::cue2(const ebs_ClassId& classIdA) const {
  return classIdA.is(aPhHomCueArrRow());
}

float egc_DispCueArrThrRelator::sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const {
  return thresholdSim(cue1A, cue2A, thresholdE, nullptr, "egc_DispCueArrThrRelator");
}

// ---------------------------------------------------------------------------
// egc_DispCueArrThrWgtRelator

egc_DispCueArrThrWgtRelator::egc_DispCueArrThrWgtRelator(
    const egc_DispCueArrThrWgtRelator& relatorA)
    : ert_RefCounter(),
      evc_DispSimRelator(relatorA),
      thresholdE(relatorA.thresholdE),
      nodeWeightArrE(relatorA.nodeWeightArrE) {}

egc_DispCueArrThrWgtRelator::egc_DispCueArrThrWgtRelator(const ebs_Object& objectA)
    : egc_DispCueArrThrWgtRelator() {
  *this = objectA;
}

ebs_Object& egc_DispCueArrThrWgtRelator::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(
      *this, objectA, dispCueArrThrWgtRelatorRow(),
      "ebs_Object& egc_DispCueArrThrWgtRelator::operator=( const ebs_Object& objectA ) ");
}

evc_Relator& egc_DispCueArrThrWgtRelator::operator=(const evc_Relator& relatorA) {
  operator=(static_cast<const ebs_Object&>(relatorA));
  return *this;
}

evc_DispSimRelator& egc_DispCueArrThrWgtRelator::operator=(const evc_DispSimRelator& relatorA) {
  operator=(static_cast<const ebs_Object&>(relatorA));
  return *this;
}

egc_DispCueArrThrWgtRelator& egc_DispCueArrThrWgtRelator::operator=(
    const egc_DispCueArrThrWgtRelator& relatorA) {
  // The guard skips copying the weight array onto itself.
  if (this == &relatorA) return *this;
  thresholdE = relatorA.thresholdE;
  nodeWeightArrE = relatorA.nodeWeightArrE;
  return *this;
}

bool egc_DispCueArrThrWgtRelator::operator==(const ebs_Object& objectA) const {
  if (objectA.pid().id() != pid().id()) return false;
  const auto& other = static_cast<const egc_DispCueArrThrWgtRelator&>(objectA);
  return other.thresholdE == thresholdE && other.nodeWeightArrE == nodeWeightArrE;
}

const ebs_ClassId& egc_DispCueArrThrWgtRelator::pid() const {
  return dispCueArrThrWgtRelatorRow();
}

esm_OutStream& egc_DispCueArrThrWgtRelator::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kDispRelatorVersion, false);
  ebs_writeField(outA, "threshold = ", thresholdE);
  ebs_writeField(outA, "node weight arr = ", nodeWeightArrE);
  return outA;
}

esm_InStream& egc_DispCueArrThrWgtRelator::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kDispRelatorVersion, false);
  float threshold = 0.0f;
  // As in the unweighted relator, both fields are read into locals before either member changes.
  ebs_FloatArr weights;
  ebs_readField(inA, "threshold =", threshold);
  ebs_readField(inA, "node weight arr =", weights);
  thresholdE = threshold;
  nodeWeightArrE = weights;
  return inA;
}

bool egc_DispCueArrThrWgtRelator::cue1(const ebs_ClassId& classIdA) const {
  return classIdA.is(aPhHomCueArrRow());
}

bool egc_DispCueArrThrWgtRelator::cue2(const ebs_ClassId& classIdA) const {
  return classIdA.is(aPhHomCueArrRow());
}

float egc_DispCueArrThrWgtRelator::sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const {
  // Passes the stored weights, so node i is scaled by weight i whenever the array holds one.
  return thresholdSim(cue1A, cue2A, thresholdE, &nodeWeightArrE, "egc_DispCueArrThrWgtRelator");
}

// ---------------------------------------------------------------------------
// egc_DispGraphImageRelator

namespace {

const char* const kNodeDisp =
    "float egc_DispGraphImageRelator::nodeDisp( int32 indexA, const ets_Float2DVec& posA, "
    "ets_Float2DVec& vecA ) const";
const char* const kGraphDisp =
    "float egc_DispGraphImageRelator::disp( const evc_CueGraph& graphA, const ege_Cluster2D& "
    "clusterA, const evc_CueImage& imageA, ets_Float2DVecArr& vecArrA, ebs_FloatArr& simArrA ) "
    "const";

// Node indexA's bunch of the graph, or ert_Error.
const egc_APhBunchCue& bunchOf(const evc_Cue& cueA, int32 indexA, const char* functionA) {
  // Each node must hold a bunch cue; the message names the node index and the class the node
  // actually holds.
  const egc_APhBunchCue* bunch = ebs_objectAs<egc_APhBunchCue>(cueA, aPhBunchCueRow());
  if (bunch == nullptr) {
    throw ert_Error("%s: node %i holds a '%s', not a bunch", functionA, indexA, cueA.pid().name());
  }
  return *bunch;
}

const egc_APhBunchGraph& bunchGraphOf(const evc_Cue& cueA, const char* functionA) {
  const egc_APhBunchGraph* graph = ebs_objectAs<egc_APhBunchGraph>(cueA, aPhBunchGraphRow());
  if (graph == nullptr) {
    throw ert_Error("%s: '%s' is no bunch graph", functionA, cueA.pid().name());
  }
  return *graph;
}

}  // namespace

// Defaults are exact search (fraction 1), no levels ignored, and one cached position per node,
// which keeps only the latest evaluation.
egc_DispGraphImageRelator::egc_DispGraphImageRelator()
    : fastDispFractionE(1.0f), ignoreHighLevelsE(0), ignoreLowLevelsE(0), cachedPositionsE(1) {
  corrArrE.exactSize(true);
  orderArrE.exactSize(true);
  cacheLastE.exactSize(true);
}

// Copies only the four settings; the cache is then sized for this relator's own assigned graph and
// image rather than copied.
egc_DispGraphImageRelator::egc_DispGraphImageRelator(const egc_DispGraphImageRelator& relatorA)
    : egc_DispGraphImageRelator() {
  *this = relatorA;
}

egc_DispGraphImageRelator::egc_DispGraphImageRelator(const ebs_Object& objectA)
    : egc_DispGraphImageRelator() {
  *this = objectA;
}

ebs_Object& egc_DispGraphImageRelator::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(
      *this, objectA, dispGraphImageRelatorRow(),
      "ebs_Object& egc_DispGraphImageRelator::operator=( const ebs_Object& objectA ) ");
}

evc_Relator& egc_DispGraphImageRelator::operator=(const evc_Relator& relatorA) {
  operator=(static_cast<const ebs_Object&>(relatorA));
  return *this;
}

evc_GraphImageRelator& egc_DispGraphImageRelator::operator=(
    const evc_GraphImageRelator& relatorA) {
  operator=(static_cast<const ebs_Object&>(relatorA));
  return *this;
}

egc_DispGraphImageRelator& egc_DispGraphImageRelator::operator=(
    const egc_DispGraphImageRelator& relatorA) {
  fastDispFractionE = relatorA.fastDispFractionE;
  ignoreHighLevelsE = relatorA.ignoreHighLevelsE;
  ignoreLowLevelsE = relatorA.ignoreLowLevelsE;
  cachedPositionsE = relatorA.cachedPositionsE;
  // The cache dimensions depend on cachedPositionsE, so they are rebuilt after every assignment of
  // settings.
  resetCache();
  return *this;
}

bool egc_DispGraphImageRelator::operator==(const ebs_Object& objectA) const {
  if (objectA.pid().id() != pid().id()) return false;
  const auto& other = static_cast<const egc_DispGraphImageRelator&>(objectA);
  return other.fastDispFractionE == fastDispFractionE &&
         other.ignoreHighLevelsE == ignoreHighLevelsE &&
         other.ignoreLowLevelsE == ignoreLowLevelsE && other.cachedPositionsE == cachedPositionsE;
}

const ebs_ClassId& egc_DispGraphImageRelator::pid() const { return dispGraphImageRelatorRow(); }

// Base relator fields go first, then the version, then the four settings in the order read
// expects.
esm_OutStream& egc_DispGraphImageRelator::write(esm_OutStream& outA) const {
  evc_GraphImageRelator::write(outA);
  ebs_version(outA, pid(), kDispRelatorVersion, false);
  ebs_writeField(outA, "fast disp fraction = ", fastDispFractionE);
  ebs_writeField(outA, "ignore high levels = ", ignoreHighLevelsE);
  ebs_writeField(outA, "ignore low levels =  ", ignoreLowLevelsE);
  ebs_writeField(outA, "cached positions =   ", cachedPositionsE);
  return outA;
}

esm_InStream& egc_DispGraphImageRelator::read(esm_InStream& inA) {
  evc_GraphImageRelator::read(inA);
  ebs_version(inA, pid(), kDispRelatorVersion, false);
  float fraction = 1.0f;
  int32 high = 0;
  int32 low = 0;
  int32 cached = 1;
  ebs_readField(inA, "fast disp fraction =", fraction);
  ebs_readField(inA, "ignore high levels =", high);
  ebs_readField(inA, "ignore low levels =", low);
  ebs_readField(inA, "cached positions =", cached);
  // A negative count is reported through parseError before any member is set.
  if (cached < 0) {
    inA.parseError(
        "esm_InStream& egc_DispGraphImageRelator::read( esm_InStream& inA ): cached positions %i "
        "is negative",
        cached);
  }
  fastDispFractionE = fraction;
  ignoreHighLevelsE = high;
  ignoreLowLevelsE = low;
  cachedPositionsE = cached;
  resetCache();
  return inA;
}

// Unlike read, this does not call resetCache. A larger count turns caching off in nodeDisp until
// the cache is rebuilt, because the per-node arrays are then shorter than the count. A smaller
// count reuses only the first slots.
void egc_DispGraphImageRelator::cachedPositions(int32 countA) {
  if (countA < 0) {
    throw ert_Error(
        "void egc_DispGraphImageRelator::cachedPositions( int32 countA ): cached positions %i is "
        "negative",
        countA);
  }
  cachedPositionsE = countA;
}

bool egc_DispGraphImageRelator::cue1(const ebs_ClassId& classIdA) const {
  return classIdA.is(aPhBunchGraphRow());
}

bool egc_DispGraphImageRelator::cue2(const ebs_ClassId& classIdA) const {
  return classIdA.is(cueImageRow());
}

void egc_DispGraphImageRelator::assign(const evc_CueGraphPtr& graphA) const {
  // A null graph is accepted; a non-null graph must be a bunch graph, because matching reads a
  // bunch from each node.
  if (!graphA.null() && !graphA->pid().is(aPhBunchGraphRow())) {
    throw ert_Error(
        "void egc_DispGraphImageRelator::assign( const evc_CueGraphPtr& cueGraphPtrA ) const: "
        "cannot assign graph '%s' to '%s' for",
        graphA->pid().name(), pid().name());
  }
  evc_GraphImageRelator::assign(graphA);
  // Cached results belong to one graph/image pair, so both assign overloads rebuild the cache.
  resetCache();
}

void egc_DispGraphImageRelator::assign(const evc_CueImagePtr& imageA) const {
  evc_GraphImageRelator::assign(imageA);
  resetCache();
}

void egc_DispGraphImageRelator::resetCache() const {
  // With caching off, or with the graph or image still null, nothing is resized.
  if (cachedPositionsE <= 0 || graph().null() || image().null()) return;
  // The cache holds one entry per node of the graph's cluster, each with cachedPositionsE slots;
  // cacheLastE = -1 marks a node with no stored position yet.
  const int32 n = graph()->cluster().size();
  cachePosE.size(n, false);
  cacheDispE.size(n, false);
  cacheSimE.size(n, false);
  cacheLastE.size(n, false);
  for (int32 i = 0; i < n; ++i) {
    cachePosE[i].size(cachedPositionsE, false);
    cacheDispE[i].size(cachedPositionsE, false);
    cacheSimE[i].size(cachedPositionsE, false);
    cacheLastE[i] = -1;
  }
}

float egc_DispGraphImageRelator::bunchMatch(const egc_APhBunchCue& bunchA,
                                            const egc_GaborParam& paramA,
                                            const evc_CueImage& imageA,
                                            const ets_Float2DVec& posA,
                                            ets_Float2DVec& dA) const {
  // Levels are trimmed only when at least one ignore count is positive; begin and count then bound
  // the kernel range given to the focus variants.
  const bool range = ignoreHighLevelsE > 0 || ignoreLowLevelsE > 0;
  int32 begin = 0;
  int32 count = 0;
  if (range) {
    begin = paramA.highLevelBeginIndex(ignoreHighLevelsE);
    count = paramA.lowLevelEndIndex(ignoreLowLevelsE) - begin;
  }
  const egc_APhCue* jet = nullptr;
  const egc_APhSpcCueImg* sparse = ebs_objectAs<egc_APhSpcCueImg>(imageA, aPhSpcCueImgRow());
  // A sparse cue image computes just that kernel range at posA. Any other image must return a full
  // egc_APhCue, otherwise an error is thrown.
  if (range && sparse != nullptr) {
    jet = &sparse->cue(posA, begin, count);
  } else {
    const evc_Cue& cue = imageA.cue(posA.xE, posA.yE);
    jet = ebs_objectAs<egc_APhCue>(cue, aPhCueRow());
    if (jet == nullptr) {
      throw ert_Error(
          "float egc_DispGraphImageRelator::bunchMatch(): the image '%s' gives a '%s', not a jet",
          imageA.pid().name(), cue.pid().name());
    }
  }
  // The displacement starts at zero. A fraction of exactly 1 selects the exact search, and any
  // other value selects the fast search, which works in the scratch arrays corrArrE and orderArrE.
  dA = ets_Float2DVec(0.0f, 0.0f);
  if (fastDispFractionE == 1.0f) {
    return range ? bunchA.focusDisp(*jet, begin, count, dA) : bunchA.disp(*jet, dA);
  }
  return range ? bunchA.fastFocusDisp(*jet, fastDispFractionE, begin, count, dA, corrArrE,
                                      orderArrE)
               : bunchA.fastDisp(*jet, fastDispFractionE, dA, corrArrE, orderArrE);
}

float egc_DispGraphImageRelator::nodeDisp(int32 indexA, const ets_Float2DVec& posA,
                                          ets_Float2DVec& vecA) const {
  const evc_CueGraph& graph = assignedGraph(kNodeDisp);
  const evc_CueImage& image = assignedImage(kNodeDisp);
  // The cache is used only when caching is on, indexA is a node it covers, and the node has at
  // least the configured number of slots (see cachedPositions).
  const bool memory = cachedPositionsE > 0 && indexA >= 0 && indexA < cacheLastE.size() &&
                      cachePosE[indexA].size() >= cachedPositionsE;
  if (memory) {
    const int32 last = cacheLastE[indexA];
    for (int32 slot = 0; slot <= last; ++slot) {
      // Positions match only when exactly equal, so a position that differs in its last bit is a
      // miss.
      if (cachePosE[indexA][slot] == posA) {
        vecA = cacheDispE[indexA][slot];
        return cacheSimE[indexA][slot];
      }
    }
  }
  // On a miss, the node's bunch is matched using its own Gabor parameters.
  const egc_APhBunchCue& bunch = bunchOf(nodeCue(graph, indexA, kNodeDisp), indexA, kNodeDisp);
  ets_Float2DVec d;
  const float s = bunchMatch(bunch, bunch.gaborParam(), image, posA, d);
  if (memory) {
    const int32 next = cacheLastE[indexA] + 1;
    // New entries go to the next slot until the last slot is reached; from then on the last slot
    // is overwritten. With 3 slots, misses fill slots 0, 1 and 2; a fourth miss replaces slot 2,
    // while slots 0 and 1 keep the first two positions. With 1 slot, only the latest position is
    // kept.
    const int32 slot = next < cachedPositionsE - 1 ? next : cachedPositionsE - 1;
    cachePosE[indexA][slot] = posA;
    cacheDispE[indexA][slot] = d;
    cacheSimE[indexA][slot] = s;
    cacheLastE[indexA] = slot;
  }
  vecA = d;
  return s;
}

// Runs the full displacement match and discards the vector, so a cached entry answers both
// nodeDisp and nodeSim.
float egc_DispGraphImageRelator::nodeSim(int32 indexA, const ets_Float2DVec& posA) const {
  ets_Float2DVec d;
  return nodeDisp(indexA, posA, d);
}

float egc_DispGraphImageRelator::disp(const evc_CueGraph& graphA, const ege_Cluster2D& clusterA,
                                      const evc_CueImage& imageA, ets_Float2DVecArr& vecArrA,
                                      ebs_FloatArr& simArrA) const {
  // Both outputs always get one entry per cluster position, and node i of the graph is matched at
  // clusterA[i].
  const int32 n = clusterA.size();
  vecArrA.size(n, false);
  simArrA.size(n, false);
  // An empty cluster returns 0, with both output arrays sized to zero.
  if (n == 0) return 0.0f;
  // Only the assigned graph and image, recognized by address, go through nodeDisp and its cache.
  // Any other pair is matched directly with the graph's shared Gabor parameters, without caching.
  if (!graph().null() && !image().null() && &graphA == graph().ptr() && &imageA == image().ptr()) {
    for (int32 i = 0; i < n; ++i) simArrA[i] = nodeDisp(i, clusterA[i], vecArrA[i]);
  } else {
    const egc_APhBunchGraph& graph = bunchGraphOf(graphA, kGraphDisp);
    const egc_GaborParam& param = graph.gaborParam();
    for (int32 i = 0; i < n; ++i) {
      const egc_APhBunchCue& bunch = bunchOf(nodeCue(graph, i, kGraphDisp), i, kGraphDisp);
      simArrA[i] = bunchMatch(bunch, param, imageA, clusterA[i], vecArrA[i]);
    }
  }
  float sum = 0.0f;
  for (int32 i = 0; i < n; ++i) sum += simArrA[i];
  // The result is the plain mean of the node similarities.
  return sum / static_cast<float>(n);
}

float egc_DispGraphImageRelator::sim(const evc_CueGraph& graphA, const ege_Cluster2D& clusterA,
                                     const evc_CueImage& imageA) const {
  // Results land in the member arrays dispArrE and simArrE, which each call overwrites.
  return disp(graphA, clusterA, imageA, dispArrE, simArrE);
}

float egc_DispGraphImageRelator::sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const {
  const char* function =
      "float egc_DispGraphImageRelator::sim( const evc_Cue& cue1A, const evc_Cue& cue2A ) const";
  const egc_APhBunchGraph& graph = bunchGraphOf(cue1A, function);
  const evc_CueImage* image = ebs_objectAs<evc_CueImage>(cue2A, cueImageRow());
  if (image == nullptr) {
    throw ert_Error("%s: '%s' is no cue image", function, cue2A.pid().name());
  }
  // Matches at the graph's own node positions; the cache is used only when these are the assigned
  // graph and image.
  return sim(graph, ege_Cluster2D(graph.cluster()), *image);
}

float egc_DispGraphImageRelator::sim(const ege_Cluster2D& clusterA) const {
  const char* function =
      "float egc_DispGraphImageRelator::sim( const ege_Cluster2D& clusterA ) const";
  const evc_CueGraph& graph = assignedGraph(function);
  // Uses the assigned graph and image, and so goes through the cached path of disp.
  return sim(graph, clusterA, assignedImage(function));
}

float egc_DispGraphImageRelator::disp(const ege_Cluster2D& clusterA, ets_Float2DVecArr& vecArrA,
                                      ebs_FloatArr& simArrA) const {
  const char* function =
      "float egc_DispGraphImageRelator::disp( const ege_Cluster2D& clusterA, ets_Float2DVecArr& "
      "vecArrA, ebs_FloatArr& simArrA ) const";
  const evc_CueGraph& graph = assignedGraph(function);
  return disp(graph, clusterA, assignedImage(function), vecArrA, simArrA);
}

float egc_DispGraphImageRelator::disp(ets_Float2DVecArr& vecArrA, ebs_FloatArr& simArrA) const {
  const evc_CueGraph& graph = assignedGraph(
      "float egc_DispGraphImageRelator::disp( ets_Float2DVecArr& vecArrA, ebs_FloatArr& simArrA "
      ") const");
  // Uses the assigned graph's own node positions as the cluster.
  return disp(ege_Cluster2D(graph.cluster()), vecArrA, simArrA);
}
