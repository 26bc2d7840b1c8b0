/*
 * Implements the support-vector machine, its streamable training state and its parameters.
 * est_SVMTrainData::init stores the vectors, kernel and parameters and may fill the kernel cache.
 * setClass labels the vectors and resets alphas and errors. train then repeats trainStep, which
 * moves pairs of alphas by sequential minimal optimisation. The errors, the indices of their
 * extremes, the seed and the threshold live in fields, so a training can be written out and
 * resumed. est_SVM::create turns the alphas into weighted support vectors, or into one weight
 * vector for a linear kernel, and activity, test and margin evaluate that machine.
 */
#include "vision/zendrik_legacy/est/SVM.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/InnerProduct.h"
#include "vision/zendrik_legacy/ebs/Random.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/est/ClassRegistry.h"
#include "vision/zendrik_legacy/est/Kernels.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"

namespace {

// Written and checked by all three classes' headers, so they share one record version.
constexpr int32 kSvmVersion = 100;
// The largest float: the default bound of the alphas and the margin of no vectors.
constexpr float kNoMargin = 3.40282347e+38f;

// Each class id comes from a fixed position of a registry table; pid, operator== and assignment of
// a class all use the same row.
const ebs_ClassId& svmRow() { return est_classIdArrG[0x0E]; }
const ebs_ClassId& trainParamRow() { return est_classIdArrG[0x0F]; }
const ebs_ClassId& trainDataRow() { return est_classIdArrG[0x12]; }
const ebs_ClassId& scalarRelationRow() { return ets_classIdArrG[0x29]; }

// Writes the base object part before the version, and readHeader reads them in the same order; the
// fields follow.
void writeHeader(esm_OutStream& outA, const ebs_Object& objectA) {
  objectA.ebs_Object::write(outA);
  ebs_version(outA, objectA.pid(), kSvmVersion, true);
}

void readHeader(esm_InStream& inA, ebs_Object& objectA) {
  objectA.ebs_Object::read(inA);
  ebs_version(inA, objectA.pid(), kSvmVersion, true);
}

// The kernel the reference holds, or null when it is empty or holds another
// class.
const ets_ScalarRelation* heldKernel(const ebs_ObjectRef& refA) {
  return refA.empty() ? nullptr
                      : ebs_objectAs<ets_ScalarRelation>(*refA.ptr(), scalarRelationRow());
}

bool emptyOrKernel(const ebs_ObjectRef& refA) {
  return refA.empty() || heldKernel(refA) != nullptr;
}

// One label per vector: another count raises ert_Error naming functionA.
void checkClassCount(const ets_FloatVecArr& vecArrA, const ebs_IntArr& clsArrA,
                     const char* functionA) {
  if (vecArrA.size() != clsArrA.size()) {
    throw ert_Error("%s:\nvector array and class array differ in size", functionA);
  }
}

// The position of the first label other than +1 and -1, or -1.
int32 badLabel(const ebs_IntArr& clsArrA) {
  for (int32 i = 0; i < clsArrA.size(); ++i) {
    if (clsArrA[i] != 1 && clsArrA[i] != -1) return i;
  }
  return -1;
}

// Whether the kernel matrix holds, for n vectors, n rows of n - r values.
bool kernelMatFits(const ets_FloatVecArr& matA, int32 countA) {
  if (matA.size() != countA) return false;
  for (int32 r = 0; r < countA; ++r) {
    // Row r must hold exactly count - r values: for 3 vectors the rows have 3, 2 and 1 values.
    if (matA[r].size() != countA - r) return false;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// est_SVMTrainParam

est_SVMTrainParam::est_SVMTrainParam(const est_SVMTrainParam& paramA)
    : ert_RefCounter(), ebs_Object(paramA) {
  rawInit();
  *this = paramA;
}

est_SVMTrainParam::est_SVMTrainParam(const ebs_Object& objectA) {
  rawInit();
  *this = objectA;
}

void est_SVMTrainParam::rawInit() {
  // With smb the largest float, no alpha is bounded above by default.
  smbE = kNoMargin;
  tolE = 0.001f;
  epsE = 1e-6f;
  cacheMatrixE = false;
  maxIterationsE = -1;
}

ebs_Object& est_SVMTrainParam::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, trainParamRow(),
                      "ebs_Object& est_SVMTrainParam::operator=( const ebs_Object& objectA ) ");
}

bool est_SVMTrainParam::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(trainParamRow());
}

