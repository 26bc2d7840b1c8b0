/*
 * Implements the cue-model family: an abstract sequence of cue sampling points with shared size
 * and graph helpers. vfv_CueInfoList stores its cues in a list. vfv_SymCueModel wraps a base model
 * and presents each base cue twice, once as is and once mirrored about xCenterE. The graph helpers
 * build spatial graphs from cue positions, measure the distance between the nodes with ids 0 and
 * 1, and swap node ids of registry entries whose names pair "Left" with "Right". vfv_modelOf pulls
 * a cue model out of an object reference with error messages naming the caller.
 */
#include "vision/zendrik_legacy/vfv/CueModel.h"

#include <cmath>
#include <string>
#include <vector>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vde/PoseAngles.h"
#include "vision/zendrik_legacy/vfv/ClassRows.h"

namespace {

// One version number serves both the list and the symmetric model.
constexpr int32 kModelVersion = 100;

constexpr const char* kSymRead = "esm_InStream& vfv_SymCueModel::read( esm_InStream& inA )";
constexpr const char* kMirrorIds =
    "void vfv_mirrorNodeIds( egp_SpatialGraph& graphA, const ebs_IntAssoc& registryA ) const";

// Each new node gets id −1, so vfv_eyeDistance3D never matches it.
void addNode(egp_SpatialGraph& graphA, const ets_Float3DVec& positionA) {
  graphA.addNode();
  const int32 index = graphA.numberOfNodes() - 1;
  graphA.id(index, -1);
  graphA.position(index, positionA);
}

}  // namespace

// ---------------------------------------------------------------------------
// vfv_CueModel

ebs_Object& vfv_CueModel::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, vfv_cueModelRow(),
                      "ebs_Object& vfv_CueModel::operator=( const ebs_Object& objectA ) ");
}

// Copies nothing, because this base class has no fields of its own here.
vfv_CueModel& vfv_CueModel::operator=(const vfv_CueModel&) { return *this; }

bool vfv_CueModel::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(vfv_cueModelRow());
}

const ebs_ClassId& vfv_CueModel::pid() const { return vfv_cueModelRow(); }

// The sum is formed in 64 bits and refused above the int32 maximum. Example: 3 cues of 40 values
// give 120.
int32 vfv_CueModel::vecSize() const {
  int64 sum = 0;
  for (int32 i = 0; i < size(); ++i) sum += vecSize(i);
  if (sum > 2147483647) {
    throw ert_Error("%s:\nvector of %lli values is too large",
                    "int32 vfv_CueModel::vecSize() const", static_cast<long long>(sum));
  }
  return static_cast<int32>(sum);
}

// One node per cue, in index order, with positions taken through getCueInfo. A vfv_SymCueModel
// therefore yields its mirrored cues too.
egp_SpatialGraph vfv_CueModel::spatialGraph() const {
  egp_SpatialGraph graph;
  vfv_CueInfo cue;
  for (int32 i = 0; i < size(); ++i) {
    getCueInfo(i, cue);
    addNode(graph, cue.positionE);
  }
  return graph;
}

// Keeps cues whose level-0 wave number lies in [loA, hiA). With lo 1 and hi 2, k = 1 is kept and k
// = 2 is not.
egp_SpatialGraph vfv_CueModel::spatialGraph(float loA, float hiA) const {
  egp_SpatialGraph graph;
  vfv_CueInfo cue;
  for (int32 i = 0; i < size(); ++i) {
    getCueInfo(i, cue);
    if (loA <= cue.kE && cue.kE < hiA) addNode(graph, cue.positionE);
  }
  return graph;
}

// Nodes 2i and 2i+1 are cue i and its mirror about x = 0. xMirrored always mirrors about 0, not
// about any model centre.
egp_SpatialGraph vfv_CueModel::symmetricSpatialGraph() const {
  egp_SpatialGraph graph;
  vfv_CueInfo cue;
  for (int32 i = 0; i < size(); ++i) {
    getCueInfo(i, cue);
    addNode(graph, cue.positionE);
    addNode(graph, cue.xMirrored().positionE);
  }
  return graph;
}

