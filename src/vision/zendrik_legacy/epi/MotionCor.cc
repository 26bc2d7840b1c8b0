/*
 * Predicts and learns per-node motion of a spatial graph over a sequence of frames, wrapped around
 * an inner tracking module. epi_MotionCor::inProcess first validates the data carrier and shifts
 * the incoming node positions by the stored momenta. It then runs the configured process module on
 * the carrier and derives new momenta from how far that module moved each node. Finally it writes
 * the graph's bounding box and polygon into the output image info. All memory kept from frame to
 * frame lives in the epi_MotionCorState member: a copy of the incoming graph, the momenta, the
 * positions they were measured at, a frame counter and three time stamps.
 */
#include "vision/zendrik_legacy/epi/MotionCor.h"

#include <algorithm>
#include <cmath>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/ImageInfo.h"
#include "vision/zendrik_legacy/epi/ClassRegistry.h"
#include "vision/zendrik_legacy/epi/ClassRows.h"
#include "vision/zendrik_legacy/epi/ConverterRecord.h"

namespace {

const ebs_ClassId& motionCorRow() { return epi_classIdArrG[0x011]; }
const ebs_ClassId& motionCorStateRow() { return epi_classIdArrG[0x021]; }
const ebs_ClassId& motionImageInfoRow() { return eim_classIdArrG[0x00D]; }
const ebs_ClassId& motionRawGraphRow() { return egp_classIdArrG[0x00C]; }

constexpr int32 kMotionCorVersion = 203;
constexpr int32 kMotionCorStateVersion = 100;
constexpr uint32 kAllGroups = 0xFFFFFFFFu;
constexpr int32 kReadable = 4;
// Below this share of Sxx Syy the node positions span no plane.
constexpr float kFlatDeterminant = 1e-6f;

const char kInitDCR[] = "void epi_MotionCor::initDCR() const";
const char kMotionInProcess[] = "void epi_MotionCor::inProcess() const";

// True only when all three components are finite, so NaN or infinite momenta and positions can be
// skipped or zeroed.
bool finite(const ets_Float3DVec& vecA) {
  return std::isfinite(vecA.xE) && std::isfinite(vecA.yE) && std::isfinite(vecA.zE);
}

ets_Float3DVec scaled(ets_Float3DVec vecA, float factorA) {
  vecA *= factorA;
  return vecA;
}

}  // namespace

// ---------------------------------------------------------------------------
// epi_MotionCorState

epi_MotionCorState::epi_MotionCorState() : seqCountE(0), timeE(0), timeQE(0), timeRE(0) {}

// Delegates to the default constructor so the counters start at zero before the assignment
// overwrites them.
epi_MotionCorState::epi_MotionCorState(const epi_MotionCorState& stateA) : epi_MotionCorState() {
  *this = stateA;
}

ebs_Object& epi_MotionCorState::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<epi_MotionCorState>(
      *this, objectA, motionCorStateRow(),
      "ebs_Object& epi_MotionCorState::operator=( const ebs_Object& objectA ) ");
}

epi_MotionCorState& epi_MotionCorState::operator=(const epi_MotionCorState& stateA) {
  if (this == &stateA) return *this;
  seqCountE = stateA.seqCountE;
  timeE = stateA.timeE;
  timeQE = stateA.timeQE;
  timeRE = stateA.timeRE;
  inSpatialGraphE = stateA.inSpatialGraphE;
  momentumArrE = stateA.momentumArrE;
  previousPositionsE = stateA.previousPositionsE;
  return *this;
}

// Only the class of the other object is checked; field values are not compared.
bool epi_MotionCorState::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(motionCorStateRow());
}

const ebs_ClassId& epi_MotionCorState::pid() const { return motionCorStateRow(); }

// previousPositionsE is not written; read rebuilds it from the stored graph.
esm_OutStream& epi_MotionCorState::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kMotionCorStateVersion, false);
  ebs_writeField(outA, "seq count =        ", seqCountE);
  ebs_writeField(outA, "time =             ", timeE);
  ebs_writeField(outA, "time Q =           ", timeQE);
  ebs_writeField(outA, "time R =           ", timeRE);
  ebs_writeField(outA, "in spatial graph = ", inSpatialGraphE);
  ebs_writeField(outA, "momentum arr =     ", momentumArrE);
  return outA;
}

