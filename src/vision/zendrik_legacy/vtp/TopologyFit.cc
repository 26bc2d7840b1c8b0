/*
 * Implements the fit: reading, writing and copying its settings, reaching the model through a
 * checked reference, and the three solvers. The public member fits fetch the model with model(),
 * which throws on an empty or wrong-class reference, and pass it with the settings to the static
 * solvers. The rotating forms first run the rigid fit on the work copy, rotate that copy by the
 * result, and then run the shape fit chosen by isotropicFitE on it. A failure travels as FLT_MAX
 * from any solver whose linear system has no solution.
 */
#include "vision/zendrik_legacy/vtp/TopologyFit.h"

#include <cfloat>
#include <cmath>

#include "vision/zendrik_legacy/ebs/BlockRecord.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egp/Alignment.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/vtp/ClassRegistry.h"
#include "vision/zendrik_legacy/vtp/ClassRows.h"

namespace {

constexpr int32 kTopologyFitVersion = 100;
constexpr int32 kMaxRigidIterations = 10000;
constexpr const char* kRigidFit =
    "float vtp_TopologyFit::fit( const vtp_Topology& topologyA, const vtp_Detection& "
    "detectionA, int32 iterationsA, ets_Float3DMat& rigidA )";

// Both fits need one non-empty id array shared by model and detections.
void checkIds(const vtp_Topology& topologyA, const vtp_Detection& detectionA,
              const char* functionA) {
  if (!(topologyA.idArr() == detectionA.idArr())) {
    throw ert_Error("%s:\nid arrays do not match", functionA);
  }
  if (topologyA.idArr().size() == 0) throw ert_Error("%s:\nid array is empty", functionA);
}

ets_Float3DMat identity() { return ets_Float3DMat(1, 0, 0, 0, 1, 0, 0, 0, 1); }

// 1 / length for lengths above 1e-8, else 1 (decided and divided in double).
float inverseLength(float lengthA) {
  double length = lengthA;
  return static_cast<float>(length > 1e-8 ? 1.0 / length : 1.0);
}

// A 4 x 4 system solved by the matrix class's full-pivoting elimination.
bool solve4(const float (&matA)[4][4], const float (&rhsA)[4], float (&solutionA)[4]) {
  ets_FloatMat m(4, 4);
  ets_FloatVec b;
  b.size(4, false);
  for (int32 r = 0; r < 4; ++r) {
    for (int32 c = 0; c < 4; ++c) m[r][c] = matA[r][c];
    b[r] = rhsA[r];
  }
  bool success = false;
  ets_FloatVec x = m.solve(b, &success);
  // The solution is copied out whatever the success flag says; every caller checks the returned
  // flag before using it.
  for (int32 r = 0; r < 4; ++r) solutionA[r] = x[r];
  return success;
}

// 3 x 3 products in rows of floats.
struct Mat3 {
  float m[3][3];
};

Mat3 multiply(const Mat3& aA, const Mat3& bA) {
  Mat3 r;
  for (int32 i = 0; i < 3; ++i) {
    for (int32 j = 0; j < 3; ++j) {
      r.m[i][j] = aA.m[i][0] * bA.m[0][j] + aA.m[i][1] * bA.m[1][j] + aA.m[i][2] * bA.m[2][j];
    }
  }
  return r;
}

Mat3 transposed(const Mat3& aA) {
  Mat3 r;
  for (int32 i = 0; i < 3; ++i) {
    for (int32 j = 0; j < 3; ++j) r.m[i][j] = aA.m[j][i];
  }
  return r;
}

void multiply(const Mat3& aA, float (&vA)[3]) {
  float r[3];
  for (int32 i = 0; i < 3; ++i) r[i] = aA.m[i][0] * vA[0] + aA.m[i][1] * vA[1] + aA.m[i][2] * vA[2];
  for (int32 i = 0; i < 3; ++i) vA[i] = r[i];
}

Mat3 mat3Of(const ets_Float3DMat& matA) {
  return {{{matA.a11E, matA.a12E, matA.a13E},
           {matA.a21E, matA.a22E, matA.a23E},
           {matA.a31E, matA.a32E, matA.a33E}}};
}

ets_Float3DMat float3DMatOf(const Mat3& matA) {
  return ets_Float3DMat(matA.m[0][0], matA.m[0][1], matA.m[0][2], matA.m[1][0], matA.m[1][1],
                        matA.m[1][2], matA.m[2][0], matA.m[2][1], matA.m[2][2]);
}

}  // namespace

