// The topology edits of vtp_Mesh: node insertion, triangles from image
// points, node removal and mirror pairing, and the static edge helpers.
#include <algorithm>
#include <cfloat>

#include "vision/zendrik_legacy/ets/Triangle3D.h"
#include "vision/zendrik_legacy/vtp/Mesh.h"

namespace {

// Writable access to corner 0, 1 or 2 of a triangle; any index other than 0 or 1 yields the third
// corner, so callers keep indices in 0 .. 2.
int32& corner(ets_Int3DVec& triangleA, int32 indexA) {
  return indexA == 0 ? triangleA.xE : indexA == 1 ? triangleA.yE : triangleA.zE;
}

int32 corner(const ets_Int3DVec& triangleA, int32 indexA) {
  return indexA == 0 ? triangleA.xE : indexA == 1 ? triangleA.yE : triangleA.zE;
}

// The first corner (in corner order) equal to fromA becomes toA.
void replaceFirst(ets_Int3DVec& triangleA, int32 fromA, int32 toA) {
  for (int32 k = 0; k < 3; ++k) {
    if (corner(triangleA, k) == fromA) {
      corner(triangleA, k) = toA;
      return;
    }
  }
}

// (y, z, x): element 1 moves to position 0.
ets_Int3DVec rotated(const ets_Int3DVec& triangleA) {
  return ets_Int3DVec(triangleA.yE, triangleA.zE, triangleA.xE);
}

// Lexicographic order, first by xE and then by yE, so (1, 5) < (3, 1); quickSort sorts by it and
// getIndex searches by it.
bool edgeLess(const ets_Int2DVec& aA, const ets_Int2DVec& bA) {
  return aA.xE < bA.xE || (aA.xE == bA.xE && aA.yE < bA.yE);
}

}  // namespace

int32 vtp_Mesh::addPos() { return vtp_appendEntry(posArrE); }

int32 vtp_Mesh::addTriag() { return vtp_appendEntry(triagArrE); }

// posArrE, idArrE and symMapE are parallel per-node arrays, so each gets exactly one entry here;
// the new node starts unpaired (-1), and its index is returned.
int32 vtp_Mesh::appendNode(const ets_Float3DVec& posA, int32 idA) {
  int32 k = addPos();
  posArrE[k] = posA;
  idArrE.add(idA);
  symMapE.add(-1);
  return k;
}

// Midpoint in 3D of the edge's two end nodes; both indices go through checkNode before posArrE is
// read.
ets_Float3DVec vtp_Mesh::edgeCenter(const ets_Int2DVec& edgeA) const {
  const char* function = "ets_Float3DVec vtp_Mesh::edgeCenter( const ets_Int2DVec& edgeA ) const";
  checkNode(edgeA.xE, function);
  checkNode(edgeA.yE, function);
  ets_Float3DVec centre = posArrE[edgeA.xE] + posArrE[edgeA.yE];
  centre *= 0.5f;
  return centre;
}

// Inserts node k at posA and splits every triangle holding both ends of the edge in two. The
// original keeps its corner order with xE turned into k, and an appended copy has yE turned into
// k, so both halves keep the winding of their parent. Example, edge (2, 0) of the square with k =
// 4: (0, 1, 2) becomes (0, 1, 4) plus (4, 1, 2), and (0, 2, 3) becomes (0, 4, 3) plus (4, 2, 3).
void vtp_Mesh::splitEdge(const ets_Int2DVec& edgeA, ets_Float3DVec posA, int32 idA) {
  const int32 k = appendNode(posA, idA);
  // Only the triangles present before the split are visited; the appended copies hold k and not
  // both ends.
  const int32 count = triagArrE.size();
  for (int32 t = 0; t < count; ++t) {
    if (!holds(triagArrE[t], edgeA.xE) || !holds(triagArrE[t], edgeA.yE)) continue;
    int32 copy = addTriag();
    triagArrE[copy] = triagArrE[t];
    replaceFirst(triagArrE[t], edgeA.xE, k);
    replaceFirst(triagArrE[copy], edgeA.yE, k);
  }
}

