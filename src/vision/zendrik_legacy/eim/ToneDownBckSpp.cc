/*
 * Tones down the background around a polygon, an image frame or a rectangle by blending pixels
 * toward an average gray. The blend weight falls by the tone decrease factor for each pixel of
 * distance. The factor and the averaging choice are stored in a versioned record. Every form first
 * copies the source into the destination, then edits the destination through a TonePlane, which
 * reads and writes gray byte or float pixels as doubles. The polygon form orients the vertices,
 * takes the average, then fills one ToneTrapezoid per edge row by row with a geometric weight. The
 * frame and rectangle forms sample a RingAverage and blend bands that weaken outward.
 */
#include "vision/zendrik_legacy/eim/ToneDownBckSpp.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/ebs/Version.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/PixelImage.h"
#include "vision/zendrik_legacy/ets/Line.h"

namespace {

constexpr int32 kToneDownVersion = 100;
// ln 0.1: the weight at which the background is sampled.
constexpr double kLogResidual = -2.3025850929940455;
// The geometric tolerance of the trapezoids, in pixels.
constexpr double kTolerance = 0.1;
// sqrt 2 / 2: ringDistance multiplies by it to divide the distance by sqrt 2.
constexpr double kHalfSqrt2 = 0.7071067811865476;

const ebs_ClassId& toneDownRow() { return eim_classIdArrG[0x19]; }

// The factor must lie strictly inside (0, 1). Then log f is negative, so kLogResidual / log f is a
// positive distance (f = 0.8 gives about 10.3 pixels), and weights shrink as distance grows.
bool validFactor(double factorA) { return factorA > 0.0 && factorA < 1.0; }

// A gray or float image's pixels as doubles (indexes y x width + x); a
// byte result is truncated and held to 0..255.
class TonePlane {
 public:
  TonePlane() {}
  // Byte and float images bind their storage. Any other type leaves both pointers null, so valid()
  // is false.
  explicit TonePlane(const eim_Image& imageA) {
    if (imageA.imageType() == eim_BYTE_IMAGE) {
      bind(eim_storageOf<uint8>(imageA), bytesE);
    } else if (imageA.imageType() == eim_FLOAT_IMAGE) {
      bind(eim_storageOf<float>(imageA), floatsE);
    }
  }
  // Wraps the vector's data without copying, so the vector must outlive the plane.
  explicit TonePlane(const std::vector<float>& valuesA, int32 widthA, int32 heightA)
      : floatsE(const_cast<float*>(valuesA.data())), widthE(widthA), heightE(heightA) {}

  bool valid() const { return bytesE != nullptr || floatsE != nullptr; }
  int32 width() const { return widthE; }
  int32 height() const { return heightE; }
  // There is no bounds check: callers must keep x and y inside width x height.
  double at(int64 xA, int64 yA) const {
    const int64 i = yA * widthE + xA;
    return bytesE != nullptr ? bytesE[i] : floatsE[i];
  }
  // The pixel becomes valueA weighted by weightA and the average by the
  // rest.
  void blend(int64 xA, int64 yA, double valueA, double weightA, double averageA) const {
    // Worked example: value 200, weight 0.25 and average 100 give 125. Weight 1 keeps the value
    // and weight 0 gives the average.
    const double value = valueA * weightA + (1.0 - weightA) * averageA;
    const int64 i = yA * widthE + xA;
    if (bytesE != nullptr) {
      // The value is truncated, then held to 0..255: 255.9 gives 255 and -3.2 gives 0.
      const int32 v = ebs_truncToInt32(value);
      bytesE[i] = static_cast<uint8>(v < 0 ? 0 : (v > 255 ? 255 : v));
    } else {
      floatsE[i] = static_cast<float>(value);
    }
  }
  // In place.
  void blend(int64 xA, int64 yA, double weightA, double averageA) const {
    blend(xA, yA, at(xA, yA), weightA, averageA);
  }
  // A float copy of the pixels, used when the source's own pixels cannot be read as a plane.
  std::vector<float> values() const {
    std::vector<float> result(static_cast<size_t>(widthE) * heightE);
    for (int32 y = 0; y < heightE; ++y) {
      for (int32 x = 0; x < widthE; ++x) {
        result[static_cast<size_t>(y) * widthE + x] = static_cast<float>(at(x, y));
      }
    }
    return result;
  }