const ebs_ClassId& est_SVMTrainParam::pid() const { return trainParamRow(); }

esm_OutStream& est_SVMTrainParam::write(esm_OutStream& outA) const {
  writeHeader(outA, *this);
  ebs_writeField(outA, "smb = ", smbE);
  ebs_writeField(outA, "tol = ", tolE);
  ebs_writeField(outA, "eps = ", epsE);
  ebs_writeField(outA, "cache matrix = ", cacheMatrixE);
  ebs_writeField(outA, "max iterations = ", maxIterationsE);
  return outA;
}

esm_InStream& est_SVMTrainParam::read(esm_InStream& inA) {
  readHeader(inA, *this);
  ebs_readField(inA, "smb =", smbE);
  ebs_readField(inA, "tol =", tolE);
  ebs_readField(inA, "eps =", epsE);
  ebs_readField(inA, "cache matrix =", cacheMatrixE);
  ebs_readField(inA, "max iterations =", maxIterationsE);
  return inA;
}

est_SVMTrainParam& est_SVMTrainParam::operator=(const est_SVMTrainParam& paramA) {
  smbE = paramA.smbE;
  tolE = paramA.tolE;
  epsE = paramA.epsE;
  cacheMatrixE = paramA.cacheMatrixE;
  maxIterationsE = paramA.maxIterationsE;
  return *this;
}

// ---------------------------------------------------------------------------
// est_SVMTrainData

est_SVMTrainData::est_SVMTrainData(const est_SVMTrainData& dataA)
    : ert_RefCounter(), ebs_Object(dataA) {
  rawInit();
  *this = dataA;
}

est_SVMTrainData::est_SVMTrainData(const ebs_Object& objectA) {
  rawInit();
  *this = objectA;
}

void est_SVMTrainData::rawInit() {
  maxErrIndE = 0;
  minErrIndE = 0;
  rndSeedE = 0.0f;
  thrE = 0.0f;
}

ebs_Object& est_SVMTrainData::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, trainDataRow(),
                      "ebs_Object& est_SVMTrainData::operator=( const ebs_Object& objectA ) ");
}

bool est_SVMTrainData::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(trainDataRow());
}

const ebs_ClassId& est_SVMTrainData::pid() const { return trainDataRow(); }

esm_OutStream& est_SVMTrainData::write(esm_OutStream& outA) const {
  writeHeader(outA, *this);
  ebs_writeField(outA, "kernel ref =    ", kernelRefE);
  ebs_writeField(outA, "train param =   ", paramE);
  ebs_writeField(outA, "vec arr =       ", vecArrE);
  ebs_writeField(outA, "cls arr =       ", clsArrE);
  ebs_writeField(outA, "alp arr =       ", alpArrE);
  ebs_writeField(outA, "err arr =       ", errArrE);
  ebs_writeField(outA, "max err ind =   ", maxErrIndE);
  ebs_writeField(outA, "min err ind =   ", minErrIndE);
  ebs_writeField(outA, "rnd seed =      ", rndSeedE);
  ebs_writeField(outA, "kernel matrix = ", kernelMatE);
  ebs_writeField(outA, "thr = ", thrE);
  return outA;
}

esm_InStream& est_SVMTrainData::read(esm_InStream& inA) {
  readHeader(inA, *this);
  ebs_readField(inA, "kernel ref =", kernelRefE);
  ebs_readField(inA, "train param =", paramE);
  ebs_readField(inA, "vec arr =", vecArrE);
  ebs_readField(inA, "cls arr =", clsArrE);
  ebs_readField(inA, "alp arr =", alpArrE);
  ebs_readField(inA, "err arr =", errArrE);
  ebs_readField(inA, "max err ind =", maxErrIndE);
  ebs_readField(inA, "min err ind =", minErrIndE);
  ebs_readField(inA, "rnd seed =", rndSeedE);
  ebs_readField(inA, "kernel matrix =", kernelMatE);
  ebs_readField(inA, "thr =", thrE);
  // The fields are checked only after all are read, with the lighter check that needs neither a
  // kernel nor labels.
  const char* problem = fault(false);
  if (problem != nullptr) {
    inA.parseError("%s:\n%s", "esm_InStream& est_SVMTrainData::read( esm_InStream& inA )", problem);
  }
  return inA;
}

