/*
 * Implements the float and integer axis-parallel rectangles, the integer size pair and the float
 * rectangle's object wrapper. Both rectangle types share the helpers in the anonymous namespace:
 * corner intersection and bounding, the corner record, and the 64-bit width and height used by the
 * section conversions. Conversion from a generic ebs_Object tests the accepted classes in a fixed
 * order, each against its class registry row, and hands anything else to ebs_refuseConversion.
 * Each write() puts the ebs_Object header before the corner record, and read() must consume them
 * in that same order.
 */
#include "vision/zendrik_legacy/ets/Rect.h"

#include <cmath>

#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/ScalarHelpers.h"

namespace {

// pid() and the ebs_objectAs checks below both look up their row here, so they always name the
// same class registry entry.
const ebs_ClassId& floatRectRow() { return ets_classIdArrG[0x13]; }
const ebs_ClassId& intRectRow() { return ets_classIdArrG[0x1A]; }
const ebs_ClassId& rectObjRow() { return ets_classIdArrG[0x1E]; }

// When aA is not less than bA (equal, or an unordered float comparison), bA is returned; larger
// below follows the same rule with >.
template <class T>
T smaller(T aA, T bA) {
  return aA < bA ? aA : bA;
}

template <class T>
T larger(T aA, T bA) {
  return aA > bA ? aA : bA;
}

// A crossed axis collapses onto its maximum.
template <class Vec>
void collapseOntoMax(Vec& vecMinA, const Vec& vecMaxA) {
  // Example: a shrink leaving x from 5 to 3 sets the minimum to 3, so that axis has zero width at
  // 3.
  if (vecMinA.xE > vecMaxA.xE) vecMinA.xE = vecMaxA.xE;
  if (vecMinA.yE > vecMaxA.yE) vecMinA.yE = vecMaxA.yE;
}

// The intersection of two rectangles into the corners; an empty axis keeps
// the larger minimum as its maximum.
template <class Vec>
void intersect(Vec& vecMinA, Vec& vecMaxA, const Vec& minAA, const Vec& maxAA, const Vec& minBA,
               const Vec& maxBA) {
  // Both corners are built in locals before either output is assigned, so the output may be one of
  // the inputs, as in intersection(*this, other). Example: (0,0)-(10,10) with (5,12)-(20,30) gives
  // low (5,12) and high (10,10); y is raised to 12, giving (5,12)-(10,12).
  Vec low(larger(minAA.xE, minBA.xE), larger(minAA.yE, minBA.yE));
  Vec high(smaller(maxAA.xE, maxBA.xE), smaller(maxAA.yE, maxBA.yE));
  if (high.xE < low.xE) high.xE = low.xE;
  if (high.yE < low.yE) high.yE = low.yE;
  vecMinA = low;
  vecMaxA = high;
}

template <class Vec>
void bound(Vec& vecMinA, Vec& vecMaxA, const Vec& minAA, const Vec& maxAA, const Vec& minBA,
           const Vec& maxBA) {
  // Built in locals first for the same aliasing reason; no emptiness test runs, so a zero or
  // crossed input still widens the bound.
  Vec low(smaller(minAA.xE, minBA.xE), smaller(minAA.yE, minBA.yE));
  Vec high(larger(maxAA.xE, maxBA.xE), larger(maxAA.yE, maxBA.yE));
  vecMinA = low;
  vecMaxA = high;
}

// "vecMin = ( x, y ) vecMax = ( x, y ) " in text; the four values in binary.
template <class Vec>
void writeCorners(esm_OutStream& outA, const Vec& vecMinA, const Vec& vecMaxA) {
  // readCorners must consume exactly this order: the minimum corner, then the maximum.
  if (outA.ascii()) outA.write("vecMin = ");
  vecMinA.write(outA);
  if (outA.ascii()) outA.write(" vecMax = ");
  vecMaxA.write(outA);
  if (outA.ascii()) outA.write(' ');
}

template <class Vec>
void readCorners(esm_InStream& inA, Vec& vecMinA, Vec& vecMaxA) {
  if (inA.ascii()) inA.check("vecMin =");
  vecMinA.read(inA);
  if (inA.ascii()) inA.check("vecMax =");
  vecMaxA.read(inA);
}

// Formed in 64 bits so extreme corners cannot overflow: min -2147483648 and max 2147483647 give
// 4294967295. A crossed rectangle gives a negative value.
int64 widthOf(const ets_IntRect& rectA) {
  return static_cast<int64>(rectA.vecMaxE.xE) - rectA.vecMinE.xE;
}

int64 heightOf(const ets_IntRect& rectA) {
  return static_cast<int64>(rectA.vecMaxE.yE) - rectA.vecMinE.yE;
}

ets_Float2DVec centreOf(const ets_FloatRect& rectA) {
  return ets_Float2DVec((rectA.vecMinE.xE + rectA.vecMaxE.xE) * 0.5f,
                        (rectA.vecMinE.yE + rectA.vecMaxE.yE) * 0.5f);
}

// The refusal of an integer section conversion with an empty frame or grid.
void checkRectSection(const ets_IntRect& frameA, int32 widthA, int32 heightA,
                      const char* functionA) {
  // Only a zero size is refused; this guards the divisions by widthOf and heightOf and by the grid
  // size in the integer section conversions.
  if (widthOf(frameA) == 0 || heightOf(frameA) == 0 || widthA == 0 || heightA == 0) {
    throw ert_RangeError("%s: frame of %lli x %lli or grid of %i x %i is empty", functionA,
                         static_cast<long long>(widthOf(frameA)),
                         static_cast<long long>(heightOf(frameA)), widthA, heightA);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// ets_FloatRect

ets_FloatRect::ets_FloatRect(const ets_FloatRect& rectA)
    : ert_RefCounter(), ebs_Object(rectA), vecMinE(rectA.vecMinE), vecMaxE(rectA.vecMaxE) {}

// The base part is default-constructed here; only the corners come from the assignment.
ets_FloatRect::ets_FloatRect(const ets_IntRect& rectA) { *this = rectA; }

ets_FloatRect::ets_FloatRect(const ebs_Object& objectA) { *this = objectA; }

ets_FloatRect::ets_FloatRect(const ets_Float2DVec& centreA, float widthA, float heightA) {
  init(centreA, widthA, heightA);
}

ets_FloatRect& ets_FloatRect::init(float xMinA, float yMinA, float xMaxA, float yMaxA) {
  vecMinE = ets_Float2DVec(xMinA, yMinA);
  vecMaxE = ets_Float2DVec(xMaxA, yMaxA);
  return *this;
}

ets_FloatRect& ets_FloatRect::init(const ets_Float2DVec& vecMinA, const ets_Float2DVec& vecMaxA) {
  vecMinE = vecMinA;
  vecMaxE = vecMaxA;
  return *this;
}

ets_FloatRect& ets_FloatRect::init(const ets_Float2DVec& centreA, float widthA, float heightA) {
  // Example: centre (10,20), width 5, height 3 give (7.5,18.5)-(12.5,21.5).
  double halfWidth = static_cast<double>(widthA) * 0.5;
  double halfHeight = static_cast<double>(heightA) * 0.5;
  return init(static_cast<float>(centreA.xE - halfWidth), static_cast<float>(centreA.yE - halfHeight),
              static_cast<float>(centreA.xE + halfWidth), static_cast<float>(centreA.yE + halfHeight));
}

// Copies the corners only; the ebs_Object base part is left as it is.
ets_FloatRect& ets_FloatRect::operator=(const ets_FloatRect& rectA) {
  vecMinE = rectA.vecMinE;
  vecMaxE = rectA.vecMaxE;
  return *this;
}

ets_FloatRect& ets_FloatRect::operator=(const ets_IntRect& rectA) {
  return init(ets_Float2DVec(rectA.vecMinE), ets_Float2DVec(rectA.vecMaxE));
}

ebs_Object& ets_FloatRect::operator=(const ebs_Object& objectA) {
  // Tested in this order: a float rectangle, an integer rectangle, then the wrapper, whose inner
  // rectangle is copied.
  if (const ets_FloatRect* rect = ebs_objectAs<ets_FloatRect>(objectA, floatRectRow())) {
    return *this = *rect;
  }
  if (const ets_IntRect* rect = ebs_objectAs<ets_IntRect>(objectA, intRectRow())) {
    return *this = *rect;
  }
  if (const ets_FloatRectObj* obj = ebs_objectAs<ets_FloatRectObj>(objectA, rectObjRow())) {
    return *this = obj->rectE;
  }
  ebs_refuseConversion("ebs_Object& ets_FloatRect::operator=( const ebs_Object& objectA ) ",
                       objectA.pid(), floatRectRow());
}

const ebs_ClassId& ets_FloatRect::pid() const { return floatRectRow(); }

// write() adds the object header; writeData() alone gives the bare corner record.
esm_OutStream& ets_FloatRect::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  return writeData(outA);
}

esm_InStream& ets_FloatRect::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  return readData(inA);
}

esm_OutStream& ets_FloatRect::writeData(esm_OutStream& outA) const {
  writeCorners(outA, vecMinE, vecMaxE);
  return outA;
}

esm_InStream& ets_FloatRect::readData(esm_InStream& inA) {
  readCorners(inA, vecMinE, vecMaxE);
  return inA;
}

ets_FloatRect& ets_FloatRect::operator+=(const ets_Float2DVec& vecA) {
  vecMinE += vecA;
  vecMaxE += vecA;
  return *this;
}

ets_FloatRect ets_FloatRect::operator+(const ets_Float2DVec& vecA) const {
  ets_FloatRect result(*this);
  return result += vecA;
}

// A negative distance shrinks. Example: (0,0)-(10,4) with -3 gives min (3,3) and max (7,1); y
// collapses, giving (3,1)-(7,1).
ets_FloatRect& ets_FloatRect::operator+=(float distanceA) {
  vecMinE -= ets_Float2DVec(distanceA, distanceA);
  vecMaxE += ets_Float2DVec(distanceA, distanceA);
  collapseOntoMax(vecMinE, vecMaxE);
  return *this;
}

ets_FloatRect ets_FloatRect::operator+(float distanceA) const {
  ets_FloatRect result(*this);
  return result += distanceA;
}

ets_FloatRect& ets_FloatRect::operator-=(float distanceA) {
  vecMinE += ets_Float2DVec(distanceA, distanceA);
  vecMaxE -= ets_Float2DVec(distanceA, distanceA);
  collapseOntoMax(vecMinE, vecMaxE);
  return *this;
}

// Example: (0,0)-(10,4) times 2 about centre (5,2) gives (-5,-2)-(15,6). A negative factor swaps
// the sides, and no collapse follows.
ets_FloatRect& ets_FloatRect::operator*=(float factorA) {
  ets_Float2DVec centre = centreOf(*this);
  vecMinE = ets_Float2DVec((vecMinE.xE - centre.xE) * factorA + centre.xE,
                           (vecMinE.yE - centre.yE) * factorA + centre.yE);
  vecMaxE = ets_Float2DVec((vecMaxE.xE - centre.xE) * factorA + centre.xE,
                           (vecMaxE.yE - centre.yE) * factorA + centre.yE);
  return *this;
}

ets_FloatRect ets_FloatRect::operator*(float factorA) const {
  ets_FloatRect result(*this);
  return result *= factorA;
}

ets_FloatRect& ets_FloatRect::operator*=(const ets_FloatRect& rectA) {
  // Linear blend from lowA at fraction 0 to highA at fraction 1. Example: this (0.25,0.5)-(0.75,1)
  // over (100,200)-(300,400) gives (150,300)-(250,400).
  auto blend = [](float fractionA, float lowA, float highA) {
    return static_cast<float>((1.0 - fractionA) * static_cast<double>(lowA) +
                              static_cast<double>(fractionA * highA));
  };
  const ets_Float2DVec& low = rectA.vecMinE;
  const ets_Float2DVec& high = rectA.vecMaxE;
  return init(blend(vecMinE.xE, low.xE, high.xE), blend(vecMinE.yE, low.yE, high.yE),
              blend(vecMaxE.xE, low.xE, high.xE), blend(vecMaxE.yE, low.yE, high.yE));
}

ets_FloatRect ets_FloatRect::operator*(const ets_FloatRect& rectA) const {
  ets_FloatRect result(*this);
  return result *= rectA;
}

ets_FloatRect& ets_FloatRect::invert() {
  // Per axis: new min = -min / width and new max = (1 - min) / width. Example: 0.25..0.75 becomes
  // -0.5..1.5, and composing the original with that gives 0..1. A width below 1e-20 resets the
  // axis to 0..1.
  auto axis = [](float& minA, float& maxA) {
    float width = maxA - minA;
    if (std::fabs(width) < 1e-20f) {
      minA = 0.0f;
      maxA = 1.0f;
      return;
    }
    // The new minimum waits in a local, because the maximum's formula still needs the old minA.
    float min = -minA / width;
    maxA = static_cast<float>((1.0 - minA) / static_cast<double>(width));
    minA = min;
  };
  axis(vecMinE.xE, vecMaxE.xE);
  axis(vecMinE.yE, vecMaxE.yE);
  return *this;
}

bool ets_FloatRect::operator==(const ets_FloatRect& rectA) const {
  return vecMinE == rectA.vecMinE && vecMaxE == rectA.vecMaxE;
}

// Half-open: a point on the maximum edge is outside.
bool ets_FloatRect::contains(float xA, float yA) const {
  return vecMinE.xE <= xA && xA < vecMaxE.xE && vecMinE.yE <= yA && yA < vecMaxE.yE;
}

ets_FloatRect& ets_FloatRect::intersection(const ets_FloatRect& rectAA, const ets_FloatRect& rectBA) {
  intersect(vecMinE, vecMaxE, rectAA.vecMinE, rectAA.vecMaxE, rectBA.vecMinE, rectBA.vecMaxE);
  return *this;
}

ets_FloatRect ets_FloatRect::intersection(const ets_FloatRect& rectA) const {
  ets_FloatRect result;
  return result.intersection(*this, rectA);
}

ets_FloatRect& ets_FloatRect::boundary(const ets_FloatRect& rectAA, const ets_FloatRect& rectBA) {
  bound(vecMinE, vecMaxE, rectAA.vecMinE, rectAA.vecMaxE, rectBA.vecMinE, rectBA.vecMaxE);
  return *this;
}

// Length of the diagonal; a crossed rectangle still gives a non-negative value.
float ets_FloatRect::diameter() const { return static_cast<float>((vecMaxE - vecMinE).norm()); }

// The identity is set first, so ets_TRANS keeps an identity matrix and changes only the vector.
ets_Float2DAlt ets_FloatRect::alt(const ets_FloatRect& rectA, ets_AltType altTypeA) const {
  ets_Float2DAlt result;
  result.setIdentity();
  switch (altTypeA) {
    case ets_IDENTITY:
      return result;
    case ets_TRANS:
      result.vecE = centreOf(rectA) - centreOf(*this);
      return result;
    case ets_TRANS_SCALE:
    case ets_RIGID:
    case ets_LINEAR:
    case ets_RIGID_MIRROR: {
      // All four types get the same uniform scale and no rotation. s is the ratio of the
      // diagonals, and the vector maps this centre onto rectA's. Example: (0,0)-(2,2) onto
      // (10,10)-(14,14) gives s = 2 and vector (10,10). A zero diameter is raised to 1e-20.
      float d = diameter();
      if (std::fabs(d) < 1e-20f) d = 1e-20f;
      float s = rectA.diameter() / d;
      ets_Float2DVec centre = centreOf(*this);
      result.matE = ets_Float2DMat(s, 0, 0, s);
      result.vecE = centreOf(rectA) - ets_Float2DVec(s * centre.xE, s * centre.yE);
      return result;
    }
    default:
      break;
  }
  // Any other type reaches this point and raises ert_Error with the type's name.
  ebs_String name = ets_string(altTypeA);
  throw ert_Error(
      "ets_Float2DAlt ets_FloatRect::alt( const ets_FloatRect& rectA, ets_AltType altTypeA ) "
      "const: altType '%s' is not handled",
      name.cStr());
}

// Only the two corners are mapped, so a map that rotates or mirrors can leave them crossed;
// nothing reorders them.
ets_FloatRect& ets_FloatRect::transform(const ets_Float2DAlt& altA) {
  vecMinE = altA * vecMinE;
  vecMaxE = altA * vecMaxE;
  return *this;
}

ets_FloatRect& ets_FloatRect::rescale(const ets_FloatRect& srcA, const ets_IntRect& frameA,
                                      int32 widthA, int32 heightA) {
  // Example: frame (100,50)-(300,150), grid 50 x 25: point (200,100) maps to (25,12.5). No
  // empty-frame check runs in this float version.
  auto corner = [&](const ets_Float2DVec& pA) {
    float dx = pA.xE - static_cast<float>(frameA.vecMinE.xE);
    float dy = pA.yE - static_cast<float>(frameA.vecMinE.yE);
    return ets_Float2DVec(
        static_cast<float>(static_cast<double>(dx) * widthA / static_cast<double>(widthOf(frameA))),
        static_cast<float>(static_cast<double>(dy) * heightA /
                           static_cast<double>(heightOf(frameA))));
  };
  return init(corner(srcA.vecMinE), corner(srcA.vecMaxE));
}

ets_FloatRect& ets_FloatRect::invRescale(const ets_FloatRect& srcA, const ets_IntRect& frameA,
                                         int32 widthA, int32 heightA) {
  auto corner = [&](const ets_Float2DVec& pA) {
    // Inverse of rescale: (25,12.5) in that grid returns to (200,100).
    float x = static_cast<float>(static_cast<double>(widthOf(frameA)) * pA.xE / widthA);
    float y = static_cast<float>(static_cast<double>(heightOf(frameA)) * pA.yE / heightA);
    return ets_Float2DVec(x + static_cast<float>(frameA.vecMinE.xE),
                          y + static_cast<float>(frameA.vecMinE.yE));
  };
  return init(corner(srcA.vecMinE), corner(srcA.vecMaxE));
}

// ---------------------------------------------------------------------------
// ets_IntRect

ets_IntRect::ets_IntRect(const ets_IntRect& rectA)
    : ert_RefCounter(), ebs_Object(rectA), vecMinE(rectA.vecMinE), vecMaxE(rectA.vecMaxE) {}

ets_IntRect::ets_IntRect(const ets_FloatRect& rectA) { *this = rectA; }

ets_IntRect::ets_IntRect(const ebs_Object& objectA) { *this = objectA; }

ets_IntRect::ets_IntRect(const ets_Int2DVec& centreA, int32 widthA, int32 heightA) {
  init(centreA, widthA, heightA);
}

ets_IntRect& ets_IntRect::init(int32 xMinA, int32 yMinA, int32 xMaxA, int32 yMaxA) {
  vecMinE = ets_Int2DVec(xMinA, yMinA);
  vecMaxE = ets_Int2DVec(xMaxA, yMaxA);
  return *this;
}

ets_IntRect& ets_IntRect::init(const ets_Int2DVec& vecMinA, const ets_Int2DVec& vecMaxA) {
  vecMinE = vecMinA;
  vecMaxE = vecMaxA;
  return *this;
}

ets_IntRect& ets_IntRect::init(const ets_Int2DVec& centreA, int32 widthA, int32 heightA) {
  // The half-width is floored by the shift. Example: centre (10,10), width 5, height 4 give
  // (8,8)-(13,12), so an odd width puts the extra pixel on the maximum side. Each corner is
  // clamped to the int32 range.
  int64 xMin = static_cast<int64>(centreA.xE) - (widthA >> 1);
  int64 yMin = static_cast<int64>(centreA.yE) - (heightA >> 1);
  return init(ets_clampToInt32(xMin), ets_clampToInt32(yMin), ets_clampToInt32(xMin + widthA),
              ets_clampToInt32(yMin + heightA));
}

ets_IntRect& ets_IntRect::operator=(const ets_IntRect& rectA) {
  vecMinE = rectA.vecMinE;
  vecMaxE = rectA.vecMaxE;
  return *this;
}

ets_IntRect& ets_IntRect::operator=(const ets_FloatRect& rectA) {
  return init(ets_Int2DVec(rectA.vecMinE), ets_Int2DVec(rectA.vecMaxE));
}

ebs_Object& ets_IntRect::operator=(const ebs_Object& objectA) {
  // Only two classes are tested; unlike the float rectangle, the wrapper ets_FloatRectObj is not
  // accepted.
  if (const ets_IntRect* rect = ebs_objectAs<ets_IntRect>(objectA, intRectRow())) {
    return *this = *rect;
  }
  if (const ets_FloatRect* rect = ebs_objectAs<ets_FloatRect>(objectA, floatRectRow())) {
    return *this = *rect;
  }
  ebs_refuseConversion("ebs_Object& ets_IntRect::operator=( const ebs_Object& objectA ) ",
                       objectA.pid(), intRectRow());
}

// Lets the caller pick the float conversion rule; both corners use the same one.
ets_IntRect& ets_IntRect::import(const ets_FloatRect& rectA, ebs_FloatConvType convTypeA) {
  ets_Int2DVec low;
  ets_Int2DVec high;
  low.import(rectA.vecMinE, convTypeA);
  high.import(rectA.vecMaxE, convTypeA);
  return init(low, high);
}

const ebs_ClassId& ets_IntRect::pid() const { return intRectRow(); }

esm_OutStream& ets_IntRect::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  return writeData(outA);
}