// ---------------------------------------------------------------------------
// vfv_CueInfoList

vfv_CueInfoList::vfv_CueInfoList(const vfv_CueInfoList& listA)
    : ert_RefCounter(), vfv_CueModel(listA) {
  *this = listA;
}

// Default construction, then assignment checked against the list row.
vfv_CueInfoList::vfv_CueInfoList(const ebs_Object& objectA) : vfv_CueInfoList() {
  *this = objectA;
}

ebs_Object& vfv_CueInfoList::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, vfv_cueInfoListRow(),
                      "ebs_Object& vfv_CueInfoList::operator=( const ebs_Object& objectA ) ");
}

// Routes through the ebs_Object assignment, so a cue model of another class is checked by
// ebs_assignAs rather than sliced.
vfv_CueModel& vfv_CueInfoList::operator=(const vfv_CueModel& modelA) {
  operator=(static_cast<const ebs_Object&>(modelA));
  return *this;
}

vfv_CueInfoList& vfv_CueInfoList::operator=(const vfv_CueInfoList& listA) {
  if (this != &listA) listE = listA.listE;
  return *this;
}

const ebs_ClassId& vfv_CueInfoList::pid() const { return vfv_cueInfoListRow(); }

esm_OutStream& vfv_CueInfoList::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kModelVersion, true);
  // The whole model is one field holding the cue list.
  ebs_writeField(outA, "list = ", listE);
  return outA;
}

esm_InStream& vfv_CueInfoList::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kModelVersion, true);
  ebs_readField(inA, "list =", listE);
  return inA;
}

vfv_CueInfo vfv_CueInfoList::cueInfo(int32 indexA) const { return vfv_CueInfo(listE[indexA]); }

void vfv_CueInfoList::getCueInfo(int32 indexA, vfv_CueInfo& cueA) const { cueA = listE[indexA]; }

// Takes a copy of the cue to read |spin|·levels.
int32 vfv_CueInfoList::vecSize(int32 indexA) const { return cueInfo(indexA).vecSize(); }

// An empty list gives 0 instead of dividing by zero. The sum is kept in float.
float vfv_CueInfoList::averageScore() const {
  if (size() == 0) return 0.0f;
  float sum = 0.0f;
  for (int32 i = 0; i < size(); ++i) sum += cueInfo(i).scoreE;
  return sum / static_cast<float>(size());
}

// Scores are gathered in list order, indexArrSorted turns them into a permutation in the requested
// direction, and the list is reordered by it.
void vfv_CueInfoList::sortByScore(ebs_SortDir dirA) {
  ebs_FloatArr scores;
  scores.size(size(), false);
  for (int32 i = 0; i < size(); ++i) scores[i] = cueInfo(i).scoreE;
  listE.reorder(scores.indexArrSorted(dirA));
}

// ---------------------------------------------------------------------------
// vfv_SymCueModel

vfv_SymCueModel::vfv_SymCueModel(const vfv_SymCueModel& modelA)
    : ert_RefCounter(), vfv_CueModel(modelA), xCenterE(0.0f) {
  *this = modelA;
}

// Default construction, then assignment checked against the symmetric-model row.
vfv_SymCueModel::vfv_SymCueModel(const ebs_Object& objectA) : vfv_SymCueModel() {
  *this = objectA;
}

ebs_Object& vfv_SymCueModel::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, vfv_symCueModelRow(),
                      "ebs_Object& vfv_SymCueModel::operator=( const ebs_Object& objectA ) ");
}

vfv_CueModel& vfv_SymCueModel::operator=(const vfv_CueModel& modelA) {
  operator=(static_cast<const ebs_Object&>(modelA));
  return *this;
}

