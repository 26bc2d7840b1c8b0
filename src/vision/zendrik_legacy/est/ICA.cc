/*
 * Finds independent components of a set of sample vectors. The data are centred and whitened
 * through a PCA of their covariance, then a fixed-point iteration searches for an orthonormal
 * unmixing of the whitened data. analyze and analyzeRandomSubSpace call whiten or whitenData, then
 * fixedPointICA, then setBasis; these are const methods that overwrite the result fields, so each
 * call replaces the earlier mean, eigen data, whitening, whitened data, unmixing and ICA basis.
 * Assignment and records carry only the six settings, never the results.
 */
#include "vision/zendrik_legacy/est/ICA.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <vector>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/HeapSort.h"
#include "vision/zendrik_legacy/ebs/Random.h"
#include "vision/zendrik_legacy/ebs/Version.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/est/ClassRegistry.h"
#include "vision/zendrik_legacy/est/MatrixChecks.h"
#include "vision/zendrik_legacy/est/Svd.h"

namespace {

// Written into and checked against each record's version header.
constexpr int32 kIcaVersion = 100;
// The period of ebs_random.
constexpr int32 kRandomPeriod = 65535;

// The class id reported by pid() and required by assignment from a plain ebs_Object.
const ebs_ClassId& icaRow() { return est_classIdArrG[0xD]; }

// The float dot product of columns iA of aA and bA (of one height).
float columnDot(const ets_FloatMat& aA, const ets_FloatMat& bA, int32 iA) {
  float sum = 0.0f;
  for (int32 r = 0; r < aA.height(); ++r) sum += aA[r][iA] * bA[r][iA];
  return sum;
}

// Sums over aA's length and reads that many entries of bA.
float icaDot(const ets_FloatVec& aA, const ets_FloatVec& bA) {
  float sum = 0.0f;
  for (int32 i = 0; i < aA.size(); ++i) sum += aA[i] * bA[i];
  return sum;
}

// What seeds the random starts in place of the wall clock, when set.
std::atomic<double (*)()> startClockG{nullptr};

// Entries v - 0.5 of a chain of ebs_random started from the clock.
ets_FloatMat randomStart(int32 heightA, int32 widthA) {
  double (*clock)() = startClockG.load();
  // Without a test hook the start comes from the wall clock, so two calls in the same second start
  // alike.
  int64 seconds = static_cast<int64>(clock != nullptr ? clock() : ebs_Time().seconds());
  // The seconds are masked to a non-negative int32 seed, and the integer draw is scaled by 1/65535
  // before the float chain continues from it.
  float v = static_cast<float>(ebs_random(static_cast<int32>(seconds & 0x7FFFFFFF))) / 65535.0f;
  ets_FloatMat result(widthA, heightA);
  for (int32 i = 0; i < heightA; ++i) {
    for (int32 j = 0; j < widthA; ++j) {
      v = ebs_random(v);
      result[i][j] = v - 0.5f;
    }
  }
  return result;
}

// One fixed-point update of bA for the whitened data zA (f x n): Y = ZT B
// through the contrast function g, then B = (1/n) Z Y - B diag(mean g'(Y))
// (3 B for the cubic contrast).
ets_FloatMat fixedPointStep(const ets_FloatMat& zA, const ets_FloatMat& bA, int32 methodA) {
  // Method 0 is the cubic contrast, 1 tanh and 2 the Gaussian; any other value throws before any
  // work is done.
  if (methodA < 0 || methodA > 2) {
    throw ert_Error("%s:\nunknown contrast function specificed",
                    "void est_ICA::fixedPointICA() const");
  }
  // n is the sample count, which is the number of columns of the whitened data.
  float reciprocal = 1.0f / static_cast<float>(zA.width());
  ets_FloatMat y = zA.transposed() * bA;
  // The cubic's slope stays at the constant 3, so no sum is gathered for it.
  std::vector<float> slope(bA.width(), 3.0f);
  for (int32 i = 0; i < bA.width(); ++i) {
    float sum = 0.0f;
    for (int32 k = 0; k < y.height(); ++k) {
      float u = y[k][i];
      if (methodA == 0) {
        // g(u) overwrites y in place while sum gathers g'(u): 1 - tanh² for tanh, and (1 - u²)
        // e^(-u²/2) for the Gaussian u e^(-u²/2).
        y[k][i] = u * u * u;
      } else if (methodA == 1) {
        float t = std::tanh(u);
        y[k][i] = t;
        sum += 1.0f - t * t;
      } else {
        float square = u * u;
        float weight = std::exp(-square / 2.0f);
        y[k][i] = u * weight;
        sum += (1.0f - square) * weight;
      }
    }
    if (methodA != 0) slope[i] = reciprocal * sum;
  }
  // Column i becomes the mean over samples of z g(b_iᵀ z), minus b_i times the mean slope.
  ets_FloatMat result = (zA * reciprocal) * y;
  for (int32 r = 0; r < result.height(); ++r) {
    for (int32 i = 0; i < result.width(); ++i) result[r][i] -= bA[r][i] * slope[i];
  }
  return result;
}

// The outcome of the fixed-point iteration from one start.
struct FixedPointRun {
  // iterations counts the step that passed the test, and convergence is 1 - least at that step.
  bool converged = false;
  int32 iterations = 0;
  float convergence = 0.0f;
  ets_FloatMat b;
};

// Iterates from bA (orthonormal columns) until the columns stop turning (1
// - min |b_i . b_old,i| below epsilonA) or the iterations run out.
FixedPointRun iterateFixedPoint(const ets_FloatMat& zA, ets_FloatMat bA, int32 methodA,
                                int32 maxIterationsA, float epsilonA) {
  FixedPointRun run;
  // previous starts at zero, so the first test sees least = 0 and 1 - 0 = 1, which does not pass
  // for any epsilon up to 1; at least one step is always taken.
  ets_FloatMat previous = est_zeroMat(bA.height(), bA.width());
  for (int32 iteration = 0; iteration < maxIterationsA; ++iteration) {
    float least = std::numeric_limits<float>::max();
    for (int32 i = 0; i < bA.width(); ++i) {
      // The absolute value means a column that only flips sign counts as not turning.
      float c = std::fabs(columnDot(bA, previous, i));
      if (c < least) least = c;
    }
    bool converged = 1.0f - least < epsilonA;
    previous = bA;
    // One more step and reorthonormalisation are applied even on the iteration that passes, so
    // run.b is one step past the test. A test passing at iteration 3 reports 4 iterations.
    bA = fixedPointStep(zA, bA, methodA);
    est_ICA::symmetricOrthogonalization(bA, bA);
    if (converged) {
      run.converged = true;
      run.iterations = iteration + 1;
      run.convergence = 1.0f - least;
      break;
    }
  }
  run.b = bA;
  return run;
}

// The angle by which a converged unmixing is pushed off to test it.
constexpr float kPushAngle = 0.1f;

// bA turned by a fixed rotation of about kPushAngle in a generic direction
// of the whole space (so that no saddle keeps it), the columns
// orthonormalised again.
ets_FloatMat pushedOff(const ets_FloatMat& bA) {
  const int32 dimension = bA.height();
  ets_FloatMat turn = est_zeroMat(dimension, dimension);
  float v = 0.5f;
  double norm = 0.0;
  for (int32 i = 0; i < dimension; ++i) {
    for (int32 j = i + 1; j < dimension; ++j) {
      v = ebs_random(v);
      // v - 1 for v < 0.5 and v otherwise, so every entry has magnitude at least 0.5 and no
      // direction of the skew matrix is left near zero.
      turn[i][j] = v - 0.5f + (v < 0.5f ? -0.5f : 0.5f);
      turn[j][i] = -turn[i][j];
      norm += 2.0 * turn[i][j] * turn[i][j];
    }
  }
  // norm is the sum of squares of the skew matrix K. In 2D, K = [[0, a], [-a, 0]] gives norm 2a²
  // and scale 0.1 / |a|, so I + sK is about a rotation by 0.1 rad. In one dimension there is no
  // entry, and the scale 0 leaves the identity.
  const float scale = norm > 0.0 ? static_cast<float>(kPushAngle * std::sqrt(2.0 / norm)) : 0.0f;
  for (int32 i = 0; i < dimension; ++i) {
    for (int32 j = 0; j < dimension; ++j) turn[i][j] = (i == j ? 1.0f : 0.0f) + scale * turn[i][j];
  }
  // I + sK is only nearly orthogonal, so the turned columns are orthonormalised again.
  ets_FloatMat pushed = turn * bA;
  est_ICA::symmetricOrthogonalization(pushed, pushed);
  return pushed;
}

// Whether each column of bA came back nearer to its place in aA than the
// push took it.
bool sameColumns(const ets_FloatMat& aA, const ets_FloatMat& bA) {
  // cos 0.1 ≈ 0.995, the least |dot product| a returning column may have.
  const float nearest = std::cos(kPushAngle);
  for (int32 i = 0; i < aA.width(); ++i) {
    if (std::fabs(columnDot(aA, bA, i)) < nearest) return false;
  }
  return true;
}

}  // namespace

