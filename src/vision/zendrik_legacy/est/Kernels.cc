/*
 * Implements three ets_ScalarRelation kernels: the dot product, a table-interpolated Gaussian of
 * the squared distance, and a logistic function of the dot product, along with their assignment,
 * class-id and stream code. Assignment from an ebs_Object goes through ebs_assignAs with the
 * kernel's class-id row, and the ets_ScalarRelation overload forwards to it. write and read each
 * handle the base object first, then a version record, then the parameters, so both must keep the
 * same order. Two-vector relations reject vectors of unequal length through est_checkSameSize.
 */
#include "vision/zendrik_legacy/est/Kernels.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/InnerProduct.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/est/ClassRegistry.h"

namespace {

// Every write emits this version and every read checks it through ebs_version, so a changed value
// alters the stored format of all three kernels.
constexpr int32 kKernelVersion = 100;

// exp(-k / 8) rounded to float and then to six significant digits.
constexpr float kGaussTable[80] = {
    1.0f,         0.882497f,    0.778801f,    0.687289f,    0.606531f,    0.535261f,
    0.472367f,    0.416862f,    0.367879f,    0.324652f,    0.286505f,    0.25284f,
    0.22313f,     0.196912f,    0.173774f,    0.153355f,    0.135335f,    0.119433f,
    0.105399f,    0.0930145f,   0.082085f,    0.0724398f,   0.0639279f,   0.0564161f,
    0.0497871f,   0.0439369f,   0.0387742f,   0.0342181f,   0.0301974f,   0.0266491f,
    0.0235177f,   0.0207543f,   0.0183156f,   0.0161635f,   0.0142642f,   0.0125881f,
    0.011109f,    0.00980365f,  0.0086517f,   0.00763509f,  0.00673795f,  0.00594622f,
    0.00524752f,  0.00463092f,  0.00408677f,  0.00360656f,  0.00318278f,  0.00280879f,
    0.00247875f,  0.00218749f,  0.00193045f,  0.00170362f,  0.00150344f,  0.00132678f,
    0.00117088f,  0.0010333f,   0.000911882f, 0.000804733f, 0.000710174f, 0.000626727f,
    0.000553084f, 0.000488095f, 0.000430743f, 0.000380129f, 0.000335463f, 0.000296045f,
    0.000261259f, 0.00023056f,  0.000203468f, 0.00017956f,  0.000158461f, 0.000139842f,
    0.00012341f,  0.000108909f, 9.61117e-05f, 8.48182e-05f, 7.48518e-05f, 6.60565e-05f,
    5.82947e-05f, 5.14449e-05f};

// Each kernel's pid and ebs_assignAs use the same row, so the class id written to streams and the
// class accepted on assignment stay consistent.
const ebs_ClassId& identityRow() { return est_classIdArrG[0x10]; }
const ebs_ClassId& gaussianRow() { return est_classIdArrG[0x11]; }
const ebs_ClassId& fermiRow() { return est_classIdArrG[0x13]; }

// The float dot product of two vectors of equal length.
float checkedDot(const ets_FloatVec& aA, const ets_FloatVec& bA, const char* functionA) {
  // The size check must come first, because the SSE product reads aA.size() elements from both
  // arrays.
  est_checkSameSize(aA, bA, functionA);
  return ebs_dotProduct_uSSE(aA.arrPtr(), bA.arrPtr(), aA.size());
}

}  // namespace

// Only the lengths are compared, so two empty vectors pass.
void est_checkSameSize(const ets_FloatVec& aA, const ets_FloatVec& bA, const char* functionA) {
  if (aA.size() != bA.size()) throw ert_RangeError("%s: sizes do not fit", functionA);
}

// ---------------------------------------------------------------------------
// est_IdentityKernel

est_IdentityKernel::est_IdentityKernel(const ebs_Object& objectA) { *this = objectA; }

// ebs_assignAs checks objectA against this kernel's row and fails for an unrelated class, which
// carries the function name for the message.
ebs_Object& est_IdentityKernel::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, identityRow(),
                      "ebs_Object& est_IdentityKernel::operator=( const ebs_Object& objectA ) ");
}