// Copies the base-model reference and the mirror centre; the self-assignment test skips both.
vfv_SymCueModel& vfv_SymCueModel::operator=(const vfv_SymCueModel& modelA) {
  if (this == &modelA) return *this;
  baseModelE = modelA.baseModelE;
  xCenterE = modelA.xCenterE;
  return *this;
}

const ebs_ClassId& vfv_SymCueModel::pid() const { return vfv_symCueModelRow(); }

esm_OutStream& vfv_SymCueModel::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kModelVersion, true);
  ebs_writeField(outA, "base model = ", baseModelE);
  ebs_writeField(outA, "x center = ", xCenterE);
  return outA;
}

// Reads into a temporary, so a rejected base model leaves this object's fields as they were.
esm_InStream& vfv_SymCueModel::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kModelVersion, true);
  vfv_SymCueModel in;
  ebs_readField(inA, "base model =", in.baseModelE);
  ebs_readField(inA, "x center =", in.xCenterE);
  // The held object must pass is() against the cue-model row; an empty base model is accepted.
  if (!in.baseModelE.empty() && !in.baseModelE.ptr()->pid().is(vfv_cueModelRow())) {
    throw ert_Error("%s:\nbase model holds '%s', not 'vfv_CueModel'", kSymRead,
                    in.baseModelE.ptr()->pid().name());
  }
  baseModelE.swap(in.baseModelE);
  xCenterE = in.xCenterE;
  return inA;
}

// Refuses an empty reference before object() and the dynamic_cast are reached.
const vfv_CueModel& vfv_SymCueModel::baseModel() const {
  if (baseModelE.empty()) {
    throw ert_Error("%s:\nno base model", "const vfv_CueModel& vfv_SymCueModel::baseModel() const");
  }
  return dynamic_cast<const vfv_CueModel&>(baseModelE.object(vfv_cueModelRow()));
}

// Any count up to 1073741823 doubles to at most 2147483646, which still fits an int32.
int32 vfv_SymCueModel::size() const {
  const int32 n = baseModel().size();
  if (n > 1073741823) {
    throw ert_Error("%s:\nbase model of %i cues is too large", "int32 vfv_SymCueModel::size() const", n);
  }
  return 2 * n;
}

vfv_CueInfo vfv_SymCueModel::cueInfo(int32 indexA) const {
  vfv_CueInfo cue;
  getCueInfo(indexA, cue);
  return cue;
}

// Even indexes give base cue indexA/2 as is, and odd ones give it mirrored about xCenterE.
// Example: index 5 is base cue 2, mirrored.
void vfv_SymCueModel::getCueInfo(int32 indexA, vfv_CueInfo& cueA) const {
  baseModel().getCueInfo(indexA >> 1, cueA);
  if ((indexA & 1) != 0) cueA.xMirror(xCenterE);
}

// A mirrored cue keeps |spin| and levels, so it has the same vector size as its base cue.
int32 vfv_SymCueModel::vecSize(int32 indexA) const { return baseModel().vecSize(indexA >> 1); }

// Doubling is refused above 1073741823, for the same int32 reason as size().
int32 vfv_SymCueModel::vecSize() const {
  const int32 half = baseModel().vecSize();
  if (half > 1073741823) {
    throw ert_Error("%s:\nvector of twice %i values is too large",
                    "int32 vfv_SymCueModel::vecSize() const", half);
  }
  return 2 * half;
}

// ---------------------------------------------------------------------------
// Graph helpers

