/*
 * Holds node ids, their 3-D positions and, for every unordered pair of nodes, a symmetric 3 x 3
 * precision stored as six upper-triangle entries. From these it derives the quadratic error of
 * other positions, plus the matrices and vectors of that error's quadratic form. init and read
 * accept data only when checkInvariants passes, so the pair routines can index pairOffset blocks
 * freely. transform and scale move the positions and carry the precisions along, so the error of
 * equally transformed positions stays the same. subTopology cuts out a centred sub-topology, and
 * graph exports positions to an egp_SpatialGraph.
 */
#include "vision/zendrik_legacy/vtp/Topology.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/BlockRecord.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/vde/FaceBox.h"
#include "vision/zendrik_legacy/vtp/ClassRegistry.h"
#include "vision/zendrik_legacy/vtp/ClassRows.h"

namespace {

constexpr int32 kTopologyVersion = 100;

// The symmetric 3 x 3 precision of a pair, from its six stored entries.
struct PairPrecision {
  // Full symmetric matrix, filled from the stored entries in the order 11, 12, 13, 22, 23, 33.
  float m[3][3];

  explicit PairPrecision(const float* entriesA) {
    m[0][0] = entriesA[0];
    m[0][1] = m[1][0] = entriesA[1];
    m[0][2] = m[2][0] = entriesA[2];
    m[1][1] = entriesA[3];
    m[1][2] = m[2][1] = entriesA[4];
    m[2][2] = entriesA[5];
  }
  // Isotropic weight of the pair, one third of the trace; for example, diagonal 3, 6, 9 gives 6.
  float lambda() const { return (m[0][0] + m[1][1] + m[2][2]) * 0.33333334f; }
};

// Offset of pair (i, j), i > j, in the precision vector.
int32 pairOffset(int32 iA, int32 jA) { return 6 * (iA * (iA - 1) / 2 + jA); }

}  // namespace

// The base is copied first, then the three arrays through operator=.
vtp_Topology::vtp_Topology(const vtp_Topology& topologyA) : ert_RefCounter(), ebs_Object(topologyA) {
  *this = topologyA;
}

vtp_Topology::vtp_Topology(const ebs_Object& objectA) : vtp_Topology() { *this = objectA; }

ebs_Object& vtp_Topology::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, vtp_topologyRow(),
                      "ebs_Object& vtp_Topology::operator=( const ebs_Object& objectA ) ");
}

vtp_Topology& vtp_Topology::operator=(const vtp_Topology& topologyA) {
  // Returns early on self-assignment.
  if (this == &topologyA) return *this;
  idArrE = topologyA.idArrE;
  posVecE = topologyA.posVecE;
  precVecE = topologyA.precVecE;
  return *this;
}

bool vtp_Topology::operator==(const ebs_Object& objectA) const {
  // Only the class is tested; the three arrays are not compared.
  return ebs_objectAs<vtp_Topology>(objectA, vtp_topologyRow()) != nullptr;
}

const ebs_ClassId& vtp_Topology::pid() const { return vtp_topologyRow(); }

esm_OutStream& vtp_Topology::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kTopologyVersion, true);
  ebs_beginBlock(outA);
  ebs_writeField(outA, "id arr =   ", idArrE);
  ebs_writeField(outA, "pos vec =  ", posVecE);
  ebs_writeField(outA, "prec vec = ", precVecE);
  ebs_endBlock(outA);
  return outA;
}

esm_InStream& vtp_Topology::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kTopologyVersion, true);
  // Text reads the three named fields inside a block, while binary reads the three arrays in the
  // written order.
  if (inA.ascii()) {
    ebs_readBlock(inA, [&] {
      ebs_readBlockField(inA, "id arr", idArrE);
      ebs_readBlockField(inA, "pos vec", posVecE);
      ebs_readBlockField(inA, "prec vec", precVecE);
    });
  } else {
    idArrE.read(inA);
    posVecE.read(inA);
    precVecE.read(inA);
  }
  // On a violation all three arrays are emptied, which leaves a valid empty topology, and the
  // error is rethrown.
  try {
    checkInvariants("esm_InStream& vtp_Topology::read( esm_InStream& inA )");
  } catch (...) {
    idArrE.size(0, false);
    posVecE.size(0, false);
    precVecE.size(0, false);
    throw;
  }
  return inA;
}

