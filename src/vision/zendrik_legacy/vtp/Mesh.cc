/*
 * Implements vtp_Mesh: it serializes the mesh, checks its arrays, answers geometric and
 * image-point queries, and moves or warps its nodes. The mesh's arrays change only after checkMesh
 * accepts them, in both read and init. The image-point searches skip any triangle whose surface
 * vector has a z that is not above 0. Affine transforms route through transform(ets_Float3DAlt),
 * which composes the same map into principalAltE. warpTo builds a radial-basis map, applies it
 * through transform(ege_RBFMap3D), then sets the principal transform from the graph.
 */
#include "vision/zendrik_legacy/vtp/Mesh.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "vision/zendrik_legacy/ebs/BitField.h"
#include "vision/zendrik_legacy/ebs/BlockRecord.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/ege/RBFMap.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/ets/Triangle3D.h"
#include "vision/zendrik_legacy/vtp/ClassRegistry.h"

namespace {

// The class id used for conversion checks, pid() and the record version.
const ebs_ClassId& meshRow() { return vtp_classIdArrG[4]; }

constexpr int32 kMeshVersion = 100;
// Every bit set, passed to the graph as the node selection so that all graph nodes take part.
const ebs_BitField kAllNodes(0xFFFFFFFFu);

// Raises ert_Error naming functionA when the arrays break the mesh's
// invariants.
void checkMesh(const ets_Float3DVecArr& posArrA, const ebs_IntArr& idArrA,
               const ebs_IntArr& symMapA, const ets_Int3DVecArr& triagArrA,
               const char* functionA) {
  // Node count that every other array is measured against.
  const int32 n = posArrA.size();
  if (idArrA.size() != n) {
    throw ert_Error("%s:\nthe id array holds %i entries for %i nodes", functionA, idArrA.size(), n);
  }
  if (symMapA.size() != n) {
    throw ert_Error("%s:\nthe symmetry map holds %i entries for %i nodes", functionA,
                    symMapA.size(), n);
  }
  for (int32 i = 0; i < n; ++i) {
    // Partners must be -1 or a node index; with 5 nodes, -1 .. 4 pass and 5 or -2 throw.
    if (symMapA[i] < -1 || symMapA[i] >= n) {
      throw ert_Error("%s:\nnode %i has the partner %i outside -1 .. %i", functionA, i, symMapA[i],
                      n - 1);
    }
  }
  for (int32 t = 0; t < triagArrA.size(); ++t) {
    // Each corner must name a node, so a mesh with no nodes cannot hold triangles.
    for (int32 corner : {triagArrA[t].xE, triagArrA[t].yE, triagArrA[t].zE}) {
      if (corner < 0 || corner >= n) {
        throw ert_Error("%s:\ntriangle %i names node %i outside 0 .. %i", functionA, t, corner,
                        n - 1);
      }
    }
  }
}

}  // namespace

// The reference-count base is default-constructed rather than copied, so the copy starts its own
// count; rawInit gives a defined principal transform before the assignment replaces it.
vtp_Mesh::vtp_Mesh(const vtp_Mesh& meshA) : ert_RefCounter(), ebs_Object(meshA) {
  rawInit();
  *this = meshA;
}

vtp_Mesh::vtp_Mesh(const ebs_Object& objectA) : vtp_Mesh() { *this = objectA; }

ebs_Object& vtp_Mesh::operator=(const ebs_Object& objectA) {
  // A null result means objectA is not a vtp_Mesh, and that case goes to ebs_refuseConversion.
  const vtp_Mesh* mesh = ebs_objectAs<vtp_Mesh>(objectA, meshRow());
  if (mesh == nullptr) {
    ebs_refuseConversion("ebs_Object& vtp_Mesh::operator=( const ebs_Object& objectA ) ",
                         objectA.pid(), meshRow());
  }
  return operator=(*mesh);
}

