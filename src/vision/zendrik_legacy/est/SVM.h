// The support-vector machine of the statistics module: est_SVM (class id
// 0xC00E), a two-class kernel classifier that serves as a scalar map, its
// training state est_SVMTrainData (0xC012) and the training parameters
// est_SVMTrainParam (0xC00F).
//
// The machine's value for a vector v is the activity
// sum_i c_i K(v, s_i) - threshold over its support vectors s_i; without a
// kernel, sum_i (c_i v) . s_i - threshold. With a linear kernel a trained
// machine keeps the single weight vector sum_j y_j alpha_j x_j. Training is
// sequential minimal optimisation over examples labelled +1 and -1, held in a
// streamable training state so that it can stop and go on.
//
// Machines, kernels and training states come from model files, so the
// evaluation checks what it is given: a support vector of another length
// than the input raises ert_RangeError ": sizes do not fit", and a machine
// or state whose arrays do not fit together (counts, labels other than +1
// and -1, error indices, the shape of the kernel cache, a kernel reference
// that holds no ets_ScalarRelation) is refused when read and when used.
//
// Records after the class header: the version "1.00" alone on its line
// (binary int32 100), then "key = value" lines in this order (binary the
// values alone):
// - est_SVMTrainParam: "smb", "tol", "eps", "cache matrix", "max iterations";
// - est_SVM: "vec arr", "cff arr", "thr", "kernel ref";
// - est_SVMTrainData: "kernel ref", "train param", "vec arr", "cls arr",
//   "alp arr", "err arr", "max err ind", "min err ind", "rnd seed",
//   "kernel matrix", "thr".
#ifndef VISION_ZENDRIK_LEGACY_EST_SVM_H_
#define VISION_ZENDRIK_LEGACY_EST_SVM_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ets/FloatVecArr.h"
#include "vision/zendrik_legacy/ets/VectorMap.h"

// The most training steps that a training without an iteration limit (max
// iterations -1) runs; reaching it raises a warning and ends the training.
constexpr int32 est_MAX_TRAIN_STEPS = 100000;

class est_SVMTrainParam : public ebs_Object {
 public:
  est_SVMTrainParam() { rawInit(); }
  est_SVMTrainParam(const est_SVMTrainParam& paramA);
  explicit est_SVMTrainParam(const ebs_Object& objectA);
  ~est_SVMTrainParam() override {}
  // smb the largest float, tol 0.001, eps 1e-6, no cache, max iterations -1.
  void rawInit();

  // Accepts est_SVMTrainParam and the classes derived from it.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // Whether objectA is of this class or derived from it.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Changes nothing.
  void free() override {}
  virtual est_SVMTrainParam& operator=(const est_SVMTrainParam& paramA);

  // The upper bound C of every alpha.
  float smbE;
  // The tolerance of the optimality conditions, also the margin within which
  // an alpha snaps to 0 or C.
  float tolE;
  // The least relative change of an alpha that counts as progress.
  float epsE;
  // Whether the training keeps the kernel values of all pairs.
  bool cacheMatrixE;
  // Training steps; -1 runs until a step changes nothing (at most
  // est_MAX_TRAIN_STEPS), 0 or less runs none.
  int32 maxIterationsE;
};

class est_SVMTrainData : public ebs_Object {
 public:
  est_SVMTrainData() { rawInit(); }
  est_SVMTrainData(const est_SVMTrainData& dataA);
  explicit est_SVMTrainData(const ebs_Object& objectA);
  ~est_SVMTrainData() override {}
  // Indices, seed and threshold 0.
  void rawInit();

  // Accepts est_SVMTrainData and the classes derived from it.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // Whether objectA is of this class or derived from it.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  // A state whose arrays do not fit together raises the parse error.
  esm_InStream& read(esm_InStream& inA) override;
  // Empties everything but the parameters.
  void free() override;
  virtual est_SVMTrainData& operator=(const est_SVMTrainData& dataA);

