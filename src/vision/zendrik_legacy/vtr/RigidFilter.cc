/*
 * Implements the rigid pose filters. Each process() centres a copy of the reference graph on the
 * origin and fits the rigid pose that maps it onto the measured graph. It turns that fit into up
 * to six scalar parameters, smooths each with its own vtr_ScalarFilter and transforms the centred
 * copy by the smoothed pose. vtr_RigidPoseFilter holds these shared steps and the working state,
 * while the 3D and planar subclasses supply the reference lists, measure and its inverse pose, and
 * the record version. The reset flag is raised by construction, reading and setSmoothness, and
 * cleared by the next process().
 */
#include "vision/zendrik_legacy/vtr/RigidFilter.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egp/Alignment.h"
#include "vision/zendrik_legacy/vde/ClassRows.h"
#include "vision/zendrik_legacy/vde/PoseAngles.h"
#include "vision/zendrik_legacy/vtr/ClassRows.h"

namespace {

// Keys of the references in stream order; the planar filter stops after
// the roll filter.
const char* const kRefKeys[] = {
    "ref graph =    ", "x filter =     ", "y filter =     ", "scale filter = ",
    "roll filter =  ", "pan filter =   ", "tilt filter =  "};
// Read keys are the write keys without padding, and index i names the same reference as entry i of
// streamRefs, so both lists must keep that order.
const char* const kRefReadKeys[] = {
    "ref graph =",   "x filter =",   "y filter =",   "scale filter =",
    "roll filter =", "pan filter =", "tilt filter ="};

// Parameter positions of the 3D filter in processing order.
enum { kX, kY, kScale, kTilt, kPan, kRoll };
// The planar filter's angle follows the scale.
constexpr int32 kAngle = 3;

// The scalar filter a reference holds; another class raises the
// reference's ert_Error.
vtr_ScalarFilter& scalarFilter(const ebs_ObjectRef& refA) {
  // The class check comes before the cast, so the dynamic_cast below is only reached for a scalar
  // filter.
  refA.object(vtr_scalarFilterRow());
  return dynamic_cast<vtr_ScalarFilter&>(*refA.ptr());
}

// The refusal of a fit whose determinant is not positive.
[[noreturn]] void refuseDeterminant(const char* signatureA, float determinantA) {
  throw ert_Error("%s:\nthe fitted pose has determinant %g; no scale can be taken from it",
                  signatureA, static_cast<double>(determinantA));
}

}  // namespace

// ---------------------------------------------------------------------------
// vtr_RigidPoseFilter

vtr_RigidPoseFilter::vtr_RigidPoseFilter()
    : smoothnessE(1.0f), resetE(true), lastConfidenceE(0), lastTimeE(0), parametersE() {}

vtr_Filter& vtr_RigidPoseFilter::operator=(const vtr_Filter& filterA) {
  static_cast<ebs_Object&>(*this) = static_cast<const ebs_Object&>(filterA);
  return *this;
}

// Copies configuration only, the references and the smoothness. The reset flag, the last
// confidence and time, and the stored parameters keep their current values.
void vtr_RigidPoseFilter::assignConfiguration(const vtr_RigidPoseFilter& filterA) {
  refGraphE = filterA.refGraphE;
  xFilterE = filterA.xFilterE;
  yFilterE = filterA.yFilterE;
  scaleFilterE = filterA.scaleFilterE;
  rollFilterE = filterA.rollFilterE;
  smoothnessE = filterA.smoothnessE;
}

esm_OutStream& vtr_RigidPoseFilter::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), version(), true);
  ebs_ObjectRef* refs[kMaxParameters + 1];
  const int32 count = const_cast<vtr_RigidPoseFilter*>(this)->streamRefs(refs);
  for (int32 i = 0; i < count; ++i) ebs_writeField(outA, kRefKeys[i], *refs[i]);
  ebs_writeField(outA, "smoothness = ", smoothnessE);
  return outA;
}

