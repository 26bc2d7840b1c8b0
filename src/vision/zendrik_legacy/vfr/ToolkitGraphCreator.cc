/*
 * Turns the carrier's main spatial graph into the toolkit outputs. It stores the graph's x-y
 * bounding box, then either warps the configured reference graph onto the detected one or copies
 * chosen detected nodes into epi_TOOLKIT_GRAPH. Object-level assignment goes through ebs_assignAs
 * to the typed operator=, which copies the module base and the four fields; both copy constructors
 * default-construct first and then assign. read fills a copy and assigns it back only after every
 * field has been read.
 */
#include "vision/zendrik_legacy/vfr/ToolkitGraphCreator.h"

#include <vector>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/epi/CommonDCR.h"
#include "vision/zendrik_legacy/vde/ClassRows.h"
#include "vision/zendrik_legacy/vfr/ClassRegistry.h"
#include "vision/zendrik_legacy/vfr/VdeLandmarker.h"

namespace {

const ebs_ClassId& graphCreatorRow() { return vfr_classIdArrG[0x00B]; }

// Version 102 records carry all four fields; read still accepts 100, which stops after the mask,
// and 101, which adds "max nodes".
constexpr int32 kGraphCreatorVersion = 102;
// Used as the prefix of every error text thrown by inProcess.
constexpr char kGraphCreatorProcess[] = "void vfr_ToolkitGraphCreator::inProcess() const";

}  // namespace

vfr_ToolkitGraphCreator::vfr_ToolkitGraphCreator(const vfr_ToolkitGraphCreator& moduleA)
    : vfr_ToolkitGraphCreator() {
  *this = moduleA;
}

vfr_ToolkitGraphCreator::vfr_ToolkitGraphCreator(const ebs_Object& objectA)
    : vfr_ToolkitGraphCreator() {
  *this = objectA;
}

ebs_Object& vfr_ToolkitGraphCreator::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<vfr_ToolkitGraphCreator>(
      *this, objectA, graphCreatorRow(),
      "ebs_Object& vfr_ToolkitGraphCreator::operator=( const ebs_Object& objectA ) ");
}

epi_Module& vfr_ToolkitGraphCreator::operator=(const epi_Module& moduleA) {
  operator=(static_cast<const ebs_Object&>(moduleA));
  return *this;
}

vfr_ToolkitGraphCreator& vfr_ToolkitGraphCreator::operator=(
    const vfr_ToolkitGraphCreator& moduleA) {
  // Self-assignment returns at once so the base assignment never copies from itself.
  if (this == &moduleA) return *this;
  epi_Module::operator=(static_cast<const epi_Module&>(moduleA));
  idArrE = moduleA.idArrE;
  groupBfMaskE = moduleA.groupBfMaskE;
  maxNodesE = moduleA.maxNodesE;
  outGraphRefE = moduleA.outGraphRefE;
  return *this;
}

bool vfr_ToolkitGraphCreator::operator==(const ebs_Object& objectA) const {
  return ebs_Object::operator==(objectA);
}

const ebs_ClassId& vfr_ToolkitGraphCreator::pid() const { return graphCreatorRow(); }

esm_OutStream& vfr_ToolkitGraphCreator::write(esm_OutStream& outA) const {
  epi_Module::write(outA);
  ebs_version(outA, pid(), kGraphCreatorVersion, false);
  ebs_writeField(outA, "id arr = ", idArrE);
  ebs_writeField(outA, "group bf mask = ", groupBfMaskE);
  ebs_writeField(outA, "max nodes = ", maxNodesE);
  ebs_writeField(outA, "out graph ref = ", outGraphRefE);
  return outA;
}

esm_InStream& vfr_ToolkitGraphCreator::read(esm_InStream& inA) {
  epi_Module::read(inA);
  int32 version = ebs_version(inA, pid(), kGraphCreatorVersion, false);
  // Because the copy starts from the current values, fields missing from an older record keep what
  // this object already held, such as the default max nodes of 3.
  vfr_ToolkitGraphCreator in(*this);
  ebs_readField(inA, "id arr =", in.idArrE);
  ebs_readField(inA, "group bf mask =", in.groupBfMaskE);
  if (version >= 101) ebs_readField(inA, "max nodes =", in.maxNodesE);
  if (version >= 102) ebs_readField(inA, "out graph ref =", in.outGraphRefE);
  *this = in;
  return inA;
}