  // Starts a training of the vectors with a clone of the kernel; with the
  // kernel cache it evaluates the kernel of every pair.
  void init(const ets_FloatVecArr& vecArrA, const ets_ScalarRelation& kernelA,
            const est_SVMTrainParam& paramA);
  // Labels the vectors (+1 or -1 each) and resets alphas, errors and seed.
  // Another count or another label raises ert_Error and changes nothing.
  void setClass(const ebs_IntArr& clsArrA);
  // Runs training steps as max iterations says; returns the number of steps
  // (without the final one that changed nothing, when unlimited).
  int32 train();
  // One pass over the examples; returns the share of examples that moved.
  float trainStep();
  // Examines one example, and one joint step on two; whether alphas moved.
  // An index outside the examples raises ert_RangeError.
  bool smoUpdate(int32 i2A);
  bool smoUpdate(int32 i1A, int32 i2A);

  // The kernel; an empty reference raises ert_Error.
  const ets_ScalarRelation& kernel() const;
  // Raises ert_Error (naming functionA) unless the state fits together and
  // holds a kernel and the labels of every vector.
  void checkTrainable(const char* functionA) const;

  ebs_ObjectRef kernelRefE;
  est_SVMTrainParam paramE;
  ets_FloatVecArr vecArrE;
  ebs_IntArr clsArrE;
  ebs_FloatArr alpArrE;
  // Per example the output without threshold minus the label.
  ebs_FloatArr errArrE;
  int32 maxErrIndE;
  int32 minErrIndE;
  float rndSeedE;
  // Row r holds the kernel of vector r with the vectors r, r + 1, ...
  ets_FloatVecArr kernelMatE;
  float thrE;

 private:
  // The first fault of the state, or null; trainableA also asks for the
  // kernel and the labels.
  const char* fault(bool trainableA) const;
  bool examine(int32 i2A);
  bool jointStep(int32 i1A, int32 i2A);
  // The kernel of vectors iA and kA, from the cache when it is on.
  float kernelValue(const ets_ScalarRelation& kernelA, int32 iA, int32 kA) const;
};

class est_SVM : public ets_ScalarMap {
 public:
  est_SVM() { rawInit(); }
  est_SVM(const est_SVM& svmA);
  explicit est_SVM(const ebs_Object& objectA);
  ~est_SVM() override {}
  // Threshold 0.
  void rawInit();

  // Accepts est_SVM and the classes derived from it.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  ets_ScalarMap& operator=(const ets_ScalarMap& mapA) override;
  virtual est_SVM& operator=(const est_SVM& svmA);
  // Whether objectA is of this class or derived from it.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  // A machine whose arrays do not fit together raises the parse error.
  esm_InStream& read(esm_InStream& inA) override;
  void free() override;

  // Trains on the labelled vectors and keeps the result.
  void create(const ets_FloatVecArr& vecArrA, const ebs_IntArr& clsArrA,
              const ets_ScalarRelation& kernelA, const est_SVMTrainParam& paramA);
  // The machine of a finished training.
  void create(const est_SVMTrainData& dataA);

  // The signed activity of vecA (positive for class +1).
  float activity(const ets_FloatVec& vecA) const;
  float map(const ets_FloatVec& vecA) const override;
  // The share of the vectors on the wrong side (activity times label <= 0);
  // 0 for no vectors.
  float test(const ets_FloatVecArr& vecArrA, const ebs_IntArr& clsArrA) const;
  // The smallest activity times label; the largest float for no vectors.
  float margin(const ets_FloatVecArr& vecArrA, const ebs_IntArr& clsArrA) const;

  ets_FloatVecArr vecArrE;
  // The coefficient of every support vector (label times alpha).
  ebs_FloatArr cffArrE;
  float thrE;
  // The kernel, or empty for the plain dot product.
  ebs_ObjectRef kernelRefE;

 private:
  const char* fault() const;
};

#endif  // VISION_ZENDRIK_LEGACY_EST_SVM_H_