esm_InStream& vtr_RigidPoseFilter::read(esm_InStream& inA) {
  static const char kRead[] = "esm_InStream& vtr_RigidPoseFilter::read( esm_InStream& inA )";
  ebs_Object::read(inA);
  const int32 current = version();
  const int32 found = ebs_version(inA, pid(), current, true);
  // A binary record of version 1.00 read by the 3D filter (current 1.01) carries an extra int32
  // after the version header; it is read and discarded. Text records and 1.01 records have none.
  if (!inA.ascii() && found == 100 && current > 100) {
    int32 repeated = 0;
    inA.read(repeated);
  }
  ebs_ObjectRef* fields[kMaxParameters + 1];
  const int32 count = streamRefs(fields);
  // References are read into locals and checked before anything is swapped in, so a stream error
  // or a refused class leaves the filter's references and smoothness untouched.
  ebs_ObjectRef refs[kMaxParameters + 1];
  for (int32 i = 0; i < count; ++i) ebs_readField(inA, kRefReadKeys[i], refs[i]);
  float smoothness = 0;
  ebs_readField(inA, "smoothness =", smoothness);
  if (!refs[0].empty() && !refs[0].ptr()->pid().is(vde_spatialGraphRow())) {
    throw ert_Error("%s:\nthe reference graph is a '%s', not an egp_SpatialGraph", kRead,
                    refs[0].ptr()->pid().name());
  }
  for (int32 i = 1; i < count; ++i) {
    if (!refs[i].empty() && !refs[i].ptr()->pid().is(vtr_scalarFilterRow())) {
      throw ert_Error("%s:\n'%s' holds a '%s', not a vtr_ScalarFilter", kRead, kRefReadKeys[i],
                      refs[i].ptr()->pid().name());
    }
  }
  // swap moves the objects just read into the fields, and the old ones end up in the locals.
  for (int32 i = 0; i < count; ++i) fields[i]->swap(refs[i]);
  smoothnessE = smoothness;
  resetE = true;
  return inA;
}

void vtr_RigidPoseFilter::reset() const { resetE = true; }

void vtr_RigidPoseFilter::setSmoothness(float smoothnessA) {
  smoothnessE = smoothnessA;
  reset();
}

void vtr_RigidPoseFilter::placeReference(egp_SpatialGraph& outGraphA,
                                         const char* signatureA) const {
  if (refGraphE.empty()) throw ert_Error("%s:\nreference graph missing", signatureA);
  outGraphA = static_cast<const ebs_Object&>(*refGraphE.ptr());
  const ebs_BitField all(vtr_ALL_NODES);
  // Moving every node by minus the centre puts the centre at the origin, which is the point the
  // fitted pose rotates and scales about.
  outGraphA.move(ets_Float3DVec() - outGraphA.center(all), all);
}

float vtr_RigidPoseFilter::process(float confidenceA, double timeStampA,
                                   const egp_SpatialGraph& inGraphA,
                                   egp_SpatialGraph& outGraphA) const {
  // Placing the reference and measuring come first because both can throw; resetE and the stored
  // parameters are touched only after the fit has succeeded.
  placeReference(outGraphA, processSignature());
  float measured[kMaxParameters] = {};
  measure(outGraphA, inGraphA, measured);

  const ebs_ObjectRef* filters[kMaxParameters];
  const int32 count = parameterFilters(filters);
  // Scalar filters are reset immediately before their next update, so the update below is the
  // first each one sees after a reset request.
  if (resetE) {
    resetE = false;
    for (int32 i = 0; i < count; ++i) {
      if (!filters[i]->empty()) scalarFilter(*filters[i]).reset();
    }
  }
  // Higher confidence lowers the weight. Smoothness 1 with confidence 0.5 gives weight 2, and with
  // confidence 2 gives 0.5; a confidence of 0 or less uses the smoothness itself.
  const float weight = confidenceA > 0 ? smoothnessE / confidenceA : smoothnessE;
  for (int32 i = 0; i < count; ++i) {
    // parametersE keeps every result, filtered or passed through, so predict can reuse the last
    // value of each unfiltered parameter.
    parametersE[i] = filters[i]->empty()
                         ? measured[i]
                         : scalarFilter(*filters[i]).update(timeStampA, measured[i], weight);
  }
  outGraphA.transform(pose(parametersE), ebs_BitField(vtr_ALL_NODES));
  lastConfidenceE = confidenceA;
  lastTimeE = timeStampA;
  return confidenceA;
}

float vtr_RigidPoseFilter::predict(double timeA, egp_SpatialGraph& outGraphA) const {
  placeReference(outGraphA, predictSignature());
  if (resetE) return 0;
  const ebs_ObjectRef* filters[kMaxParameters];
  const int32 count = parameterFilters(filters);
  float predicted[kMaxParameters] = {};
  for (int32 i = 0; i < count; ++i) {
    predicted[i] = filters[i]->empty() ? parametersE[i] : scalarFilter(*filters[i]).predict(timeA);
  }
  outGraphA.transform(pose(predicted), ebs_BitField(vtr_ALL_NODES));
  return lastConfidenceE;
}

