/*
 * Implements the class plumbing of the three abstract tracker interfaces and a plain graph
 * similarity. Each class assigns and compares through ebs_assignAs and ebs_objectAs against its
 * own class row, so acceptance and equality rest only on the class check. Its typed assignment
 * copies nothing, because the bases hold no fields. vtr_plainSim pairs nodes by index and reduces
 * the two graphs' spreads and their mutual displacement to one ratio.
 */
#include "vision/zendrik_legacy/vtr/Flow.h"

#include <cmath>

#include "vision/zendrik_legacy/vtr/ClassRows.h"

// ---------------------------------------------------------------------------
// vtr_Flow

ebs_Object& vtr_Flow::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<vtr_Flow>(*this, objectA, vtr_flowRow(),
                                "ebs_Object& vtr_Flow::operator=( const ebs_Object& objectA ) ");
}

vtr_Flow& vtr_Flow::operator=(const vtr_Flow&) { return *this; }

bool vtr_Flow::operator==(const ebs_Object& objectA) const {
  // Compares no state: the result is true whenever the cast by class row succeeds.
  return ebs_objectAs<vtr_Flow>(objectA, vtr_flowRow()) != nullptr;
}

const ebs_ClassId& vtr_Flow::pid() const { return vtr_flowRow(); }

// Empty in the base, so calling it on a flow that shares nothing is harmless.
void vtr_Flow::registerShared(const ebs_Object&) {}

void vtr_Flow::clearShared(const ebs_Object&) {}

// ---------------------------------------------------------------------------
// vtr_Filter

ebs_Object& vtr_Filter::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<vtr_Filter>(
      *this, objectA, vtr_filterRow(),
      "ebs_Object& vtr_Filter::operator=( const ebs_Object& objectA ) ");
}

vtr_Filter& vtr_Filter::operator=(const vtr_Filter&) { return *this; }

bool vtr_Filter::operator==(const ebs_Object& objectA) const {
  return ebs_objectAs<vtr_Filter>(objectA, vtr_filterRow()) != nullptr;
}

const ebs_ClassId& vtr_Filter::pid() const { return vtr_filterRow(); }

void vtr_Filter::reset() const {}

void vtr_Filter::setSmoothness(float) {}

// ---------------------------------------------------------------------------
// vtr_ScalarFilter

ebs_Object& vtr_ScalarFilter::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<vtr_ScalarFilter>(
      *this, objectA, vtr_scalarFilterRow(),
      "ebs_Object& vtr_ScalarFilter::operator=( const ebs_Object& objectA ) ");
}

vtr_ScalarFilter& vtr_ScalarFilter::operator=(const vtr_ScalarFilter&) { return *this; }

bool vtr_ScalarFilter::operator==(const ebs_Object& objectA) const {
  return ebs_objectAs<vtr_ScalarFilter>(objectA, vtr_scalarFilterRow()) != nullptr;
}

const ebs_ClassId& vtr_ScalarFilter::pid() const { return vtr_scalarFilterRow(); }

// The weight is dropped and the call goes to the two-argument form, so subclasses that ignore
// weights need only override that one.
float vtr_ScalarFilter::update(double timeA, float valueA, float) { return update(timeA, valueA); }

// ---------------------------------------------------------------------------
// vtr_plainSim

namespace {

// sumA + termA, added in double and kept as float.
float addedInDouble(float sumA, float termA) {
  // Each partial sum is widened before the addition and rounded back to float once per step.
  return static_cast<float>(static_cast<double>(sumA) + static_cast<double>(termA));
}

// Only x and y take part; z is ignored.
float squaredXY(const ets_Float3DVec& aA, float bxA, float byA) {
  float dx = aA.xE - bxA;
  float dy = aA.yE - byA;
  return dx * dx + dy * dy;
}

}  // namespace

float vtr_plainSim(const egp_SpatialGraph& g1A, const egp_SpatialGraph& g2A) {
  const int32 n = g1A.numberOfNodes();
  if (n != g2A.numberOfNodes()) {
    throw ert_Error("%s:\ngraphs differ in size",
                    "float vtr_plainSim( const egp_SpatialGraph& g1A, const egp_SpatialGraph& "
                    "g2A )");
  }
  // An empty pair of graphs is defined as similarity 0, which also keeps the divisions by count
  // below away from zero.
  if (n == 0) return 0;
  const ets_Float3DVec c1 = g1A.center(ebs_BitField(vtr_ALL_NODES));
  const ets_Float3DVec c2 = g2A.center(ebs_BitField(vtr_ALL_NODES));
  float a = 0, b = 0, d = 0;
  for (int32 i = 0; i < n; ++i) {
    const ets_Float3DVec& p1 = g1A.position(i);
    const ets_Float3DVec& p2 = g2A.position(i);
    // a and b collect each graph's squared spread about its own centre, d the squared distance
    // between paired nodes.
    a = addedInDouble(a, squaredXY(p1, c1.xE, c1.yE));
    b = addedInDouble(b, squaredXY(p2, c2.xE, c2.yE));
    d = addedInDouble(d, squaredXY(p1, p2.xE, p2.yE));
  }
  const float count = static_cast<float>(n);
  const float radius1 = std::sqrt(a / count);
  const float radius2 = std::sqrt(b / count);
  // The smaller radius is used, so a graph cannot look similar to a much larger copy of itself.
  const float r = radius1 < radius2 ? radius1 : radius2;
  const float m = std::sqrt(d / count);
  // Example: radii 1 and 3 with m = 1 give r = 1 and 1 / (1 + 1) = 0.5; identical graphs with r >
  // 0 give m = 0 and 1.
  return m + r > 0 ? r / (m + r) : 0.0f;
}