est_ICA::est_ICA(const est_ICA& icaA) : ert_RefCounter(), ebs_Object(icaA) {
  // rawInit sets the default settings, then assignment copies the settings only; the results stay
  // empty.
  rawInit();
  *this = icaA;
}

est_ICA::est_ICA(const ebs_Object& objectA) {
  rawInit();
  *this = objectA;
}

void est_ICA::rawInit() {
  // The count -1 means all dimensions, both for the retained basis and for the number of
  // components; method 1 is the tanh contrast.
  numberOfBasisRetainedE = -1;
  numberOfIcaE = -1;
  methodE = 1;
  maxIterationsE = 500;
  maxTriesE = 5;
  epsilonE = 1e-4f;
}

ebs_Object& est_ICA::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, icaRow(),
                      "ebs_Object& est_ICA::operator=( const ebs_Object& objectA ) ");
}

est_ICA& est_ICA::operator=(const est_ICA& icaA) {
  numberOfBasisRetainedE = icaA.numberOfBasisRetainedE;
  numberOfIcaE = icaA.numberOfIcaE;
  methodE = icaA.methodE;
  maxIterationsE = icaA.maxIterationsE;
  maxTriesE = icaA.maxTriesE;
  epsilonE = icaA.epsilonE;
  return *this;
}

