/*
 * Maps a Gabor cue class and a precision code to a new transform that holds a copy of the Gabor
 * parameters. Magnitude cues get a pyramid transform (sub-pixel for code 2) or a homogeneous one.
 * Jets get a pyramid or homogeneous transform. Every other code falls to the spatial transform.
 */
#include "vision/zendrik_legacy/egc/TrafoChoice.h"

#include "vision/zendrik_legacy/egc/APhCueImg.h"
#include "vision/zendrik_legacy/egc/APhSpcCueImg.h"
#include "vision/zendrik_legacy/egc/AbsCueImg.h"
#include "vision/zendrik_legacy/egc/ClassRows.h"

namespace {

// A new transform of class rowA from the registry.
template <class T>
T& createdAs(ebs_ObjectPtr& ptrA, const ebs_ClassId& rowA) {
  ptrA.create(rowA);
  // The dynamic_cast to a reference throws std::bad_cast if the registry row creates an object
  // that is not a T.
  return dynamic_cast<T&>(*ptrA.ptr());
}

}  // namespace

ebs_ObjectPtr egc_createTrafo(const ebs_ClassId& cueCidA, const egc_GaborParam& gaborParamA,
                              int32 precisionA) {
  // is() also accepts classes derived from the row, so cue arrays and networks of magnitudes count
  // as magnitude cues.
  const bool magnitudes = cueCidA.is(absCueRow());
  if (!magnitudes && !cueCidA.is(aPhCueRow())) {
    throw ert_Error(
        "ebs_ObjectPtr egc_createTrafo( const ebs_ClassId& cueCidA, const egc_GaborParam& "
        "gaborParamA, int32 precisionA ): cannot create trfo object for cue '%s' ",
        cueCidA.name());
  }
  ebs_ObjectPtr trafo;
  if (magnitudes && (precisionA == 0 || precisionA == 2)) {
    auto& pyramid = createdAs<egc_AbsPyrTrf>(trafo, absPyrTrfRow());
    pyramid.gaborParam(gaborParamA);
    pyramid.subPixelPrecision(precisionA == 2);
  } else if (magnitudes && precisionA == 1) {
    createdAs<egc_AbsHomTrf>(trafo, absHomTrfRow()).gaborParam(gaborParamA);
  } else if (!magnitudes && precisionA == 0) {
    createdAs<egc_APhPyrTrf>(trafo, aPhPyrTrfRow()).gaborParam(gaborParamA);
  } else if (!magnitudes && precisionA == 1) {
    createdAs<egc_APhHomTrf>(trafo, aPhHomTrfRow()).gaborParam(gaborParamA);
  } else {
    // This branch takes codes 2 and above for jets, and codes other than 0, 1 and 2 (negative ones
    // included) for magnitudes.
    createdAs<egc_APhSpcTrf>(trafo, aPhSpcTrfRow()).gaborParam(gaborParamA);
  }
  return trafo;
}