vtp_Mesh& vtp_Mesh::operator=(const vtp_Mesh& meshA) {
  // Self-assignment returns early, so no array is copied onto itself.
  if (this == &meshA) return *this;
  posArrE = meshA.posArrE;
  idArrE = meshA.idArrE;
  symMapE = meshA.symMapE;
  triagArrE = meshA.triagArrE;
  principalAltE = meshA.principalAltE;
  return *this;
}

bool vtp_Mesh::operator==(const ebs_Object& objectA) const {
  return ebs_objectAs<vtp_Mesh>(objectA, meshRow()) != nullptr;
}

const ebs_ClassId& vtp_Mesh::pid() const { return meshRow(); }

void vtp_Mesh::free() {
  posArrE.free();
  idArrE.free();
  symMapE.free();
  triagArrE.free();
}

esm_OutStream& vtp_Mesh::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  // Read passes the same version number, so both directions agree on the record format.
  ebs_version(outA, meshRow(), kMeshVersion, true);
  ebs_beginBlock(outA);
  // Keys are padded to 16 characters, so the values line up in text output.
  ebs_writeField(outA, "pos arr =       ", posArrE);
  ebs_writeField(outA, "id arr =        ", idArrE);
  ebs_writeField(outA, "sym map =       ", symMapE);
  ebs_writeField(outA, "triag arr =     ", triagArrE);
  ebs_writeField(outA, "principal alt = ", principalAltE);
  ebs_endBlock(outA);
  return outA;
}

esm_InStream& vtp_Mesh::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, meshRow(), kMeshVersion, true);
  // Working copies start from the current values, so text keys that are absent keep the mesh's
  // data. A record that fails checkMesh also leaves the members untouched.
  ets_Float3DVecArr posArr(posArrE);
  ebs_IntArr idArr(idArrE);
  ebs_IntArr symMap(symMapE);
  ets_Int3DVecArr triagArr(triagArrE);
  ets_Float3DAlt principalAlt(principalAltE);
  // Text records are keyed blocks; binary records carry the five values in this fixed order with
  // no keys.
  if (inA.ascii()) {
    ebs_readBlock(inA, [&] {
      ebs_readBlockField(inA, "pos arr", posArr);
      ebs_readBlockField(inA, "id arr", idArr);
      ebs_readBlockField(inA, "sym map", symMap);
      ebs_readBlockField(inA, "triag arr", triagArr);
      ebs_readBlockField(inA, "principal alt", principalAlt);
    });
  } else {
    posArr.read(inA);
    idArr.read(inA);
    symMap.read(inA);
    triagArr.read(inA);
    principalAlt.read(inA);
  }
  // Validation runs before anything is committed, so an inconsistent record throws while the mesh
  // is still intact.
  checkMesh(posArr, idArr, symMap, triagArr, "esm_InStream& vtp_Mesh::read( esm_InStream& inA )");
  posArrE = posArr;
  idArrE = idArr;
  symMapE = symMap;
  triagArrE = triagArr;
  principalAltE = principalAlt;
  return inA;
}

void vtp_Mesh::init(const ets_Float3DVecArr& posArrA, const ebs_IntArr& idArrA,
                    const ebs_IntArr& symMapA, const ets_Int3DVecArr& triagArrA) {
  // init never touches principalAltE, so the current pose survives new geometry.
  checkMesh(posArrA, idArrA, symMapA, triagArrA,
            "void vtp_Mesh::init( const ets_Float3DVecArr& posArrA, const ebs_IntArr& idArrA, "
            "const ebs_IntArr& symMapA, const ets_Int3DVecArr& triagArrA )");
  posArrE = posArrA;
  idArrE = idArrA;
  symMapE = symMapA;
  triagArrE = triagArrA;
}