const ebs_ClassId& est_ICA::pid() const { return icaRow(); }

esm_OutStream& est_ICA::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kIcaVersion, true);
  ebs_writeField(outA, "number of basis retained = ", numberOfBasisRetainedE);
  ebs_writeField(outA, "number of ICA =            ", numberOfIcaE);
  ebs_writeField(outA, "method =                   ", methodE);
  ebs_writeField(outA, "maximum number of iterations per try = ", maxIterationsE);
  ebs_writeField(outA, "maximum number of tries =  ", maxTriesE);
  ebs_writeField(outA, "epsilon =\t\t\t\t\t", epsilonE);
  return outA;
}

esm_InStream& est_ICA::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kIcaVersion, true);
  // Reading into a fresh object and assigning at the end leaves *this unchanged if any field read
  // throws.
  est_ICA fields;
  ebs_readField(inA, "number of basis retained =", fields.numberOfBasisRetainedE);
  ebs_readField(inA, "number of ICA =", fields.numberOfIcaE);
  ebs_readField(inA, "method =", fields.methodE);
  ebs_readField(inA, "maximum number of iterations per try = ", fields.maxIterationsE);
  ebs_readField(inA, "maximum number of tries =  ", fields.maxTriesE);
  ebs_readField(inA, "epsilon =\t\t\t\t\t", fields.epsilonE);
  *this = fields;
  return inA;
}