// Replaces triangle (a, b, c) by (k, b, c), (a, k, c) and (a, b, k) around the new node k. Each
// swaps one corner for k, so all keep the original winding; the first keeps the old index and the
// other two are appended.
void vtp_Mesh::splitTriag(int32 triangleA, const ets_Float3DVec& posA, int32 idA) {
  checkTriangle(triangleA,
                "void vtp_Mesh::splitTriag( int32 triangleA, const ets_Float3DVec& posA, int32 "
                "idA )");
  const int32 k = appendNode(posA, idA);
  // Taken by value because the entry at triangleA is overwritten in the last step.
  const ets_Int3DVec t = triagArrE[triangleA];
  triagArrE[addTriag()] = ets_Int3DVec(t.xE, k, t.zE);
  triagArrE[addTriag()] = ets_Int3DVec(t.xE, t.yE, k);
  triagArrE[triangleA] = ets_Int3DVec(k, t.yE, t.zE);
}

// Inserts a node at whichever of the nearest triangle's centroid or three edge midpoints lies
// closest to pA in XY, not at pA itself; the node gets id -1. When nearestTriagIndex finds no
// triangle it returns false and changes nothing.
bool vtp_Mesh::addNode(const ets_Float2DVec& pA) {
  const int32 f = nearestTriagIndex(pA);
  if (f == -1) return false;
  const ets_Int3DVec t = triagArrE[f];
  const ets_Float3DVec centroid = triangle(f).center();
  const ets_Int2DVec edges[3] = {ets_Int2DVec(t.xE, t.yE), ets_Int2DVec(t.yE, t.zE),
                                 ets_Int2DVec(t.zE, t.xE)};
  const ets_Float3DVec midpoints[3] = {edgeCenter(edges[0]), edgeCenter(edges[1]),
                                       edgeCenter(edges[2])};
  const float d0 = squaredDistanceXY(centroid, pA);
  const float d1 = squaredDistanceXY(midpoints[0], pA);
  const float d2 = squaredDistanceXY(midpoints[1], pA);
  const float d3 = squaredDistanceXY(midpoints[2], pA);
  // Strict comparisons settle ties: the centroid beats any midpoint at equal distance, and an
  // earlier edge a later one. Example: pA = (5, 5) in the square's triangle (0, 1, 2) is the
  // midpoint of edge (2, 0), so d3 = 0 and that edge is split, with both triangles holding it.
  if (d3 < std::min(std::min(d0, d1), d2)) {
    splitEdge(edges[2], midpoints[2], -1);
  } else if (d2 < std::min(d0, d1)) {
    splitEdge(edges[1], midpoints[1], -1);
  } else if (d1 < d0) {
    splitEdge(edges[0], midpoints[0], -1);
  } else {
    splitTriag(f, centroid, -1);
  }
  return true;
}