void vtp_Mesh::checkNode(int32 nodeA, const char* functionA) const {
  // On an empty mesh every index fails, and the message shows the range as 0 .. -1.
  if (nodeA < 0 || nodeA >= posArrE.size()) {
    throw ert_RangeError("%s:\nnode index %i is outside 0 .. %i", functionA, nodeA,
                         posArrE.size() - 1);
  }
}

void vtp_Mesh::checkTriangle(int32 triangleA, const char* functionA) const {
  if (triangleA < 0 || triangleA >= triagArrE.size()) {
    throw ert_RangeError("%s:\ntriangle index %i is outside 0 .. %i", functionA, triangleA,
                         triagArrE.size() - 1);
  }
}

bool vtp_Mesh::holds(const ets_Int3DVec& triangleA, int32 nodeA) {
  return triangleA.xE == nodeA || triangleA.yE == nodeA || triangleA.zE == nodeA;
}

// Ignores z, so nodes are compared by their image position only; for a = (4, 5, z) and b = (1, 1),
// the result is 9 + 16 = 25.
float vtp_Mesh::squaredDistanceXY(const ets_Float3DVec& aA, const ets_Float2DVec& bA) {
  float dx = aA.xE - bA.xE;
  float dy = aA.yE - bA.yE;
  return dx * dx + dy * dy;
}

ets_Triangle3D vtp_Mesh::triangle(int32 triangleA) const {
  checkTriangle(triangleA, "ets_Triangle3D vtp_Mesh::triangle( int32 triangleA ) const");
  return ets_Triangle3D(triagArrE[triangleA], posArrE);
}

// Walks corners through the front-facing triangles, so a node that lies in none of them is never
// returned. Shared corners are measured again, and the strict < keeps the first one found on a
// tie.
int32 vtp_Mesh::nearestPosIndex(const ets_Float2DVec& pA) const {
  int32 nearest = -1;
  float best = FLT_MAX;
  for (int32 t = 0; t < triagArrE.size(); ++t) {
    // The negated form also skips triangles whose z is NaN.
    if (!(triangle(t).surfaceVec().zE > 0.0f)) continue;
    const ets_Int3DVec& corners = triagArrE[t];
    for (int32 node : {corners.xE, corners.yE, corners.zE}) {
      float d = squaredDistanceXY(posArrE[node], pA);
      if (d < best) {
        best = d;
        nearest = node;
      }
    }
  }
  return nearest;
}

int32 vtp_Mesh::insideTriagIndex(const ets_Float2DVec& pA) const {
  for (int32 t = 0; t < triagArrE.size(); ++t) {
    ets_Triangle3D corners = triangle(t);
    // Returns the first match in triangle order, even when projections overlap.
    if (corners.surfaceVec().zE > 0.0f && corners.insideXY(pA)) return t;
  }
  return -1;
}

int32 vtp_Mesh::nearestTriagIndex(const ets_Float2DVec& pA) const {
  int32 nearest = -1;
  float best = FLT_MAX;
  for (int32 t = 0; t < triagArrE.size(); ++t) {
    ets_Triangle3D corners = triangle(t);
    if (!(corners.surfaceVec().zE > 0.0f)) continue;
    float d = squaredDistanceXY(corners.center(), pA);
    if (d < best) {
      best = d;
      nearest = t;
    }
  }
  return nearest;
}

int32 vtp_Mesh::triagIdx(const ets_Int2DVec& edgeA, bool forwardA) const {
  const int32 count = triagArrE.size();
  for (int32 k = 0; k < count; ++k) {
    // A backward scan returns the last holder of the edge instead of the first.
    int32 t = forwardA ? k : count - 1 - k;
    if (holds(triagArrE[t], edgeA.xE) && holds(triagArrE[t], edgeA.yE)) return t;
  }
  return -1;
}

bool vtp_Mesh::outside(const ets_Int2DVec& edgeA) const {
  // Both scans agree only when zero or one triangle holds the edge. If triangles 2 and 7 share it,
  // the scans return 2 and 7 and the result is false.
  return triagIdx(edgeA, true) == triagIdx(edgeA, false);
}

