/*
 * Trains linear SVMs with an identity kernel, one class against the rest, and turns their weight
 * vectors and thresholds into projection arrays or affine maps. prepare flattens the groups into
 * one view array, derives the SVM parameters from the mean vector norm and initialises the shared
 * training data. trainMachine then relabels that same data for each class, trains, and writes a
 * progress line to eout. prepare must run before any trainMachine call, and the groups must
 * outlive training because the flat array refers into their storage.
 */
#include <cmath>
#include <cstdio>
#include <vector>

#include "vision/zendrik_legacy/ebs/HeapSort.h"
#include "vision/zendrik_legacy/esm/OutStreamRef.h"
#include "vision/zendrik_legacy/est/Kernels.h"
#include "vision/zendrik_legacy/est/SVM.h"
#include "vision/zendrik_legacy/est/Svd.h"
#include "vision/zendrik_legacy/vfs/Evaluation.h"
#include "vision/zendrik_legacy/vfs/EvaluationSupport.h"

using vfs_eval::groupAt;

namespace {

void say(const char* textA) { eout.write(textA); }

// The training array (views of the group vectors), the group sizes, the
// parameters from the mean vector norm (the "avg norm = " line) and the
// training data made from them.
struct TrainingSet {
  ets_FloatVecArr vecs;
  std::vector<int32> sizes;
  est_SVMTrainParam param;
};

// Sizes the flat array in a first pass, then makes each entry a view of its group member while
// summing vector norms. Group sizes are kept so trainMachine can rebuild the labels.
void prepare(const ebs_ObjectCollection& groupsA, bool cacheMatrixA, int32 maxIterationsA,
             TrainingSet& setA, est_SVMTrainData& dataA, const char* functionA) {
  int32 total = 0;
  for (int32 g = 0; g < groupsA.size(); ++g) total += groupAt(groupsA, g, functionA).size();
  setA.vecs.size(total, false);
  double norms = 0;
  int32 k = 0;
  for (int32 g = 0; g < groupsA.size(); ++g) {
    ets_FloatVecArr& group = const_cast<ets_FloatVecArr&>(groupAt(groupsA, g, functionA));
    setA.sizes.push_back(group.size());
    for (int32 i = 0; i < group.size(); ++i, ++k) {
      setA.vecs[k].view(group[i].arrPtr(), group[i].size());
      norms += std::sqrt(group[i].sqrSum());
    }
  }
  // Checked after the loops because total is known only then; empty groups are allowed as long as
  // some vector exists.
  if (total == 0) throw ert_Error("%s:\nno vectors to train on", functionA);
  // Example: norms summing to 6 over 3 vectors give a = 2, so smbE is 200 and tolE is 0.04.
  const float a = static_cast<float>(norms / total);
  char line[64];
  std::snprintf(line, sizeof line, "avg norm = %g", static_cast<double>(a));
  say(line);
  esm_endl(eout);
  setA.param.smbE = 100.0f * a;
  setA.param.tolE = 0.02f * a;
  setA.param.epsE = 0.01f;
  setA.param.cacheMatrixE = cacheMatrixA;
  setA.param.maxIterationsE = maxIterationsA;
  // Initialised once here; later calls change only the class labels.
  dataA.init(setA.vecs, est_IdentityKernel(), setA.param);
}

// Trains the machine of group c against the rest and reports it.
est_SVM trainMachine(const TrainingSet& setA, est_SVMTrainData& dataA, int32 cA, bool withThrA) {
  char line[160];
  std::snprintf(line, sizeof line, "class %04i of %04i:", cA + 1,
                static_cast<int32>(setA.sizes.size()));
  say(line);
  esm_flush(eout);
  ebs_IntArr labels;
  labels.size(setA.vecs.size(), false);
  int32 k = 0;
  for (size_t g = 0; g < setA.sizes.size(); ++g) {
    for (int32 i = 0; i < setA.sizes[g]; ++i) labels[k++] = static_cast<int32>(g) == cA ? 1 : -1;
  }
  dataA.setClass(labels);
  const int32 steps = dataA.train();
  est_SVM svm;
  svm.create(dataA);
  const float error = svm.test(setA.vecs, labels);
  const float margin = svm.margin(setA.vecs, labels);
  // The norm of the machine's first weight vector, printed with the step count, training error and
  // margin.
  const float norm = std::sqrt(svm.vecArrE[0].sqrSum());
  if (withThrA) {
    std::snprintf(line, sizeof line,
                  "  i = %4i  err = %6.4f  mgn = %6.4f  nrm = %4.2f  thr = %4.2f", steps,
                  static_cast<double>(error), static_cast<double>(margin),
                  static_cast<double>(norm), static_cast<double>(svm.thrE));
  } else {
    std::snprintf(line, sizeof line, "  i = %4i  err = %6.4f  mgn = %6.4f  nrm = %4.2f", steps,
                  static_cast<double>(error), static_cast<double>(margin),
                  static_cast<double>(norm));
  }
  say(line);
  esm_endl(eout);
  return svm;
}

}  // namespace

