// Axis-parallel rectangles: ets_FloatRect (class id 0x1013) and ets_IntRect
// (0x101A), stored as a minimum and an exclusive maximum corner, so that the
// pixels of an ets_IntRect are xMin .. xMax - 1 by yMin .. yMax - 1; the
// object wrapper ets_FloatRectObj (0x101E) and its pointer; ets_IntRectSize;
// ets_IntRectArr.
//
// A float rectangle also serves as a relative rectangle (fractions of
// another): operator* composes, invert() undoes, alt() gives the affine
// transform from one rectangle onto another. Nothing keeps the minimum below
// the maximum except the operations that say they collapse a crossed axis.
//
// Records after the class header (no version): text
// "vecMin = ( x, y ) vecMax = ( x, y ) ", binary the four raw coordinates.
// The integer section conversions (rescale, invRescale) refuse an empty
// frame or grid with ert_RangeError; widths and centre sums are computed in
// 64 bits.
#ifndef VISION_ZENDRIK_LEGACY_ETS_RECT_H_
#define VISION_ZENDRIK_LEGACY_ETS_RECT_H_

#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ert/TmplArr.h"
#include "vision/zendrik_legacy/ets/Float2DAlt.h"
#include "vision/zendrik_legacy/ets/IntVec.h"
#include "vision/zendrik_legacy/ets/VectorMap.h"

class ets_IntRect;

class ets_FloatRect : public ebs_Object {
 public:
  ets_FloatRect() {}
  ets_FloatRect(const ets_FloatRect& rectA);
  ets_FloatRect(const ets_IntRect& rectA);
  explicit ets_FloatRect(const ebs_Object& objectA);
  ets_FloatRect(const ets_Float2DVec& vecMinA, const ets_Float2DVec& vecMaxA)
      : vecMinE(vecMinA), vecMaxE(vecMaxA) {}
  ets_FloatRect(float xMinA, float yMinA, float xMaxA, float yMaxA)
      : vecMinE(xMinA, yMinA), vecMaxE(xMaxA, yMaxA) {}
  // Centred on centreA (the half sizes formed in double).
  ets_FloatRect(const ets_Float2DVec& centreA, float widthA, float heightA);
  ~ets_FloatRect() override {}

  ets_FloatRect& init(float xMinA, float yMinA, float xMaxA, float yMaxA);
  ets_FloatRect& init(const ets_Float2DVec& vecMinA, const ets_Float2DVec& vecMaxA);
  ets_FloatRect& init(const ets_Float2DVec& centreA, float widthA, float heightA);
  ets_FloatRect& operator=(const ets_FloatRect& rectA);
  ets_FloatRect& operator=(const ets_IntRect& rectA);
  // Accepts ets_FloatRect, ets_IntRect and ets_FloatRectObj.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
  void free() override {}

  // Moves both corners.
  ets_FloatRect& operator+=(const ets_Float2DVec& vecA);
  ets_FloatRect operator+(const ets_Float2DVec& vecA) const;
  // Grows (shrinks) by the distance on every side; a crossed axis collapses
  // onto its maximum.
  ets_FloatRect& operator+=(float distanceA);
  ets_FloatRect operator+(float distanceA) const;
  ets_FloatRect& operator-=(float distanceA);
  // Scales about the centre.
  ets_FloatRect& operator*=(float factorA);
  ets_FloatRect operator*(float factorA) const;
  // This rectangle holds fractions of rectA: the same region in rectA's
  // coordinates.
  ets_FloatRect& operator*=(const ets_FloatRect& rectA);
  ets_FloatRect operator*(const ets_FloatRect& rectA) const;
  // The relative rectangle that composition with this one undoes.
  ets_FloatRect& invert();
  using ebs_Object::operator==;
  // Both corners within the point tolerance.
  bool operator==(const ets_FloatRect& rectA) const;
  bool operator!=(const ets_FloatRect& rectA) const { return !(*this == rectA); }

  bool contains(float xA, float yA) const;
  // The intersection (an empty one has zero width or height at the larger
  // minimum) and the smallest rectangle holding both.
  ets_FloatRect& intersection(const ets_FloatRect& rectAA, const ets_FloatRect& rectBA);
  ets_FloatRect intersection(const ets_FloatRect& rectA) const;
  ets_FloatRect& boundary(const ets_FloatRect& rectAA, const ets_FloatRect& rectBA);
  float diameter() const;
  // The transform carrying this rectangle onto rectA: a translation of the
  // centres, or that and a scaling of the diagonals.
  ets_Float2DAlt alt(const ets_FloatRect& rectA, ets_AltType altTypeA) const;
  ets_FloatRect& transform(const ets_Float2DAlt& altA);
  // From coordinates of the section frameA onto a widthA x heightA grid over
  // it, and back.
  ets_FloatRect& rescale(const ets_FloatRect& srcA, const ets_IntRect& frameA, int32 widthA,
                         int32 heightA);
  ets_FloatRect& invRescale(const ets_FloatRect& srcA, const ets_IntRect& frameA, int32 widthA,
                            int32 heightA);

  ets_Float2DVec vecMinE;
  ets_Float2DVec vecMaxE;
};