ets_Int2DVec vtp_Mesh::longestEdge() const {
  ets_Int2DVec longest(0, 1);
  // Starting below any length makes the first edge win, so (0, 1) remains only when there are no
  // triangles.
  double best = -FLT_MAX;
  for (int32 t = 0; t < triagArrE.size(); ++t) {
    const ets_Int3DVec& c = triagArrE[t];
    for (ets_Int2DVec edge : {ets_Int2DVec(c.xE, c.yE), ets_Int2DVec(c.yE, c.zE),
                              ets_Int2DVec(c.zE, c.xE)}) {
      // Edges are taken in corner order (x, y), (y, z), (z, x), and the first of equal lengths is
      // kept because the test is strict.
      double length = (posArrE[edge.xE] - posArrE[edge.yE]).norm2();
      if (length > best) {
        best = length;
        longest = edge;
      }
    }
  }
  return longest;
}

void vtp_Mesh::getBoundingBox(ets_Float3DVec& minA, ets_Float3DVec& maxA) const {
  // Starting at opposite extremes lets the first node set both corners; with no nodes, min stays
  // above max.
  minA = ets_Float3DVec(FLT_MAX, FLT_MAX, FLT_MAX);
  maxA = ets_Float3DVec(-FLT_MAX, -FLT_MAX, -FLT_MAX);
  for (int32 i = 0; i < posArrE.size(); ++i) {
    const ets_Float3DVec& p = posArrE[i];
    minA = ets_Float3DVec(std::min(minA.xE, p.xE), std::min(minA.yE, p.yE),
                          std::min(minA.zE, p.zE));
    maxA = ets_Float3DVec(std::max(maxA.xE, p.xE), std::max(maxA.yE, p.yE),
                          std::max(maxA.zE, p.zE));
  }
}

ets_FloatRect vtp_Mesh::boundingBoxXY() const {
  ets_Float3DVec low, high;
  getBoundingBox(low, high);
  return ets_FloatRect(low.xE, low.yE, high.xE, high.yE);
}

ets_Float3DVec vtp_Mesh::center() const {
  // Sums are kept in double to limit rounding on large meshes before the result narrows back to
  // float.
  double x = 0.0, y = 0.0, z = 0.0;
  for (int32 i = 0; i < posArrE.size(); ++i) {
    x += posArrE[i].xE;
    y += posArrE[i].yE;
    z += posArrE[i].zE;
  }
  // A factor of 1 for an empty mesh avoids dividing by zero and yields (0, 0, 0).
  const double factor = posArrE.size() > 0 ? 1.0 / posArrE.size() : 1.0;
  return ets_Float3DVec(static_cast<float>(x * factor), static_cast<float>(y * factor),
                        static_cast<float>(z * factor));
}

// The root mean square distance from the centre. For nodes (0, 0, 0) and (2, 0, 0), the centre is
// (1, 0, 0), the sum is 2, the mean is 1 and the result is 1.
float vtp_Mesh::expansion() const {
  const ets_Float3DVec centre = center();
  double sum = 0.0;
  for (int32 i = 0; i < posArrE.size(); ++i) {
    ets_Float3DVec d = posArrE[i] - centre;
    sum += static_cast<double>(d.xE) * d.xE + static_cast<double>(d.yE) * d.yE +
           static_cast<double>(d.zE) * d.zE;
  }
  const double factor = posArrE.size() > 0 ? 1.0 / posArrE.size() : 1.0;
  return static_cast<float>(std::sqrt(sum * factor));
}