void est_SVMTrainData::free() {
  kernelRefE.free();
  paramE.free();
  vecArrE.free();
  clsArrE.free();
  alpArrE.free();
  errArrE.free();
  kernelMatE.free();
  rawInit();
}

est_SVMTrainData& est_SVMTrainData::operator=(const est_SVMTrainData& dataA) {
  // Returning early on self-assignment keeps the member assignments from copying a field onto
  // itself.
  if (this == &dataA) return *this;
  kernelRefE = dataA.kernelRefE;
  paramE = dataA.paramE;
  vecArrE = dataA.vecArrE;
  clsArrE = dataA.clsArrE;
  alpArrE = dataA.alpArrE;
  errArrE = dataA.errArrE;
  maxErrIndE = dataA.maxErrIndE;
  minErrIndE = dataA.minErrIndE;
  rndSeedE = dataA.rndSeedE;
  kernelMatE = dataA.kernelMatE;
  thrE = dataA.thrE;
  return *this;
}

const char* est_SVMTrainData::fault(bool trainableA) const {
  int32 count = vecArrE.size();
  int32 labelled = clsArrE.size();
  // The checks run in this order and the first failing one is reported.
  if (!emptyOrKernel(kernelRefE)) return "the kernel reference holds no ets_ScalarRelation";
  if (alpArrE.size() != labelled || errArrE.size() != labelled ||
      (labelled != 0 && labelled != count)) {
    return "class, alpha and error arrays do not fit the vector array";
  }
  if (badLabel(clsArrE) >= 0) return "a class is neither +1 nor -1";
  // With no labels both indices must be 0, the values setClass leaves for an empty array.
  bool indicesFit = labelled == 0 ? maxErrIndE == 0 && minErrIndE == 0
                                  : maxErrIndE >= 0 && maxErrIndE < labelled && minErrIndE >= 0 &&
                                        minErrIndE < labelled;
  if (!indicesFit) return "an error index lies outside the error array";
  bool matrixFits = kernelMatFits(kernelMatE, count);
  // A misfitting matrix is tolerated only when the cache is off and the matrix is empty.
  if (!matrixFits && (paramE.cacheMatrixE || kernelMatE.size() != 0)) {
    return "the kernel matrix does not fit the vector array";
  }
  if (!trainableA) return nullptr;
  if (kernelRefE.empty()) return "there is no kernel";
  if (labelled != count) return "the vectors have no classes";
  return nullptr;
}

void est_SVMTrainData::checkTrainable(const char* functionA) const {
  const char* problem = fault(true);
  if (problem != nullptr) throw ert_Error("%s:\n%s", functionA, problem);
}

const ets_ScalarRelation& est_SVMTrainData::kernel() const {
  const ets_ScalarRelation* held = heldKernel(kernelRefE);
  if (held == nullptr) {
    throw ert_Error("%s:\nthere is no kernel",
                    "const ets_ScalarRelation& est_SVMTrainData::kernel() const");
  }
  return *held;
}

void est_SVMTrainData::init(const ets_FloatVecArr& vecArrA, const ets_ScalarRelation& kernelA,
                            const est_SVMTrainParam& paramA) {
  // free clears the earlier vectors, labels and cache, so labels must be set again after every
  // init.
  free();
  vecArrE = vecArrA;
  kernelRefE = static_cast<const ebs_Object&>(kernelA);
  paramE = paramA;
  // Without the cache, kernel values are computed whenever they are needed.
  if (!paramE.cacheMatrixE) return;
  int32 count = vecArrE.size();
  kernelMatE.size(count, false);
  for (int32 r = 0; r < count; ++r) {
    kernelMatE[r].size(count - r, false);
    for (int32 k = 0; k < count - r; ++k) {
      // Stores K(r, r + k) at column k; 4 vectors need 4 + 3 + 2 + 1 = 10 evaluations.
      kernelMatE[r][k] = kernelA.relation(vecArrE[r], vecArrE[r + k]);
    }
  }
}