vtp_TopologyFit::vtp_TopologyFit(const vtp_TopologyFit& fitA)
    : ert_RefCounter(), vde_PoseEstimator(fitA) {
  // The settings get their defaults before operator= copies them from fitA; the work copy is never
  // copied.
  rawInit();
  *this = fitA;
}

vtp_TopologyFit::vtp_TopologyFit(const ebs_Object& objectA) : vtp_TopologyFit() {
  *this = objectA;
}

ebs_Object& vtp_TopologyFit::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, vtp_topologyFitRow(),
                      "ebs_Object& vtp_TopologyFit::operator=( const ebs_Object& objectA ) ");
}

vde_PoseEstimator& vtp_TopologyFit::operator=(const vde_PoseEstimator& estimatorA) {
  operator=(static_cast<const ebs_Object&>(estimatorA));
  return *this;
}

vtp_TopologyFit& vtp_TopologyFit::operator=(const vtp_TopologyFit& fitA) {
  // Self-assignment returns at once. workE is left out because it is scratch that each rotating
  // fit overwrites from the model.
  if (this == &fitA) return *this;
  vde_PoseEstimator::operator=(static_cast<const vde_PoseEstimator&>(fitA));
  topologyE = fitA.topologyE;
  defaultStdDevE = fitA.defaultStdDevE;
  rigidIterationsE = fitA.rigidIterationsE;
  isotropicFitE = fitA.isotropicFitE;
  return *this;
}

const ebs_ClassId& vtp_TopologyFit::pid() const { return vtp_topologyFitRow(); }

esm_OutStream& vtp_TopologyFit::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kTopologyFitVersion, true);
  ebs_beginBlock(outA);
  ebs_writeField(outA, "topology =         ", topologyE);
  ebs_writeField(outA, "default std dev =  ", defaultStdDevE);
  ebs_writeField(outA, "rigid iterations = ", rigidIterationsE);
  ebs_writeField(outA, "isotropic fit =    ", isotropicFitE);
  ebs_endBlock(outA);
  return outA;
}

esm_InStream& vtp_TopologyFit::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kTopologyFitVersion, true);
  if (inA.ascii()) {
    ebs_readBlock(inA, [&] {
      ebs_readBlockField(inA, "topology", topologyE);
      ebs_readBlockField(inA, "default std dev", defaultStdDevE);
      ebs_readBlockField(inA, "rigid iterations", rigidIterationsE);
      ebs_readBlockField(inA, "isotropic fit", isotropicFitE);
    });
  } else {
    topologyE.read(inA);
    inA.read(defaultStdDevE);
    inA.read(rigidIterationsE);
    inA.read(isotropicFitE);
  }
  const char* function = "esm_InStream& vtp_TopologyFit::read( esm_InStream& inA )";
  if (!topologyE.empty() &&
      ebs_objectAs<vtp_Topology>(*topologyE.ptr(), vtp_topologyRow()) == nullptr) {
    // The class name is taken before free releases the referenced object. The reference is emptied
    // so that the fit does not keep a model of another class after the throw.
    const char* name = topologyE.ptr()->pid().name();
    topologyE.free();
    throw ert_Error("%s:\nthe topology reference holds '%s', not a vtp_Topology", function, name);
  }
  if (rigidIterationsE > kMaxRigidIterations) {
    int32 iterations = rigidIterationsE;
    // The count goes back to its default of 10 before the throw, so a caller that catches the
    // error still holds an in-range setting.
    rigidIterationsE = 10;
    throw ert_Error("%s:\n%i rigid iterations are more than %i", function, iterations,
                    kMaxRigidIterations);
  }
  return inA;
}