esm_InStream& epi_MotionCorState::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kMotionCorStateVersion, false);
  ebs_readField(inA, "seq count =", seqCountE);
  ebs_readField(inA, "time =", timeE);
  ebs_readField(inA, "time Q =", timeQE);
  ebs_readField(inA, "time R =", timeRE);
  ebs_readField(inA, "in spatial graph =", inSpatialGraphE);
  ebs_readField(inA, "momentum arr =", momentumArrE);
  // Restores previousPositionsE from the node positions of the stored graph, so it has one entry
  // per node.
  const int32 nodes = inSpatialGraphE.numberOfNodes();
  previousPositionsE.size(nodes, false);
  for (int32 k = 0; k < nodes; ++k) previousPositionsE[k] = inSpatialGraphE.position(k);
  return inA;
}

void epi_MotionCorState::free() {
  inSpatialGraphE.free();
  momentumArrE.size(0, false);
  previousPositionsE.size(0, false);
}

// Clears only the counter and times; the graph and momenta stay until free, but with seqCountE at
// 0 neither applyMomenta nor updateMomenta uses them.
void epi_MotionCorState::reset() {
  seqCountE = 0;
  timeE = 0;
  timeQE = 0;
  timeRE = 0;
}

// ---------------------------------------------------------------------------
// epi_MotionCor

epi_MotionCor::epi_MotionCor()
    : inImageInfoIdE(epi_MAIN_IMAGE_INFO),
      outImageInfoIdE(epi_MAIN_IMAGE_INFO),
      inGraphIdE(epi_MAIN_SPATIAL_GRAPH),
      outGraphIdE(epi_MAIN_SPATIAL_GRAPH),
      selectGroupMaskE(kAllGroups),
      factorE(0.9f),
      useTimeStampsE(false),
      estimateCollectiveMotionE(false) {
  reset();
}

epi_MotionCor::epi_MotionCor(const epi_MotionCor& corA) : epi_MotionCor() { *this = corA; }

ebs_Object& epi_MotionCor::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<epi_MotionCor>(*this, objectA, motionCorRow(),
                                     "ebs_Object& epi_MotionCor::operator=( const ebs_Object& objectA ) ");
}

epi_Module& epi_MotionCor::operator=(const epi_Module& moduleA) {
  operator=(static_cast<const ebs_Object&>(moduleA));
  return *this;
}

epi_MotionCor& epi_MotionCor::operator=(const epi_MotionCor& corA) {
  if (this == &corA) return *this;
  epi_Module::operator=(static_cast<const epi_Module&>(corA));
  inImageInfoIdE = corA.inImageInfoIdE;
  outImageInfoIdE = corA.outImageInfoIdE;
  inGraphIdE = corA.inGraphIdE;
  outGraphIdE = corA.outGraphIdE;
  factorE = corA.factorE;
  selectGroupMaskE = corA.selectGroupMaskE;
  useTimeStampsE = corA.useTimeStampsE;
  estimateCollectiveMotionE = corA.estimateCollectiveMotionE;
  processModuleE.objectFRPtr(corA.processModuleE.objectFRPtr());
  return *this;
}

// factorE is compared with a relative tolerance, e.g. 0.9 and 0.90005 differ by 5e-5, within 1e-4
// * 0.90005, so they count as equal; two zeros are also equal.
bool epi_MotionCor::operator==(const epi_MotionCor& corA) const {
  const float largest = std::max(std::fabs(factorE), std::fabs(corA.factorE));
  return inImageInfoIdE == corA.inImageInfoIdE && outImageInfoIdE == corA.outImageInfoIdE &&
         inGraphIdE == corA.inGraphIdE && outGraphIdE == corA.outGraphIdE &&
         std::fabs(factorE - corA.factorE) <= 1e-4f * largest &&
         selectGroupMaskE == corA.selectGroupMaskE && useTimeStampsE == corA.useTimeStampsE &&
         estimateCollectiveMotionE == corA.estimateCollectiveMotionE &&
         processModuleE == corA.processModuleE;
}

const ebs_ClassId& epi_MotionCor::pid() const { return motionCorRow(); }