void est_SVMTrainData::setClass(const ebs_IntArr& clsArrA) {
  const char* function = "void est_SVMTrainData::setClass( const ebs_IntArr& clsArrA )";
  // Both checks run before any field changes, so a failing call leaves the state as it was.
  checkClassCount(vecArrE, clsArrA, function);
  int32 bad = badLabel(clsArrA);
  if (bad >= 0) {
    throw ert_Error("%s:\nclass %i at position %i is neither +1 nor -1", function, clsArrA[bad],
                    bad);
  }
  int32 count = clsArrA.size();
  clsArrE = clsArrA;
  alpArrE.size(count, false);
  alpArrE.init(0.0f);
  errArrE.size(count, false);
  // With all alphas 0 the output is 0, so each error starts as minus the label: -1 for class +1,
  // +1 for class -1.
  for (int32 i = 0; i < count; ++i) errArrE[i] = static_cast<float>(-clsArrE[i]);
  // maxIndex and minIndex are called only for a non-empty array; an empty one keeps both indices
  // at 0, which fault requires.
  maxErrIndE = count > 0 ? errArrE.maxIndex() : 0;
  minErrIndE = count > 0 ? errArrE.minIndex() : 0;
  rndSeedE = 0.0f;
}

int32 est_SVMTrainData::train() {
  int32 limit = paramE.maxIterationsE;
  if (limit == -1) {
    // The count passed to return excludes the step that changed nothing: if the third step moves
    // nothing, steps is 2.
    for (int32 steps = 0; steps < est_MAX_TRAIN_STEPS; ++steps) {
      if (trainStep() == 0.0f) return steps;
    }
    ert_warning("int32 est_SVMTrainData::train(): no convergence after %i steps",
                est_MAX_TRAIN_STEPS);
    return est_MAX_TRAIN_STEPS;
  }
  int32 steps = 0;
  // With a limit the counter goes up before the step, so the final unproductive step is counted; a
  // limit of 0 or less runs no step.
  while (steps < limit) {
    ++steps;
    if (trainStep() == 0.0f) break;
  }
  return steps;
}

float est_SVMTrainData::trainStep() {
  // Each step checks the whole state again, so a state changed or read between steps is refused
  // before it is used.
  checkTrainable("float est_SVMTrainData::trainStep()");
  int32 count = vecArrE.size();
  if (count == 0) return 0.0f;
  int32 moved = 0;
  for (int32 i = 0; i < count; ++i) {
    // Examples strictly between the bounds come first; the full pass runs only when none of them
    // moved.
    if (alpArrE[i] > 0.0f && alpArrE[i] < paramE.smbE && examine(i)) ++moved;
  }
  if (moved == 0) {
    for (int32 i = 0; i < count; ++i) {
      if (examine(i)) ++moved;
    }
  }
  // The share of examples that moved, e.g. 3 of 10 gives 0.3; 0 ends an unlimited training.
  return static_cast<float>(static_cast<double>(moved) / count);
}

bool est_SVMTrainData::smoUpdate(int32 i2A) {
  const char* function = "bool est_SVMTrainData::smoUpdate( int32 i2A )";
  checkTrainable(function);
  if (i2A < 0 || i2A >= vecArrE.size()) {
    throw ert_RangeError("%s: index %i outside the %i examples", function, i2A, vecArrE.size());
  }
  return examine(i2A);
}

bool est_SVMTrainData::smoUpdate(int32 i1A, int32 i2A) {
  const char* function = "bool est_SVMTrainData::smoUpdate( int32 i1A, int32 i2A )";
  checkTrainable(function);
  int32 count = vecArrE.size();
  if (i1A < 0 || i1A >= count || i2A < 0 || i2A >= count) {
    throw ert_RangeError("%s: index %i or %i outside the %i examples", function, i1A, i2A, count);
  }
  return jointStep(i1A, i2A);
}

