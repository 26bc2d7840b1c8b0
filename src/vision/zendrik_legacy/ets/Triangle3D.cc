/*
 * Implements the mesh triangle: building it from an index triple into 3D or 2D point arrays, copy
 * and converting assignment, the versioned block record, and the geometric queries on the three
 * vertices. The helpers in the anonymous namespace carry the shared work. takeFace checks all
 * three indexes before it sets any vertex. leftOfEdge gives the side test that insideXY combines
 * over the three edges, and edgeMatrix gives the 2x2 edge basis that prjAlt builds for both
 * triangles. Every query reads only p1E, p2E and p3E.
 */
#include "vision/zendrik_legacy/ets/Triangle3D.h"

#include <algorithm>
#include <cmath>

#include "vision/zendrik_legacy/ebs/BlockRecord.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"

namespace {

// Passed to ebs_version on both write and read, so a reader expects exactly the version this code
// writes.
constexpr int32 kTriangleVersion = 100;

// pid, the converting assignment and equality all take the class id from here, so they always
// agree on it.
const ebs_ClassId& triangleRow() { return ets_classIdArrG[0x33]; }

// The vertices of a mesh face from an index triple into pointsA; an index
// outside the array raises ert_RangeError before anything changes.
template <class Points>
void takeFace(ets_Triangle3D& triangleA, const ets_Int3DVec& indexA, const Points& pointsA,
              const char* functionA) {
  // All three indexes are checked before any vertex is assigned, so a bad third index leaves p1E
  // and p2E as they were.
  for (int32 index : {indexA.xE, indexA.yE, indexA.zE}) {
    if (index < 0 || index >= pointsA.size()) {
      throw ert_RangeError("%s: index (%i, %i, %i) outside the %i points", functionA, indexA.xE,
                           indexA.yE, indexA.zE, pointsA.size());
    }
  }
  // The same template serves both point arrays; with the 2D array each point becomes a 3D vertex
  // on assignment.
  triangleA.p1E = pointsA[indexA.xE];
  triangleA.p2E = pointsA[indexA.yE];
  triangleA.p3E = pointsA[indexA.zE];
}

// Whether pointA lies left of the edge from fromA to toA (y up), by the
// comparison of the two products of the cross product.
bool leftOfEdge(const ets_Float3DVec& fromA, const ets_Float3DVec& toA,
                const ets_Float2DVec& pointA) {
  float edgeX = toA.xE - fromA.xE;
  float edgeY = toA.yE - fromA.yE;
  float dX = pointA.xE - fromA.xE;
  float dY = pointA.yE - fromA.yE;
  // The comparison is strict, so a point on the edge's line gives false; z is ignored. Example:
  // from (0, 0) to (1, 0), the point (0, 1) gives 1 * 1 > 0 * 0, so it lies to the left.
  return edgeX * dY > edgeY * dX;
}

// The 2x2 matrix whose columns are the x/y parts of p2 - p1 and p3 - p1.
ets_Float2DMat edgeMatrix(const ets_Triangle3D& triangleA) {
  ets_Float3DVec e1 = triangleA.p2E - triangleA.p1E;
  ets_Float3DVec e2 = triangleA.p3E - triangleA.p1E;
  return ets_Float2DMat(e1.xE, e2.xE, e1.yE, e2.yE);
}

}  // namespace

// Copies by way of operator=, which assigns the three vertices.
ets_Triangle3D::ets_Triangle3D(const ets_Triangle3D& triangleA)
    : ert_RefCounter(), ebs_Object(triangleA) {
  *this = triangleA;
}

// Goes through the converting operator=, which checks objectA against triangleRow().
ets_Triangle3D::ets_Triangle3D(const ebs_Object& objectA) { *this = objectA; }

ets_Triangle3D::ets_Triangle3D(const ets_Int3DVec& indexA, const ets_Float3DVecArr& pointsA) {
  create(indexA, pointsA);
}

ets_Triangle3D::ets_Triangle3D(const ets_Int3DVec& indexA, const ets_Float2DVecArr& pointsA) {
  create(indexA, pointsA);
}

// Resets all three vertices to default-constructed points.
void ets_Triangle3D::rawInit() {
  p1E = ets_Float3DVec();
  p2E = ets_Float3DVec();
  p3E = ets_Float3DVec();
}

ets_Triangle3D& ets_Triangle3D::create(const ets_Int3DVec& indexA,
                                       const ets_Float3DVecArr& pointsA) {
  takeFace(*this, indexA, pointsA,
           "ets_Triangle3D& ets_Triangle3D::create( const ets_Int3DVec& indexA, const "
           "ets_Float3DVecArr& arrA )");
  return *this;
}

ets_Triangle3D& ets_Triangle3D::create(const ets_Int3DVec& indexA,
                                       const ets_Float2DVecArr& pointsA) {
  takeFace(*this, indexA, pointsA,
           "ets_Triangle3D& ets_Triangle3D::create( const ets_Int3DVec& indexA, const "
           "ets_Float2DVecArr& arrA )");
  return *this;
}