void vtp_Topology::checkInvariants(const char* functionA) const {
  // The count is held in int64 so that 3 n (n - 1) is computed without int32 overflow.
  int64 n = idArrE.size();
  if (posVecE.size() != 3 * n) {
    throw ert_Error("%s:\n%i positions for %i nodes", functionA, posVecE.size(),
                    static_cast<int32>(n));
  }
  // There are six entries for each of the n (n - 1) / 2 pairs: for example, n = 3 needs 18, while
  // n = 0 or 1 needs none.
  if (precVecE.size() != 3 * n * (n - 1)) {
    throw ert_Error("%s:\n%i precision entries for %i nodes", functionA, precVecE.size(),
                    static_cast<int32>(n));
  }
  // Duplicates show up as equal neighbours in a sorted copy; idArrE keeps its own order.
  ebs_IntArr sorted(idArrE);
  ebs_sortAscend(sorted);
  for (int32 i = 1; i < sorted.size(); ++i) {
    if (sorted[i] == sorted[i - 1]) {
      throw ert_Error("%s:\nnode id %i occurs more than once", functionA, sorted[i]);
    }
  }
}

void vtp_Topology::init(const ebs_IntArr& idArrA, const ets_FloatVec& posVecA,
                        const ets_FloatVec& precVecA) {
  // The arrays are checked on a copy, so a failing init throws and leaves this topology unchanged.
  vtp_Topology checked;
  checked.idArrE = idArrA;
  checked.posVecE = posVecA;
  checked.precVecE = precVecA;
  checked.checkInvariants(
      "void vtp_Topology::init( const ebs_IntArr& idArrA, const ets_FloatVec& posVecA, const "
      "ets_FloatVec& precVecA )");
  *this = checked;
}

float vtp_Topology::precision() const {
  double sum = 0.0;
  // Adds the logarithm of each pair's determinant, expanded for a symmetric matrix; non-positive
  // determinants are skipped. For example, diagonal 2, 2, 2 has determinant 8 and adds ln 8 =
  // 2.079.
  for (int32 offset = 0; offset + 6 <= precVecE.size(); offset += 6) {
    const float* p = &precVecE[offset];
    float p11 = p[0], p12 = p[1], p13 = p[2], p22 = p[3], p23 = p[4], p33 = p[5];
    double determinant = static_cast<double>(2.0f * p12 * p13 * p23) +
                         static_cast<double>(p11 * p22 * p33) -
                         static_cast<double>(p11 * p23 * p23) -
                         static_cast<double>(p33 * p12 * p12) -
                         static_cast<double>(p22 * p13 * p13);
    if (determinant > 0.0) sum += std::log(determinant);
  }
  return static_cast<float>(sum);
}

void vtp_Topology::transform(const ets_Float3DMat& matA) {
  int32 n = numberOfNodes();
  for (int32 i = 0; i < n; ++i) {
    // Each position is mapped by matA.
    ets_Float3DVec r = matA * ets_Float3DVec(posVecE[3 * i], posVecE[3 * i + 1], posVecE[3 * i + 2]);
    posVecE[3 * i] = r.xE;
    posVecE[3 * i + 1] = r.yE;
    posVecE[3 * i + 2] = r.zE;
  }
  // Each pair precision P becomes N^T P N with N the inverse of matA, so that d^T P d is unchanged
  // when both position sets are mapped by matA.
  ets_Float3DMat inverse = matA.inverted();
  const float nm[3][3] = {{inverse.a11E, inverse.a12E, inverse.a13E},
                          {inverse.a21E, inverse.a22E, inverse.a23E},
                          {inverse.a31E, inverse.a32E, inverse.a33E}};
  for (int32 offset = 0; offset + 6 <= precVecE.size(); offset += 6) {
    PairPrecision p(&precVecE[offset]);
    float pn[3][3];
    for (int32 r = 0; r < 3; ++r) {
      // pn = P N.
      for (int32 c = 0; c < 3; ++c) pn[r][c] = p.m[r][0] * nm[0][c] + p.m[r][1] * nm[1][c] + p.m[r][2] * nm[2][c];
    }
    float out[3][3];
    for (int32 r = 0; r < 3; ++r) {
      // Only the upper triangle of N^T pn is formed, because only those six entries are stored
      // back.
      for (int32 c = r; c < 3; ++c) out[r][c] = nm[0][r] * pn[0][c] + nm[1][r] * pn[1][c] + nm[2][r] * pn[2][c];
    }
    float* entries = &precVecE[offset];
    entries[0] = out[0][0];
    entries[1] = out[0][1];
    entries[2] = out[0][2];
    entries[3] = out[1][1];
    entries[4] = out[1][2];
    entries[5] = out[2][2];
  }
}