// One weight vector and threshold per group, from one-against-rest machines.
ets_FloatVecArr vfs_mspArr(const ebs_ObjectCollection& groupsA, ebs_FloatArr* thresholdsA,
                           bool cacheMatrixA, int32 maxIterationsA) {
  static const char kFunction[] =
      "ets_FloatVecArr vfs_mspArr( const ebs_ObjectArr& vecArrArrA, ebs_FloatArr* thrArrPtrA, "
      "bool cacheMatrixA, int32 maxIterationsA )";
  TrainingSet set;
  est_SVMTrainData data;
  prepare(groupsA, cacheMatrixA, maxIterationsA, set, data, kFunction);
  const int32 k = groupsA.size();
  ets_FloatVecArr result;
  result.size(k, false);
  ebs_FloatArr thresholds;
  thresholds.size(k, false);
  thresholds.init(0.0f);
  // Two groups need only one machine, because the second class is the exact opposite. One group
  // trains a single machine whose labels are all +1.
  const int32 machines = k == 2 ? 1 : k;
  for (int32 c = 0; c < machines; ++c) {
    const est_SVM svm = trainMachine(set, data, c, true);
    result[c] = svm.vecArrE[0];
    thresholds[c] = svm.thrE;
  }
  if (k == 2) {
    char line[64];
    std::snprintf(line, sizeof line, "class %04i of %04i: opposite vector and threshold", 2, 2);
    say(line);
    esm_endl(eout);
    // The second class gets the negated vector and threshold instead of its own machine.
    result[1] = -result[0];
    thresholds[1] = -thresholds[0];
  }
  if (thresholdsA != nullptr) *thresholdsA = thresholds;
  return result;
}

// Like vfs_mspArr but always trains one machine per group, even for two groups, with the matrix
// cache on and at most 1000 iterations.
ets_FloatAlt vfs_sdaAlt(const ebs_ObjectCollection& groupsA) {
  static const char kFunction[] =
      "ets_FloatAlt vfs_sdaAlt( const ebs_ObjectArr& vecArrArrA )";
  TrainingSet set;
  est_SVMTrainData data;
  prepare(groupsA, true, 1000, set, data, kFunction);
  const int32 k = groupsA.size();
  ets_FloatMat mat;
  mat.size(k, false);
  ets_FloatVec offset;
  offset.size(k, false);
  for (int32 c = 0; c < k; ++c) {
    const est_SVM svm = trainMachine(set, data, c, false);
    mat[c] = svm.vecArrE[0];
    // Row c maps x to the weight-vector product minus the threshold.
    offset[c] = -svm.thrE;
  }
  return ets_FloatAlt(offset, mat);
}