 private:
  template <class T>
  void bind(const eim_TmplImage<T>* storageA, T*& targetA) {
    // A null storage leaves the plane invalid.
    if (storageA == nullptr) return;
    targetA = const_cast<T*>(storageA->arrPtr());
    widthE = storageA->widthE;
    heightE = storageA->heightE;
  }

  uint8* bytesE = nullptr;
  float* floatsE = nullptr;
  int32 widthE = 0;
  int32 heightE = 0;
};

// The plane of a gray or float image of widthA x heightA, or the error
// formatA (with the name of the image's type for its %s).
TonePlane checkedPlane(const eim_Image& imageA, int32 widthA, int32 heightA, const char* formatA) {
  // Checks both the pixel type and the size against the source.
  TonePlane plane(imageA);
  if (!plane.valid()) {
    ebs_String name = ebs_string(imageA.imageType());
    throw ert_Error(formatA, name.cStr());
  }
  if (plane.width() != widthA || plane.height() != heightA) {
    throw ert_Error("%s: the image is %i x %i, its source %i x %i", "eim_ToneDownBckSpp::suppress",
                    plane.width(), plane.height(), widthA, heightA);
  }
  return plane;
}

// The vertices so that every edge's left normal points away from the
// polygon: kept when the cross-product sum is negative, else reversed. The
// sum is taken in double: exact for any outline within an image, and free
// of overflow for vertices anywhere in the int32 range.
std::vector<ets_Double2DVec> orientedVertices(const ets_IntPolygon& polygonA) {
  // Example: the square (0,0), (10,0), (10,10), (0,10) sums to 200, so it is reversed. The edge
  // from (0,10) to (10,10) then has the left normal (0,10), which points away from the square. An
  // empty polygon gives no vertices.
  const int32 n = polygonA.size();
  double sum = 0.0;
  for (int32 i = 0; i < n; ++i) {
    const ets_Int2DVec& a = polygonA[i];
    const ets_Int2DVec& b = polygonA[(i + 1) % n];
    sum += static_cast<double>(a.xE) * b.yE - static_cast<double>(a.yE) * b.xE;
  }
  std::vector<ets_Double2DVec> result;
  for (int32 i = 0; i < n; ++i) {
    const ets_Int2DVec& v = polygonA[sum < 0 ? i : n - 1 - i];
    result.emplace_back(v.xE, v.yE);
  }
  return result;
}

// Turns (x, y) into (-y, x), the left normal: (1, 0) gives (0, 1).
ets_Double2DVec perpendicular(const ets_Double2DVec& vA) { return ets_Double2DVec(-vA.yE, vA.xE); }

// The region outside one polygon edge that the edge tones down: bounded by
// the image, the edge's line (the base line) and the rays from its two
// vertices that bisect the outward normals of the edges meeting there.
class ToneTrapezoid {
 public:
  // The border lines are stored as a point and a direction; the right and bottom lines pass
  // through the last column and the last row.
  ToneTrapezoid(int32 widthA, int32 heightA) : widthE(widthA), heightE(heightA) {
    const double right = widthA - 1;
    const double bottom = heightA - 1;
    bordersE[0].create(ets_Double2DVec(0, 0), ets_Double2DVec(1, 0));
    bordersE[1].create(ets_Double2DVec(0, 0), ets_Double2DVec(0, 1));
    bordersE[2].create(ets_Double2DVec(0, bottom), ets_Double2DVec(1, 0));
    bordersE[3].create(ets_Double2DVec(right, 0), ets_Double2DVec(0, 1));
  }