bool est_SVMTrainData::examine(int32 i2A) {
  int32 count = vecArrE.size();
  float y2 = static_cast<float>(clsArrE[i2A]);
  float alpha2 = alpArrE[i2A];
  float error2 = errArrE[i2A];
  // Errors exclude the threshold, so the threshold is subtracted here; r2 times the label measures
  // how far the example misses its margin.
  float r2 = y2 * (error2 - thrE);
  // Only an example that breaks the optimality conditions beyond tol is worked on: a positive
  // alpha with r2 > tol, or an alpha below C with r2 < -tol.
  if (!((alpha2 > 0.0f && r2 > paramE.tolE) || (alpha2 < paramE.smbE && r2 < -paramE.tolE))) {
    return false;
  }
  // Takes the partner with the larger error gap: with error2 0.1, largest error 0.9 and smallest
  // -0.3, 0.8 > 0.4 picks the largest.
  int32 first =
      errArrE[maxErrIndE] - error2 > error2 - errArrE[minErrIndE] ? maxErrIndE : minErrIndE;
  if (jointStep(first, i2A)) return true;
  // The seed advances on each fallback search and is saved with the state, so a resumed training
  // picks the same starting points.
  rndSeedE = ebs_random(rndSeedE);
  int32 start = static_cast<int32>(rndSeedE * static_cast<float>(count));
  // Tries non-bound partners first, then every example, both times wrapping round from start.
  for (int32 k = 0; k < count; ++k) {
    int32 j = (start + k) % count;
    if (alpArrE[j] > 0.0f && alpArrE[j] < paramE.smbE && jointStep(j, i2A)) return true;
  }
  for (int32 k = 0; k < count; ++k) {
    if (jointStep((start + k) % count, i2A)) return true;
  }
  return false;
}

float est_SVMTrainData::kernelValue(const ets_ScalarRelation& kernelA, int32 iA, int32 kA) const {
  if (!paramE.cacheMatrixE) return kernelA.relation(vecArrE[iA], vecArrE[kA]);
  // The cache keeps only the upper triangle, so the lower index picks the row: K(1, 3) is row 1,
  // column 2.
  return iA < kA ? kernelMatE[iA][kA - iA] : kernelMatE[kA][iA - kA];
}

bool est_SVMTrainData::jointStep(int32 i1A, int32 i2A) {
  // A pair of one example cannot move, since the equality constraint fixes its alpha.
  if (i1A == i2A) return false;
  const ets_ScalarRelation& kernelRelation = kernel();
  const float c = paramE.smbE;
  float y1 = static_cast<float>(clsArrE[i1A]);
  float y2 = static_cast<float>(clsArrE[i2A]);
  float alpha1 = alpArrE[i1A];
  float alpha2 = alpArrE[i2A];
  float error1 = errArrE[i1A];
  float error2 = errArrE[i2A];

  float low;
  float high;
  // The step keeps y1 alpha1 + y2 alpha2 fixed: with equal labels the sum, else the difference.
  // With C 1, equal labels, alphas 0.7 and 0.6, alpha2 lies in [0.3, 1].
  if (y1 == y2) {
    low = std::max(0.0f, alpha1 + alpha2 - c);
    high = std::min(c, alpha1 + alpha2);
  } else {
    low = std::max(0.0f, alpha2 - alpha1);
    high = std::min(c, c + alpha2 - alpha1);
  }

  float k11;
  float k22;
  float k12;
  if (paramE.cacheMatrixE) {
    k11 = kernelMatE[i1A][0];
    k22 = kernelMatE[i2A][0];
    k12 = kernelValue(kernelRelation, i1A, i2A);
  } else {
    k11 = kernelRelation.relation(vecArrE[i1A]);
    k22 = kernelRelation.relation(vecArrE[i2A]);
    k12 = kernelRelation.relation(vecArrE[i1A], vecArrE[i2A]);
  }
  // eta is the curvature of the objective along the constraint line; only when it is positive does
  // the unclipped optimum exist.
  float eta = (k11 + k22) - 2.0f * k12;

  float a2;
  if (eta > 0.0f) {
    a2 = std::min(high, std::max(low, alpha2 + y2 * (error1 - error2) / eta));
  } else {
    // With eta 0 or less the new alpha2 goes to the end of the interval that the error gap points
    // to.
    a2 = y2 * (error1 - error2) > 0.0f ? high : low;
  }
  // A relative change below eps counts as no progress, and nothing is changed.
  if (std::fabs(a2 - alpha2) < paramE.epsE * (alpha2 + a2 + paramE.epsE)) return false;

  float a1 = alpha1 + y1 * y2 * (alpha2 - a2);
  // An alpha1 within tol of a bound is set onto it, so it counts as bounded in later passes.
  if (a1 < paramE.tolE) {
    a1 = 0.0f;
  } else if (a1 > c - paramE.tolE) {
    a1 = c;
  }

  // With the cache the lower index's term comes first, otherwise i1's.
  int32 first = i1A;
  int32 second = i2A;
  float firstStep = y1 * (a1 - alpha1);
  float secondStep = y2 * (a2 - alpha2);
  if (paramE.cacheMatrixE && i2A < i1A) {
    std::swap(first, second);
    std::swap(firstStep, secondStep);
  }
  int32 count = vecArrE.size();
  for (int32 k = 0; k < count; ++k) {
    // Each error moves by the output change, y1 delta a1 K(i1, k) + y2 delta a2 K(i2, k); the
    // alphas are stored afterwards.
    errArrE[k] = errArrE[k] + firstStep * kernelValue(kernelRelation, first, k) +
                 secondStep * kernelValue(kernelRelation, second, k);
  }
  maxErrIndE = errArrE.maxIndex();
  minErrIndE = errArrE.minIndex();

  alpArrE[i1A] = a1;
  alpArrE[i2A] = a2;
  // The threshold follows a non-bound alpha, whose error equals the threshold at optimum; when
  // both alphas are bounded it stays as it was.
  if (a1 > 0.0f && a1 < c) {
    thrE = errArrE[i1A];
  } else if (a2 > 0.0f && a2 < c) {
    thrE = errArrE[i2A];
  }
  return true;
}