// Adds one triangle between image points; p1A must lie inside a triangle. If p2A lies inside
// another triangle meeting the first in exactly one node, the gap is bridged without a new node.
// If p2A lies in no triangle, a node at p2A with idA is appended and joined to a boundary edge.
// Every false return happens before any change.
bool vtp_Mesh::addTriangle(const ets_Float2DVec& p1A, const ets_Float2DVec& p2A, int32 idA) {
  const int32 i1 = insideTriagIndex(p1A);
  if (i1 == -1) return false;
  const int32 i2 = insideTriagIndex(p2A);
  const ets_Int3DVec t1 = triagArrE[i1];

  if (i2 != -1) {
    // Bridge two triangles that meet at one node over their boundary edges
    // at that node.
    const ets_Int3DVec t2 = triagArrE[i2];
    // Counts the corners of t1 found in t2: 3 means the same triangle, 2 a shared edge, 0 none;
    // only 1 goes on, with g0 that node.
    int32 shared = 0;
    int32 g0 = -1;
    for (int32 k = 0; k < 3; ++k) {
      if (holds(t2, corner(t1, k))) {
        ++shared;
        g0 = corner(t1, k);
      }
    }
    if (shared != 1) return false;
    // The corner of tA, other than g0, whose edge to g0 is a boundary edge; if both qualify the
    // later one in corner order wins, and -1 means neither.
    auto boundaryCorner = [&](const ets_Int3DVec& tA) {
      int32 found = -1;
      for (int32 k = 0; k < 3; ++k) {
        int32 v = corner(tA, k);
        if (v != g0 && outside(ets_Int2DVec(v, g0))) found = v;
      }
      return found;
    };
    const int32 g = boundaryCorner(t1);
    if (g == -1) return false;
    const int32 f = boundaryCorner(t2);
    if (f == -1 || f == g) return false;
    // The bridge shares edge (g0, g) with t1 and (g0, f) with t2, so commonSurface always finds a
    // common edge here. The order is flipped once to agree with t1's winding, and a bridge that
    // still disagrees with t2 is refused. Example: (0, 1, 2) and (3, 0, 4) meet at 0, giving g =
    // 2, f = 4 and the bridge (0, 2, 4).
    ets_Int3DVec bridge(g0, g, f);
    if (!commonSurface(t1, bridge)) bridge = ets_Int3DVec(g0, f, g);
    if (!commonSurface(t2, bridge)) return false;
    triagArrE[addTriag()] = bridge;
    return true;
  }

  // Grow from p1's triangle over the first boundary edge that the line
  // p1 -> p2 crosses.
  const ets_Triangle3D corners = triangle(i1);
  const ets_Float3DVec s = corners.surfaceVec();
  // The height of the new node is solved by dividing by s.zE, so a zero z component ends the edit.
  if (s.zE == 0.0f) return false;
  const ets_Int2DVec p(p1A);
  const ets_Int2DVec d(p2A - p1A);
  // Integer quantities taken exactly in 64 bits; products in double.
  const int64 nx = d.yE;
  const int64 ny = -static_cast<int64>(d.xE);
  const ets_Float3DVec* const cornerPos[3] = {&corners.p1E, &corners.p2E, &corners.p3E};
  int32 crossed = -1;
  for (int32 k = 0; k < 3 && crossed == -1; ++k) {
    const ets_Float3DVec& start = *cornerPos[k];
    const ets_Float3DVec& end = *cornerPos[(k + 1) % 3];
    const ets_Int2DVec v{ets_Float2DVec(start)};
    // side = (p - start)·n and e = (end - start)·n. Relative to the line, start lies at -side and
    // end at e - side, so e*side > 0 with |e| > |side| puts the ends strictly on opposite sides.
    // Edges are tried in corner order, pairing corner position k with corner k of t1, and the
    // first boundary edge crossed is kept. Example: start (0, 0), end (10, 0), p = (7, 3), d = (0,
    // -8): side = -56, e = -80, a crossing.
    const float side = static_cast<float>(
        static_cast<double>(static_cast<int64>(p.xE) - v.xE) * static_cast<double>(nx) +
        static_cast<double>(static_cast<int64>(p.yE) - v.yE) * static_cast<double>(ny));
    const float e = (end.xE - start.xE) * static_cast<float>(nx) +
                    (end.yE - start.yE) * static_cast<float>(ny);
    if (e * side > 0.0f && std::fabs(e) > std::fabs(side) &&
        outside(ets_Int2DVec(corner(t1, k), corner(t1, (k + 1) % 3)))) {
      crossed = k;
    }
  }
  if (crossed == -1) return false;
  // n is the index the node appended at the end receives; the triangle naming it is stored first.
  const int32 n = numberOfNodes();
  // Entry k takes edge k of t1 reversed, (y, x), (z, y) or (x, z) up to rotation, plus node n, so
  // it shares that edge against t1's direction and keeps the winding.
  const ets_Int3DVec grown[3] = {ets_Int3DVec(t1.yE, t1.xE, n), ets_Int3DVec(n, t1.zE, t1.yE),
                                 ets_Int3DVec(t1.zE, n, t1.xE)};
  const ets_Float3DVec& p0 = corners.p1E;
  // Solves s·(q - p0) = 0 for the z of q = p2A, placing the node on t1's plane; on the plane z =
  // x, p2A = (7, -5) gives z = 7.
  const float z = p0.zE + ((p0.xE - p2A.xE) * s.xE + (p0.yE - p2A.yE) * s.yE) / s.zE;
  triagArrE[addTriag()] = grown[crossed];
  appendNode(ets_Float3DVec(p2A.xE, p2A.yE, z), idA);
  return true;
}