// ---------------------------------------------------------------------------
// vtr_RigidFilter

vtr_RigidFilter::vtr_RigidFilter(const vtr_RigidFilter& filterA) : vtr_RigidFilter() {
  *this = filterA;
}

vtr_RigidFilter::vtr_RigidFilter(const ebs_Object& objectA) : vtr_RigidFilter() { *this = objectA; }

ebs_Object& vtr_RigidFilter::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, vtr_rigidFilterRow(),
                      "ebs_Object& vtr_RigidFilter::operator=( const ebs_Object& objectA ) ");
}

vtr_RigidFilter& vtr_RigidFilter::operator=(const vtr_RigidFilter& filterA) {
  if (this == &filterA) return *this;
  assignConfiguration(filterA);
  panFilterE = filterA.panFilterE;
  tiltFilterE = filterA.tiltFilterE;
  return *this;
}

const ebs_ClassId& vtr_RigidFilter::pid() const { return vtr_rigidFilterRow(); }

int32 vtr_RigidFilter::streamRefs(ebs_ObjectRef* refsA[kMaxParameters + 1]) {
  ebs_ObjectRef* refs[] = {&refGraphE,   &xFilterE,   &yFilterE,   &scaleFilterE,
                           &rollFilterE, &panFilterE, &tiltFilterE};
  // Seven references, the reference graph followed by six scalar filters in the order of kRefKeys;
  // this count sizes the write and read loops.
  for (int32 i = 0; i < 7; ++i) refsA[i] = refs[i];
  return 7;
}

int32 vtr_RigidFilter::parameterFilters(const ebs_ObjectRef* filtersA[kMaxParameters]) const {
  // Processing order differs from stream order: roll comes last here but fifth in the record, so
  // the slots are filled by name rather than copied from streamRefs.
  filtersA[kX] = &xFilterE;
  filtersA[kY] = &yFilterE;
  filtersA[kScale] = &scaleFilterE;
  filtersA[kTilt] = &tiltFilterE;
  filtersA[kPan] = &panFilterE;
  filtersA[kRoll] = &rollFilterE;
  return 6;
}

void vtr_RigidFilter::measure(const egp_SpatialGraph& centredRefA, const egp_SpatialGraph& inGraphA,
                              float parametersA[kMaxParameters]) const {
  const ets_Float3DAlt fit = egp_float3DAlt(centredRefA, inGraphA, ets_RIGID);
  const float determinant = fit.matE.det();
  // A non-positive determinant has no real logarithm, so the fit is refused before any log or
  // Euler decomposition is taken of it.
  if (!(determinant > 0)) refuseDeterminant(processSignature(), determinant);
  parametersA[kX] = fit.vecE.xE;
  parametersA[kY] = fit.vecE.yE;
  // With uniform scale s the 3x3 determinant is s cubed, so this power recovers roughly s. For
  // example, scale 2 gives determinant 8, 8^0.333 is about 1.9986, and its log is about 0.6925.
  const double cubeRoot = std::pow(static_cast<double>(determinant), static_cast<double>(0.333f));
  parametersA[kScale] = static_cast<float>(std::log(cubeRoot));
  // vde_poseVec splits the fitted matrix into convention-1 Euler angles. Its x, y and z become
  // tilt, pan and roll, which is the order pose() hands back to vde_poseMat.
  const ets_Float3DVec angles = vde_poseVec(fit.matE, vde_EULER_CONVENTION_1);
  parametersA[kTilt] = angles.xE;
  parametersA[kPan] = angles.yE;
  parametersA[kRoll] = angles.zE;
}

ets_Float3DAlt vtr_RigidFilter::pose(const float parametersA[kMaxParameters]) const {
  // pose() inverts measure(): exp undoes the log scale, the angles rebuild the rotation, and the
  // rotation is multiplied by that scale; translation z is always 0.
  const float scale = static_cast<float>(std::exp(static_cast<double>(parametersA[kScale])));
  ets_Float3DMat matrix =
      vde_poseMat(ets_Float3DVec(parametersA[kTilt], parametersA[kPan], parametersA[kRoll]),
                  vde_EULER_CONVENTION_1);
  matrix *= scale;
  return ets_Float3DAlt(ets_Float3DVec(parametersA[kX], parametersA[kY], 0), matrix);
}

