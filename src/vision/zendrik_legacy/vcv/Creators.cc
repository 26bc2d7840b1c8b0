/*
 * Implements the class checks of the two creator interfaces and the helpers that find
 * feature-vector creators in an object array. Assignment and == test only the class, through
 * ebs_objectAs against each interface's registry row, because neither interface holds data.
 * operator() of vcv_CueCreator builds an object of class cuePid(), checks that it is a cue and
 * lets the derived process fill it. vcv_checkCreators walks an array with vcv_creatorAt, which
 * maps empty or foreign elements to null.
 */
#include "vision/zendrik_legacy/vcv/Creators.h"

#include "vision/zendrik_legacy/evc/ClassRegistry.h"
#include "vision/zendrik_legacy/evc/Cue.h"
#include "vision/zendrik_legacy/vcv/ClassRegistry.h"

namespace {

const ebs_ClassId& cueCreatorRow() { return vcv_classIdArrG[1]; }
const ebs_ClassId& vectorCreatorRow() { return vcv_classIdArrG[3]; }
const ebs_ClassId& cueRow() { return evc_classIdArrG[1]; }

}  // namespace

// ---------------------------------------------------------------------------
// vcv_CueCreator

ebs_Object& vcv_CueCreator::operator=(const ebs_Object& objectA) {
  // ebs_objectAs yields null unless objectA is of this interface or a class derived from it, so
  // any two creators of one interface are assignable; the typed operator= then copies nothing.
  const vcv_CueCreator* creator = ebs_objectAs<vcv_CueCreator>(objectA, cueCreatorRow());
  if (creator == nullptr) {
    ebs_refuseConversion("ebs_Object& vcv_CueCreator::operator=( const ebs_Object& objectA ) ",
                         objectA.pid(), cueCreatorRow());
  }
  return operator=(*creator);
}

vcv_CueCreator& vcv_CueCreator::operator=(const vcv_CueCreator&) { return *this; }

bool vcv_CueCreator::operator==(const ebs_Object& objectA) const {
  return ebs_objectAs<vcv_CueCreator>(objectA, cueCreatorRow()) != nullptr;
}

const ebs_ClassId& vcv_CueCreator::pid() const { return cueCreatorRow(); }

ebs_ObjectRef vcv_CueCreator::operator()(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                                         float scoreA) const {
  ebs_ObjectRef ref(cuePid());
  // The reference holds an object of class cuePid(). ebs_objectAs gives a const view, so const is
  // dropped to let process fill it; a class that is not a cue gets null here and raises the error
  // below.
  evc_Cue* cue = const_cast<evc_Cue*>(ebs_objectAs<evc_Cue>(*ref.ptr(), cueRow()));
  if (cue == nullptr) {
    throw ert_Error("%s:\n'%s' is not a cue class",
                    "ebs_ObjectRef vcv_CueCreator::operator()( const eim_Image& imageA, const "
                    "egp_SpatialGraph& graphA, float scoreA ) const",
                    cuePid().name());
  }
  // The score that process returns is dropped; only the filled cue goes back.
  process(imageA, graphA, scoreA, *cue);
  return ref;
}

// ---------------------------------------------------------------------------
// vcv_FeatureVectorCreator

ebs_Object& vcv_FeatureVectorCreator::operator=(const ebs_Object& objectA) {
  const vcv_FeatureVectorCreator* creator =
      ebs_objectAs<vcv_FeatureVectorCreator>(objectA, vectorCreatorRow());
  if (creator == nullptr) {
    ebs_refuseConversion(
        "ebs_Object& vcv_FeatureVectorCreator::operator=( const ebs_Object& objectA ) ",
        objectA.pid(), vectorCreatorRow());
  }
  return operator=(*creator);
}

vcv_FeatureVectorCreator& vcv_FeatureVectorCreator::operator=(const vcv_FeatureVectorCreator&) {
  return *this;
}

bool vcv_FeatureVectorCreator::operator==(const ebs_Object& objectA) const {
  return ebs_objectAs<vcv_FeatureVectorCreator>(objectA, vectorCreatorRow()) != nullptr;
}

const ebs_ClassId& vcv_FeatureVectorCreator::pid() const { return vectorCreatorRow(); }

ets_FloatVec vcv_FeatureVectorCreator::process(const eim_Image& imageA,
                                               const egp_SpatialGraph& graphA) const {
  // Calls the virtual three-argument process and drops the confidence it returns.
  ets_FloatVec vec;
  process(imageA, graphA, vec);
  return vec;
}

const vcv_FeatureVectorCreator* vcv_creatorAt(const ebs_ObjectArr& arrA, int32 indexA) {
  const ebs_Object* object = arrA[indexA].ptr();
  // An empty element gives null before any class test is made.
  return object == nullptr ? nullptr
                           : ebs_objectAs<vcv_FeatureVectorCreator>(*object, vectorCreatorRow());
}

void vcv_checkCreators(const ebs_ObjectArr& arrA, const char* functionA) {
  for (int32 i = 0; i < arrA.size(); ++i) {
    if (vcv_creatorAt(arrA, i) == nullptr) {
      // Reports the first offender only, and names an empty element NULL; for example, a spatial
      // graph at index 1 yields "element 1 of 'arr' is a 'egp_SpatialGraph', not a
      // vcv_FeatureVectorCreator".
      throw ert_Error("%s:\nelement %i of 'arr' is a '%s', not a %s", functionA, i,
                      arrA[i].empty() ? "NULL" : arrA[i].ptr()->pid().name(),
                      vectorCreatorRow().name());
    }
  }
}