// Solves a p = b. Each triangle adds (u uᵀ − I) to a and (u uᵀ − I) c to b, where c is the
// centroid and u the unit normal. Both sides carry the same sign, so this is the normal equation
// for the summed squared distances from p to the lines c + s u.
ets_Float3DVec vtp_Mesh::projectiveCenter() const {
  double a[3][3] = {};
  double b[3] = {};
  for (int32 t = 0; t < triagArrE.size(); ++t) {
    ets_Triangle3D corners = triangle(t);
    const ets_Float3DVec c = corners.center();
    const ets_Float3DVec u = corners.surfaceVec().normalized();
    const double uu[3] = {u.xE, u.yE, u.zE};
    const double cc[3] = {c.xE, c.yE, c.zE};
    const double uc = uu[0] * cc[0] + uu[1] * cc[1] + uu[2] * cc[2];
    for (int32 r = 0; r < 3; ++r) {
      for (int32 k = 0; k < 3; ++k) a[r][k] += uu[r] * uu[k] - (r == k ? 1.0 : 0.0);
      b[r] += uu[r] * uc - cc[r];
    }
  }
  ets_Float3DMat m(static_cast<float>(a[0][0]), static_cast<float>(a[0][1]),
                   static_cast<float>(a[0][2]), static_cast<float>(a[1][0]),
                   static_cast<float>(a[1][1]), static_cast<float>(a[1][2]),
                   static_cast<float>(a[2][0]), static_cast<float>(a[2][1]),
                   static_cast<float>(a[2][2]));
  return m.inverted() * ets_Float3DVec(static_cast<float>(b[0]), static_cast<float>(b[1]),
                                      static_cast<float>(b[2]));
}

// A missing id shows up as an index at or past the end of the array, and each check turns that
// into ert_Error.
float vtp_Mesh::distance(int32 id1A, int32 id2A) const {
  const char* function = "float vtp_Mesh::distance( int32 id1A, int32 id2A ) const";
  int32 first = idArrE.firstIndexEqual(id1A);
  if (first >= idArrE.size()) throw ert_Error("%s:\nid1 (%i) not in mesh", function, id1A);
  int32 second = idArrE.firstIndexEqual(id2A);
  if (second >= idArrE.size()) throw ert_Error("%s:\nid2 (%i) not in mesh", function, id2A);
  return static_cast<float>((posArrE[first] - posArrE[second]).norm());
}

bool vtp_Mesh::getOppositeTriag(int32 triangleA, ets_Int3DVec& outA) const {
  checkTriangle(triangleA,
                "bool vtp_Mesh::getOppositeTriag( int32 triangleA, ets_Int3DVec& outA ) const");
  const ets_Int3DVec& t = triagArrE[triangleA];
  // Partners keep the corner order of the source triangle.
  int32 a = symMapE[t.xE], b = symMapE[t.yE], c = symMapE[t.zE];
  if (a == -1 || b == -1 || c == -1) return false;
  outA = ets_Int3DVec(a, b, c);
  return true;
}

void vtp_Mesh::getCluster(ege_Cluster3D& clusterA) const {
  clusterA.size(posArrE.size());
  for (int32 i = 0; i < posArrE.size(); ++i) clusterA[i] = posArrE[i];
}

egp_SpatialGraph vtp_Mesh::spatialGraph(bool allA) const {
  egp_SpatialGraph graph;
  for (int32 i = 0; i < posArrE.size(); ++i) {
    // Without allA, skipped nodes shift the graph numbering away from the mesh indices. That is
    // why triangle edges are added only when allA keeps the two numberings equal.
    if (!allA && idArrE[i] < 0) continue;
    int32 node = graph.numberOfNodes();
    graph.addNode();
    graph.id(node, idArrE[i]);
    graph.position(node, posArrE[i]);
  }
  if (allA) {
    for (int32 t = 0; t < triagArrE.size(); ++t) {
      const ets_Int3DVec& c = triagArrE[t];
      graph.connect(c.xE, c.yE);
      graph.connect(c.yE, c.zE);
      graph.connect(c.zE, c.xE);
    }
  }
  graph.principalMat(principalAltE.matE);
  return graph;
}