void vtp_Topology::scale(const vde_RefDistance& refDistanceA) {
  const char* function = "void vtp_Topology::scale( const vde_RefDistance& refDistanceA )";
  int32 a = idArrE.firstIndexEqual(refDistanceA.id1E);
  int32 b = idArrE.firstIndexEqual(refDistanceA.id2E);
  // firstIndexEqual reports a missing id by returning an index at or past the size.
  if (a >= idArrE.size() || b >= idArrE.size()) {
    throw ert_Error("%s:\nrefernce nodes (%i,%i) not found", function, refDistanceA.id1E,
                    refDistanceA.id2E);
  }
  double dx = static_cast<double>(posVecE[3 * a]) - posVecE[3 * b];
  double dy = static_cast<double>(posVecE[3 * a + 1]) - posVecE[3 * b + 1];
  double dz = static_cast<double>(posVecE[3 * a + 2]) - posVecE[3 * b + 2];
  float distance = static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
  // Written as a negation so that a NaN distance is rejected as well.
  if (!(distance > 0.0f)) {
    throw ert_Error("%s:\nrefernce nodes (%i,%i) coincide", function, refDistanceA.id1E,
                    refDistanceA.id2E);
  }
  // For example, a reference value of 10 over a distance of 5 gives factor 2: positions are
  // doubled and, through transform, precisions are quartered.
  float factor = refDistanceA.valueE / distance;
  transform(ets_Float3DMat(factor, 0.0f, 0.0f, 0.0f, factor, 0.0f, 0.0f, 0.0f, factor));
}

void vtp_Topology::createTensionMat(ets_FloatMat& matA) const {
  int32 n = numberOfNodes();
  matA.size(3 * n, 3 * n);
  for (int32 r = 0; r < 3 * n; ++r) matA[r].init(0.0f);
  // pairOffset(i, j) with i > j orders pairs (1,0), (2,0), (2,1), (3,0), and so on; for example,
  // (2,1) starts at 6 (1 + 1) = 12.
  for (int32 i = 1; i < n; ++i) {
    for (int32 j = 0; j < i; ++j) {
      PairPrecision p(&precVecE[pairOffset(i, j)]);
      for (int32 r = 0; r < 3; ++r) {
        for (int32 c = 0; c < 3; ++c) {
          // Off-diagonal blocks are assigned because each belongs to one pair alone; diagonal
          // blocks add up over every pair touching the node.
          matA[3 * i + r][3 * j + c] = -p.m[r][c];
          matA[3 * j + r][3 * i + c] = -p.m[r][c];
          matA[3 * i + r][3 * i + c] += p.m[r][c];
          matA[3 * j + r][3 * j + c] += p.m[r][c];
        }
      }
    }
  }
}

// With K from createTensionMat and v from here, error(p) = p^T K p - 2 v^T p + const. Node i gets
// P (pos_i - pos_j) and node j the negative, so v = K times the stored positions and the stored
// positions minimise the error.
void vtp_Topology::createTensionVec(ets_FloatVec& vecA) const {
  int32 n = numberOfNodes();
  vecA.size(3 * n, false);
  vecA.init(0.0f);
  for (int32 i = 1; i < n; ++i) {
    for (int32 j = 0; j < i; ++j) {
      PairPrecision p(&precVecE[pairOffset(i, j)]);
      float d[3];
      for (int32 c = 0; c < 3; ++c) d[c] = posVecE[3 * i + c] - posVecE[3 * j + c];
      for (int32 r = 0; r < 3; ++r) {
        float q = p.m[r][0] * d[0] + p.m[r][1] * d[1] + p.m[r][2] * d[2];
        vecA[3 * i + r] += q;
        vecA[3 * j + r] -= q;
      }
    }
  }
}

// The n x n analogue of createTensionMat, with each pair weighted by its scalar lambda instead of
// its 3 x 3 block.
void vtp_Topology::createIsotropicMat(ets_FloatMat& matA) const {
  int32 n = numberOfNodes();
  matA.size(n, n);
  for (int32 r = 0; r < n; ++r) matA[r].init(0.0f);
  for (int32 i = 1; i < n; ++i) {
    for (int32 j = 0; j < i; ++j) {
      float lambda = PairPrecision(&precVecE[pairOffset(i, j)]).lambda();
      matA[i][j] = -lambda;
      matA[j][i] = -lambda;
      matA[i][i] += lambda;
      matA[j][j] += lambda;
    }
  }
}

// Per-coordinate analogue of createTensionVec with lambda weights; each output is resized to n and
// zeroed first.
void vtp_Topology::createIsotropicVec(ets_FloatVec& xsA, ets_FloatVec& ysA,
                                      ets_FloatVec& zsA) const {
  int32 n = numberOfNodes();
  ets_FloatVec* coordinates[3] = {&xsA, &ysA, &zsA};
  for (ets_FloatVec* v : coordinates) {
    v->size(n, false);
    v->init(0.0f);
  }
  for (int32 i = 1; i < n; ++i) {
    for (int32 j = 0; j < i; ++j) {
      float lambda = PairPrecision(&precVecE[pairOffset(i, j)]).lambda();
      for (int32 c = 0; c < 3; ++c) {
        float term = lambda * (posVecE[3 * i + c] - posVecE[3 * j + c]);
        (*coordinates[c])[i] += term;
        (*coordinates[c])[j] -= term;
      }
    }
  }
}