ets_ScalarRelation& est_IdentityKernel::operator=(const ets_ScalarRelation& relationA) {
  operator=(static_cast<const ebs_Object&>(relationA));
  return *this;
}

est_IdentityKernel& est_IdentityKernel::operator=(const est_IdentityKernel& kernelA) {
  ets_ScalarRelation::operator=(kernelA);
  return *this;
}

const ebs_ClassId& est_IdentityKernel::pid() const { return identityRow(); }

// Base object, then version, then nothing else: the identity kernel has no parameters.
esm_OutStream& est_IdentityKernel::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kKernelVersion, true);
  return outA;
}

esm_InStream& est_IdentityKernel::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kKernelVersion, true);
  return inA;
}

bool est_IdentityKernel::linear() const { return true; }

float est_IdentityKernel::relation(const ets_FloatVec& aA, const ets_FloatVec& bA) const {
  return checkedDot(aA, bA,
                    "float est_IdentityKernel::relation( const ets_FloatVec& vec1A, const "
                    "ets_FloatVec& vec2A ) const");
}

// A single vector cannot mismatch, so no size check is needed; the result is |v|^2.
float est_IdentityKernel::relation(const ets_FloatVec& aA) const {
  return ebs_dotProduct_uSSE(aA.arrPtr(), aA.arrPtr(), aA.size());
}

// ---------------------------------------------------------------------------
// est_GaussianKernel

est_GaussianKernel::est_GaussianKernel(const est_GaussianKernel& kernelA)
    : ert_RefCounter(), ets_ScalarRelation(kernelA) {
  // rawInit gives sigma and factor defined values before the assignment runs.
  rawInit();
  *this = kernelA;
}

est_GaussianKernel::est_GaussianKernel(const ebs_Object& objectA) {
  rawInit();
  *this = objectA;
}

void est_GaussianKernel::rawInit() {
  sigmaE = 1.0f;
  factorE = 1.0f;
}

ebs_Object& est_GaussianKernel::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, gaussianRow(),
                      "ebs_Object& est_GaussianKernel::operator=( const ebs_Object& objectA ) ");
}

ets_ScalarRelation& est_GaussianKernel::operator=(const ets_ScalarRelation& relationA) {
  operator=(static_cast<const ebs_Object&>(relationA));
  return *this;
}

// The factor is recomputed from sigma rather than copied, so the pair stays consistent.
est_GaussianKernel& est_GaussianKernel::operator=(const est_GaussianKernel& kernelA) {
  ets_ScalarRelation::operator=(kernelA);
  sigmaE = kernelA.sigmaE;
  factorE = 1.0f / (sigmaE * sigmaE);
  return *this;
}

const ebs_ClassId& est_GaussianKernel::pid() const { return gaussianRow(); }

esm_OutStream& est_GaussianKernel::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kKernelVersion, true);
  ebs_writeField(outA, "sigma = ", sigmaE);
  return outA;
}

// The factor is never stored; it is rebuilt from sigma after reading, mirroring what write emits.
esm_InStream& est_GaussianKernel::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kKernelVersion, true);
  ebs_readField(inA, "sigma =", sigmaE);
  factorE = 1.0f / (sigmaE * sigmaE);
  return inA;
}