  // The trapezoid of the edge from vertex i to vertex i + 1; false unless
  // two of its lines meet the image border.
  bool build(const std::vector<ets_Double2DVec>& verticesA, int32 iA) {
    const int32 n = static_cast<int32>(verticesA.size());
    // Neighbours wrap around modulo n, so the first and last edges use the vertices at the other
    // end of the list.
    const ets_Double2DVec& before = verticesA[(iA + n - 1) % n];
    firstE = verticesA[iA];
    secondE = verticesA[(iA + 1) % n];
    const ets_Double2DVec& after = verticesA[(iA + 2) % n];
    const ets_Double2DVec edge = secondE - firstE;
    lengthE = edge.norm();
    // A vertex repeated gives no edge.
    if (lengthE == 0.0) return false;
    unitE = ets_Double2DVec(edge.xE / lengthE, edge.yE / lengthE);
    const ets_Double2DVec incoming = normalize(firstE - before);
    const ets_Double2DVec outgoing = normalize(after - secondE);
    // The lines are tried in the order start ray, base line, end ray. kindsE records 1, 2 or 3 for
    // the line each border point lies on.
    linesE[0].create(firstE, perpendicular(incoming + unitE));
    linesE[1].create(firstE, unitE);
    linesE[2].create(secondE, perpendicular(unitE + outgoing));
    int32 count = 0;
    for (int32 k = 0; k < 3 && count < 2; ++k) {
      for (const ets_Line& border : bordersE) {
        const double t = linesE[k].intersection(border);
        // The base line counts only strictly between its two vertices. The rays count only forward
        // from their vertex, and only where they meet the border.
        const bool along =
            k == 1 ? t > 0.0 && t < lengthE : t >= 0.0 && t < ets_LINE_NO_INTERSECTION;
        if (!along) continue;
        const ets_Double2DVec p = linesE[k].point(t);
        const double x = std::trunc(p.xE);
        const double y = std::trunc(p.yE);
        // Truncation decides what is inside: x = -0.5 truncates to 0 and is kept, while x = width
        // is not.
        if (x < 0.0 || x >= widthE || y < 0.0 || y >= heightE) continue;
        pointsE[count] = p;
        kindsE[count] = k + 1;
        ++count;
        // Each line gives at most one border point.
        break;
      }
    }
    // An edge whose lines meet the border fewer than two times tones nothing.
    return count == 2;
  }

  // The rows the trapezoid covers, within the image.
  void rows(int32& firstA, int32& lastA) const {
    double low = std::trunc(std::min(pointsE[0].yE, pointsE[1].yE));
    double high = std::trunc(std::max(pointsE[0].yE, pointsE[1].yE));
    auto include = [&](double yA) {
      low = std::min(low, yA);
      high = std::max(high, yA);
    };
    // A vertex row is added where the region turns at that vertex: the start vertex when the first
    // point lies on the start ray, and the end vertex when the second point lies on the end ray.
    if (kindsE[0] == 1 && kindsE[1] >= 2) include(firstE.yE);
    if (kindsE[1] == 3) include(secondE.yE);
    const double right = widthE - 1;
    // When the points run from the left border to the right one, the region extends to the last
    // row; in the reverse order it extends to row 0.
    if (pointsE[0].xE < kTolerance && pointsE[1].xE > right - kTolerance) {
      high = heightE - 1;
    } else if (pointsE[1].xE < kTolerance && pointsE[0].xE > right - kTolerance) {
      low = 0.0;
    }
    firstA = static_cast<int32>(std::max(low, 0.0));
    lastA = static_cast<int32>(std::min(high, static_cast<double>(heightE - 1)));
  }

