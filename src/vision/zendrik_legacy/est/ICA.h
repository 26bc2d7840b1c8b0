// Independent component analysis of the statistics module: est_ICA (class id
// 0xC00D) estimates independent components of a set of float vectors by the
// fixed-point method. The data are centred and whitened by principal
// component analysis, a square unmixing matrix B is found by fixed-point
// iteration with symmetric orthogonalisation from random starts, and the
// result is an ICA basis (one filter per row) in the space of the input
// vectors: inverse(B) times the whitening matrix.
//
// The random starts are seeded from the wall clock, so two runs on the same
// data may differ. A try that passes the convergence test is accepted only
// when a start pushed a little off its result comes back to it (a maximum
// of the contrast does, a saddle that a start happened to lie near does
// not); otherwise the next try goes on from that pushed start. The object carries six streamed parameters; everything it
// computes is working data, changed by the const analyses and never
// streamed.
//
// Record after the class header: the version "1.00" alone on its line
// (binary int32 100), then "number of basis retained = ", "number of ICA =",
// "method =", "maximum number of iterations per try = ", "maximum number of
// tries =  " and "epsilon =" with five tabs, one value per line (binary five
// int32 and a float).
#ifndef VISION_ZENDRIK_LEGACY_EST_ICA_H_
#define VISION_ZENDRIK_LEGACY_EST_ICA_H_

#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ets/FloatMat.h"

class est_ICA : public ebs_Object {
 public:
  est_ICA() { rawInit(); }
  // Copies the parameters; the copy starts without working data.
  est_ICA(const est_ICA& icaA);
  explicit est_ICA(const ebs_Object& objectA);
  ~est_ICA() override {}
  // The default parameters: all bases, as many components, tanh contrast,
  // 500 iterations per try, 5 tries, epsilon 1e-4.
  void rawInit();

  // Accepts est_ICA and the classes derived from it.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // Copies the parameters; the working data stay.
  virtual est_ICA& operator=(const est_ICA& icaA);
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Releases the working data; the object is no longer whitened.
  void free() override;

  // Whitens the data and, with doIcaA, estimates the components: on
  // convergence the ICA basis is inverse(B) times the whitening matrix and
  // iterationsA and convergenceA report the converged try; otherwise (and
  // without doIcaA) the basis is the whitening matrix, and a failed
  // estimation warns.
  void analyze(const ets_FloatVecArr& dataA, int32& iterationsA, float& convergenceA,
               bool doIcaA) const;
  // As analyze on number-of-basis-retained whitened directions drawn at
  // random (seedA is the state of the sequence and is advanced) from a
  // whitening with all directions, which is made on the first call and kept.
  // Only the first d - 2 of the d directions (the first of two) can come
  // up: a number of bases retained (or, when negative, the dimension) beyond
  // them raises ert_Error before anything changes.
  void analyzeRandomSubSpace(const ets_FloatVecArr& dataA, int32& iterationsA, float& convergenceA,
                             float& seedA, bool doIcaA) const;

  // The steps. whitenByPCA keeps number-of-basis-retained principal
  // directions (all when negative or more than there are). pcaBySvd needs at
  // least 2 vectors of one size (else ert_Error) and gives the eigenvectors
  // as columns, by decreasing eigenvalue. fixedPointICA returns whether a try
  // converged; an unknown method, and more components than whitened
  // directions, raise ert_Error.
  void whitenByPCA(const ets_FloatVecArr& dataA) const;
  void pcaBySvd(const ets_FloatVecArr& dataA, ets_FloatVec& meanA, ets_FloatVec& eigenValuesA,
                ets_FloatMat& eigenVectorsA) const;
  bool fixedPointICA(int32& iterationsA, float& convergenceA) const;
  // Orthonormalise the columns of inA into outA (which may be inA): one by
  // one by Gram-Schmidt, or all at once as M (MT M)^(-1/2).
  static void gramSchmidtOrthogonalization(const ets_FloatMat& inA, ets_FloatMat& outA);
  static void symmetricOrthogonalization(const ets_FloatMat& inA, ets_FloatMat& outA);

  // Tests fix the seconds that seed the random starts: clockA replaces the
  // wall clock for every object until it is called again with nullptr.
  static void setStartClockForTesting(double (*clockA)());

  bool whitened() const { return whitenedE; }
  const ets_FloatVec& meanVec() const { return meanE; }
  const ets_FloatVec& eigenValueVec() const { return eigenValuesE; }
  // One eigenvector per column.
  const ets_FloatMat& eigenVectorMat() const { return eigenVectorsE; }
  // One scaled principal direction per row.
  const ets_FloatMat& whiteningMat() const { return whiteningE; }
  // One whitened sample per column.
  const ets_FloatMat& whitenedData() const { return whitenedDataE; }
  // B, one weight vector per column.
  const ets_FloatMat& unmixingMat() const { return unmixingE; }
  // One filter per row.
  const ets_FloatMat& icaBasis() const { return icaBasisE; }

  // -1: all.
  int32 numberOfBasisRetainedE;
  // -1: as many as retained.
  int32 numberOfIcaE;
  // The contrast function: 0 u^3, 1 tanh(u), 2 u exp(-u^2 / 2).
  int32 methodE;
  int32 maxIterationsE;
  int32 maxTriesE;
  float epsilonE;

 private:
  // whitenByPCA keeping retainedA directions.
  void whiten(const ets_FloatVecArr& dataA, int32 retainedA) const;
  // The whitened data of the whitening matrix: column k is
  // whiteningA (x_k - mean).
  void whitenData(const ets_FloatVecArr& dataA, const ets_FloatMat& whiteningA) const;
  // The ICA basis after an estimation on the whitening matrix; warningA is
  // issued when the estimation failed.
  void setBasis(bool convergedA, bool doIcaA, const ets_FloatMat& whiteningA,
                const char* warningA) const;

  mutable bool whitenedE = false;
  mutable ets_FloatVec meanE;
  mutable ets_FloatVec eigenValuesE;
  mutable ets_FloatMat eigenVectorsE;
  mutable ets_FloatMat whiteningE;
  mutable ets_FloatMat whitenedDataE;
  mutable ets_FloatMat unmixingE;
  mutable ets_FloatMat icaBasisE;
};

#endif  // VISION_ZENDRIK_LEGACY_EST_ICA_H_