const char* vtr_RigidFilter::processSignature() const {
  return "float vtr_RigidFilter::process( float confidenceA, double timeStampA, const "
         "egp_SpatialGraph& inGraphA, egp_SpatialGraph& outGraphA ) const";
}

const char* vtr_RigidFilter::predictSignature() const {
  return "float vtr_RigidFilter::predict( double timeA, egp_SpatialGraph& outGraphA ) const";
}

// ---------------------------------------------------------------------------
// vtr_RigidPlanarFilter

vtr_RigidPlanarFilter::vtr_RigidPlanarFilter(const vtr_RigidPlanarFilter& filterA)
    : vtr_RigidPlanarFilter() {
  *this = filterA;
}

vtr_RigidPlanarFilter::vtr_RigidPlanarFilter(const ebs_Object& objectA) : vtr_RigidPlanarFilter() {
  *this = objectA;
}

ebs_Object& vtr_RigidPlanarFilter::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, vtr_rigidPlanarFilterRow(),
                      "ebs_Object& vtr_RigidPlanarFilter::operator=( const ebs_Object& objectA ) ");
}

vtr_RigidPlanarFilter& vtr_RigidPlanarFilter::operator=(const vtr_RigidPlanarFilter& filterA) {
  if (this != &filterA) assignConfiguration(filterA);
  return *this;
}

const ebs_ClassId& vtr_RigidPlanarFilter::pid() const { return vtr_rigidPlanarFilterRow(); }

int32 vtr_RigidPlanarFilter::streamRefs(ebs_ObjectRef* refsA[kMaxParameters + 1]) {
  ebs_ObjectRef* refs[] = {&refGraphE, &xFilterE, &yFilterE, &scaleFilterE, &rollFilterE};
  for (int32 i = 0; i < 5; ++i) refsA[i] = refs[i];
  return 5;
}

int32 vtr_RigidPlanarFilter::parameterFilters(const ebs_ObjectRef* filtersA[kMaxParameters]) const {
  filtersA[kX] = &xFilterE;
  filtersA[kY] = &yFilterE;
  filtersA[kScale] = &scaleFilterE;
  filtersA[kAngle] = &rollFilterE;
  return 4;
}

void vtr_RigidPlanarFilter::measure(const egp_SpatialGraph& centredRefA,
                                    const egp_SpatialGraph& inGraphA,
                                    float parametersA[kMaxParameters]) const {
  const ets_Float2DAlt fit = egp_float2DAlt(centredRefA, inGraphA, ets_RIGID);
  const float determinant = fit.matE.det();
  if (!(determinant > 0)) refuseDeterminant(processSignature(), determinant);
  parametersA[kX] = fit.vecE.xE;
  parametersA[kY] = fit.vecE.yE;
  // A 2D rotation scaled by s has determinant s squared, so half its log is log s. For example,
  // scale 2 gives determinant 4, and 0.5 ln 4 = ln 2, about 0.693.
  parametersA[kScale] = static_cast<float>(0.5 * std::log(static_cast<double>(determinant)));
  // For a rotation scaled by s, a21 = s sin θ and a11 = s cos θ, so atan2 of the first column
  // returns θ in radians.
  parametersA[kAngle] = static_cast<float>(
      std::atan2(static_cast<double>(fit.matE.a21E), static_cast<double>(fit.matE.a11E)));
}

ets_Float3DAlt vtr_RigidPlanarFilter::pose(const float parametersA[kMaxParameters]) const {
  const float scale = std::exp(parametersA[kScale]);
  const double angle = parametersA[kAngle];
  // c and d rebuild the scaled rotation in x-y, and z is scaled by s as well, so parameters 0, 0,
  // 0, 0 give the identity transform.
  const float c = scale * static_cast<float>(std::cos(angle));
  const float d = scale * static_cast<float>(std::sin(angle));
  return ets_Float3DAlt(ets_Float3DVec(parametersA[kX], parametersA[kY], 0),
                        ets_Float3DMat(c, -d, 0, d, c, 0, 0, 0, scale));
}

const char* vtr_RigidPlanarFilter::processSignature() const {
  return "float vtr_RigidPlanarFilter::process( float confidenceA, double timeStampA, const "
         "egp_SpatialGraph& inGraphA, egp_SpatialGraph& outGraphA ) const";
}

const char* vtr_RigidPlanarFilter::predictSignature() const {
  return "float vtr_RigidPlanarFilter::predict( double timeA, egp_SpatialGraph& outGraphA ) "
         "const";
}