void est_ICA::free() {
  // Clears the whitened flag and every result but keeps the settings.
  whitenedE = false;
  meanE.free();
  eigenValuesE.free();
  eigenVectorsE.free();
  whiteningE.free();
  whitenedDataE.free();
  unmixingE.free();
  icaBasisE.free();
}

void est_ICA::analyze(const ets_FloatVecArr& dataA, int32& iterationsA, float& convergenceA,
                      bool doIcaA) const {
  whitenByPCA(dataA);
  // With doIcaA false the iteration is skipped, and the basis becomes the whitening matrix without
  // a warning. iterationsA and convergenceA are written only on success.
  bool converged = doIcaA && fixedPointICA(iterationsA, convergenceA);
  setBasis(converged, doIcaA, whiteningE,
           "est_ICA::analyze:no convergence, ICA basis set to whiten matrix\n");
}

void est_ICA::analyzeRandomSubSpace(const ets_FloatVecArr& dataA, int32& iterationsA,
                                    float& convergenceA, float& seedA, bool doIcaA) const {
  const char* function =
      "void est_ICA::analyzeRandomSubSpace( const ets_FloatVecArr& dataA, int& iterationsA, float& "
      "convergenceA, float& seedA, bool doIcaA ) const";
  int32 dimension = dataA.size() > 0 ? dataA[0].size() : 0;
  // Example: with d = 5 a draw picks (int)(v·3), rows 0 to 2, so 3 candidates. With d = 2 the
  // scale is 0 and only row 0 can come up.
  int32 retained = numberOfBasisRetainedE < 0 ? dimension : numberOfBasisRetainedE;
  // A draw v of [0, 1) picks direction (int)(v (d - 2)): only the first
  // d - 2 directions (the first one for d = 2) can come up.
  int32 candidates = dimension > 2 ? dimension - 2 : (dimension == 2 ? 1 : 0);
  if (retained > candidates) {
    throw ert_Error("%s:\ncannot draw %i of the first %i whitened directions at random", function,
                    retained, candidates);
  }
  // An earlier whitening of the same dimension is reused; otherwise all rows are kept, so every
  // candidate row exists.
  if (!whitenedE || whiteningE.height() != dimension) whiten(dataA, -1);
  // When an earlier whitening is reused, this checks that the new data match its mean's size.
  est_checkVectorSizes(dataA, meanE.size(), function);

  std::vector<bool> drawn(candidates, false);
  ets_FloatMat working;
  working.size(retained, false);
  int32 rows = 0;
  int32 fruitless = 0;
  while (rows < retained) {
    seedA = ebs_random(seedA);
    float scaled = seedA * static_cast<float>(dimension - 2);
    // Negative products (d below 2) go to row 0, and the clamp keeps the row inside the candidate
    // list.
    int32 row = scaled > 0.0f ? static_cast<int32>(scaled) : 0;
    if (row >= candidates) row = candidates - 1;
    if (drawn[row]) {
      // The sequence repeats after its period: beyond it nothing new comes.
      if (++fruitless > kRandomPeriod) {
        throw ert_Error("%s:\ncannot draw %i of the first %i whitened directions at random",
                        function, retained, candidates);
      }
      continue;
    }
    drawn[row] = true;
    fruitless = 0;
    // Rows are taken in draw order, and seedA keeps the last draw so the caller can continue the
    // chain.
    working[rows++] = whiteningE[row];
  }
  // This replaces only the whitened data; the mean and eigen data stay those of the full
  // whitening.
  whitenData(dataA, working);
  bool converged = doIcaA && fixedPointICA(iterationsA, convergenceA);
  setBasis(converged, doIcaA, working,
           "est_ICA::analyzeRandomSubSpace:no convergence, ICA basis set to whiten matrix\n");
}

void est_ICA::setBasis(bool convergedA, bool doIcaA, const ets_FloatMat& whiteningA,
                       const char* warningA) const {
  if (convergedA) {
    // The basis is the inverse of the unmixing times the whitening used.
    icaBasisE = unmixingE.inverse() * whiteningA;
    return;
  }
  if (doIcaA) ert_warning("%s", warningA);
  icaBasisE = whiteningA;
}