esm_OutStream& epi_MotionCor::write(esm_OutStream& outA) const {
  epi_Module::write(outA);
  epi_writeConverterVersion(outA, pid(), kMotionCorVersion, "epi_MotionCor version =  ");
  epi_writeEnumField(outA, "in image info id =       ", inImageInfoIdE);
  epi_writeEnumField(outA, "out image info id =      ", outImageInfoIdE);
  epi_writeEnumField(outA, "in graph id =            ", inGraphIdE);
  epi_writeEnumField(outA, "out graph id =           ", outGraphIdE);
  ebs_writeField(outA, "select group mask =      ", selectGroupMaskE);
  ebs_writeField(outA, "factor =                 ", factorE);
  ebs_writeField(outA, "use time stamps = ", useTimeStampsE);
  ebs_writeField(outA, "estimate collective motion = ", estimateCollectiveMotionE);
  ebs_writeField(outA, "process module =         ", processModuleE);
  epi_writeConverterEnd(outA, pid());
  return outA;
}

esm_InStream& epi_MotionCor::read(esm_InStream& inA) {
  epi_Module::read(inA);
  const int32 version = epi_readConverterVersion(inA, pid(), kMotionCorVersion);
  epi_readEnumField(inA, "in image info id =", inImageInfoIdE);
  epi_readEnumField(inA, "out image info id =", outImageInfoIdE);
  epi_readEnumField(inA, "in graph id =", inGraphIdE);
  epi_readEnumField(inA, "out graph id =", outGraphIdE);
  ebs_readField(inA, "select group mask =", selectGroupMaskE);
  // Older streams carry an extra mode field that is read and discarded: ASCII streams up to
  // version 202, binary streams up to version 19.
  if (inA.ascii()) {
    if (version <= 202) {
      epi_MotionCorMode dropped;
      epi_readEnumField(inA, "motion correction mode =", dropped);
    }
  } else if (version <= 19) {
    int32 dropped = 0;
    inA.read(dropped);
  }
  ebs_readField(inA, "factor =", factorE);
  ebs_readField(inA, "use time stamps =", useTimeStampsE);
  // Streams before version 201 lack the flag, so collective motion is switched off.
  if (version >= 201) {
    ebs_readField(inA, "estimate collective motion =", estimateCollectiveMotionE);
  } else {
    estimateCollectiveMotionE = false;
  }
  if (version >= 202) {
    ebs_readField(inA, "process module =", processModuleE);
  } else {
    // Before version 202 the process module is stored as a bare object reference, read by the
    // deprecated reader and wrapped into processModuleE.
    if (inA.ascii()) inA.check("process module");
    ebs_ObjectFRPtr old;
    ebs_read_deprecated(inA, &old);
    processModuleE.objectFRPtr(old);
  }
  epi_readConverterEnd(inA);
  return inA;
}

void epi_MotionCor::collectivate() { processModuleE.objectFRPtr().collectivate(); }

void epi_MotionCor::free() {
  processModuleE.free();
  stateE.free();
  reset();
}

// The order matters: momenta are applied to the incoming graph before tracking, and learned from
// the tracked graph afterwards.
void epi_MotionCor::inProcess() const {
  checkDCR();
  applyMomenta();

  const ebs_ObjectFRPtr& process = processModuleE.objectFRPtr();
  // Fails unless the process module is already loaded, or has a name and is readable.
  if (!process.loaded() && (!process.named() || !process.accessible(kReadable))) {
    throw ert_Error("%s: cannot do motion correction, no tracking module accessible ",
                    kMotionInProcess);
  }
  const ebs_Object* object = processModuleE.ptr();
  if (object == nullptr) {
    throw ert_Error("%s: process module file '%s' holds no module", kMotionInProcess,
                    process.file().cStr());
  }
  const epi_Module* module = ebs_objectAs<epi_Module>(*object, moduleRow());
  if (module == nullptr) {
    throw ert_Error("%s: process module of class '%s' is not an 'epi_Module'", kMotionInProcess,
                    object->pid().name());
  }
  const ebs_ObjectPtr held(process.ptr());
  // Runs the inner module on the current carrier and replaces the carrier with the module's
  // output.
  outDcrE = module->in(outDcrE).out();

  // The carrier was replaced by the module output, so its image info and graph are validated again
  // before the momenta are read from it.
  checkDCR();
  updateMomenta();
  finishDCR();
}