  // The columns of row y inside the trapezoid, within the image.
  void columns(int32 yA, int32& firstA, int32& lastA) const {
    ets_Line row;
    row.create(ets_Double2DVec(0, yA), ets_Double2DVec(1, 0));
    double low = 0.0;
    double high = widthE - 1;
    // Where a line crosses the row, it bounds the row from the side it faces.
    auto bound = [&](const ets_Line& lineA, bool upperWhenA) {
      // Takes the x where the line meets row y. If upperWhenA is true, that x becomes the row's
      // right limit; otherwise it becomes the left limit.
      const double x = lineA.point(lineA.intersection(row)).xE;
      if (upperWhenA) {
        high = std::min(high, x);
      } else {
        low = std::max(low, x);
      }
    };
    const double startT = linesE[0].intersection(row);
    // A ray bounds the row only when it gave the matching border point. Each line counts only
    // where it crosses the row within its extent, allowing kTolerance of slack. The sign of the
    // direction's y picks the side of the row it bounds.
    if (kindsE[0] == 1 && startT < ets_LINE_NO_INTERSECTION && startT >= -kTolerance) {
      bound(linesE[0], linesE[0].directionE.yE < 0.0);
    }
    const double baseT = linesE[1].intersection(row);
    if (kindsE[0] <= 2 && kindsE[1] >= 2 && baseT >= -kTolerance && baseT <= lengthE + kTolerance) {
      bound(linesE[1], linesE[1].directionE.yE > 0.0);
    }
    const double endT = linesE[2].intersection(row);
    if (kindsE[1] == 3 && endT < ets_LINE_NO_INTERSECTION && endT >= -kTolerance) {
      bound(linesE[2], linesE[2].directionE.yE > 0.0);
    }
    const double right = widthE - 1;
    firstA = static_cast<int32>(std::min(std::max(std::trunc(low), 0.0), right));
    lastA = static_cast<int32>(std::min(std::max(std::trunc(high), 0.0), right));
  }

  // The signed distance of (x, y) from the edge's line, positive away from
  // the polygon.
  double distanceToBase(double xA, double yA) const {
    // Dot product with the left normal. For the edge from (0,10) to (10,10), the point (5,13) is 3
    // outside and (5,8) is -2 inside.
    return (ets_Double2DVec(xA, yA) - firstE) * perpendicular(unitE);
  }

 private:
  int32 widthE;
  int32 heightE;
  ets_Line bordersE[4];  // top, left, bottom, right
  ets_Double2DVec firstE;
  ets_Double2DVec secondE;
  ets_Double2DVec unitE;
  double lengthE = 0.0;
  ets_Line linesE[3];  // start ray, base line, end ray
  ets_Double2DVec pointsE[2];
  int32 kindsE[2] = {0, 0};
};

// The average of the pixels of the rows and columns a loop visits.
class RingAverage {
 public:
  // Keeps a reference, so the plane must outlive the average.
  explicit RingAverage(const TonePlane& planeA) : planeE(planeA) {}
  void row(int64 yA, int64 fromA, int64 toA) {
    for (int64 x = fromA; x <= toA; ++x) add(x, yA);
  }
  void column(int64 xA, int64 fromA, int64 toA) {
    for (int64 y = fromA; y <= toA; ++y) add(xA, y);
  }
  int64 count() const { return countE; }
  // The mean of the pixels added; the image mean (0 for an empty image)
  // when there are none.
  double mean() const {
    // When the ring held no pixel, the mean of the whole image is used instead.
    if (countE > 0) return sumE / static_cast<double>(countE);
    const int64 pixels = int64{planeE.width()} * planeE.height();
    if (pixels == 0) return 0.0;
    double sum = 0.0;
    for (int32 y = 0; y < planeE.height(); ++y) {
      for (int32 x = 0; x < planeE.width(); ++x) sum += planeE.at(x, y);
    }
    return sum / static_cast<double>(pixels);
  }

 private:
  void add(int64 xA, int64 yA) {
    sumE += planeE.at(xA, yA);
    ++countE;
  }

  const TonePlane& planeE;
  double sumE = 0.0;
  int64 countE = 0;
};

// The start of the frame and rectangle forms: the destination receives the
// source (unless it is the source); false when nothing is to be blended.
bool received(const eim_Image& srcA, eim_Image& dstA, int64 bandA) {
  // Assignment copies the source, so an empty image or a zero band leaves just a plain copy.
  if (&dstA != &srcA) dstA = srcA;
  return bandA > 0 && srcA.size() > 0;
}

// The distance of the ring the frame and rectangle forms sample their
// average on: where the weight has fallen to 0.1, over sqrt 2, held to
// 0 .. limitA and truncated.
int64 ringDistance(double factorA, int64 limitA) {
  // Worked example: f = 0.8 gives 10.32 x 0.7071 = 7.30, truncated to 7; with limitA 5 the result
  // is 5.
  const double distance = kLogResidual / std::log(factorA) * kHalfSqrt2;
  return static_cast<int64>(std::min(std::max(distance, 0.0), static_cast<double>(limitA)));
}

}  // namespace