const vtp_Topology& vtp_TopologyFit::model(const char* functionA) const {
  // An empty reference and a reference to any class that is neither vtp_Topology nor derived from
  // it both give the error, so every fit that goes through here works on a real topology.
  const vtp_Topology* topology =
      topologyE.empty() ? nullptr : ebs_objectAs<vtp_Topology>(*topologyE.ptr(), vtp_topologyRow());
  if (topology == nullptr) throw ert_Error("%s:\ninvalid topology", functionA);
  return *topology;
}

void vtp_TopologyFit::init(const vtp_Topology& topologyA, const egp_SpatialGraph& graphA) {
  ets_Float3DAlt alt = egp_rigidAlt2DFit(topologyA.graph(), graphA);
  const ets_Float3DMat& m = alt.matE;
  // The scale is the length of the fitted pose matrix's first row; a row (0, 2, 0) gives 2, and
  // the model is then scaled by it equally on all three axes.
  float scale = static_cast<float>(std::sqrt(static_cast<double>(m.a11E) * m.a11E +
                                             static_cast<double>(m.a12E) * m.a12E +
                                             static_cast<double>(m.a13E) * m.a13E));
  vtp_Topology scaled(topologyA);
  scaled.transform(ets_Float3DMat(scale, 0, 0, 0, scale, 0, 0, 0, scale));
  topologyE = scaled;
}

ets_Float3DMat vtp_TopologyFit::rigidMat(const vtp_Detection& detectionA) const {
  const vtp_Topology& topology = model(
      "ets_Float3DMat vtp_TopologyFit::rigidMat( const vtp_Detection& detectionA ) const");
  ets_Float3DMat rigid = identity();
  fit(topology, detectionA, rigidIterationsE, rigid);
  return rigid;
}

ets_Float3DMat vtp_TopologyFit::rigidMat(const egp_SpatialGraph& graphA) const {
  const vtp_Topology& topology =
      model("ets_Float3DMat vtp_TopologyFit::rigidMat( const egp_SpatialGraph& graphA ) const");
  // The detection is built from the model's ids, the graph and the default standard deviation.
  return rigidMat(vtp_Detection(topology.idArr(), graphA, defaultStdDevE));
}

void vtp_TopologyFit::process(const egp_SpatialGraph& graphA, ets_Float3DMat& poseA) const {
  poseA = rigidMat(graphA);
  const ets_Float3DMat& m = poseA;
  float determinant = m.a11E * (m.a22E * m.a33E - m.a23E * m.a32E) -
                      m.a12E * (m.a21E * m.a33E - m.a23E * m.a31E) +
                      m.a13E * (m.a21E * m.a32E - m.a22E * m.a31E);
  // Dividing by the cube root of a positive determinant removes a uniform scale. A pose 2R with
  // determinant 8 is multiplied by 8^-1/3 = 0.5 and becomes R; a determinant of zero or below
  // leaves the pose as fitted.
  if (determinant > 0.0f) poseA *= std::pow(determinant, -0.333333f);
}

float vtp_TopologyFit::shapeFit(const vtp_Topology& topologyA, const vtp_Detection& detectionA,
                                ets_FloatVec& pA) const {
  return isotropicFitE ? isotropicFit(topologyA, detectionA, pA) : fit(topologyA, detectionA, pA);
}

float vtp_TopologyFit::fit(const vtp_Detection& detectionA, ets_FloatVec& pA) const {
  return shapeFit(
      model("float vtp_TopologyFit::fit( const vtp_Detection& detectionA, ets_FloatVec& pA ) "
            "const"),
      detectionA, pA);
}

float vtp_TopologyFit::fit(const vtp_Detection& detectionA, ets_Float3DMat& rigidA) const {
  const vtp_Topology& topology = model(
      "float vtp_TopologyFit::fit( const vtp_Detection& detectionA, ets_Float3DMat& rigidA ) "
      "const");
  return fit(topology, detectionA, rigidIterationsE, rigidA);
}

