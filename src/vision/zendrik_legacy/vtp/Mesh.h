// vtp_Mesh (class id 0x42F004): the triangulated 3D face surface of the
// module. Nodes have 3D positions (image coordinates: x right, y down, z
// depth, smaller is nearer), an optional face-graph node id (-1 for none)
// and a mirror partner (-1 for none); triangles are node-index triples whose
// corner order fixes their orientation; the principal transform records the
// pose the mesh has been brought into and is composed with every rigid or
// affine transform applied to it.
//
// A triangle faces the viewer when the z of its surface vector
// (P1 - P0) x (P2 - P1) is above 0; the image-point searches consider only
// such triangles. The mesh is warped onto a face graph, posed and drawn by
// the renderers, and edited from image points (node insertion by splitting
// edges and triangles, triangles grown from or bridged between triangles,
// node removal, mirror pairing).
//
// Invariants, kept by every operation and refused by read and init: the id
// array and the symmetry map have one entry per node, every triangle corner
// and every partner names a node (partners may be -1). Node and triangle
// indices handed to the operations are checked (ert_RangeError).
//
// Record version 1.00 (number only): text "{", "pos arr =", "id arr =",
// "sym map =", "triag arr =", "principal alt =" (keys padded to 16
// characters, read in any order, missing keys keep their values), "}";
// binary the five values. A record that breaks the invariants is refused
// and leaves the mesh as it was.
#ifndef VISION_ZENDRIK_LEGACY_VTP_MESH_H_
#define VISION_ZENDRIK_LEGACY_VTP_MESH_H_

#include <algorithm>

#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ets/Float3DAlt.h"
#include "vision/zendrik_legacy/ets/Float3DArr.h"
#include "vision/zendrik_legacy/ets/IntVecArr.h"
#include "vision/zendrik_legacy/ets/Rect.h"

// Appends one entry to an array whose storage doubles when full (at least
// one entry); returns its index. The entry is the caller's to fill.
template <class T>
int32 vtp_appendEntry(ert_TmplArr<T>& arrA) {
  const int32 n = arrA.size();
  if (n >= arrA.allocatedSize()) arrA.size(std::max(1, 2 * arrA.allocatedSize()), true);
  arrA.size(n + 1, true);
  return n;
}

class ege_Cluster3D;
class ege_RBFMap3D;
class egp_SpatialGraph;
class ets_Triangle3D;

class vtp_Mesh : public ebs_Object {
 public:
  vtp_Mesh() { rawInit(); }
  vtp_Mesh(const vtp_Mesh& meshA);
  explicit vtp_Mesh(const ebs_Object& objectA);
  ~vtp_Mesh() override {}

  // Accepts vtp_Mesh and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vtp_Mesh; no data is compared.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Empties the node and triangle arrays; the principal transform stays.
  void free() override;

  virtual vtp_Mesh& operator=(const vtp_Mesh& meshA);

  // Inserts node k at posA on the edge (a, b): every triangle (a, b, c)
  // holding the edge becomes (k, b, c) and gains (a, k, c).
  virtual void splitEdge(const ets_Int2DVec& edgeA, ets_Float3DVec posA, int32 idA);
  // Inserts node k at posA in triangle (a, b, c), which becomes (k, b, c),
  // (a, k, c) and (a, b, k).
  virtual void splitTriag(int32 triangleA, const ets_Float3DVec& posA, int32 idA);
  // From two image points: when both lie in front-facing triangles that
  // meet at one node, the triangle over their two boundary edges at that
  // node; when only p1 does, a triangle over the first boundary edge of
  // p1's triangle that the line p1 -> p2 crosses, to a new node at p2 on
  // that triangle's plane. False (and nothing changed) otherwise.
  virtual bool addTriangle(const ets_Float2DVec& p1A, const ets_Float2DVec& p2A, int32 idA);
  // Removes the node and its triangles; the last node takes its index.
  // Partners that named it become -1. False for an index out of range.
  virtual bool removeNode(int32 nodeA);

  void rawInit() { principalAltE.setIdentity(); }

  // Sets the node and triangle arrays (checked as read checks them); the
  // principal transform stays.
  void init(const ets_Float3DVecArr& posArrA, const ebs_IntArr& idArrA, const ebs_IntArr& symMapA,
            const ets_Int3DVecArr& triagArrA);
  const ets_Float3DVecArr& posArr() const { return posArrE; }
  const ebs_IntArr& idArr() const { return idArrE; }
  const ebs_IntArr& symMap() const { return symMapE; }
  const ets_Int3DVecArr& triagArr() const { return triagArrE; }
  const ets_Float3DAlt& principalAlt() const { return principalAltE; }
  void principalAlt(const ets_Float3DAlt& altA) { principalAltE = altA; }
  int32 numberOfNodes() const { return posArrE.size(); }
  int32 numberOfTriangles() const { return triagArrE.size(); }
  // Triangle i with its corner positions.
  ets_Triangle3D triangle(int32 triangleA) const;