esm_InStream& ets_IntRect::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  return readData(inA);
}

esm_OutStream& ets_IntRect::writeData(esm_OutStream& outA) const {
  writeCorners(outA, vecMinE, vecMaxE);
  return outA;
}

esm_InStream& ets_IntRect::readData(esm_InStream& inA) {
  readCorners(inA, vecMinE, vecMaxE);
  return inA;
}

ets_IntRect& ets_IntRect::operator+=(const ets_Int2DVec& vecA) {
  vecMinE += vecA;
  vecMaxE += vecA;
  return *this;
}

ets_IntRect ets_IntRect::operator+(const ets_Int2DVec& vecA) const {
  ets_IntRect result(*this);
  return result += vecA;
}

// Shifts both corners of a copy back by vecA.
ets_IntRect ets_IntRect::operator-(const ets_Int2DVec& vecA) const {
  ets_IntRect result(*this);
  result.vecMinE -= vecA;
  result.vecMaxE -= vecA;
  return result;
}

ets_IntRect& ets_IntRect::operator+=(int32 distanceA) {
  vecMinE -= ets_Int2DVec(distanceA, distanceA);
  vecMaxE += ets_Int2DVec(distanceA, distanceA);
  collapseOntoMax(vecMinE, vecMaxE);
  return *this;
}