ets_Triangle3D& ets_Triangle3D::operator=(const ets_Triangle3D& triangleA) {
  if (this == &triangleA) return *this;
  p1E = triangleA.p1E;
  p2E = triangleA.p2E;
  p3E = triangleA.p3E;
  return *this;
}

ebs_Object& ets_Triangle3D::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, triangleRow(),
                      "ebs_Object& ets_Triangle3D::operator=( const ebs_Object& objectA ) ");
}

bool ets_Triangle3D::operator==(const ebs_Object& objectA) const {
  const ets_Triangle3D* other = ebs_objectAs<ets_Triangle3D>(objectA, triangleRow());
  // A null result means objectA is of another class, and it compares unequal.
  return other != nullptr && p1E == other->p1E && p2E == other->p2E && p3E == other->p3E;
}

const ebs_ClassId& ets_Triangle3D::pid() const { return triangleRow(); }

esm_OutStream& ets_Triangle3D::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kTriangleVersion, true);
  ebs_beginBlock(outA);
  ebs_writeField(outA, "p1 = ", p1E);
  ebs_writeField(outA, "p2 = ", p2E);
  ebs_writeField(outA, "p3 = ", p3E);
  ebs_endBlock(outA);
  return outA;
}

esm_InStream& ets_Triangle3D::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kTriangleVersion, true);
  // Binary records hold just the nine floats in vertex order, so they are read in sequence with no
  // block parsing.
  if (!inA.ascii()) {
    p1E.read(inA);
    p2E.read(inA);
    p3E.read(inA);
    return inA;
  }
  // Keys are matched by name inside the block, so any order is accepted and a key that is absent
  // leaves its vertex unchanged.
  ebs_readBlock(inA, [&] {
    ebs_readBlockField(inA, "p1", p1E);
    ebs_readBlockField(inA, "p2", p2E);
    ebs_readBlockField(inA, "p3", p3E);
  });
  return inA;
}

// Using p3 - p2 gives the same cross product as p3 - p1, because (p2 - p1) x (p2 - p1) is zero.
ets_Float3DVec ets_Triangle3D::surfaceVec() const { return (p2E - p1E) % (p3E - p2E); }

ets_Float3DVec ets_Triangle3D::center() const {
  ets_Float3DVec sum = (p1E + p2E) + p3E;
  // 0.333333 is slightly below one third, so the centre is pulled a little toward the origin. For
  // example, three vertices with x = 3 give 9 * 0.333333 = 2.999997.
  sum *= 0.333333f;
  return sum;
}

ets_FloatRect ets_Triangle3D::boundingBoxXY() const {
  // The arguments are min x, min y, then max x, max y over the three vertices.
  return ets_FloatRect(
      std::min(std::min(p1E.xE, p2E.xE), p3E.xE), std::min(std::min(p1E.yE, p2E.yE), p3E.yE),
      std::max(std::max(p1E.xE, p2E.xE), p3E.xE), std::max(std::max(p1E.yE, p2E.yE), p3E.yE));
}

bool ets_Triangle3D::insideXY(const ets_Float2DVec& pointA) const {
  bool left1 = leftOfEdge(p1E, p2E, pointA);
  bool left2 = leftOfEdge(p2E, p3E, pointA);
  bool left3 = leftOfEdge(p3E, p1E, pointA);
  // Inside means all three tests agree: all left for counter-clockwise vertices, all right for
  // clockwise ones.
  return left1 == left2 && left2 == left3;
}

ets_Float2DAlt ets_Triangle3D::prjAlt(const ets_Triangle3D& triangleA) const {
  // The matrix times this triangle's edge basis equals triangleA's edge basis, so it carries edge
  // vectors onto edge vectors. The offset then sends p1 onto triangleA's p1.
  ets_Float2DMat mat = edgeMatrix(triangleA) * edgeMatrix(*this).inverted();
  ets_Float2DVec offset = ets_Float2DVec(triangleA.p1E) - mat * ets_Float2DVec(p1E);
  return ets_Float2DAlt(offset, mat);
}

int32 ets_Triangle3D::baseIndex() const {
  ets_Float3DVec a = (p1E - p2E).normalized();
  ets_Float3DVec b = (p2E - p3E).normalized();
  ets_Float3DVec c = (p3E - p1E).normalized();
  // cos1 is the angle at p1 (edges a and c), cos2 the angle at p2 (a and b), and cos3 the angle at
  // p3 (c and b). The smallest absolute cosine is the angle closest to a right angle.
  float cos1 = std::fabs(a * c);
  float cos2 = std::fabs(a * b);
  float cos3 = std::fabs(c * b);
  // Example: p1 = (1, 0, 0), p2 = (0, 0, 0), p3 = (0, 1, 0) give cos2 = 0 and cos1 = cos3 = 0.707.
  // The first test fails, and cos1 > cos2 returns 1, the right angle at p2.
  if (std::min(cos2, cos1) > cos3) return 2;
  return cos1 > cos2 ? 1 : 0;
}