void epi_MotionCor::checkDCR() const {
  epi_CommonDCR& carrier = outDCR();
  if (!carrier.contains(inImageInfoIdE)) {
    throw ert_Error("%s: input image info '%s' not found in data carrier", kInitDCR,
                    epi_name(inImageInfoIdE));
  }
  const eim_ImageInfo& info = carrier.imageInfo(inImageInfoIdE);
  // A distinct, used output id receives a copy of the input image info.
  if (outImageInfoIdE != epi_UNUSED && outImageInfoIdE != inImageInfoIdE) {
    const ebs_ObjectPtr held = carrier.held(inImageInfoIdE);
    carrier.set(outImageInfoIdE, motionImageInfoRow()) = info;
  }
  if (!carrier.contains(inGraphIdE)) {
    throw ert_Error("%s: input graph '%s' not found in data carrier", kInitDCR, epi_name(inGraphIdE));
  }
  const egp_Graph& graph = carrier.graph(inGraphIdE);
  // A RAW graph is rejected outright, and any other class without positions is rejected by the
  // next check.
  if (graph.pid().id() == motionRawGraphRow().id()) {
    throw ert_Error("%s: cannot determine node positions from input RAW graph", kInitDCR);
  }
  if (!graph.pid().is(spatialGraphRow())) {
    throw ert_Error("%s: input graph '%s' of class '%s' has no node positions", kInitDCR,
                    epi_name(inGraphIdE), graph.pid().name());
  }
  // Results are written in place, so the output graph id must be the input id.
  if (outGraphIdE != inGraphIdE) {
    throw ert_Error("%s: cannot write result to graph object of type '%s'", kInitDCR,
                    epi_name(outGraphIdE));
  }
}

void epi_MotionCor::applyMomenta() const {
  epi_CommonDCR& carrier = outDCR();
  egp_SpatialGraph& graph = carrier.spatialGraph(inGraphIdE);
  // The copy is taken before the positions are shifted, so updateMomenta later measures the
  // displacement from the unshifted incoming positions.
  stateE.inSpatialGraphE = graph;
  if (useTimeStampsE) stateE.timeE = carrier.imageInfo(inImageInfoIdE).acquisitionTimeE.seconds();
  // seqCountE reaches 2 only after one frame has produced momenta, so prediction starts with the
  // third frame.
  if (stateE.seqCountE < 2) return;
  const int32 nodes = graph.numberOfNodes();
  if (nodes != stateE.momentumArrE.size()) {
    throw ert_Error(
        "epi_MotionCor::applyMomenta(): incoming graph has %d nodes, but size of stored momentum "
        "array is %d ",
        nodes, stateE.momentumArrE.size());
  }
  float scale = 1.0f;
  // With increasing times the momentum is scaled by the ratio of the current frame gap to the
  // previous one, e.g. t=3.0, Q=2.0, R=1.5 gives 1.0/0.5 = 2; otherwise the scale stays 1.
  if (useTimeStampsE && stateE.timeE > stateE.timeQE && stateE.timeQE > stateE.timeRE) {
    scale = static_cast<float>((stateE.timeE - stateE.timeQE) / (stateE.timeQE - stateE.timeRE));
  }
  for (int32 k = 0; k < nodes; ++k) {
    // Nodes whose group bits share nothing with the select mask are left where they are.
    if ((selectGroupMaskE.bits() & graph.groupBF(k).bits()) == 0) continue;
    const ets_Float3DVec& momentum = stateE.momentumArrE[k];
    if (!finite(momentum)) continue;
    graph.position(k) = graph.position(k) + scaled(momentum, scale);
  }
}

void epi_MotionCor::updateMomenta() const {
  const egp_SpatialGraph& graph = outDCR().spatialGraph(inGraphIdE);
  const int32 nodes = graph.numberOfNodes();
  stateE.momentumArrE.size(nodes, false);
  stateE.previousPositionsE.size(nodes, false);
  // Only from the second frame on is there a stored graph to compare with; on the first frame the
  // arrays are only sized.
  if (stateE.seqCountE > 0) {
    // Momenta are matched to nodes by index, so the tracked graph must have the same topology as
    // the stored copy.
    if (!graph.equal(stateE.inSpatialGraphE, EqualTopology)) {
      throw ert_Error("epi_MotionCor::updateMomenta(): graph in DCR has new topology ");
    }
    for (int32 k = 0; k < stateE.inSpatialGraphE.numberOfNodes(); ++k) {
      const ets_Float3DVec& before = stateE.inSpatialGraphE.position(k);
      // Momentum is factorE times the displacement made by the tracker, e.g. factor 0.9, incoming
      // (8,4,0), tracked (10,4,0) gives (1.8,0,0).
      stateE.momentumArrE[k] = scaled(graph.position(k) - before, factorE);
      stateE.previousPositionsE[k] = before;
    }
    if (estimateCollectiveMotionE) estCollectiveMomentum();
    // Non-finite momenta are zeroed, so a later applyMomenta adds nothing for those nodes.
    for (int32 k = 0; k < nodes; ++k) {
      if (!finite(stateE.momentumArrE[k])) stateE.momentumArrE[k] = ets_Float3DVec();
    }
  }
  // Shifts the time stamps so that timeQE holds the previous frame time and timeRE the one before
  // it.
  stateE.timeRE = stateE.timeQE;
  stateE.timeQE = stateE.timeE;
  // The counter rises 0, 1, 2, 3 and then stays at 3.
  if (stateE.seqCountE <= 2) ++stateE.seqCountE;
}