// Same rows and offsets as vfs_sdaAlt, but built from vfs_mspArr, so two groups give a second row
// that negates the first. The matrix cache is off.
ets_FloatAlt vfs_mmdAlt(const ebs_ObjectCollection& groupsA) {
  ebs_FloatArr thresholds;
  const ets_FloatVecArr p = vfs_mspArr(groupsA, &thresholds, false, 1000);
  ets_FloatMat mat;
  mat.size(p.size(), false);
  ets_FloatVec offset;
  offset.size(p.size(), false);
  for (int32 c = 0; c < p.size(); ++c) {
    mat[c] = p[c];
    offset[c] = -thresholds[c];
  }
  return ets_FloatAlt(offset, mat);
}

ets_FloatAlt vfs_mmldaAlt(const ebs_ObjectCollection& groupsA) {
  static const char kFunction[] =
      "ets_FloatAlt vfs_ldaAlt( const ebs_ObjectArr& vecArrArrA )";
  if (groupsA.size() == 0) {
    // The mean norm of no vectors is not defined: the line is not written.
    throw ert_Error("%s: classArrA is empty", kFunction);
  }
  ets_FloatVecArr p = vfs_mspArr(groupsA, nullptr, false, 1000);
  // Class directions are normalized, so the projections and scatters below use unit vectors.
  for (int32 c = 0; c < p.size(); ++c) p[c].normalize();
  const int32 d = p[0].size();
  int32 total = 0;
  ets_FloatMat within(d, d);
  within.init(0.0f);
  for (int32 c = 0; c < groupsA.size(); ++c) {
    const ets_FloatVecArr& group = groupAt(groupsA, c, kFunction);
    total += group.size();
    for (int32 i = 0; i < group.size(); ++i) {
      const ets_FloatVec& x = group[i];
      const float projection = vfs_eval::dotOverFirst(x, p[c]);
      // The part of x orthogonal to its own class direction p[c].
      ets_FloatVec r = x - p[c] * projection;
      for (int32 a = 0; a < d; ++a) {
        for (int32 b = 0; b < d; ++b) within[a][b] += r[a] * r[b];
      }
    }
  }
  // Within-class scatter averaged over all vectors of all groups.
  within *= static_cast<float>(1.0 / static_cast<double>(total));
  ets_FloatVec m = p.sum();
  m *= static_cast<float>(1.0 / static_cast<double>(p.size()));
  ets_FloatMat between(d, d);
  between.init(0.0f);
  for (int32 c = 0; c < groupsA.size(); ++c) {
    // Each class direction's scatter about the mean direction m is weighted by that class's share
    // of the vectors.
    const float weight = static_cast<float>(groupAt(groupsA, c, kFunction).size()) /
                         static_cast<float>(total);
    const ets_FloatVec q = p[c] - m;
    for (int32 a = 0; a < d; ++a) {
      for (int32 b = 0; b < d; ++b) between[a][b] += weight * q[a] * q[b];
    }
  }
  ets_FloatMat u;
  ebs_FloatArr s;
  ets_FloatMat v;
  // The singular values of the within scatter build dm = diag(1/sqrt(s)), which whitens it. Any
  // zero singular value throws instead of dividing.
  est_svd(within, u, s, v);
  ets_FloatVec diag;
  diag.size(d, false);
  for (int32 i = 0; i < d; ++i) {
    if (!(s[i] > 0)) {
      throw ert_Error("%s:\nthe within-class scatter is singular", kFunction);
    }
    diag[i] = 1.0f / std::sqrt(s[i]);
  }
  ets_FloatMat dm;
  dm.diagonal(diag);
  // The between scatter expressed in the whitened coordinates; its SVD gives the discriminant
  // directions.
  const ets_FloatMat mm = dm * u * between * v * dm;
  ets_FloatMat w = u * dm;
  ets_FloatMat u2;
  ebs_FloatArr s2;
  ets_FloatMat v2;
  est_svd(mm, u2, s2, v2);
  // Rows of w are the discriminant directions mapped back through the whitening.
  w = (w * v2).transposed();
  // Sorts s2 in descending order together with the rows of w, so the strongest direction comes
  // first.
  ebs_heapSortDescend(s2, w, 0, s2.size() - 1);
  // The offset sends the mean direction m to zero.
  const ets_FloatVec offset = -(w * m);
  return ets_FloatAlt(offset, w);
}