// ---------------------------------------------------------------------------
// est_SVM

est_SVM::est_SVM(const est_SVM& svmA) : ert_RefCounter(), ets_ScalarMap(svmA) {
  rawInit();
  *this = svmA;
}

est_SVM::est_SVM(const ebs_Object& objectA) {
  rawInit();
  *this = objectA;
}

void est_SVM::rawInit() { thrE = 0.0f; }

ebs_Object& est_SVM::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, svmRow(),
                      "ebs_Object& est_SVM::operator=( const ebs_Object& objectA ) ");
}

ets_ScalarMap& est_SVM::operator=(const ets_ScalarMap& mapA) {
  operator=(static_cast<const ebs_Object&>(mapA));
  return *this;
}

est_SVM& est_SVM::operator=(const est_SVM& svmA) {
  // Returning early on self-assignment keeps the member assignments from copying a field onto
  // itself.
  if (this == &svmA) return *this;
  vecArrE = svmA.vecArrE;
  cffArrE = svmA.cffArrE;
  thrE = svmA.thrE;
  kernelRefE = svmA.kernelRefE;
  return *this;
}

bool est_SVM::operator==(const ebs_Object& objectA) const { return objectA.pid().is(svmRow()); }

const ebs_ClassId& est_SVM::pid() const { return svmRow(); }

esm_OutStream& est_SVM::write(esm_OutStream& outA) const {
  writeHeader(outA, *this);
  ebs_writeField(outA, "vec arr =    ", vecArrE);
  ebs_writeField(outA, "cff arr =    ", cffArrE);
  ebs_writeField(outA, "thr =        ", thrE);
  ebs_writeField(outA, "kernel ref = ", kernelRefE);
  return outA;
}

esm_InStream& est_SVM::read(esm_InStream& inA) {
  readHeader(inA, *this);
  ebs_readField(inA, "vec arr =", vecArrE);
  ebs_readField(inA, "cff arr =", cffArrE);
  ebs_readField(inA, "thr =", thrE);
  ebs_readField(inA, "kernel ref =", kernelRefE);
  // The check runs after the last field, so a machine is refused only as a whole.
  const char* problem = fault();
  if (problem != nullptr) {
    inA.parseError("%s:\n%s", "esm_InStream& est_SVM::read( esm_InStream& inA )", problem);
  }
  return inA;
}

void est_SVM::free() {
  vecArrE.free();
  cffArrE.free();
  kernelRefE.free();
  rawInit();
}

const char* est_SVM::fault() const {
  if (cffArrE.size() != vecArrE.size()) return "vector array and coefficient array differ in size";
  if (!emptyOrKernel(kernelRefE)) return "the kernel reference holds no ets_ScalarRelation";
  return nullptr;
}

void est_SVM::create(const ets_FloatVecArr& vecArrA, const ebs_IntArr& clsArrA,
                     const ets_ScalarRelation& kernelA, const est_SVMTrainParam& paramA) {
  est_SVMTrainData data;
  data.init(vecArrA, kernelA, paramA);
  data.setClass(clsArrA);
  data.train();
  create(data);
}