void est_ICA::whitenByPCA(const ets_FloatVecArr& dataA) const {
  whiten(dataA, numberOfBasisRetainedE);
}

void est_ICA::whiten(const ets_FloatVecArr& dataA, int32 retainedA) const {
  ets_FloatVec mean;
  ets_FloatVec values;
  ets_FloatMat vectors;
  pcaBySvd(dataA, mean, values, vectors);
  int32 dimension = mean.size();
  // Any retainedA outside [0, dimension], including the default -1, keeps every dimension.
  int32 retained = retainedA < 0 || retainedA > dimension ? dimension : retainedA;
  ets_FloatMat whitening = vectors.transposed();
  // Row i of the whitening is eigenvector i divided by √λ_i, which gives the whitened coordinates
  // unit variance. Cutting to retained rows drops the smallest eigenvalues, since pcaBySvd sorts
  // them in descending order.
  for (int32 i = 0; i < dimension; ++i) whitening[i] *= 1.0f / std::sqrt(values[i]);
  whitening.size(retained, true);
  // The fields are set only after pcaBySvd has returned, so a throw there leaves the earlier
  // results in place.
  meanE = mean;
  eigenValuesE = values;
  eigenVectorsE = vectors;
  whiteningE = whitening;
  whitenData(dataA, whitening);
  whitenedE = true;
}

void est_ICA::whitenData(const ets_FloatVecArr& dataA, const ets_FloatMat& whiteningA) const {
  int32 samples = dataA.size();
  // One column per sample and one row per whitening row, the f × n layout that fixedPointStep
  // expects.
  ets_FloatMat whitened(samples, whiteningA.height());
  for (int32 k = 0; k < samples; ++k) {
    ets_FloatVec column = whiteningA * (dataA[k] - meanE);
    for (int32 i = 0; i < column.size(); ++i) whitened[i][k] = column[i];
  }
  whitenedDataE = whitened;
}

void est_ICA::pcaBySvd(const ets_FloatVecArr& dataA, ets_FloatVec& meanA,
                       ets_FloatVec& eigenValuesA, ets_FloatMat& eigenVectorsA) const {
  const char* function =
      "void est_ICA::pcaBySvd( const ets_FloatVecArr& dataA, ets_FloatVec& meanA, ets_FloatVec& "
      "eigenValuesA, ets_FloatMat& eigenVectorsA ) const";
  int32 samples = dataA.size();
  int32 dimension = est_commonSize(dataA, function);
  if (samples < 2) {
    throw ert_Error("%s:\ncannot whiten %i vectors, at least 2 are needed", function, samples);
  }
  ets_FloatVec mean = est_meanVec(dataA, dimension);
  ets_FloatMat covariance = est_zeroMat(dimension, dimension);
  for (int32 s = 0; s < samples; ++s) {
    ets_FloatVec y = dataA[s] - mean;
    for (int32 j = 0; j < dimension; ++j) {
      // Only the upper triangle is accumulated and then mirrored. Dividing by n - 1 gives the
      // sample covariance, so two samples divide by 1.
      for (int32 k = j; k < dimension; ++k) covariance[j][k] = y[j] * y[k] + covariance[j][k];
    }
  }
  for (int32 j = 0; j < dimension; ++j) {
    for (int32 k = 0; k < j; ++k) covariance[j][k] = covariance[k][j];
  }
  covariance *= 1.0f / static_cast<float>(samples - 1);

  ets_FloatMat u;
  ebs_FloatArr values;
  ets_FloatMat v;
  est_svd(covariance, u, values, v);
  ets_FloatMat rows = u.transposed();
  // Sorting carries the rows of uᵀ along, so eigenvector i stays paired with eigenvalue i.
  ebs_heapSortDescend(values, rows, 0, values.size() - 1);
  meanA = mean;
  static_cast<ebs_FloatArr&>(eigenValuesA) = values;
  eigenVectorsA = rows.transposed();
}

