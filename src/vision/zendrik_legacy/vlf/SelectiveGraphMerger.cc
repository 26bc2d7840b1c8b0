/*
 * Implements the selective graph merger's object interface (class checks, copying and a versioned
 * record) and its merge. merge builds the output in two passes over the graphs' ids intersected
 * with the chosen lists, blending the positions of nodes chosen from both. read parses into a copy
 * and assigns it only at the end, so absent text keys keep their values and an exception while
 * reading leaves the object unchanged.
 */
#include "vision/zendrik_legacy/vlf/SelectiveGraphMerger.h"

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"

namespace {

const ebs_ClassId& selectiveMergerRow() { return vlf_classIdArrG[0x01A]; }
const ebs_ClassId& graphMergerRow() { return egp_classIdArrG[0x016]; }

constexpr int32 kSelectiveMergerVersion = 100;

// In text the field only when its key follows; in binary always.
template <class T>
void readPresentField(esm_InStream& inA, const char* keyA, T& valueA) {
  if (inA.ascii() && !inA.take(keyA)) return;
  // Floats go through the stream's own read, and arrays through their record read.
  if constexpr (std::is_arithmetic_v<T>) {
    inA.read(valueA);
  } else {
    valueA.read(inA);
  }
}

bool holds(const ebs_IntArr& idsA, int32 idA) {
  for (int32 i = 0; i < idsA.size(); ++i) {
    if (idsA[i] == idA) return true;
  }
  return false;
}

// A balance of 0 gives aA and 1 gives bA; e.g. a balance of 0.25 between 2 and 4 gives 2.5.
float blend(float aA, float bA, float balanceA) { return (1.0f - balanceA) * aA + balanceA * bA; }

}  // namespace

// Starts from the default values, then copies through the typed assignment.
vlf_SelectiveGraphMerger::vlf_SelectiveGraphMerger(const vlf_SelectiveGraphMerger& mergerA)
    : vlf_SelectiveGraphMerger() {
  *this = mergerA;
}

vlf_SelectiveGraphMerger::vlf_SelectiveGraphMerger(const ebs_Object& objectA)
    : vlf_SelectiveGraphMerger() {
  *this = objectA;
}

ebs_Object& vlf_SelectiveGraphMerger::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<vlf_SelectiveGraphMerger>(
      *this, objectA, selectiveMergerRow(),
      "ebs_Object& vlf_SelectiveGraphMerger::operator=( const ebs_Object& objectA ) ");
}

egp_GraphMerger& vlf_SelectiveGraphMerger::operator=(const egp_GraphMerger& mergerA) {
  operator=(static_cast<const ebs_Object&>(mergerA));
  return *this;
}

vlf_SelectiveGraphMerger& vlf_SelectiveGraphMerger::operator=(
    const vlf_SelectiveGraphMerger& mergerA) {
  // Self-assignment returns at once.
  if (this == &mergerA) return *this;
  idArr1E = mergerA.idArr1E;
  idArr2E = mergerA.idArr2E;
  matBalanceE = mergerA.matBalanceE;
  nodeBalanceE = mergerA.nodeBalanceE;
  return *this;
}

bool vlf_SelectiveGraphMerger::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(graphMergerRow());
}

const ebs_ClassId& vlf_SelectiveGraphMerger::pid() const { return selectiveMergerRow(); }

esm_OutStream& vlf_SelectiveGraphMerger::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kSelectiveMergerVersion, true);
  ebs_writeField(outA, "id arr 1 =     ", idArr1E);
  ebs_writeField(outA, "id arr 2 =     ", idArr2E);
  ebs_writeField(outA, "mat balance =  ", matBalanceE);
  ebs_writeField(outA, "node balance = ", nodeBalanceE);
  return outA;
}

esm_InStream& vlf_SelectiveGraphMerger::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kSelectiveMergerVersion, true);
  // Reading into a copy means fields without a key keep their current values, and *this changes
  // only after all four reads succeed.
  vlf_SelectiveGraphMerger in(*this);
  readPresentField(inA, "id arr 1 =", in.idArr1E);
  readPresentField(inA, "id arr 2 =", in.idArr2E);
  readPresentField(inA, "mat balance =", in.matBalanceE);
  readPresentField(inA, "node balance =", in.nodeBalanceE);
  *this = in;
  return inA;
}

void vlf_SelectiveGraphMerger::merge(const egp_SpatialGraph& graph1A,
                                     const egp_SpatialGraph& graph2A,
                                     egp_SpatialGraph& outA) const {
  // outA is emptied before the inputs are read, so it may not alias an input.
  outA.free();
  ets_Float3DMat first = graph1A.principalMat();
  ets_Float3DMat second = graph2A.principalMat();
  // Example: a balance of 0.5 between the identity and twice the identity gives 1.5 on the
  // diagonal.
  first *= 1.0f - matBalanceE;
  second *= matBalanceE;
  outA.principalMat(first + second);

  const ebs_IntArr ids1 =
      graph1A.idArr(ebs_BitField(0xFFFFFFFFu)).intersection(idArr1E);
  const ebs_IntArr ids2 =
      graph2A.idArr(ebs_BitField(0xFFFFFFFFu)).intersection(idArr2E);
  for (int32 i = 0; i < ids1.size(); ++i) {
    ets_Float3DVec p = graph1A.position(graph1A.index(ids1[i]));
    // Nodes in both selections get the blended position; with the default balance 0.5, (2, 4, 6)
    // and (4, 8, 10) give (3, 6, 8).
    if (holds(ids2, ids1[i])) {
      const ets_Float3DVec& p2 = graph2A.position(graph2A.index(ids1[i]));
      p = ets_Float3DVec(blend(p.xE, p2.xE, nodeBalanceE), blend(p.yE, p2.yE, nodeBalanceE),
                         blend(p.zE, p2.zE, nodeBalanceE));
    }
    egp_SpatialNode& node = outA.addNode();
    node.id(ids1[i]);
    node.position(p);
  }
  for (int32 i = 0; i < ids2.size(); ++i) {
    // Ids already emitted from the first graph are skipped, so each id appears once.
    if (holds(ids1, ids2[i])) continue;
    egp_SpatialNode& node = outA.addNode();
    node.id(ids2[i]);
    node.position(graph2A.position(graph2A.index(ids2[i])));
  }
}