// Deletes nodeA with every triangle using it, then moves the last node into its index so all
// per-node arrays stay dense; an index outside 0 .. n-1 returns false. Triangle order changes,
// since each removed triangle is overwritten by the current last one.
bool vtp_Mesh::removeNode(int32 nodeA) {
  const int32 n = numberOfNodes();
  if (nodeA < 0 || nodeA >= n) return false;
  int32 count = triagArrE.size();
  // t is not advanced after a swap, because the triangle moved into slot t has yet to be tested.
  for (int32 t = 0; t < count;) {
    if (holds(triagArrE[t], nodeA)) {
      triagArrE[t] = triagArrE[count - 1];
      --count;
    } else {
      ++t;
    }
  }
  triagArrE.size(count, true);
  // Partners of the removed node are released before the last node takes
  // its index.
  symMapE.replace(nodeA, -1);
  // When nodeA is the last node the copies below assign it to itself and the shrink alone drops
  // it.
  const int32 last = n - 1;
  posArrE[nodeA] = posArrE[last];
  idArrE[nodeA] = idArrE[last];
  symMapE[nodeA] = symMapE[last];
  posArrE.size(last, true);
  idArrE.size(last, true);
  symMapE.size(last, true);
  // Partner entries and triangle corners naming the old last index are renamed to nodeA. Example,
  // square with pairs 1–3 and 0–2, removing 1: symMap {2, 3, 0, 1} ends as {2, -1, 0} and triangle
  // (0, 2, 3) as (0, 2, 1).
  symMapE.replace(last, nodeA);
  for (int32 t = 0; t < triagArrE.size(); ++t) replace(triagArrE[t], last, nodeA);
  return true;
}

// Both arguments must lie in -1 .. n-1, otherwise it throws before any write. Two nodes are paired
// in both directions. A -1 on one side clears the other side's entry and then releases the node
// that pointed at it; two -1s change nothing.
void vtp_Mesh::setSymmetric(int32 iA, int32 jA) {
  const int32 n = numberOfNodes();
  if (iA < -1 || iA >= n || jA < -1 || jA >= n) {
    throw ert_RangeError("%s:\npartners %i and %i are outside -1 .. %i",
                         "void vtp_Mesh::setSymmetric( int32 iA, int32 jA )", iA, jA, n - 1);
  }
  // Clears only the first entry equal to nodeA; an index of n or more from firstIndexEqual counts
  // as no match.
  auto release = [&](int32 nodeA) {
    int32 former = symMapE.firstIndexEqual(nodeA);
    if (former < n) symMapE[former] = -1;
  };
  if (iA >= 0) {
    symMapE[iA] = jA;
    // Example: with 2 and 5 paired, (2, -1) sets entry 2 to -1, and release(2) finds entry 5 and
    // clears it.
    if (jA == -1) {
      release(iA);
      return;
    }
  }
  if (jA >= 0) {
    symMapE[jA] = iA;
    if (iA == -1) release(jA);
  }
}