float est_GaussianKernel::relation(const ets_FloatVec& aA, const ets_FloatVec& bA) const {
  est_checkSameSize(aA, bA,
                    "float est_GaussianKernel::relation( const ets_FloatVec& vec1A, const "
                    "ets_FloatVec& vec2A ) const");
  // The loop accumulates the squared Euclidean distance s in float.
  float sum = 0.0f;
  for (int32 i = 0; i < aA.size(); ++i) {
    float difference = aA[i] - bA[i];
    sum += difference * difference;
  }
  // x is s/sigma^2 scaled to table steps of 1/8. For example, with sigma 1 and s = 0.53125, x =
  // 4.25, shifted = 3.75001, index = 4, fraction = 0.25, and the result is 0.25*table[5] +
  // 0.75*table[4].
  float x = sum * factorE * 8.0f;
  // The table index is x - 0.49999 rounded to even; outside 0 .. 78 (and for
  // a value that is not a number) the kernel is 0.
  float shifted = x - 0.49999f;
  // With the default round-to-nearest-even mode, lrint(78.5) is 78, so index + 1 never exceeds 79
  // and stays inside the table.
  if (!(shifted >= -0.5f && shifted <= 78.5f)) return 0.0f;
  int32 index = static_cast<int32>(std::lrint(shifted));
  // fraction is normally in [0, 1), the weight of the upper neighbour.
  float fraction = x - static_cast<float>(index);
  float upper = fraction * kGaussTable[index + 1];
  return static_cast<float>(static_cast<double>(upper) +
                            (1.0 - static_cast<double>(fraction)) * kGaussTable[index]);
}

// A vector's distance to itself is 0, which maps to table[0] = 1, so the constant matches the
// two-argument form.
float est_GaussianKernel::relation(const ets_FloatVec&) const { return 1.0f; }

// Zero is rejected before any field changes. A negative sigma is accepted, since only its square
// is used.
void est_GaussianKernel::sigma(float sigmaA) {
  if (sigmaA == 0.0f) {
    throw ert_Error("void est_GaussianKernel::sigma( float sigmaA ): sigmaA = 0 is not allowed");
  }
  sigmaE = sigmaA;
  factorE = 1.0f / (sigmaE * sigmaE);
}

// ---------------------------------------------------------------------------
// est_FermiKernel

est_FermiKernel::est_FermiKernel(const est_FermiKernel& kernelA)
    : ert_RefCounter(), ets_ScalarRelation(kernelA) {
  // rawInit sets threshold 0 and factor 1 before the copy overwrites them.
  rawInit();
  *this = kernelA;
}

est_FermiKernel::est_FermiKernel(const ebs_Object& objectA) {
  rawInit();
  *this = objectA;
}

void est_FermiKernel::rawInit() {
  thresholdE = 0.0f;
  factorE = 1.0f;
}

ebs_Object& est_FermiKernel::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, fermiRow(),
                      "ebs_Object& est_FermiKernel::operator=( const ebs_Object& objectA ) ");
}

ets_ScalarRelation& est_FermiKernel::operator=(const ets_ScalarRelation& relationA) {
  operator=(static_cast<const ebs_Object&>(relationA));
  return *this;
}

// Unlike the Gaussian kernel, both parameters are independent and copied as stored.
est_FermiKernel& est_FermiKernel::operator=(const est_FermiKernel& kernelA) {
  ets_ScalarRelation::operator=(kernelA);
  thresholdE = kernelA.thresholdE;
  factorE = kernelA.factorE;
  return *this;
}

const ebs_ClassId& est_FermiKernel::pid() const { return fermiRow(); }

esm_OutStream& est_FermiKernel::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kKernelVersion, true);
  ebs_writeField(outA, "threshold = ", thresholdE);
  ebs_writeField(outA, "factor =    ", factorE);
  return outA;
}

// Fields are read in the order write emits them: threshold, then factor.
esm_InStream& est_FermiKernel::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kKernelVersion, true);
  ebs_readField(inA, "threshold =", thresholdE);
  ebs_readField(inA, "factor =", factorE);
  return inA;
}

float est_FermiKernel::relation(const ets_FloatVec& aA, const ets_FloatVec& bA) const {
  float dot = checkedDot(aA, bA,
                         "float est_FermiKernel::relation( const ets_FloatVec& vec1A, const "
                         "ets_FloatVec& vec2A ) const");
  // When dot equals the threshold, e = 1 and the result is 0.5. A large positive (dot -
  // threshold)*factor drives e toward 0 and the result toward 1, while an overflowing e gives 0.
  float e = std::exp(-(dot - thresholdE) * factorE);
  return static_cast<float>(1.0 / (static_cast<double>(e) + 1.0));
}

// This is a constant 1 regardless of the vector, not the Fermi value of v with itself.
float est_FermiKernel::relation(const ets_FloatVec&) const { return 1.0f; }