void vtp_Mesh::move(const ets_Float3DVec& vecA) {
  // The translation is also added to the principal vector, so the recorded pose follows the shift.
  for (int32 i = 0; i < posArrE.size(); ++i) posArrE[i] += vecA;
  principalAltE.vecE += vecA;
}

void vtp_Mesh::scale(float factorA, const ets_Float3DVec* centerA) {
  transform(ets_Float3DMat(factorA, 0, 0, 0, factorA, 0, 0, 0, factorA), centerA);
}

void vtp_Mesh::transform(const ets_Float3DMat& matA, const ets_Float3DVec* centerA) {
  ets_Float3DVec centre = centerA != nullptr ? *centerA : ets_Float3DVec();
  // The alt p -> M p + (c − M c) equals M(p − c) + c. Scaling by 2 about (1, 0, 0) sends (2, 0, 0)
  // to (3, 0, 0).
  transform(ets_Float3DAlt(centre - matA * centre, matA));
}

void vtp_Mesh::transform(const ets_Float3DAlt& altA) {
  for (int32 i = 0; i < posArrE.size(); ++i) posArrE[i] = altA * posArrE[i];
  // The new map is applied after the recorded pose, so altA is composed on the left.
  principalAltE = altA * principalAltE;
}

void vtp_Mesh::transform(const ege_RBFMap3D& mapA) {
  for (int32 i = 0; i < posArrE.size(); ++i) {
    ets_Float3DVec warped;
    mapA.map(posArrE[i], warped);
    posArrE[i] = warped;
  }
  // Only the warp's affine part reaches the principal transform; the radial part moves the nodes
  // alone.
  principalAltE = mapA.altE * principalAltE;
}

// No affine part is known here, so principalAltE stays as it was.
void vtp_Mesh::transform(const ets_VectorMap3D& mapA, const ets_Float3DVec* centerA) {
  for (int32 i = 0; i < posArrE.size(); ++i) {
    if (centerA == nullptr) {
      posArrE[i] = mapA(posArrE[i]);
    } else {
      posArrE[i] = mapA(posArrE[i] - *centerA) + *centerA;
    }
  }
}

void vtp_Mesh::principalReset() {
  const ets_Float3DVec centre = center();
  // Applying the inverse principal matrix about the current centre undoes the recorded rotation
  // without moving the centre.
  const ets_Float3DMat inverse = principalAltE.matE.inverted();
  transform(ets_Float3DAlt(centre - inverse * centre, inverse));
}

ege_RBFMap3D vtp_Mesh::warpTo(const egp_SpatialGraph& graphA) {
  const ebs_IntArr graphIds = graphA.idArr(kAllNodes);
  ege_RBFMap3D map;
  map.typeE = ege_RBF_LINEAR;
  map.altTypeE = ets_RIGID;
  for (int32 i = 0; i < posArrE.size(); ++i) {
    // Only an id of exactly -1 is skipped; other ids are looked up, and for each one the graph's
    // first node with that id is the target.
    if (idArrE[i] == -1) continue;
    int32 j = graphIds.firstIndexEqual(idArrE[i]);
    if (j >= graphIds.size()) continue;
    map.srcE.add(posArrE[i]);
    map.dstE.add(graphA.position(j));
  }
  // Throws before initialize or any transform, so a graph without shared ids leaves the mesh
  // unchanged.
  if (map.srcE.size() == 0) {
    throw ert_Error("%s:\nthe mesh shares no node id with the graph",
                    "ege_RBFMap3D vtp_Mesh::warpTo( const egp_SpatialGraph& graphA )");
  }
  // The map is initialized only after every source and destination pair has been added.
  map.initialize();
  // transform composes the warp's affine part into the principal transform, and the next two lines
  // then replace it with the graph's pose.
  transform(map);
  principalAltE.matE = graphA.principalMat();
  principalAltE.vecE = graphA.center(kAllNodes);
  return map;
}