ets_IntRect& ets_IntRect::operator-=(int32 distanceA) {
  vecMinE += ets_Int2DVec(distanceA, distanceA);
  vecMaxE -= ets_Int2DVec(distanceA, distanceA);
  collapseOntoMax(vecMinE, vecMaxE);
  return *this;
}

ets_IntRect& ets_IntRect::operator*=(float factorA) {
  // The centre sum runs in 64 bits, and the shift floors it. Example: (0,0)-(5,3) times 2 has
  // centre (2,1). x offsets -2 and 3 become -4 and 6, y offsets -1 and 2 become -2 and 4, giving
  // (-2,-1)-(8,5).
  int64 cx = (static_cast<int64>(vecMinE.xE) + vecMaxE.xE) >> 1;
  int64 cy = (static_cast<int64>(vecMinE.yE) + vecMaxE.yE) >> 1;
  auto scaled = [&](int32 valueA, int64 centreA) {
    float d = static_cast<float>(valueA - centreA);
    return ets_clampToInt32(centreA + ebs_truncToInt64(d * factorA));
  };
  return init(scaled(vecMinE.xE, cx), scaled(vecMinE.yE, cy), scaled(vecMaxE.xE, cx),
              scaled(vecMaxE.yE, cy));
}

ets_IntRect ets_IntRect::operator*(float factorA) const {
  ets_IntRect result(*this);
  return result *= factorA;
}