void vtp_Topology::createIsotropicVec(ets_FloatVec& vecA) const {
  ets_FloatVec xs, ys, zs;
  createIsotropicVec(xs, ys, zs);
  int32 n = numberOfNodes();
  vecA.size(3 * n, false);
  // Interleaves x, y, z per node, in the layout of posVecE.
  for (int32 i = 0; i < n; ++i) {
    vecA[3 * i] = xs[i];
    vecA[3 * i + 1] = ys[i];
    vecA[3 * i + 2] = zs[i];
  }
}

float vtp_Topology::error(const ets_FloatVec& pA) const {
  int32 n = numberOfNodes();
  if (pA.size() != 3 * n) {
    throw ert_Error("%s:\npA has incorrect size", "float vtp_Topology::error( const ets_FloatVec& pA ) const");
  }
  double sum = 0.0;
  for (int32 i = 1; i < n; ++i) {
    for (int32 j = 0; j < i; ++j) {
      PairPrecision p(&precVecE[pairOffset(i, j)]);
      float d[3];
      for (int32 c = 0; c < 3; ++c) {
        // d is the change of the pair's difference vector from the stored one, so stored positions
        // give an error of zero.
        d[c] = (pA[3 * i + c] - pA[3 * j + c]) - (posVecE[3 * i + c] - posVecE[3 * j + c]);
      }
      // d^T P d written out: the diagonal terms, then twice the three off-diagonal terms.
      sum += static_cast<double>(p.m[0][0] * d[0] * d[0]);
      sum += static_cast<double>(p.m[1][1] * d[1] * d[1]);
      sum += static_cast<double>(p.m[2][2] * d[2] * d[2]);
      sum += static_cast<double>(
          2.0f * (p.m[0][1] * d[0] * d[1] + p.m[0][2] * d[0] * d[2] + p.m[1][2] * d[1] * d[2]));
    }
  }
  return static_cast<float>(sum);
}

egp_SpatialGraph vtp_Topology::graph() const { return graph(posVecE); }

egp_SpatialGraph vtp_Topology::graph(const ets_FloatVec& pA) const {
  int32 n = numberOfNodes();
  if (pA.size() != 3 * n) {
    throw ert_Error("%s:\npA has incorrect size",
                    "egp_SpatialGraph vtp_Topology::graph( const ets_FloatVec& pA ) const");
  }
  egp_SpatialGraph result;
  for (int32 i = 0; i < n; ++i) {
    result.addNode();
    // Node i of the graph takes idArrE[i], so graph indices follow the topology's order.
    result.id(i, idArrE[i]);
    result.position(i, ets_Float3DVec(pA[3 * i], pA[3 * i + 1], pA[3 * i + 2]));
  }
  return result;
}

void vtp_Topology::subTopology(const vtp_Topology& srcA, const ebs_IntArr& idsA) {
  // A copy is needed because idArrE, posVecE and precVecE are overwritten below while still being
  // read.
  const vtp_Topology source(srcA);  // srcA may be this topology
  // Keeps only ids present in both arrays; requested ids unknown to the source are dropped
  // silently.
  ebs_IntArr ids = source.idArrE.intersection(idsA);
  int32 n = ids.size();
  ebs_IntArr index;
  index.size(n, false);
  ets_Float3DVec centre;
  for (int32 k = 0; k < n; ++k) {
    index[k] = source.idArrE.firstIndexEqual(ids[k]);
    centre += ets_Float3DVec(source.posVecE[3 * index[k]], source.posVecE[3 * index[k] + 1],
                             source.posVecE[3 * index[k] + 2]);
  }
  // The new positions are centred on their mean, for example x values 2 and 6 become -2 and 2. The
  // division is skipped for n = 0.
  if (n > 0) centre *= 1.0f / static_cast<float>(n);
  idArrE = ids;
  posVecE.size(3 * n, false);
  for (int32 k = 0; k < n; ++k) {
    posVecE[3 * k] = source.posVecE[3 * index[k]] - centre.xE;
    posVecE[3 * k + 1] = source.posVecE[3 * index[k] + 1] - centre.yE;
    posVecE[3 * k + 2] = source.posVecE[3 * index[k] + 2] - centre.zE;
  }
  precVecE.size(3 * n * (n - 1) > 0 ? 3 * n * (n - 1) : 0, false);
  for (int32 j = 1; j < n; ++j) {
    for (int32 k = 0; k < j; ++k) {
      int32 g = index[j], h = index[k];
      // The new order need not keep the source order, so the larger source index is passed first
      // as pairOffset requires.
      const float* from = &source.precVecE[pairOffset(g > h ? g : h, g > h ? h : g)];
      float* to = &precVecE[pairOffset(j, k)];
      for (int32 e = 0; e < 6; ++e) to[e] = from[e];
    }
  }
}