// ---------------------------------------------------------------------------
// Parameters and record

eim_ToneDownBckSpp::eim_ToneDownBckSpp()
    : toneDecFactorE(0.8), pixelAvgTypeE(eim_PixelAvgBackground) {}

eim_ToneDownBckSpp::eim_ToneDownBckSpp(const eim_ToneDownBckSpp& supprA)
    : ert_RefCounter(),
      eim_BackgrSuppr(supprA),
      toneDecFactorE(supprA.toneDecFactorE),
      pixelAvgTypeE(supprA.pixelAvgTypeE) {}

eim_ToneDownBckSpp& eim_ToneDownBckSpp::operator=(const eim_ToneDownBckSpp& supprA) {
  eim_BackgrSuppr::operator=(supprA);
  toneDecFactorE = supprA.toneDecFactorE;
  pixelAvgTypeE = supprA.pixelAvgTypeE;
  return *this;
}

ebs_Object& eim_ToneDownBckSpp::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, toneDownRow(),
                      "ebs_Object& eim_ToneDownBckSpp::operator=( const ebs_Object& objectA ) ");
}

const ebs_ClassId& eim_ToneDownBckSpp::pid() const { return toneDownRow(); }

// A factor out of range, such as 0 or 1, throws and keeps the old factor.
void eim_ToneDownBckSpp::toneDecFactor(double factorA) {
  if (!validFactor(factorA)) {
    throw ert_RangeError(
        "void eim_ToneDownBckSpp::toneDecFactor( double factorA ): factor %g is outside (0, 1)",
        factorA);
  }
  toneDecFactorE = factorA;
}

esm_OutStream& eim_ToneDownBckSpp::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_Version(kToneDownVersion).write(outA);
  // ASCII output writes labelled lines; binary output writes the factor, then the type as an
  // int32. read expects the same layout.
  if (outA.ascii()) {
    outA.write("tone decrease factor per pixel = ");
    outA.write(toneDecFactorE);
    outA.write("\npixel average type = ");
    outA << pixelAvgTypeE;
    outA.write('\n');
  } else {
    outA.write(toneDecFactorE);
    outA.write(static_cast<int32>(pixelAvgTypeE));
  }
  return outA;
}

esm_InStream& eim_ToneDownBckSpp::read(esm_InStream& inA) {
  const char* function = "esm_InStream& eim_ToneDownBckSpp::read( esm_InStream& inA )";
  ebs_ClassId header;
  header.peek(inA);
  // A record that does not start with this class id is not read: only a warning is given, and the
  // parameters stay as they are.
  if (!header.is(toneDownRow())) {
    ert_warning("%s: old format detected", function);
    return inA;
  }
  ebs_Object::read(inA);
  ebs_Version version(inA, ebs_Version(kToneDownVersion), toneDownRow());
  // Values are parsed into locals and stored only after every check.
  double factor = 0.0;
  eim_PixelAvgType type = eim_PixelAvgBackground;
  if (inA.ascii()) {
    inA.check("tone decrease factor per pixel =");
    inA.read(factor);
    inA.check("pixel average type =");
    inA >> type;
  } else {
    int32 raw = 0;
    inA.read(factor);
    inA.read(raw);
    // In binary form, only the two known averaging types are accepted.
    if (raw != eim_PixelAvgBackground && raw != eim_PixelAvgNodes) {
      inA.parseError("%s: undefined pixel average type %i", function, raw);
    }
    type = static_cast<eim_PixelAvgType>(raw);
  }
  if (!validFactor(factor)) {
    inA.parseError("%s: tone decrease factor %g is outside (0, 1)", function, factor);
  }
  toneDecFactorE = factor;
  pixelAvgTypeE = type;
  return inA;
}

// ---------------------------------------------------------------------------
// Polygon forms

void eim_ToneDownBckSpp::suppress(eim_Image& imageA, const ets_IntPolygon& polygonA) const {
  // The in-place polygon form accepts byte images only. It works through a separate byte result
  // that is assigned back.
  if (imageA.imageType() != eim_BYTE_IMAGE) {
    ebs_String name = ebs_string(imageA.imageType());
    throw ert_Error(
        "eim_ToneDownBckSpp::suppress( eim_Image&, const ets_IntPolygon& ): image type \"%s\" not "
        "supported",
        name.cStr());
  }
  eim_ByteImage result;
  suppress(imageA, polygonA, result);
  imageA = result;
}