  // Image-point searches over the front-facing triangles (-1 when there is
  // none): the corner nearest to pA in x/y; the first triangle whose x/y
  // projection holds pA; the triangle whose centroid is nearest in x/y.
  int32 nearestPosIndex(const ets_Float2DVec& pA) const;
  int32 insideTriagIndex(const ets_Float2DVec& pA) const;
  int32 nearestTriagIndex(const ets_Float2DVec& pA) const;
  // The first (forwardA) or last triangle holding both nodes of the edge;
  // -1 when none.
  int32 triagIdx(const ets_Int2DVec& edgeA, bool forwardA) const;
  // Whether at most one triangle holds the edge.
  bool outside(const ets_Int2DVec& edgeA) const;
  // The longest triangle edge in 3D (the first of equal ones); (0, 1)
  // without triangles.
  ets_Int2DVec longestEdge() const;
  // Per-component extremes of the nodes; inverted boxes for an empty mesh.
  void getBoundingBox(ets_Float3DVec& minA, ets_Float3DVec& maxA) const;
  ets_FloatRect boundingBoxXY() const;
  // The mean node position and the root mean square distance from it
  // ((0, 0, 0) and 0 for an empty mesh).
  ets_Float3DVec center() const;
  float expansion() const;
  // The point nearest, in least squares, to the lines through the
  // triangles' centroids along their normals; (0, 0, 0) without triangles.
  ets_Float3DVec projectiveCenter() const;
  // The 3D distance of the first nodes with the two ids; a missing id
  // raises ert_Error.
  float distance(int32 id1A, int32 id2A) const;
  // The triangle's mirror image (its corners' partners, same order); false
  // when a corner has no partner.
  bool getOppositeTriag(int32 triangleA, ets_Int3DVec& outA) const;
  // The node positions.
  void getCluster(ege_Cluster3D& clusterA) const;
  // A graph of every node (allA, with the triangle edges) or of the nodes
  // with an id >= 0 (no edges), with the principal matrix.
  egp_SpatialGraph spatialGraph(bool allA) const;

  // Transforms of the positions; all but the vector-map form compose the
  // principal transform with the affine map applied.
  void move(const ets_Float3DVec& vecA);
  // About the centre (the origin for null).
  void scale(float factorA, const ets_Float3DVec* centerA);
  void transform(const ets_Float3DMat& matA, const ets_Float3DVec* centerA);
  void transform(const ets_Float3DAlt& altA);
  // The warp's point map; its affine part is composed.
  void transform(const ege_RBFMap3D& mapA);
  // p = m(p - c) + c (p = m(p) for null); the principal transform stays.
  void transform(const ets_VectorMap3D& mapA, const ets_Float3DVec* centerA);
  // Rotates the mesh back about its centre by the inverse principal matrix.
  void principalReset();
  // Warps every node by the radial-basis map (linear basis, rigid affine
  // part) that carries the nodes whose ids occur in the graph onto those
  // graph nodes; the principal transform becomes the graph's matrix and the
  // centre of its nodes. A graph without a shared id raises ert_Error and
  // changes nothing.
  ege_RBFMap3D warpTo(const egp_SpatialGraph& graphA);

  // Editing helpers: a new position or triangle entry (the storage doubles
  // when full) and its index; the midpoint of an edge.
  int32 addPos();
  int32 addTriag();
  ets_Float3DVec edgeCenter(const ets_Int2DVec& edgeA) const;
  // Splits the front-facing triangle whose centroid is nearest to pA at the
  // nearest of its centroid and edge midpoints (in x/y; ties prefer the
  // centroid, then the earlier edge); false without such a triangle.
  bool addNode(const ets_Float2DVec& pA);
  // Pairs two nodes both ways; with -1 on one side releases the other
  // side's partner. Indices outside -1 .. n - 1 raise ert_RangeError.
  void setSymmetric(int32 iA, int32 jA);

  // Whether two triangles sharing an edge are oriented alike (the edge runs
  // opposite ways in them); triangles without a common edge raise
  // ert_Error.
  static bool commonSurface(const ets_Int3DVec& t1A, const ets_Int3DVec& t2A);
  // Sorts entries loA .. hiA - 1 by first, then second component.
  static void quickSort(ets_Int2DVecArr& edgesA, int32 loA, int32 hiA);
  // The last position of the edge in an array sorted that way; an empty
  // array or a missing edge raises ert_Error.
  static int32 getIndex(const ets_Int2DVecArr& edgesA, const ets_Int2DVec& edgeA);
  // Every corner equal to fromA becomes toA.
  static void replace(ets_Int3DVec& triangleA, int32 fromA, int32 toA);

 protected:
  // Raises ert_RangeError naming functionA for a node (triangle) index out
  // of range.
  void checkNode(int32 nodeA, const char* functionA) const;
  void checkTriangle(int32 triangleA, const char* functionA) const;

 private:
  // Appends a node: position, id and partner -1.
  int32 appendNode(const ets_Float3DVec& posA, int32 idA);
  static bool holds(const ets_Int3DVec& triangleA, int32 nodeA);
  static float squaredDistanceXY(const ets_Float3DVec& aA, const ets_Float2DVec& bA);

  ets_Float3DVecArr posArrE;
  ebs_IntArr idArrE;
  ebs_IntArr symMapE;
  ets_Int3DVecArr triagArrE;
  ets_Float3DAlt principalAltE;
};

#endif  // VISION_ZENDRIK_LEGACY_VTP_MESH_H_