float vtp_TopologyFit::fit(const vtp_Detection& detectionA, ets_Float3DMat& rigidA,
                           ets_FloatVec& pA) const {
  // The work copy is rewritten from the model on each call, then rotated in place so that the
  // shape fit sees the model in the detections' pose.
  workE = model(
      "float vtp_TopologyFit::fit( const vtp_Detection& detectionA, ets_Float3DMat& rigidA, "
      "ets_FloatVec& pA ) const");
  ets_Float3DMat rigid = identity();
  fit(workE, detectionA, rigidIterationsE, rigid);
  // rigidA is written before the shape fit, so it holds the rigid result even when the shape fit
  // returns FLT_MAX.
  rigidA = rigid;
  workE.transform(rigid);
  return shapeFit(workE, detectionA, pA);
}

float vtp_TopologyFit::fit(const vtp_Detection& detectionA, ets_Float3DMat& rigidA,
                           egp_SpatialGraph& graphA) const {
  workE = model(
      "float vtp_TopologyFit::fit( const vtp_Detection& detectionA, ets_Float3DMat& rigidA, "
      "egp_SpatialGraph& graphA ) const");
  ets_Float3DMat rigid = identity();
  float rigidError = fit(workE, detectionA, rigidIterationsE, rigid);
  // The threshold catches the FLT_MAX failure value; returning here leaves both rigidA and graphA
  // untouched.
  if (static_cast<double>(rigidError) > 1e30) return rigidError;
  workE.transform(rigid);
  ets_FloatVec p;
  float shapeError = shapeFit(workE, detectionA, p);
  if (!(static_cast<double>(shapeError) > 1e30)) {
    rigidA = rigid;
    graphA = workE.graph(p);
  }
  return shapeError;
}

float vtp_TopologyFit::fit(const vtp_Topology& topologyA, const vtp_Detection& detectionA,
                           ets_FloatVec& pA) {
  checkIds(topologyA, detectionA,
           "float vtp_TopologyFit::fit( const vtp_Topology& topologyA, const vtp_Detection& "
           "detectionA, ets_FloatVec& pA )");
  ets_FloatMat a;
  topologyA.createTensionMat(a);
  detectionA.addToTensionMat(a);
  // Shifting every node by one offset leaves each x_i - x_j, and so the tension energy, unchanged,
  // which makes the tension matrix singular on its own; the ones added below pin that freedom at
  // node 0.
  if (detectionA.detections() == 0) {
    a[0][0] += 1.0f;
    a[1][1] += 1.0f;
  }
  a[2][2] += 1.0f;
  ets_FloatVec b;
  topologyA.createTensionVec(b);
  detectionA.addToTensionVec(b);
  bool success = false;
  pA = a.solve(b, &success);
  // The result is the model's deformation energy of the solution, without the detection terms; it
  // is FLT_MAX when the system was singular.
  return success ? topologyA.error(pA) : FLT_MAX;
}

float vtp_TopologyFit::isotropicFit(const vtp_Topology& topologyA,
                                    const vtp_Detection& detectionA, ets_FloatVec& pA) {
  checkIds(topologyA, detectionA,
           "float vtp_TopologyFit::isotropicFit( const vtp_Topology& topologyA, const "
           "vtp_Detection& detectionA, ets_FloatVec& pA )");
  ets_FloatMat laplacian;
  topologyA.createIsotropicMat(laplacian);
  detectionA.addToIsotropicMat(laplacian);
  if (detectionA.detections() == 0) laplacian[0][0] += 1.0f;
  bool success = false;
  // One N x N inverse serves all three coordinates because the isotropic weights are the same for
  // x, y and z.
  laplacian.invert(&success);
  if (!success) return FLT_MAX;
  ets_FloatVec sx, sy, sz, wx, wy;
  topologyA.createIsotropicVec(sx, sy, sz);
  detectionA.createIsotropicVec(wx, wy);
  // Only x and y get a detection part; depth is driven by the model's vector alone.
  sx += wx;
  sy += wy;
  ets_FloatVec x = laplacian * sx;
  ets_FloatVec y = laplacian * sy;
  ets_FloatVec z = laplacian * sz;
  // Positions are interleaved as x, y, z per node, the layout that error and graph read; N is
  // taken from the size of the detection vector.
  pA.size(3 * wx.size(), false);
  for (int32 i = 0; i < wx.size(); ++i) {
    pA[3 * i] = x[i];
    pA[3 * i + 1] = y[i];
    pA[3 * i + 2] = z[i];
  }
  return topologyA.error(pA);
}

