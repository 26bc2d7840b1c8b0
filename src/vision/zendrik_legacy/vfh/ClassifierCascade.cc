/*
 * Implements the cascade's stage-by-stage score, its copying and its stream record. map first
 * checks that the three arrays agree in length, then asks score for each stage in order and may
 * stop at the first stage whose score leaves its band; score dispatches on the stage's class. read
 * fills a temporary cascade and assigns it only once the lengths check out. add keeps the three
 * arrays in step by appending to each.
 */
#include "vision/zendrik_legacy/vfh/ClassifierCascade.h"

#include "vision/zendrik_legacy/ebs/ArrTemplates.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"
#include "vision/zendrik_legacy/vfh/ClassRows.h"

namespace {

constexpr int32 kCascadeVersion = 100;
constexpr const char* kCascadeMap =
    "float vfh_ClassifierCascade::map( const ets_FloatVec& inA ) const";
constexpr const char* kCascadeRead =
    "esm_InStream& vfh_ClassifierCascade::read( esm_InStream& inA )";

}  // namespace

// The ref counter base is default-constructed rather than copied, and the arrays come over through
// the typed assignment.
vfh_ClassifierCascade::vfh_ClassifierCascade(const vfh_ClassifierCascade& cascadeA)
    : ert_RefCounter(), ets_ScalarMap(cascadeA) {
  *this = cascadeA;
}

ebs_Object& vfh_ClassifierCascade::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, vfh_classifierCascadeRow(),
                      "ebs_Object& vfh_ClassifierCascade::operator=( const ebs_Object& objectA ) ");
}

ets_ScalarMap& vfh_ClassifierCascade::operator=(const ets_ScalarMap& mapA) {
  // Routed through the ebs_Object overload so that a scalar map of another class meets the same
  // class check.
  operator=(static_cast<const ebs_Object&>(mapA));
  return *this;
}

vfh_ClassifierCascade& vfh_ClassifierCascade::operator=(const vfh_ClassifierCascade& cascadeA) {
  if (this == &cascadeA) return *this;
  ets_ScalarMap::operator=(cascadeA);
  clArrE = cascadeA.clArrE;
  utArrE = cascadeA.utArrE;
  ltArrE = cascadeA.ltArrE;
  return *this;
}

const ebs_ClassId& vfh_ClassifierCascade::pid() const { return vfh_classifierCascadeRow(); }

esm_OutStream& vfh_ClassifierCascade::write(esm_OutStream& outA) const {
  ebs_writeShortHeader(outA, *this, kCascadeVersion);
  // Keys are written with a trailing blank but read without it.
  ebs_writeField(outA, "cl arr = ", clArrE);
  ebs_writeField(outA, "ut arr = ", utArrE);
  ebs_writeField(outA, "lt arr = ", ltArrE);
  return outA;
}

esm_InStream& vfh_ClassifierCascade::read(esm_InStream& inA) {
  ebs_readShortHeader(inA, *this, kCascadeVersion);
  // Parsing into a temporary keeps this cascade's arrays untouched when a field fails to read or
  // the lengths disagree.
  vfh_ClassifierCascade in;
  ebs_readField(inA, "cl arr =", in.clArrE);
  ebs_readField(inA, "ut arr =", in.utArrE);
  ebs_readField(inA, "lt arr =", in.ltArrE);
  in.checkStages(kCascadeRead);
  *this = in;
  return inA;
}

void vfh_ClassifierCascade::checkStages(const char* functionA) const {
  if (utArrE.size() != clArrE.size() || ltArrE.size() != clArrE.size()) {
    throw ert_Error("%s:\n%i stages, %i upper and %i lower thresholds", functionA, clArrE.size(),
                    utArrE.size(), ltArrE.size());
  }
}

void vfh_ClassifierCascade::add(const ebs_Object& classifierA, float lowerA, float upperA) {
  // The parameters come lower first, then upper, but each value goes to its own array, so the
  // order of the two appends does not matter. What matters is that all three arrays grow by one.
  clArrE.add() = classifierA;
  ebs_appendElement(utArrE, upperA);
  ebs_appendElement(ltArrE, lowerA);
}

float vfh_ClassifierCascade::score(int32 stageA, const ets_FloatVec& inA) const {
  const ebs_Object* stage = clArrE[stageA].ptr();
  if (stage == nullptr) throw ert_Error("%s:\nstage %i is empty", kCascadeMap, stageA);
  // A linear stage uses only as much of the input as its own length. Stage (1, 2) on input (3, 4,
  // 5) scores 1*3 + 2*4 = 11, and the 5 is ignored.
  if (const ets_FloatVec* linear = ebs_objectAs<ets_FloatVec>(*stage, vfh_floatVecRow())) {
    const int32 n = linear->size();
    if (inA.size() < n) {
      throw ert_Error("%s:\nstage %i needs %i values, the input has %i", kCascadeMap, stageA, n,
                      inA.size());
    }
    float s = 0.0f;
    for (int32 i = 0; i < n; ++i) s += (*linear)[i] * inA[i];
    return s;
  }
  // Any other scalar map, including a nested cascade, is scored by its own map.
  if (const ets_ScalarMap* map = dynamic_cast<const ets_ScalarMap*>(stage)) return map->map(inA);
  throw ert_Error("%s:\nstage %i is a '%s', neither ets_FloatVec nor ets_ScalarMap", kCascadeMap,
                  stageA, stage->pid().name());
}

float vfh_ClassifierCascade::map(const ets_FloatVec& inA) const {
  checkStages(kCascadeMap);
  const int32 n = clArrE.size();
  // The length check runs before the empty test, so a cascade with no classifiers but leftover
  // thresholds still raises.
  if (n == 0) return 0.0f;
  float sum = 0.0f;
  for (int32 i = 0; i < n; ++i) {
    const float s = score(i, inA);
    const float l = ltArrE[i];
    // A score equal to l or u stays in the band, and a stage with u below l always exits here or
    // at the next test. Early exits land below -0.5 or above 0.5: s = -2 with l = 0 gives -1.0,
    // and s = 6 with u = 4 gives 1.0.
    if (l > s) return (s - l) * 0.25f - 0.5f;
    const float u = utArrE[i];
    if (s > u) return (s - u) * 0.25f + 0.5f;
    // A stage whose thresholds coincide passes only scores equal to both:
    // its position between them counts as the start of the band.
    if (u != l) sum += (s - l) / (u - l);
  }
  // Each passing stage adds a value in [0, 1], so the result lies in [-0.5, 0.5]. With stages (l,
  // u, s) = (0, 2, 1) and (0, 4, 3) the sum is 0.5 + 0.75, and the result is 1.25 / 2 - 0.5 =
  // 0.125.
  return sum / static_cast<float>(n) - 0.5f;
}