bool ets_IntRect::operator==(const ets_IntRect& rectA) const {
  return vecMinE == rectA.vecMinE && vecMaxE == rectA.vecMaxE;
}

bool ets_IntRect::contains(int32 xA, int32 yA) const {
  return vecMinE.xE <= xA && xA < vecMaxE.xE && vecMinE.yE <= yA && yA < vecMaxE.yE;
}

bool ets_IntRect::contains(int32 x0A, int32 y0A, int32 x1A, int32 y1A) const {
  // (x1,y1) is an exclusive corner too, so it may equal the maximum; the order of x0 and x1 is not
  // checked.
  return vecMinE.xE <= x0A && vecMinE.yE <= y0A && x1A <= vecMaxE.xE && y1A <= vecMaxE.yE;
}

bool ets_IntRect::intersects(const ets_IntRect& rectA) const {
  // Strict comparison: (0,0)-(5,5) and (5,0)-(9,5) give 5 < 5 on x, so they do not intersect.
  return larger(vecMinE.xE, rectA.vecMinE.xE) < smaller(vecMaxE.xE, rectA.vecMaxE.xE) &&
         larger(vecMinE.yE, rectA.vecMinE.yE) < smaller(vecMaxE.yE, rectA.vecMaxE.yE);
}

ets_IntRect& ets_IntRect::intersection(const ets_IntRect& rectAA, const ets_IntRect& rectBA) {
  intersect(vecMinE, vecMaxE, rectAA.vecMinE, rectAA.vecMaxE, rectBA.vecMinE, rectBA.vecMaxE);
  return *this;
}