float vtp_TopologyFit::fit(const vtp_Topology& topologyA, const vtp_Detection& detectionA,
                           int32 iterationsA, ets_Float3DMat& rigidA) {
  checkIds(topologyA, detectionA, kRigidFit);
  ets_FloatMat laplacian;
  topologyA.createIsotropicMat(laplacian);
  detectionA.addToIsotropicMat(laplacian);
  if (detectionA.detections() == 0) laplacian[0][0] += 1.0f;
  rigidA = identity();
  bool success = false;
  laplacian.invert(&success);
  if (!success) return FLT_MAX;

  // Every node's fitted image position is a linear function of the unknown
  // rotation: a_j from the model's isotropic vectors, b_j from the
  // detections'.
  ets_FloatVec xs, ys, zs, wx, wy;
  topologyA.createIsotropicVec(xs, ys, zs);
  detectionA.createIsotropicVec(wx, wy);
  ets_FloatVec ax = laplacian * xs, ay = laplacian * ys, az = laplacian * zs;
  ets_FloatVec bx = laplacian * wx, by = laplacian * wy;

  // These sums run over every detection entry. s is the weighted second-moment matrix of the model
  // terms a_j, u and v are its cross sums with the x and y residuals of b_j against the detected
  // position, and d is the weighted squared residual. Each entry is five floats, and its weight is
  // the mean of the third and fifth.
  float s[3][3] = {};
  float u[3] = {}, v[3] = {};
  float d = 0.0f;
  const ets_FloatVecArr& lists = detectionA.detArr();
  for (int32 j = 0; j < lists.size(); ++j) {
    const ets_FloatVec& list = lists[j];
    const float a[3] = {ax[j], ay[j], az[j]};
    for (int32 k = 0; k + 5 <= list.size(); k += 5) {
      float w = 0.5f * (list[k + 2] + list[k + 4]);
      float dx = bx[j] - list[k];
      float dy = by[j] - list[k + 1];
      for (int32 r = 0; r < 3; ++r) {
        for (int32 c = 0; c < 3; ++c) s[r][c] += w * a[r] * a[c];
        u[r] += w * dx * a[r];
        v[r] += w * dy * a[r];
      }
      d += w * (dx * dx + dy * dy);
    }
  }

  // With no iterations the sums are computed but unused, and rigidA stays the identity.
  if (iterationsA < 1) return 0.0f;
  Mat3 rigid = mat3Of(rigidA);
  float m[4][4] = {};
  float g[4] = {};
  float q[4] = {};
  float h = 0.0f;
  for (int32 iteration = 0; iteration < iterationsA; ++iteration) {
    // The first system solves for q in the current frame; its last two components give the yaw as
    // the direction (q2, q3), normalised to a cosine and a sine.
    const float m1[4][4] = {{d, 0, u[0], -u[2]},
                            {0, d, v[0], -v[2]},
                            {u[0], v[0], s[0][0], -s[0][2]},
                            {-u[2], -v[2], -s[0][2], s[2][2]}};
    const float g1[4] = {-v[1], u[1], 0, 0};
    if (!solve4(m1, g1, q)) return FLT_MAX;
    for (int32 r = 0; r < 4; ++r) {
      for (int32 c = 0; c < 4; ++c) m[r][c] = m1[r][c];
      g[r] = g1[r];
    }
    float length = std::sqrt(q[2] * q[2] + q[3] * q[3]);
    float rho = inverseLength(length);
    const float cy = q[2] * rho;  // yaw
    const float sy = q[3] * rho;
    float cp = 1.0f, sp = 0.0f;  // pitch
    // Pitch is solved only when the yaw cosine exceeds 0.1; closer to a quarter turn the second
    // system is skipped and pitch stays 0. When it runs, its matrix, right-hand side and h replace
    // the first ones for the error below.
    if (std::fabs(cy) > 0.1f) {
      const float s2 = sy * sy;
      const float m2[4][4] = {
          {d, 0, v[1] - sy * u[2], sy * u[1] + v[2]},
          {0, d, -sy * v[2] - u[1], sy * v[1] - u[2]},
          {v[1] - sy * u[2], -sy * v[2] - u[1], s[1][1] + s2 * s[2][2], (1 - s2) * s[1][2]},
          {sy * u[1] + v[2], sy * v[1] - u[2], (1 - s2) * s[1][2], s[2][2] + s2 * s[1][1]}};
      const float g2[4] = {-cy * u[0], -cy * v[0], cy * sy * s[0][2], -cy * sy * s[0][1]};
      if (!solve4(m2, g2, q)) return FLT_MAX;
      for (int32 r = 0; r < 4; ++r) {
        for (int32 c = 0; c < 4; ++c) m[r][c] = m2[r][c];
        g[r] = g2[r];
      }
      h = cy * cy * s[0][0];
      length = std::sqrt(q[2] * q[2] + q[3] * q[3]);
      float rhoPitch = inverseLength(length);
      cp = q[2] * rhoPitch;
      sp = q[3] * rhoPitch;
    }
    // Roll comes from (q0, q1) of the last solved system, and k, the last pair length over the
    // roll length, is this step's scale. Example: (q0, q1) = (3, 4) and (q2, q3) = (0, 10) give
    // tau 0.2, ca 0.6, sa 0.8 and k 2.
    float tau = inverseLength(std::sqrt(q[0] * q[0] + q[1] * q[1]));
    const float ca = q[0] * tau;  // roll
    const float sa = q[1] * tau;
    const float k = length * tau;
    Mat3 step = {{{cy * ca, ca * sy * sp - sa * cp, -ca * sy * cp - sa * sp},
                  {cy * sa, sa * sy * sp + ca * cp, ca * sp - sa * sy * cp},
                  {sy, -cy * sp, cy * cp}}};
    for (auto& row : step.m) {
      for (float& entry : row) entry *= k;
    }
    // Steps compose on the left, so rigidA ends as the product of all steps with the latest first.
    // It is updated on each pass, so a later FLT_MAX return leaves the pose of the completed
    // passes.
    rigid = multiply(step, rigid);
    rigidA = float3DMatOf(rigid);
    // u, v and s are moved into the stepped frame (s as step s step^T), so that the next pass
    // solves only for the remaining correction; because step carries its scale k, the sums scale
    // with it.
    multiply(step, u);
    multiply(step, v);
    Mat3 moments;
    for (int32 r = 0; r < 3; ++r) {
      for (int32 c = 0; c < 3; ++c) moments.m[r][c] = s[r][c];
    }
    moments = multiply(multiply(step, moments), transposed(step));
    for (int32 r = 0; r < 3; ++r) {
      for (int32 c = 0; c < 3; ++c) s[r][c] = moments.m[r][c];
    }
  }
  // The error is the quadratic q^T m q - 2 q^T g + h of the last pass's last system; h is set only
  // by the pitch branch and stays 0 if that branch never ran.
  double error = h;
  for (int32 r = 0; r < 4; ++r) {
    for (int32 c = 0; c < 4; ++c) error += static_cast<double>(q[r]) * m[r][c] * q[c];
    error -= 2.0 * static_cast<double>(q[r]) * g[r];
  }
  return static_cast<float>(error);
}
