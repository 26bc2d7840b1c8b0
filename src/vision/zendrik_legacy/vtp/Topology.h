// vtp_Topology (class id 0x42F001): the 3D shape model of a set of face
// landmarks. Every node has a reference position r_i; every pair of nodes a
// 3 x 3 precision P_ij of the difference x_i - x_j, stored as its upper
// triangle (P11, P12, P13, P22, P23, P33) for the pairs (i, j), i > j, in the
// order i = 1 .. N - 1, j = 0 .. i - 1 (pair (i, j) at 6 (i (i - 1) / 2 + j)).
// The isotropic pair weight is lambda_ij = (P11 + P22 + P33) * 0.33333334.
//
// The class builds the shape side of the topology fit's linear systems: the
// shape matrix of the form sum (x_i - x_j)^T P_ij (x_i - x_j), its vector
// (the matrix times the reference positions), the isotropic (Laplacian)
// matrix of the pair weights and its vectors, and the deformation energy of
// a configuration relative to the reference shape.
//
// Invariants, refused by read and init: 3N positions, 3N (N - 1) precision
// entries, unique ids. Record version 1.00 (number only): text "{", "id arr
// =", "pos vec =", "prec vec =" (keys padded to 11 characters, read in any
// order), "}"; binary the id array and the two vectors.
#ifndef VISION_ZENDRIK_LEGACY_VTP_TOPOLOGY_H_
#define VISION_ZENDRIK_LEGACY_VTP_TOPOLOGY_H_

#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ets/Float3DMat.h"
#include "vision/zendrik_legacy/ets/FloatMat.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"

class egp_SpatialGraph;
class vde_RefDistance;

class vtp_Topology : public ebs_Object {
 public:
  vtp_Topology() {}
  vtp_Topology(const vtp_Topology& topologyA);
  explicit vtp_Topology(const ebs_Object& objectA);
  ~vtp_Topology() override {}

  // Accepts vtp_Topology and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vtp_Topology; no data is compared.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  virtual vtp_Topology& operator=(const vtp_Topology& topologyA);

  // Sets ids, positions and precisions (checked as read checks them).
  void init(const ebs_IntArr& idArrA, const ets_FloatVec& posVecA, const ets_FloatVec& precVecA);
  const ebs_IntArr& idArr() const { return idArrE; }
  const ets_FloatVec& posVec() const { return posVecE; }
  const ets_FloatVec& precVec() const { return precVecE; }
  int32 numberOfNodes() const { return idArrE.size(); }

  // Sum of ln det P_ij over the pairs whose determinant is positive.
  float precision() const;
  // Positions through m, precisions by n^T P n with n the inverse of m, so
  // that pair energies of mapped configurations stay.
  void transform(const ets_Float3DMat& matA);
  // Scales so that the two reference nodes lie at the reference value's
  // distance; missing or coinciding nodes raise ert_Error.
  void scale(const vde_RefDistance& refDistanceA);
  void createTensionMat(ets_FloatMat& matA) const;
  void createTensionVec(ets_FloatVec& vecA) const;
  void createIsotropicMat(ets_FloatMat& matA) const;
  void createIsotropicVec(ets_FloatVec& vecA) const;
  void createIsotropicVec(ets_FloatVec& xsA, ets_FloatVec& ysA, ets_FloatVec& zsA) const;
  // The deformation energy of 3N positions (other sizes raise ert_Error).
  float error(const ets_FloatVec& pA) const;
  // One node per topology node (its id) at the reference positions, or at
  // 3N given positions.
  egp_SpatialGraph graph() const;
  egp_SpatialGraph graph(const ets_FloatVec& pA) const;
  // The sub-model of the source on the given ids (in the source's order),
  // centred at the origin.
  void subTopology(const vtp_Topology& srcA, const ebs_IntArr& idsA);

 private:
  // Raises ert_Error naming functionA when an invariant does not hold.
  void checkInvariants(const char* functionA) const;

  ebs_IntArr idArrE;
  ets_FloatVec posVecE;
  ets_FloatVec precVecE;
};

#endif  // VISION_ZENDRIK_LEGACY_VTP_TOPOLOGY_H_