ets_IntRect ets_IntRect::intersection(const ets_IntRect& rectA) const {
  ets_IntRect result;
  return result.intersection(*this, rectA);
}

ets_IntRect& ets_IntRect::boundary(const ets_IntRect& rectAA, const ets_IntRect& rectBA) {
  bound(vecMinE, vecMaxE, rectAA.vecMinE, rectAA.vecMaxE, rectBA.vecMinE, rectBA.vecMaxE);
  return *this;
}

ets_IntRect& ets_IntRect::boundary(const ets_Int2DVec& vecAA, const ets_Int2DVec& vecBA) {
  // Example: points (3,7) and (9,2) give (3,2)-(9,7), and the half-open contains() then excludes
  // the point (9,7).
  bound(vecMinE, vecMaxE, vecAA, vecAA, vecBA, vecBA);
  return *this;
}

ets_IntRect& ets_IntRect::boundary(const ets_IntRect& rectA, const ets_Int2DVec& vecA) {
  bound(vecMinE, vecMaxE, rectA.vecMinE, rectA.vecMaxE, vecA, vecA);
  return *this;
}

ets_IntRect& ets_IntRect::rescale(const ets_IntRect& srcA, const ets_IntRect& frameA, int32 widthA,
                                  int32 heightA) {
  // Runs before the lambda, because the corner formula divides by the frame's width and height.
  checkRectSection(frameA, widthA, heightA,
                   "ets_IntRect& ets_IntRect::rescale( const ets_IntRect& srcA, const ets_IntRect& "
                   "frameA, int32 widthA, int32 heightA )");
  auto corner = [&](const ets_Int2DVec& pA) {
    int64 dx = static_cast<int64>(pA.xE) - frameA.vecMinE.xE;
    int64 dy = static_cast<int64>(pA.yE) - frameA.vecMinE.yE;
    // Example: frame (0,0)-(640,480), grid 320 x 240: corner (100,50) maps to (50,25); fractional
    // results go through ebs_truncToInt32.
    return ets_Int2DVec(
        ebs_truncToInt32(static_cast<double>(dx) * widthA / static_cast<double>(widthOf(frameA))),
        ebs_truncToInt32(static_cast<double>(dy) * heightA / static_cast<double>(heightOf(frameA))));
  };
  return init(corner(srcA.vecMinE), corner(srcA.vecMaxE));
}