class ets_IntRect : public ebs_Object {
 public:
  ets_IntRect() {}
  ets_IntRect(const ets_IntRect& rectA);
  // Each coordinate truncated toward zero.
  ets_IntRect(const ets_FloatRect& rectA);
  explicit ets_IntRect(const ebs_Object& objectA);
  ets_IntRect(const ets_Int2DVec& vecMinA, const ets_Int2DVec& vecMaxA)
      : vecMinE(vecMinA), vecMaxE(vecMaxA) {}
  ets_IntRect(int32 xMinA, int32 yMinA, int32 xMaxA, int32 yMaxA)
      : vecMinE(xMinA, yMinA), vecMaxE(xMaxA, yMaxA) {}
  // Centred on centreA: xMin = cx - (w >> 1), xMax = xMin + w.
  ets_IntRect(const ets_Int2DVec& centreA, int32 widthA, int32 heightA);
  ~ets_IntRect() override {}

  ets_IntRect& init(int32 xMinA, int32 yMinA, int32 xMaxA, int32 yMaxA);
  ets_IntRect& init(const ets_Int2DVec& vecMinA, const ets_Int2DVec& vecMaxA);
  ets_IntRect& init(const ets_Int2DVec& centreA, int32 widthA, int32 heightA);
  ets_IntRect& operator=(const ets_IntRect& rectA);
  ets_IntRect& operator=(const ets_FloatRect& rectA);
  // Accepts ets_IntRect and ets_FloatRect.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // Both corners by the rule of ets_Int2DVec::import.
  ets_IntRect& import(const ets_FloatRect& rectA, ebs_FloatConvType convTypeA);
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  esm_OutStream& writeData(esm_OutStream& outA) const;
  esm_InStream& readData(esm_InStream& inA);
  void free() override {}

  ets_IntRect& operator+=(const ets_Int2DVec& vecA);
  ets_IntRect operator+(const ets_Int2DVec& vecA) const;
  ets_IntRect operator-(const ets_Int2DVec& vecA) const;
  // Grows (shrinks) on every side; a crossed axis collapses onto its maximum.
  ets_IntRect& operator+=(int32 distanceA);
  ets_IntRect& operator-=(int32 distanceA);
  // Scales about the integer centre, truncating.
  ets_IntRect& operator*=(float factorA);
  ets_IntRect operator*(float factorA) const;
  using ebs_Object::operator==;
  bool operator==(const ets_IntRect& rectA) const;
  bool operator!=(const ets_IntRect& rectA) const { return !(*this == rectA); }

  bool contains(int32 xA, int32 yA) const;
  // Whether the rectangle (x0, y0)-(x1, y1) lies inside.
  bool contains(int32 x0A, int32 y0A, int32 x1A, int32 y1A) const;
  // A common pixel; touching rectangles do not intersect.
  bool intersects(const ets_IntRect& rectA) const;
  ets_IntRect& intersection(const ets_IntRect& rectAA, const ets_IntRect& rectBA);
  ets_IntRect intersection(const ets_IntRect& rectA) const;
  ets_IntRect& boundary(const ets_IntRect& rectAA, const ets_IntRect& rectBA);
  // The component-wise minimum and maximum (the maximum not raised by one).
  ets_IntRect& boundary(const ets_Int2DVec& vecAA, const ets_Int2DVec& vecBA);
  ets_IntRect& boundary(const ets_IntRect& rectA, const ets_Int2DVec& vecA);
  // Section conversions as ets_FloatRect's, truncated; an empty frame or
  // grid raises ert_RangeError.
  ets_IntRect& rescale(const ets_IntRect& srcA, const ets_IntRect& frameA, int32 widthA,
                       int32 heightA);
  ets_IntRect& invRescale(const ets_IntRect& srcA, const ets_IntRect& frameA, int32 widthA,
                          int32 heightA);

  ets_Int2DVec vecMinE;
  ets_Int2DVec vecMaxE;
};

// Zero width or height (a crossed rectangle is not zero).
bool ets_zero(const ets_FloatRect& rectA);
bool ets_zero(const ets_IntRect& rectA);
void ets_setZero(ets_FloatRect& rectA);
void ets_setZero(ets_IntRect& rectA);

class ets_IntRectSize {
 public:
  ets_IntRectSize() : widthE(0), heightE(0) {}
  ets_IntRectSize(int32 widthA, int32 heightA) : widthE(widthA), heightE(heightA) {}

  // Adds the other size to this one (the left operand changes).
  ets_IntRectSize& operator+(const ets_IntRectSize& sizeA);

  // Text "width =  W height = H ", binary two int32.
  esm_OutStream& write(esm_OutStream& outA) const;
  esm_InStream& read(esm_InStream& inA);
  void write(const char* fileA, esm_IOType ioTypeA) const;
  void read(const char* fileA);

  int32 widthE;
  int32 heightE;
};

// A float rectangle as an object, for collections and data-carrier slots.
// Record: its own header, then the rectangle's complete record.
class ets_FloatRectObj : public ebs_Object {
 public:
  ets_FloatRectObj() {}
  ets_FloatRectObj(const ets_FloatRectObj& objA) : ert_RefCounter(), ebs_Object(objA), rectE(objA.rectE) {}
  explicit ets_FloatRectObj(const ets_FloatRect& rectA) : rectE(rectA) {}
  ~ets_FloatRectObj() override {}

  ets_FloatRectObj& operator=(const ets_FloatRectObj& objA);
  // Accepts ets_FloatRectObj only.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  ets_FloatRect rectE;
};

// Loads a new ets_FloatRectObj (its class is not looked up in the data).
class ets_FloatRectObjPtr : public ebs_LoadablePtr<ets_FloatRectObj> {
 public:
  using ebs_LoadablePtr<ets_FloatRectObj>::operator=;
};

// A plain array of integer rectangles (no stream form).
class ets_IntRectArr : public ert_TmplArr<ets_IntRect> {
 public:
  ~ets_IntRectArr() override {}
};

#endif  // VISION_ZENDRIK_LEGACY_ETS_RECT_H_