void est_SVM::create(const est_SVMTrainData& dataA) {
  // The state must be trainable; the old machine is freed only after that check passes.
  dataA.checkTrainable("void est_SVM::create( const est_SVMTrainData& trainDataA )");
  free();
  thrE = dataA.thrE;
  kernelRefE = dataA.kernelRefE;
  const ets_FloatVecArr& vectors = dataA.vecArrE;
  // A linear kernel lets all support vectors fold into one weight vector w = sum y_j alpha_j x_j
  // with coefficient 1, so evaluation needs a single kernel call.
  if (dataA.kernel().linear()) {
    ets_FloatVec weights;
    // Without vectors the weight vector stays empty.
    if (vectors.size() > 0) {
      weights.size(vectors[0].size(), false);
      weights.init(0.0f);
    }
    for (int32 j = 0; j < vectors.size(); ++j) {
      float alpha = dataA.alpArrE[j];
      if (alpha > 0.0f) weights += vectors[j] * (static_cast<float>(dataA.clsArrE[j]) * alpha);
    }
    vecArrE.size(1, false);
    vecArrE[0] = weights;
    cffArrE.size(1, false);
    cffArrE[0] = 1.0f;
    return;
  }
  int32 support = 0;
  // Counts the positive alphas first, so both arrays are sized once before being filled in the
  // same order.
  for (int32 j = 0; j < vectors.size(); ++j) {
    if (dataA.alpArrE[j] > 0.0f) ++support;
  }
  vecArrE.size(support, false);
  cffArrE.size(support, false);
  int32 s = 0;
  for (int32 j = 0; j < vectors.size(); ++j) {
    float alpha = dataA.alpArrE[j];
    if (!(alpha > 0.0f)) continue;
    vecArrE[s] = vectors[j];
    cffArrE[s] = static_cast<float>(dataA.clsArrE[j]) * alpha;
    ++s;
  }
}

float est_SVM::activity(const ets_FloatVec& vecA) const {
  const char* function = "float est_SVM::activity( const ets_FloatVec& vecA ) const";
  const char* problem = fault();
  // The check runs on every call, since the fields are public and may change after reading.
  if (problem != nullptr) throw ert_Error("%s:\n%s", function, problem);
  float sum = 0.0f;
  const ets_ScalarRelation* kernel = heldKernel(kernelRefE);
  if (kernel != nullptr) {
    for (int32 i = 0; i < vecArrE.size(); ++i) {
      sum = sum + kernel->relation(vecA, vecArrE[i]) * cffArrE[i];
    }
  } else {
    for (int32 i = 0; i < vecArrE.size(); ++i) {
      // Without a kernel the activity is sum_i (c_i v) . s_i: with c 2, s (1, 0), v (3, 4) and
      // threshold 1 it is 2 * 3 - 1 = 5.
      est_checkSameSize(vecA, vecArrE[i], function);
      ets_FloatVec scaled = vecA * cffArrE[i];
      sum = sum + ebs_dotProduct_uSSE(scaled.arrPtr(), vecArrE[i].arrPtr(), scaled.size());
    }
  }
  return sum - thrE;
}

float est_SVM::map(const ets_FloatVec& vecA) const { return activity(vecA); }

float est_SVM::test(const ets_FloatVecArr& vecArrA, const ebs_IntArr& clsArrA) const {
  checkClassCount(vecArrA, clsArrA,
                  "float est_SVM::test( const ets_FloatVecArr& vecArrA, const ebs_IntArr& "
                  "clsArrA ) const");
  if (vecArrA.size() == 0) return 0.0f;
  int32 wrong = 0;
  for (int32 i = 0; i < vecArrA.size(); ++i) {
    // A zero activity counts as wrong for either label; 1 wrong of 4 vectors gives 0.25.
    if (static_cast<float>(clsArrA[i]) * activity(vecArrA[i]) <= 0.0f) ++wrong;
  }
  return static_cast<float>(wrong) / static_cast<float>(vecArrA.size());
}

float est_SVM::margin(const ets_FloatVecArr& vecArrA, const ebs_IntArr& clsArrA) const {
  checkClassCount(vecArrA, clsArrA,
                  "float est_SVM::margin( const ets_FloatVecArr& vecArrA, const ebs_IntArr& "
                  "clsArrA ) const");
  float smallest = kNoMargin;
  for (int32 i = 0; i < vecArrA.size(); ++i) {
    // Each vector calls activity, which checks the machine again; a negative result means some
    // vector lies on the wrong side.
    smallest = std::min(smallest, static_cast<float>(clsArrA[i]) * activity(vecArrA[i]));
  }
  return smallest;
}