ets_IntRect& ets_IntRect::invRescale(const ets_IntRect& srcA, const ets_IntRect& frameA,
                                     int32 widthA, int32 heightA) {
  checkRectSection(
      frameA, widthA, heightA,
      "ets_IntRect& ets_IntRect::invRescale( const ets_IntRect& srcA, const ets_IntRect& "
      "frameA, int32 widthA, int32 heightA )");
  auto corner = [&](const ets_Int2DVec& pA) {
    // Example: in that frame and grid, (50,25) maps back to (100,50); adding the frame origin is
    // clamped to int32.
    int32 x = ebs_truncToInt32(static_cast<double>(widthOf(frameA)) * pA.xE / widthA);
    int32 y = ebs_truncToInt32(static_cast<double>(heightOf(frameA)) * pA.yE / heightA);
    return ets_Int2DVec(ets_clampToInt32(static_cast<int64>(x) + frameA.vecMinE.xE),
                        ets_clampToInt32(static_cast<int64>(y) + frameA.vecMinE.yE));
  };
  return init(corner(srcA.vecMinE), corner(srcA.vecMaxE));
}

// ---------------------------------------------------------------------------
// Free functions, ets_IntRectSize, ets_FloatRectObj

bool ets_zero(const ets_FloatRect& rectA) {
  // Equality only: a crossed axis does not count as zero.
  return rectA.vecMinE.xE == rectA.vecMaxE.xE || rectA.vecMinE.yE == rectA.vecMaxE.yE;
}