void vfr_ToolkitGraphCreator::inProcess() const {
  epi_CommonDCR& carrier = outDCR();
  // Throws before anything is written, so a carrier without the main graph gets no bounding box
  // either.
  if (!carrier.contains(epi_MAIN_SPATIAL_GRAPH)) {
    throw ert_Error("%s: epi_MAIN_SPATIAL_GRAPH missing", kGraphCreatorProcess);
  }
  const egp_SpatialGraph& detected = dynamic_cast<const egp_SpatialGraph&>(
      carrier.slotSet().objectRef(epi_MAIN_SPATIAL_GRAPH).object(vde_spatialGraphRow()));
  // Written before the branch, so both the reference path and the selection path leave a bounding
  // box in the carrier.
  carrier.set(epi_TOOLKIT_BOUNDING_BOX, detected.boundingBoxXY(ebs_BitField(vde_ALL_BITS)));

  // With a reference graph, the id list, mask and node limit are ignored. An id that is absent
  // from the detected graph therefore raises no error on this path, and the local RBF map is
  // discarded after placement.
  if (!outGraphRefE.empty()) {
    const egp_SpatialGraph reference(*outGraphRefE.ptr());
    ege_RBFMap2D map;
    vfr_placeSdkGraph(carrier, reference, detected, map, nullptr);
    return;
  }

  // free() empties the slot's graph first, so nodes from an earlier run never remain in front of
  // the new ones.
  egp_SpatialGraph& out =
      dynamic_cast<egp_SpatialGraph&>(carrier.set(epi_TOOLKIT_GRAPH, vde_spatialGraphRow()));
  out.free();
  const int32 n = detected.numberOfNodes();
  std::vector<int32> order(static_cast<size_t>(n));
  std::vector<int32> slotOf(static_cast<size_t>(n));
  // order maps output slot to detected node index and slotOf is its inverse; both start as the
  // identity and every swap below updates both.
  for (int32 i = 0; i < n; ++i) order[i] = slotOf[i] = i;
  const uint32 mask = groupBfMaskE.bits();
  for (int32 i = 0; i < idArrE.size(); ++i) {
    int32 found = -1;
    for (int32 j = 0; j < n && found < 0; ++j) {
      // A node qualifies when its id matches and its group bits contain every mask bit, so mask 0
      // accepts any node with that id. The first qualifying node in graph order wins.
      if (detected.id(j) == idArrE[i] && (mask & ~detected.node(j)->groupBF().bits()) == 0) {
        found = j;
      }
    }
    if (found < 0) {
      throw ert_Error("%s: id '%i' not found in graph", kGraphCreatorProcess, idArrE[i]);
    }
    // Ids beyond the node count are still checked for existence but get no slot. Worked example:
    // for nodes [5,7,9] and ids {9,5}, the first swap gives order [2,1,0] and the second gives
    // [2,0,1], so the output is 9, 5, 7.
    if (i >= n) continue;
    const int32 from = slotOf[found];
    const int32 displaced = order[i];
    order[i] = found;
    order[from] = displaced;
    slotOf[found] = i;
    slotOf[displaced] = from;
  }
  // A limit of zero or below adds no node. Otherwise, unrequested nodes fill the slots after the
  // requested ones in their current order.
  const int32 k = std::min(n, maxNodesE);
  for (int32 i = 0; i < k; ++i) {
    egp_SpatialNode& node = out.addNode();
    node = *detected.node(order[i]);
  }
  // Thrown after the output graph has been written, so the carrier keeps the truncated graph. For
  // example, ids {9,5,7} with limit 2 leave nodes 9, 5 and then raise "extracted 2 of 3".
  if (k < idArrE.size()) {
    throw ert_Error("%s: extracted %i of %i requested nodes", kGraphCreatorProcess, k,
                    idArrE.size());
  }
}
