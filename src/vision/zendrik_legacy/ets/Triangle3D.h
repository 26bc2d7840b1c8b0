// ets_Triangle3D (class id 0x1033): a triangle of three 3D points, the face
// of a mesh. The 3D topology and rendering module builds one per mesh face
// from an index triple into the mesh's points, tests image points against
// its x/y projection, takes its normal, centre and bounding box, and maps
// one triangle's projection onto another's when it renders textures.
//
// Record after the class header: the version "1.00" alone on its line
// (binary int32 100); text "{", then "p1 = ( x, y, z )", "p2 = ...",
// "p3 = ..." one per line and indented, then "}"; binary the nine floats.
// Reading text takes the keys in any order and keeps a vertex whose key is
// missing; anything else before "}" is the parse error "'}' expected".
#ifndef VISION_ZENDRIK_LEGACY_ETS_TRIANGLE_3D_H_
#define VISION_ZENDRIK_LEGACY_ETS_TRIANGLE_3D_H_

#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ets/Float2DAlt.h"
#include "vision/zendrik_legacy/ets/Float2DVecArr.h"
#include "vision/zendrik_legacy/ets/Float3DArr.h"
#include "vision/zendrik_legacy/ets/IntVec.h"
#include "vision/zendrik_legacy/ets/Rect.h"

class ets_Triangle3D : public ebs_Object {
 public:
  ets_Triangle3D() {}
  ets_Triangle3D(const ets_Triangle3D& triangleA);
  explicit ets_Triangle3D(const ebs_Object& objectA);
  // The vertices indexA.x, indexA.y, indexA.z of the points (see create).
  ets_Triangle3D(const ets_Int3DVec& indexA, const ets_Float3DVecArr& pointsA);
  ets_Triangle3D(const ets_Int3DVec& indexA, const ets_Float2DVecArr& pointsA);
  ~ets_Triangle3D() override {}
  void rawInit();

  // p1 = points[index.x], p2 = points[index.y], p3 = points[index.z]; 2D
  // points get z = 0. An index outside the array raises ert_RangeError and
  // changes nothing.
  ets_Triangle3D& create(const ets_Int3DVec& indexA, const ets_Float3DVecArr& pointsA);
  ets_Triangle3D& create(const ets_Int3DVec& indexA, const ets_Float2DVecArr& pointsA);

  virtual ets_Triangle3D& operator=(const ets_Triangle3D& triangleA);
  // Accepts ets_Triangle3D and the classes derived from it.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // A triangle whose vertices each agree within the point tolerance.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // The normal (p2 - p1) x (p3 - p2): twice the area long, along +z for
  // vertices running counter-clockwise in the x/y plane.
  ets_Float3DVec surfaceVec() const;
  // (p1 + p2 + p3) times the float 0.333333.
  ets_Float3DVec center() const;
  // The x/y bounding box; its maximum is the largest coordinate itself.
  ets_FloatRect boundingBoxXY() const;
  // Whether pointA lies inside the x/y projection. Points on an edge are
  // outside for counter-clockwise vertices and inside for clockwise ones.
  bool insideXY(const ets_Float2DVec& pointA) const;
  // The transform carrying this triangle's x/y projection onto triangleA's
  // (vertex onto vertex); a degenerate triangle gives a zero matrix.
  ets_Float2DAlt prjAlt(const ets_Triangle3D& triangleA) const;
  // The vertex (0, 1 or 2) whose angle is closest to a right angle; ties go
  // to the lower index.
  int32 baseIndex() const;

  ets_Float3DVec p1E;
  ets_Float3DVec p2E;
  ets_Float3DVec p3E;
};

#endif  // VISION_ZENDRIK_LEGACY_ETS_TRIANGLE_3D_H_