// Replaces the per-node momenta with a least-squares fit that is linear in the x and y of the
// measured positions. Each node gets the mean momentum plus a 2×2 field applied to its offset from
// the centroid, and the z component is left at the mean.
void epi_MotionCor::estCollectiveMomentum() const {
  ets_Float3DVecArr& momenta = stateE.momentumArrE;
  const ets_Float3DVecArr& positions = stateE.previousPositionsE;
  // Nodes whose position or momentum is not finite take no part in the fit.
  int32 count = 0;
  ets_Float3DVec momentumSum;
  ets_Float3DVec positionSum;
  for (int32 k = 0; k < momenta.size(); ++k) {
    if (!finite(momenta[k]) || !finite(positions[k])) continue;
    momentumSum = momentumSum + momenta[k];
    positionSum = positionSum + positions[k];
    ++count;
  }
  // At least three usable nodes are needed before a two-dimensional field is fitted.
  if (count < 3) return;
  const ets_Float3DVec mean = scaled(momentumSum, 1.0f / static_cast<float>(count));
  const ets_Float3DVec centre = scaled(positionSum, 1.0f / static_cast<float>(count));
  float sxx = 0, syy = 0, sxy = 0, sux = 0, suy = 0, svx = 0, svy = 0;
  for (int32 k = 0; k < momenta.size(); ++k) {
    if (!finite(momenta[k]) || !finite(positions[k])) continue;
    const ets_Float3DVec m = momenta[k] - mean;
    const ets_Float3DVec d = positions[k] - centre;
    sxx += d.xE * d.xE;
    syy += d.yE * d.yE;
    sxy += d.xE * d.yE;
    sux += m.xE * d.xE;
    suy += m.xE * d.yE;
    svx += m.yE * d.xE;
    svy += m.yE * d.yE;
  }
  const float det = sxx * syy - sxy * sxy;
  // Positions on one line leave the linear field undetermined: the per-node
  // momenta stay.
  if (!(det > kFlatDeterminant * sxx * syy)) return;
  const float inv = 1.0f / det;
  // Solves the 2×2 normal equations [sxx sxy; sxy syy][a b] = [sux suy] for the x row and the same
  // with svx, svy for the y row. The z row and z column stay zero.
  const ets_Float3DMat field((sux * syy - sxy * suy) * inv, (sxx * suy - sxy * sux) * inv, 0,
                             (svx * syy - sxy * svy) * inv, (sxx * svy - sxy * svx) * inv, 0, 0, 0,
                             0);
  // Every node is overwritten, including those left out of the fit; a node with a non-finite
  // position gets a non-finite result, which updateMomenta then zeroes.
  for (int32 k = 0; k < momenta.size(); ++k) {
    momenta[k] = mean + field * (positions[k] - centre);
  }
}

void epi_MotionCor::finishDCR() const {
  epi_CommonDCR& carrier = outDCR();
  const egp_SpatialGraph& graph = carrier.spatialGraph(inGraphIdE);
  // Nothing is written when the output image info is unused.
  if (outImageInfoIdE == epi_UNUSED) return;
  // The reference dynamic_cast throws std::bad_cast if the slot does not hold an eim_ImageInfo.
  eim_ImageInfo& info = dynamic_cast<eim_ImageInfo&>(carrier.set(outImageInfoIdE, motionImageInfoRow()));
  // The bounding box covers nodes of all groups, not just those selected by selectGroupMaskE.
  info.boundingBoxE = graph.boundingBoxXY(ebs_BitField(kAllGroups));
  info.boundingPolygonE = graph.boundingPolygonXY();
}