bool ets_zero(const ets_IntRect& rectA) {
  return rectA.vecMinE.xE == rectA.vecMaxE.xE || rectA.vecMinE.yE == rectA.vecMaxE.yE;
}

void ets_setZero(ets_FloatRect& rectA) { rectA.init(0, 0, 0, 0); }

void ets_setZero(ets_IntRect& rectA) { rectA.init(0, 0, 0, 0); }

// Adds in place and returns the left operand, so a + b changes a.
ets_IntRectSize& ets_IntRectSize::operator+(const ets_IntRectSize& sizeA) {
  widthE += sizeA.widthE;
  heightE += sizeA.heightE;
  return *this;
}

esm_OutStream& ets_IntRectSize::write(esm_OutStream& outA) const {
  // The reader checks these labels in the same order, and the field order must match.
  if (outA.ascii()) outA.write("width =  ");
  outA.write(widthE);
  if (outA.ascii()) outA.write(" height = ");
  outA.write(heightE);
  if (outA.ascii()) outA.write(' ');
  return outA;
}

esm_InStream& ets_IntRectSize::read(esm_InStream& inA) {
  if (inA.ascii()) inA.check("width =");
  inA.read(widthE);
  if (inA.ascii()) inA.check("height =");
  inA.read(heightE);
  return inA;
}

// Both file forms delegate to the shared value-file helpers with this object.
void ets_IntRectSize::write(const char* fileA, esm_IOType ioTypeA) const {
  ebs_writeValueFile(*this, fileA, ioTypeA);
}

void ets_IntRectSize::read(const char* fileA) { ebs_readValueFile(*this, fileA); }

// Copies the rectangle only, not the ebs_Object base part.
ets_FloatRectObj& ets_FloatRectObj::operator=(const ets_FloatRectObj& objA) {
  rectE = objA.rectE;
  return *this;
}

ebs_Object& ets_FloatRectObj::operator=(const ebs_Object& objectA) {
  // Accepts only its own class registry row.
  return ebs_assignAs(*this, objectA, rectObjRow(),
                      "ebs_Object& ets_FloatRectObj::operator=( const ebs_Object& objectA ) ");
}

const ebs_ClassId& ets_FloatRectObj::pid() const { return rectObjRow(); }

// The wrapper's header is followed by the rectangle's full write(), header included, so read() has
// to consume both headers.
esm_OutStream& ets_FloatRectObj::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  return rectE.write(outA);
}

esm_InStream& ets_FloatRectObj::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  return rectE.read(inA);
}