bool est_ICA::fixedPointICA(int32& iterationsA, float& convergenceA) const {
  const ets_FloatMat& z = whitenedDataE;
  int32 dimension = z.height();
  int32 components = numberOfIcaE < 0 ? dimension : numberOfIcaE;
  if (components > dimension) {
    throw ert_Error("%s:\nnumber of ICA ( %i ) exceeds the whitened dimension ( %i )",
                    "bool est_ICA::fixedPointICA( int& iterationsA, float& convergenceA ) const",
                    components, dimension);
  }
  // A start within a small step of a saddle of the contrast passes the
  // convergence test there. A maximum draws a start pushed off it back; a
  // saddle lets it go, and the search goes on from where that start
  // settles.
  FixedPointRun run;
  bool restart = false;
  // Every attempt counts against maxTriesE, including a restart from a check run. unmixingE is
  // updated on each attempt, so after a failure it holds the last run. Success reports the
  // iterations and convergence of the run that passed the push-off check, not those of the check
  // itself.
  for (int32 attempt = 0; attempt < maxTriesE; ++attempt) {
    if (!restart) {
      ets_FloatMat b = randomStart(dimension, components);
      gramSchmidtOrthogonalization(b, b);
      run = iterateFixedPoint(z, b, methodE, maxIterationsE, epsilonE);
    }
    restart = false;
    unmixingE = run.b;
    if (!run.converged) continue;
    const FixedPointRun check =
        iterateFixedPoint(z, pushedOff(run.b), methodE, maxIterationsE, epsilonE);
    if (check.converged && sameColumns(run.b, check.b)) {
      iterationsA = run.iterations;
      convergenceA = run.convergence;
      return true;
    }
    run = check;
    restart = true;
  }
  return false;
}

// Passing null goes back to the wall clock.
void est_ICA::setStartClockForTesting(double (*clockA)()) { startClockG.store(clockA); }

void est_ICA::gramSchmidtOrthogonalization(const ets_FloatMat& inA, ets_FloatMat& outA) {
  est_checkRectangular(inA, false,
                       "void est_ICA::gramSchmidtOrthogonalization( const ets_FloatMat& inA, "
                       "ets_FloatMat& outA )");
  // The copy lets inA and outA be the same matrix, as when called with (b, b).
  const ets_FloatMat in = inA;
  outA.size(in.width(), in.height());
  for (int32 c = 0; c < in.width(); ++c) {
    ets_FloatVec column = in.column(c);
    ets_FloatVec v = column;
    for (int32 p = 0; p < c; ++p) {
      ets_FloatVec earlier = outA.column(p);
      // Each column is projected against the original column, not against the partly reduced v.
      v -= earlier * icaDot(column, earlier);
    }
    outA.column(c, v.normalize());
  }
}

void est_ICA::symmetricOrthogonalization(const ets_FloatMat& inA, ets_FloatMat& outA) {
  est_checkRectangular(inA, false,
                       "void est_ICA::symmetricOrthogonalization( const ets_FloatMat& inA, "
                       "ets_FloatMat& outA )");
  // The copy allows in-place calls such as (bA, bA).
  const ets_FloatMat m = inA;
  int32 width = m.width();
  ets_FloatMat gram = est_zeroMat(width, width);
  for (int32 i = 0; i < width; ++i) {
    for (int32 j = 0; j < width; ++j) {
      for (int32 k = 0; k < m.height(); ++k) gram[i][j] = m[k][i] * m[k][j] + gram[i][j];
    }
  }
  ets_FloatMat u;
  ebs_FloatArr s;
  ets_FloatMat v;
  est_svd(gram, u, s, v);
  ets_FloatMat scale = est_inverseRootDiag(s);
  // If scale is the diagonal of 1/√s, this is M (MᵀM)^(-1/2), the orthonormal matrix nearest to M.
  outA = m * ((u * scale) * v.transposed());
}
