/*
 * Finds a carrier slot's object by slot number and checks with ebs_objectAs that it is a spatial
 * graph or derived. vtk_holdsGraph reduces this to a bool. vtk_graphSlot returns the graph, or
 * throws an ert_Error naming the pid of the object found, or "NULL" for an empty reference.
 */
#include "vision/zendrik_legacy/vtk/GraphSlot.h"

#include "vision/zendrik_legacy/egp/ClassRegistry.h"

namespace {

const ebs_ClassId& graphRow() { return egp_classIdArrG[0x00E]; }

// Returns null both for an empty reference and for an object of another class, so both callers
// share one test.
const egp_SpatialGraph* graphIn(const epi_CommonDCR& dcrA, uint32 slotA) {
  const ebs_ObjectRef& slot = dcrA.slotSet().objectRef(static_cast<int32>(slotA));
  return slot.empty() ? nullptr : ebs_objectAs<egp_SpatialGraph>(*slot.ptr(), graphRow());
}

}  // namespace

bool vtk_holdsGraph(const epi_CommonDCR& dcrA, uint32 slotA) {
  return graphIn(dcrA, slotA) != nullptr;
}

const egp_SpatialGraph& vtk_graphSlot(const epi_CommonDCR& dcrA, uint32 slotA) {
  const egp_SpatialGraph* graph = graphIn(dcrA, slotA);
  if (graph == nullptr) {
    const ebs_ObjectRef& slot = dcrA.slotSet().objectRef(static_cast<int32>(slotA));
    // The slot is looked up again only to name what it holds, so the message shows which class was
    // found instead of a graph.
    throw ert_Error("const egp_SpatialGraph& vtk_graphSlot( const epi_CommonDCR& dcrA, uint32 "
                    "slotA ): inproper object pid '%s' does not match",
                    slot.empty() ? "NULL" : slot.ptr()->pid().name());
  }
  return *graph;
}