void eim_ToneDownBckSpp::suppress(const eim_Image& srcImageA, const ets_IntPolygon& polygonA,
                                  eim_Image& dstImageA) const {
  // When source and destination are the same object, the in-place form runs, with its byte-only
  // rule.
  if (&dstImageA == &srcImageA) {
    suppress(dstImageA, polygonA);
    return;
  }
  const int32 w = srcImageA.width();
  const int32 h = srcImageA.height();
  const std::vector<ets_Double2DVec> vertices = orientedVertices(polygonA);
  const int32 n = static_cast<int32>(vertices.size());
  // The destination starts as a copy of the source; an empty image or an empty polygon leaves just
  // that copy.
  dstImageA = srcImageA;
  if (srcImageA.size() == 0 || n == 0) return;

  // The average gray, sampled from the destination.
  double average = 0.0;
  switch (pixelAvgTypeE) {
    case eim_PixelAvgBackground: {
      const TonePlane plane =
          checkedPlane(dstImageA, w, h,
                       "eim_ToneDownBckSpp::computeAvgBackgroundGrayValue( const eim_Image&, const "
                       "ets_IntPolygon& ): image type \"%s\" not supported");
      // Background sampling reads one pixel per vertex. The pixel lies ln 0.1 / ln f along the
      // outward normal of the edge ending at that vertex, clamped into the image; f = 0.8 samples
      // about 10.3 pixels out.
      const double distance = kLogResidual / std::log(toneDecFactorE);
      double sum = 0.0;
      for (int32 i = 0; i < n; ++i) {
        ets_Double2DVec normal = perpendicular(vertices[i] - vertices[(i + n - 1) % n]);
        normal.normalize();
        const double x = vertices[i].xE + distance * normal.xE;
        const double y = vertices[i].yE + distance * normal.yE;
        sum += plane.at(static_cast<int64>(x < 0.0 ? 0.0 : (x >= w ? w - 1 : x)),
                        static_cast<int64>(y < 0.0 ? 0.0 : (y >= h ? h - 1 : y)));
      }
      average = sum / n;
      break;
    }
    case eim_PixelAvgNodes: {
      const TonePlane plane = checkedPlane(
          dstImageA, w, h,
          "eim_ToneDownBckSpp::compAvgNodesGrayValue( const eim_Image&, const ets_IntPolygon& ): "
          "image type \"%s\" not supported");
      double sum = 0.0;
      int32 count = 0;
      for (const ets_Double2DVec& v : vertices) {
        // Node sampling counts only vertices inside the image; with none inside, the average is 0.
        if (v.xE >= 0 && v.xE < w && v.yE >= 0 && v.yE < h) {
          sum += plane.at(static_cast<int64>(v.xE), static_cast<int64>(v.yE));
          ++count;
        }
      }
      average = count > 0 ? sum / count : 0.0;
      break;
    }
  }

  const TonePlane out = checkedPlane(
      dstImageA, w, h,
      "eim_ToneDownBckSpp::suppress( const eim_Image& srcImageA, const ets_IntPolygon& polygonA, "
      "eim_Image& dstImageA ): image type \"%s\" not supported");
  // Values come from the source; one of another type is read as the
  // destination received it.
  std::vector<float> converted;
  TonePlane source(srcImageA);
  // A source of another type or size is read from the destination's converted pixels; converted
  // keeps them alive for as long as the plane needs them.
  if (!source.valid() || source.width() != w || source.height() != h) {
    converted = out.values();
    source = TonePlane(converted, w, h);
  }
  const double f = toneDecFactorE;
  ToneTrapezoid trapezoid(w, h);
  for (int32 i = 0; i < n; ++i) {
    // Each edge tones its own trapezoid. Where trapezoids overlap, the later edge's blend replaces
    // the earlier one, because values always come from the source.
    if (!trapezoid.build(vertices, i)) continue;
    int32 firstRow = 0;
    int32 lastRow = 0;
    trapezoid.rows(firstRow, lastRow);
    for (int32 y = firstRow; y <= lastRow; ++y) {
      int32 x0 = 0;
      int32 x1 = 0;
      trapezoid.columns(y, x0, x1);
      double d0 = trapezoid.distanceToBase(x0, y);
      const double d1 = trapezoid.distanceToBase(x1, y);
      int32 start = x0;
      // A first column on the inner side of the edge is skipped when the row has more than one
      // column.
      if (d0 < 0.0 && x0 < x1) {
        start = x0 + 1;
        d0 = trapezoid.distanceToBase(start, y);
      }
      // Distance changes linearly along the row, so the weight f^d advances by one factor of
      // f^step per column. Worked example: f = 0.5, d0 = 1 and step 1 give the weights 0.5, 0.25,
      // 0.125.
      const double step = x1 > x0 ? (d1 - d0) / (x1 - x0) : 0.0;
      const double advance = std::pow(f, step);
      double weight = std::pow(f, d0);
      for (int32 x = start; x <= x1; ++x) {
        out.blend(x, y, source.at(x, y), weight, average);
        weight *= advance;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Frame forms

void eim_ToneDownBckSpp::suppress(eim_Image& imageA, int32 widthA) const {
  suppress(imageA, widthA, imageA);
}

void eim_ToneDownBckSpp::suppress(const eim_Image& srcImageA, int32 widthA,
                                  eim_Image& dstImageA) const {
  const int32 w = srcImageA.width();
  const int32 h = srcImageA.height();
  // The band is held to half the smaller side: widthA 10 on a 15 x 30 image gives 7.
  const int32 n = std::min(widthA, std::min(w / 2, h / 2));
  if (!received(srcImageA, dstImageA, n)) return;
  const TonePlane out = checkedPlane(
      dstImageA, w, h,
      "void eim_ToneDownBckSpp::computeAvgBackgroundGrayValue( const eim_Image& imageA, int32 "
      "borderDistanceA ) const: unsupported image type \"%s\"");
  const int32 a = static_cast<int32>(ringDistance(toneDecFactorE, n));
  RingAverage ring(out);
  // The ring lies a pixels in from each border. Its top and bottom rows run from column a to w - a
  // - 2, and its side columns from row a + 1 to h - a - 3.
  ring.row(a, a, w - a - 2);
  ring.row(h - 1 - a, a, w - a - 2);
  ring.column(a, a + 1, h - a - 3);
  ring.column(w - 1 - a, a + 1, h - a - 3);
  const double average = ring.mean();

  const double f = toneDecFactorE;
  const double inward = 1.0 / f;
  // The weight is f^n at the image edge and is divided by f for each ring inward: f = 0.5 and n =
  // 3 give 0.125, 0.25 and 0.5. Pixels further in stay unchanged.
  const double outermost = std::pow(f, n);
  double weight = outermost;
  for (int32 k = 0; k < n; ++k) {
    // Ring k spans columns k to w - 1 - k in both the top and bottom rows, including that ring's
    // corners.
    for (int32 x = k; x <= w - 1 - k; ++x) {
      out.blend(x, k, weight, average);
      out.blend(x, h - 1 - k, weight, average);
    }
    weight *= inward;
  }
  for (int32 y = 0; y < h; ++y) {
    // The band shrinks near the top and bottom so that pixels the row pass already blended are not
    // blended again, since blending in place twice would apply the weight twice. For example, row
    // 1 only gets columns 0 and w - 1.
    const int32 band = std::min(std::min(y, n), h - 1 - y);
    weight = outermost;
    for (int32 k = 0; k < band; ++k) {
      out.blend(k, y, weight, average);
      out.blend(w - 1 - k, y, weight, average);
      weight *= inward;
    }
  }
}

// ---------------------------------------------------------------------------
// Rectangle forms

void eim_ToneDownBckSpp::suppress(eim_Image& imageA, const ets_IntRect& rectA, int32 widthA) const {
  suppress(imageA, rectA, widthA, imageA);
}

void eim_ToneDownBckSpp::suppress(const eim_Image& srcImageA, const ets_IntRect& rectA,
                                  int32 widthA, eim_Image& dstImageA) const {
  const int32 w = srcImageA.width();
  const int32 h = srcImageA.height();
  const int64 x1 = rectA.vecMinE.xE;
  const int64 y1 = rectA.vecMinE.yE;
  const int64 x2 = rectA.vecMaxE.xE;
  const int64 y2 = rectA.vecMaxE.yE;
  // Takes half the rectangle's width and height, floored: the rectangle (10,10)-(50,30) with
  // widthA 20 gives min(20, 20, 10) = 10.
  const int64 d = std::min<int64>(widthA, std::min((x2 - x1) >> 1, (y2 - y1) >> 1));
  if (!received(srcImageA, dstImageA, d)) return;
  const TonePlane out = checkedPlane(
      dstImageA, w, h,
      "void eim_ToneDownBckSpp::computeAvgBackgroundGrayValue( const eim_Image& imageA, const "
      "ets_IntRect& rectA, int32 distanceA ) const: unsupported image type \"%s\"");
  const int64 c = ringDistance(toneDecFactorE, d);
  RingAverage ring(out);
  // The ring lies c pixels in from each rectangle edge and is clipped to the image; lines outside
  // the image are skipped.
  for (int64 y : {y1 + c, y2 - c}) {
    if (y >= 0 && y < h) ring.row(y, std::max<int64>(x1 + c, 0), std::min<int64>(x2 - c, w - 1));
  }
  for (int64 x : {x1 + c, x2 - c}) {
    if (x >= 0 && x < w) {
      ring.column(x, std::max<int64>(y1 + c, 0), std::min<int64>(y2 - c, h - 1));
    }
  }
  // When nothing was sampled inside the image, the image's outer border is used instead.
  if (ring.count() == 0) {
    ring.row(0, 0, w - 1);
    ring.row(h - 1, 0, w - 1);
    ring.column(0, 0, h - 1);
    ring.column(w - 1, 0, h - 1);
  }
  const double average = ring.mean();

  // The kept rectangle, bounds inclusive; the bands around it, each
  // weighted f at its border and f more per pixel outward.
  const int64 keptX1 = x1 + d;
  const int64 keptY1 = y1 + d;
  const int64 keptX2 = x2 - d;
  const int64 keptY2 = y2 - d;
  const double f = toneDecFactorE;
  // Blends from a kept edge outward to the image edge. The kept edge itself gets weight f, and
  // each row further out gets one more factor of f. Each row widens by one column per step, so the
  // corners fill diagonally. Rows outside the image are skipped but still advance the weight.
  auto rows = [&](int64 fromA, int64 directionA, int64 endA) {
    double weight = f;
    for (int64 k = 0, y = fromA; directionA < 0 ? y >= endA : y <= endA; ++k, y += directionA) {
      if (y >= 0 && y < h) {
        const int64 last = std::min<int64>(keptX2 + k, w - 1);
        for (int64 x = std::max<int64>(keptX1 - k, 0); x <= last; ++x) {
          out.blend(x, y, weight, average);
        }
      }
      weight *= f;
    }
  };
  auto columns = [&](int64 fromA, int64 directionA, int64 endA) {
    double weight = f;
    for (int64 k = 0, x = fromA; directionA < 0 ? x >= endA : x <= endA; ++k, x += directionA) {
      if (x >= 0 && x < w) {
        // Each column is one row shorter at each end than the row bands at the same distance, so
        // corner pixels already blended by the rows are not blended twice.
        const int64 last = std::min<int64>(keptY2 - 1 + k, h - 1);
        for (int64 y = std::max<int64>(keptY1 - k + 1, 0); y <= last; ++y) {
          out.blend(x, y, weight, average);
        }
      }
      weight *= f;
    }
  };
  // A side is toned only when its kept edge lies inside the image.
  if (keptY1 >= 0) rows(keptY1, -1, 0);
  if (keptY2 < h) rows(keptY2, 1, h - 1);
  if (keptX1 >= 0) columns(keptX1, -1, 0);
  if (keptX2 < w) columns(keptX2, 1, w - 1);
}
