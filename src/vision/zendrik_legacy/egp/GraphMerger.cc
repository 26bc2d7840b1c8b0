/*
 * Gives the two graph interfaces their class identity and gives the operator its forwarding
 * defaults. pid, operator== and the polymorphic operator= all work from one class-table row per
 * interface, so equality compares only classes, and assignment only checks that the source has
 * that class or one derived from it. The modify() default runs map() into a temporary, and the
 * map() default copies the input and then runs modify(); a subclass that overrides either one
 * breaks the cycle. When a subclass overrides neither, the shared forwardingE flag, held by
 * ForwardingGuard, makes the second default entered throw instead of recursing.
 */
#include "vision/zendrik_legacy/egp/GraphMerger.h"

#include "vision/zendrik_legacy/egp/ClassRegistry.h"

namespace {

const ebs_ClassId& mergerRow() { return egp_classIdArrG[0x016]; }
const ebs_ClassId& operatorRow() { return egp_classIdArrG[0x017]; }

// Marks one side of the operator's forwarding pair as running; a second
// entry means that the class implements neither side.
class ForwardingGuard {
 public:
  ForwardingGuard(bool& activeA, const char* functionA, const ebs_Object& objectA)
      : activeE(activeA) {
    // Throwing here skips this guard's destructor, so the outer call's flag stays set until that
    // outer guard unwinds and clears it.
    if (activeE) {
      throw ert_Error("%s:\nfunction is not implemented in %s", functionA, objectA.pid().name());
    }
    activeE = true;
  }
  ForwardingGuard(const ForwardingGuard&) = delete;
  ForwardingGuard& operator=(const ForwardingGuard&) = delete;
  ~ForwardingGuard() { activeE = false; }

 private:
  bool& activeE;
};

}  // namespace

ebs_Object& egp_GraphOperator::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<egp_GraphOperator>(
      *this, objectA, operatorRow(),
      "ebs_Object& egp_GraphOperator::operator=( const ebs_Object& objectA ) ");
}

bool egp_GraphOperator::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(operatorRow());
}

const ebs_ClassId& egp_GraphOperator::pid() const { return operatorRow(); }

void egp_GraphOperator::modify(egp_SpatialGraph& graphA) const {
  // When neither side is overridden, this guard is taken first and the map() default is the one
  // that throws, so the error names map().
  ForwardingGuard guard(forwardingE, "void egp_GraphOperator::modify( egp_SpatialGraph& graphA ) const",
                        *this);
  egp_SpatialGraph result;
  map(graphA, result);
  graphA = result;
}

void egp_GraphOperator::map(const egp_SpatialGraph& inGraphA, egp_SpatialGraph& outGraphA) const {
  ForwardingGuard guard(forwardingE,
                        "void egp_GraphOperator::map( const egp_SpatialGraph& inGraphA, "
                        "egp_SpatialGraph& outGraphA ) const",
                        *this);
  outGraphA = inGraphA;
  modify(outGraphA);
}

ebs_Object& egp_GraphMerger::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<egp_GraphMerger>(
      *this, objectA, mergerRow(),
      "ebs_Object& egp_GraphMerger::operator=( const ebs_Object& objectA ) ");
}

bool egp_GraphMerger::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(mergerRow());
}

const ebs_ClassId& egp_GraphMerger::pid() const { return mergerRow(); }

egp_SpatialGraph egp_GraphMerger::merge(const egp_SpatialGraph& graph1A,
                                        const egp_SpatialGraph& graph2A) const {
  egp_SpatialGraph merged;
  // This calls the virtual three-argument form, so a subclass needs to implement only that one.
  merge(graph1A, graph2A, merged);
  return merged;
}
