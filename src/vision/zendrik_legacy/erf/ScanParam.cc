/*
 * Implements erf_ScanParam's construction, copying and record I/O. Every constructor ends up with
 * the four float fields set, zero unless given. Both assignment operators and read change only
 * those four fields. write and read bracket the fields with ebs_version and a fixed version
 * number. read collects all four fields into a temporary and assigns it to *this only after the
 * last field has been read.
 */
#include "vision/zendrik_legacy/erf/ScanParam.h"

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/erf/ClassRows.h"

namespace {

// Passed to ebs_version by both write and read, so a stream written here is checked against the
// same number when read back.
constexpr int32 kScanParamVersion = 100;

}  // namespace

// The all-zero set has factor 0 and minimum 0, which Scan.h refuses as a feature's preferred
// parameters.
erf_ScanParam::erf_ScanParam() : erf_ScanParam(0.0f, 0.0f, 0.0f, 0.0f) {}

// The ert_RefCounter base is default-constructed rather than copied from paramA; only the
// ebs_Object part and the four fields come from paramA.
erf_ScanParam::erf_ScanParam(const erf_ScanParam& paramA)
    : ert_RefCounter(),
      ebs_Object(paramA),
      refGridBaseE(paramA.refGridBaseE),
      minRefDistanceE(paramA.minRefDistanceE),
      maxRefDistanceE(paramA.maxRefDistanceE),
      scaleStepFactorE(paramA.scaleStepFactorE) {}

// Starts from the all-zero state, then goes through the ebs_Object assignment, so objectA's class
// must pass ebs_assignAs.
erf_ScanParam::erf_ScanParam(const ebs_Object& objectA) : erf_ScanParam() { *this = objectA; }

erf_ScanParam::erf_ScanParam(float refGridBaseA, float minRefDistanceA, float maxRefDistanceA,
                             float scaleStepFactorA)
    : refGridBaseE(refGridBaseA),
      minRefDistanceE(minRefDistanceA),
      maxRefDistanceE(maxRefDistanceA),
      scaleStepFactorE(scaleStepFactorA) {}

// Copies the four fields only; neither base is touched.
erf_ScanParam& erf_ScanParam::operator=(const erf_ScanParam& paramA) {
  refGridBaseE = paramA.refGridBaseE;
  minRefDistanceE = paramA.minRefDistanceE;
  maxRefDistanceE = paramA.maxRefDistanceE;
  scaleStepFactorE = paramA.scaleStepFactorE;
  return *this;
}

// The operator's own signature text is handed to ebs_assignAs together with the class row.
ebs_Object& erf_ScanParam::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, erf_scanParamRow(),
                      "ebs_Object& erf_ScanParam::operator=( const ebs_Object& objectA ) ");
}

bool erf_ScanParam::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(erf_scanParamRow());
}

const ebs_ClassId& erf_ScanParam::pid() const { return erf_scanParamRow(); }

// Labels are padded to one column width; read passes the same labels without that padding.
esm_OutStream& erf_ScanParam::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kScanParamVersion, false);
  ebs_writeField(outA, "ref grid base =     ", refGridBaseE);
  ebs_writeField(outA, "min ref distance =  ", minRefDistanceE);
  ebs_writeField(outA, "max ref distance =  ", maxRefDistanceE);
  ebs_writeField(outA, "scale step factor = ", scaleStepFactorE);
  return outA;
}

// A local erf_ScanParam receives the fields, so *this is changed only by the final assignment,
// after all four reads.
esm_InStream& erf_ScanParam::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kScanParamVersion, false);
  erf_ScanParam in;
  ebs_readField(inA, "ref grid base =", in.refGridBaseE);
  ebs_readField(inA, "min ref distance =", in.minRefDistanceE);
  ebs_readField(inA, "max ref distance =", in.maxRefDistanceE);
  ebs_readField(inA, "scale step factor =", in.scaleStepFactorE);
  *this = in;
  return inA;
}