// True when the triangles share an edge run in opposite directions, false when it runs the same
// way in both; throws when no edge is shared, one common node included. Example: (0, 1, 2) with
// (1, 0, 3) gives true, with (0, 1, 3) false.
bool vtp_Mesh::commonSurface(const ets_Int3DVec& t1A, const ets_Int3DVec& t2A) {
  ets_Int3DVec t1 = t1A;
  ets_Int3DVec t2 = t2A;
  int32 turns = 0;
  // Rotation keeps the cyclic order and so the winding; it stops once t2 matches t1 at position 0
  // or 1.
  while (turns < 3 && t1.xE != t2.xE && t1.yE != t2.yE) {
    t2 = rotated(t2);
    ++turns;
  }
  // A match at position 1 is moved to position 0 by rotating both, so afterwards t1.xE == t2.xE
  // and any second shared node sits at yE or zE of each.
  if (turns < 3) {
    if (t1.xE != t2.xE) {
      t1 = rotated(t1);
      t2 = rotated(t2);
    }
    // Equal next or previous corners mean the edge runs the same way; crossed positions mean
    // opposite ways. Neither case leaves only one shared node, and control reaches the throw.
    if (t1.yE == t2.yE || t1.zE == t2.zE) return false;
    if (t1.zE == t2.yE || t1.yE == t2.zE) return true;
  }
  throw ert_Error("%s:\ntriangles (%i,%i,%i) and (%i,%i,%i) have no common edge",
                  "bool vtp_Mesh::commonSurface( const ets_Int3DVec& t1A, const ets_Int3DVec& t2A )",
                  t1A.xE, t1A.yE, t1A.zE, t2A.xE, t2A.yE, t2A.zE);
}

// Sorts the half-open range [loA, hiA) by edgeLess and leaves the rest in place; hiA may equal
// size, and loA == hiA sorts nothing.
void vtp_Mesh::quickSort(ets_Int2DVecArr& edgesA, int32 loA, int32 hiA) {
  if (loA < 0 || hiA > edgesA.size() || loA > hiA) {
    throw ert_RangeError("%s:\nrange %i .. %i is outside 0 .. %i",
                         "void vtp_Mesh::quickSort( ets_Int2DVecArr& edgeArrA, int32 loA, int32 "
                         "hiA )",
                         loA, hiA, edgesA.size());
  }
  std::sort(edgesA.arrPtr() + loA, edgesA.arrPtr() + hiA, edgeLess);
}

// edgesA must be sorted by edgeLess. upper_bound gives the first entry greater than edgeA, so the
// entry before it is the last one not greater, and it matches only if it is not less; with
// duplicates the last index of the run is returned.
int32 vtp_Mesh::getIndex(const ets_Int2DVecArr& edgesA, const ets_Int2DVec& edgeA) {
  const char* function =
      "int32 vtp_Mesh::getIndex( const ets_Int2DVecArr& edgeArrA, const ets_Int2DVec& edgeA )";
  if (edgesA.size() == 0) throw ert_Error("%s:\nedge array is empty.", function);
  const ets_Int2DVec* begin = edgesA.arrPtr();
  const ets_Int2DVec* after = std::upper_bound(begin, begin + edgesA.size(), edgeA, edgeLess);
  if (after == begin || edgeLess(*(after - 1), edgeA)) {
    throw ert_Error("%s:\nedge (%i, %i) not found.", function, edgeA.xE, edgeA.yE);
  }
  return static_cast<int32>(after - begin) - 1;
}

// Unlike replaceFirst, every matching corner changes: (4, 7, 4) with 4 → 1 gives (1, 7, 1).
void vtp_Mesh::replace(ets_Int3DVec& triangleA, int32 fromA, int32 toA) {
  for (int32 k = 0; k < 3; ++k) {
    if (corner(triangleA, k) == fromA) corner(triangleA, k) = toA;
  }
}