float vfv_eyeDistance3D(const egp_SpatialGraph& graphA) {
  // Takes the first nodes with ids 0 and 1 and stops once both are found. It returns −1 if either
  // is missing, and otherwise their Euclidean distance; for example (0,0,0) and (6,0,0) give 6.
  bool seen0 = false;
  bool seen1 = false;
  ets_Float3DVec eye0;
  ets_Float3DVec eye1;
  for (int32 i = 0; i < graphA.numberOfNodes() && !(seen0 && seen1); ++i) {
    if (graphA.id(i) == 0) {
      eye0 = graphA.position(i);
      seen0 = true;
    } else if (graphA.id(i) == 1) {
      eye1 = graphA.position(i);
      seen1 = true;
    }
  }
  if (!(seen0 && seen1)) return -1.0f;
  ets_Float3DVec d = eye1;
  d -= eye0;
  return static_cast<float>(d.norm());
}

namespace {

void replaceAll(std::string& textA, const std::string& fromA, const std::string& toA) {
  // The search resumes after the inserted text, so a replacement that contains the pattern is not
  // replaced again.
  for (size_t at = textA.find(fromA); at != std::string::npos; at = textA.find(fromA, at + toA.size())) {
    textA.replace(at, fromA.size(), toA);
  }
}

}  // namespace

// Builds a flat list of id pairs, with the left id at an even position and its partner right
// after. k^1 then finds the partner from either side.
void vfv_mirrorNodeIds(egp_SpatialGraph& graphA, const ebs_IntAssoc& registryA) {
  std::vector<int32> pairs;
  auto contains = [&pairs](int32 idA) {
    for (int32 id : pairs) {
      if (id == idA) return true;
    }
    return false;
  };
  for (int32 i = 0; i < registryA.size(); ++i) {
    std::string name(registryA.string(i).cStr());
    if (name.find("Left") == std::string::npos) continue;
    // A name that already holds the placeholder would be garbled by the three-step swap, so it is
    // refused.
    if (name.find("####") != std::string::npos) {
      throw ert_Error("%s:\npartial string '####' is used as indentifyer in node registry",
                      kMirrorIds);
    }
    // Swaps Left and Right through a placeholder: "LeftEyeRight" becomes "####EyeRight", then
    // "####EyeLeft", then "RightEyeLeft".
    replaceAll(name, "Left", "####");
    replaceAll(name, "Right", "Left");
    replaceAll(name, "####", "Right");
    const ebs_String partner(name.c_str());
    // Names whose swapped form is not registered are skipped, and their ids stay unchanged.
    if (!registryA.contains(partner)) continue;
    const int32 e = registryA.key(i);
    const int32 p = registryA[partner];
    // A new id records its pair. If the id is already recorded but its partner is not, the
    // registry pairs it inconsistently and the call fails.
    if (!contains(e)) {
      pairs.push_back(e);
      pairs.push_back(p);
    } else if (!contains(p)) {
      throw ert_Error("%s:\nid mismatch (%i, %i)", kMirrorIds, e, p);
    }
  }
  // Each node takes the partner of the first matching id, and nodes with unpaired ids keep them.
  for (int32 n = 0; n < graphA.numberOfNodes(); ++n) {
    for (size_t k = 0; k < pairs.size(); ++k) {
      if (pairs[k] == graphA.id(n)) {
        graphA.id(n, pairs[k ^ 1]);
        break;
      }
    }
  }
  // After the ids, the graph's principal matrix gets its pan angle mirrored in Euler convention 0.
  ets_Float3DMat principal = graphA.principalMat();
  vde_mirrorPanAngle(principal, vde_EULER_CONVENTION_0);
  graphA.principalMat(principal);
}

// An empty reference reports "cue model missing", and an object that is not a cue model reports
// "invalid cue model". The result refers into the object held by refA.
const vfv_CueModel& vfv_modelOf(const ebs_ObjectRef& refA, const char* functionA) {
  if (refA.empty()) throw ert_Error("%s:\ncue model missing", functionA);
  const vfv_CueModel* model = ebs_objectAs<vfv_CueModel>(*refA.ptr(), vfv_cueModelRow());
  if (model == nullptr) throw ert_Error("%s:\ninvalid cue model", functionA);
  return *model;
}
