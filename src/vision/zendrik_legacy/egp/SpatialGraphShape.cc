// The spatial graph's warps, depth import, construction and drawing.
#include <cmath>

#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/egp/Alignment.h"
#include "vision/zendrik_legacy/egp/GraphRows.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/egr/Graphics.h"
#include "vision/zendrik_legacy/eim/PixelImage.h"

namespace {

// Weight of a reference point in the residual interpolation: 1 / d^2, and
// 1e10 at the point itself.
float residualWeight(float distance2A) {
  // A reference point very close to the node in question dominates the weighted mean, so a node
  // lying on a reference point takes almost exactly that point's residual and lands on its warped
  // counterpart. Example: squared distance 0.25 gives weight 4, and 0 gives 1e10.
  return distance2A < 1e-10f ? 1e10f : static_cast<float>(1.0 / distance2A);
}

// floor(valueA + 0.5) + offsetA.
int32 drawCoordinate(double valueA, int32 offsetA) {
  // Rounds half up before the offset is added: 2.5 becomes 3 and -2.5 becomes -2, so the point
  // (2.5, -2.5) drawn at offset (10, 10) lands on pixel (13, 8).
  return ebs_truncToInt32(std::floor(valueA + 0.5) + offsetA);
}

// The sum and count of the non-zero pixels of the square ring at Chebyshev
// distance ringA around (cxA, cyA); returns whether any ring pixel lies in
// the image.
template <class T>
bool addRing(const eim_TmplImage<T>& imageA, int64 cxA, int64 cyA, int64 ringA, double& sumA,
             int64& countA) {
  // The image is addressed as a flat row-major array, so pixel (x, y) sits at y * width + x.
  const int64 width = imageA.widthE;
  const int64 height = imageA.heightE;
  bool inside = false;
  // Any in-image pixel marks the ring as inside, even a zero one. Zero pixels inside the image
  // therefore keep the search growing, while a ring lying wholly outside the image stops it.
  auto visit = [&](int64 xA, int64 yA) {
    inside = true;
    const T value = imageA[static_cast<int32>(yA * width + xA)];
    if (value != 0) {
      sumA += value;
      ++countA;
    }
  };
  // Rows and columns are clipped to the image, so the parts of a ring that fall off the image add
  // nothing.
  auto row = [&](int64 yA, int64 x0A, int64 x1A) {
    if (yA < 0 || yA >= height) return;
    for (int64 x = x0A < 0 ? 0 : x0A; x <= x1A && x < width; ++x) visit(x, yA);
  };
  auto column = [&](int64 xA, int64 y0A, int64 y1A) {
    if (xA < 0 || xA >= width) return;
    for (int64 y = y0A < 0 ? 0 : y0A; y <= y1A && y < height; ++y) visit(xA, y);
  };
  // Ring 0 is the centre pixel alone.
  if (ringA == 0) {
    row(cyA, cxA, cxA);
    return inside;
  }
  // The top and bottom rows span all 2r+1 columns; the side columns skip the corners so no pixel
  // is counted twice. Example: r = 1 around (5, 5) reads rows y = 4 and 6 at x = 4..6, then x = 4
  // and 6 at y = 5, giving 8 pixels.
  row(cyA - ringA, cxA - ringA, cxA + ringA);
  row(cyA + ringA, cxA - ringA, cxA + ringA);
  column(cxA - ringA, cyA - ringA + 1, cyA + ringA - 1);
  column(cxA + ringA, cyA - ringA + 1, cyA + ringA - 1);
  return inside;
}

// The mean of the non-zero pixels found ring by ring around (xA, yA).
template <class T>
double ringMean(const eim_TmplImage<T>& imageA, float xA, float yA, int32 minPixelsA) {
  // Positions are truncated toward zero, so x = 3.9 reads column 3 and x = -0.5 reads column 0.
  const int64 cx = ebs_truncToInt32(xA);
  const int64 cy = ebs_truncToInt32(yA);
  double sum = 0;
  int64 count = 0;
  // The count is cumulative over rings, and the ring that reaches the minimum is read whole, so
  // the mean may use more pixels than asked. The loop ends at the latest once a ring lies entirely
  // off the image. Example: minimum 3, ring 0 is zero, ring 1 has 5 non-zero pixels, so the mean
  // is taken over those 5.
  for (int64 ring = 0;; ++ring) {
    const bool inside = addRing(imageA, cx, cy, ring, sum, count);
    if (count >= minPixelsA || !inside) break;
  }
  // 0 when no non-zero pixel was found before the rings left the image.
  return count > 0 ? sum / count : 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Warps

void egp_SpatialGraph::warpPairs(const egp_SpatialGraph& graphA, const egp_SpatialGraph& refA,
                                 const egp_SpatialGraph& warpedRefA, ebs_BitField bitsA,
                                 ets_Float3DVecArr& fromA, ets_Float3DVecArr& toA,
                                 const char* functionA) {
  // Both checks run before *this is touched, so a thrown error leaves the graph as it was.
  if (refA.numberOfNodes() != warpedRefA.numberOfNodes()) {
    throw ert_Error("%s: refGraph and warpedRefGraph have different topologies", functionA);
  }
  if (graphA.numberOfNodes() == 0 || refA.numberOfNodes() == 0) {
    throw ert_Error("%s: the %s graph has no nodes", functionA,
                    graphA.numberOfNodes() == 0 ? "warped" : "reference");
  }
  // The selection uses refA's node bits only. warpedRefA's node at the same index is paired with
  // it whatever its own bits are.
  fromA.size(refA.selectedCount(bitsA), false);
  toA.size(fromA.size(), false);
  int32 k = 0;
  for (int32 i = 0; i < refA.numberOfNodes(); ++i) {
    if (!refA.selected(i, bitsA)) continue;
    fromA[k] = refA.position(i);
    toA[k] = warpedRefA.position(i);
    ++k;
  }
}

egp_SpatialGraph& egp_SpatialGraph::warpSimilarXY(const egp_SpatialGraph& graphA,
                                                  const egp_SpatialGraph& refA,
                                                  const egp_SpatialGraph& warpedRefA,
                                                  ebs_BitField bitsA) {
  const char* function = "egp_SpatialGraph::warpSimilarXY()";
  ets_Float3DVecArr from;
  ets_Float3DVecArr to;
  warpPairs(graphA, refA, warpedRefA, bitsA, from, to, function);
  const int32 n = from.size();
  double sums[4] = {0, 0, 0, 0};
  for (int32 k = 0; k < n; ++k) {
    sums[0] += from[k].xE;
    sums[1] += from[k].yE;
    sums[2] += to[k].xE;
    sums[3] += to[k].yE;
  }
  // mr and mw are the mean x-y positions of the selected reference and warped reference points.
  const float inverse = 1.0f / n;
  const ets_Float2DVec mr(static_cast<float>(sums[0] * inverse),
                          static_cast<float>(sums[1] * inverse));
  const ets_Float2DVec mw(static_cast<float>(sums[2] * inverse),
                          static_cast<float>(sums[3] * inverse));
  // The pairs and means are copied out before *this is overwritten, so refA or warpedRefA may be
  // this graph itself.
  if (this != &graphA) *this = graphA;
  if (n == 0) return *this;
  // With a single pair the warp is a pure translation by mw - mr; the zero z step leaves each
  // node's z unchanged.
  if (n == 1) return *this += ets_Float3DVec(mw.xE - mr.xE, mw.yE - mr.yE, 0);

  ets_Float2DVecArr p;
  ets_Float2DVecArr q;
  p.size(n, false);
  q.size(n, false);
  // These are the second moments of the centred reference points p and the cross moments of the
  // centred warped points q with p, the inputs to the least-squares fit of q ≈ M p.
  double sxx = 0, syy = 0, sxy = 0, qxpx = 0, qxpy = 0, qypx = 0, qypy = 0;
  for (int32 k = 0; k < n; ++k) {
    p[k] = ets_Float2DVec(from[k].xE - mr.xE, from[k].yE - mr.yE);
    q[k] = ets_Float2DVec(to[k].xE - mw.xE, to[k].yE - mw.yE);
    const double px = p[k].xE, py = p[k].yE, qx = q[k].xE, qy = q[k].yE;
    sxx += px * px;
    syy += py * py;
    sxy += px * py;
    qxpx += qx * px;
    qxpy += qx * py;
    qypx += qy * px;
    qypy += qy * py;
  }
  double m11 = 1, m12 = 0, m21 = 0, m22 = 1;
  bool degenerate = true;
  // With two points the fit is a rotation with uniform scale, M = [[a, -b], [b, a]]. Example: p =
  // (±1, 0) and q = (0, ±1) give s = 2, qxpx + qypy = 0 and qypx - qxpy = 2, so a = 0 and b = 1, a
  // 90° turn that maps (1, 0) to (0, 1).
  if (n == 2) {
    const double s = sxx + syy;
    if (s > 1e-30) {
      m11 = m22 = (qxpx + qypy) / s;
      m21 = (qypx - qxpy) / s;
      m12 = -m21;
      degenerate = false;
    }
  } else {
    const double det = sxx * syy - sxy * sxy;
    if (det > 1e-30) {
      m11 = (syy * qxpx - sxy * qxpy) / det;
      m12 = (sxx * qxpy - sxy * qxpx) / det;
      m21 = (syy * qypx - sxy * qypy) / det;
      m22 = (sxx * qypy - sxy * qypx) / det;
      degenerate = false;
    }
  }
  // Collinear or coincident reference points leave M as the identity, so the residuals carry the
  // whole centred displacement.
  if (degenerate) {
    ert_warning("%s: the reference graph is degenerate; no linear part is fitted", function);
  }
  // Each residual is what the linear part misses at a reference point; interpolating them bends
  // the warp through the warped points.
  ets_Float2DVecArr r;
  r.size(n, false);
  for (int32 k = 0; k < n; ++k) {
    r[k] = ets_Float2DVec(q[k].xE - static_cast<float>(m11 * p[k].xE + m12 * p[k].yE),
                          q[k].yE - static_cast<float>(m21 * p[k].xE + m22 * p[k].yE));
  }
  // Each node is mapped by M about mr, moved to mw, then shifted by the inverse-square-distance
  // weighted mean of the residuals. The weights use x-y distance only.
  for (int32 i = 0; i < numberOfNodes(); ++i) {
    const ets_Float3DVec& h = position(i);
    double sx = 0, sy = 0, w = 0;
    for (int32 k = 0; k < n; ++k) {
      const double dx = h.xE - from[k].xE;
      const double dy = h.yE - from[k].yE;
      const float weight = residualWeight(static_cast<float>(dx * dx + dy * dy));
      sx += weight * static_cast<double>(r[k].xE);
      sy += weight * static_cast<double>(r[k].yE);
      w += weight;
    }
    const double hx = h.xE - mr.xE;
    const double hy = h.yE - mr.yE;
    double x = m11 * hx + m12 * hy + mw.xE;
    double y = m21 * hx + m22 * hy + mw.yE;
    if (w != 0) {
      x += sx / w;
      y += sy / w;
    }
    // The XY form drops depth: every node's z becomes 0.
    position(i, ets_Float3DVec(static_cast<float>(x), static_cast<float>(y), 0));
  }
  return *this;
}

egp_SpatialGraph& egp_SpatialGraph::warpSimilar(const egp_SpatialGraph& graphA,
                                                const egp_SpatialGraph& refA,
                                                const egp_SpatialGraph& warpedRefA,
                                                ebs_BitField bitsA) {
  ets_Float3DVecArr from;
  ets_Float3DVecArr to;
  warpPairs(graphA, refA, warpedRefA, bitsA, from, to, "egp_SpatialGraph::warpSimilar()");
  const int32 n = from.size();
  ets_Float3DVec mr;
  ets_Float3DVec mw;
  for (int32 k = 0; k < n; ++k) {
    mr += from[k];
    mw += to[k];
  }
  // Means of the selected 3D reference and warped reference positions.
  const float inverse = 1.0f / n;
  mr *= inverse;
  mw *= inverse;
  // The copy comes after the pairs and means are taken, so the references may alias *this.
  if (this != &graphA) *this = graphA;
  if (n == 0) return *this;
  if (n == 1) return *this += mw - mr;

  // The linear part comes from egp_transformMat on the raw pairs; the residuals below are measured
  // about the two means.
  const ets_Float3DMat m = egp_transformMat(from, to, true);
  ets_Float3DVecArr r;
  r.size(n, false);
  // A residual is the centred warped point minus the linearly mapped centred reference point.
  for (int32 k = 0; k < n; ++k) r[k] = (to[k] - mw) - m * (from[k] - mr);
  for (int32 i = 0; i < numberOfNodes(); ++i) {
    const ets_Float3DVec p = position(i);
    ets_Float3DVec s;
    double w = 0;
    for (int32 k = 0; k < n; ++k) {
      // Unlike the XY form, the weights here use the full 3D squared distance.
      const float weight = residualWeight(static_cast<float>((p - from[k]).norm2()));
      ets_Float3DVec term = r[k];
      term *= weight;
      s += term;
      w += weight;
    }
    // Linear map about mr, moved to mw, plus the weighted mean residual; z is warped like x and y.
    ets_Float3DVec warped = m * (p - mr) + mw;
    if (w != 0) {
      s *= static_cast<float>(1 / w);
      warped += s;
    }
    position(i, warped);
  }
  return *this;
}

// ---------------------------------------------------------------------------
// Depth

void egp_SpatialGraph::import(const eim_Image& imageA, float factorA, int32 minAveragePixelsA) {
  zPositionsFromZMap(imageA, factorA, minAveragePixelsA);
}

void egp_SpatialGraph::zPositionsFromZMap(const eim_Image& zMapA, float factorA,
                                          int32 minAveragePixelsA) {
  const char* function = "egp_SpatialGraph::import( const eim_Image&, float, int32 )";
  // Both argument checks happen before the loop, so a throw changes no node.
  if (minAveragePixelsA < 1) throw ert_RangeError("%s: minAveragePixelsA < 1", function);
  const eim_ImageType type = zMapA.imageType();
  if (type != eim_BYTE_IMAGE && type != eim_FLOAT_IMAGE) {
    throw ert_Error("%s: unhandled image type: %s", function, ebs_string(type).cStr());
  }
  for (int32 i = 0; i < numberOfNodes(); ++i) {
    // The node's x and y serve as pixel coordinates into the depth image.
    ets_Float3DVec& p = position(i);
    const double mean =
        type == eim_BYTE_IMAGE
            ? ringMean(eim_storage<uint8>(zMapA, function), p.xE, p.yE, minAveragePixelsA)
            : ringMean(eim_storage<float>(zMapA, function), p.xE, p.yE, minAveragePixelsA);
    // A node with no non-zero pixel found gets z = 0 whatever the factor.
    p.zE = static_cast<float>(mean * factorA);
  }
}

// ---------------------------------------------------------------------------
// Construction

egp_SpatialGraph& egp_SpatialGraph::create(const ets_FloatPolygon& polygonA, float distanceA,
                                           egp_StructureType typeA, bool connectA) {
  // Written as a negation so that NaN is rejected too.
  if (!(distanceA > 0)) {
    throw ert_Error(
        "egp_SpatialGraph& egp_SpatialGraph::create( const ets_FloatPolygon&, float distanceA, "
        "egp_StructureType, bool ): distance %g is not positive",
        distanceA);
  }
  free();
  // Returning here leaves the graph empty and keeps the principal matrix unchanged, since free()
  // does not touch it.
  if (polygonA.size() <= 2) return *this;
  if (typeA == egp_OUTLINE_STRUCTURE) {
    const float length = polygonA.circumference();
    // Spacing is stretched so count nodes cover the whole outline evenly. Example: length 10 and
    // distance 3 give 3 nodes at step 3.33.
    const int32 count = ebs_truncToInt32(length / distanceA);
    numberOfNodes(count);
    const float step = length / count;
    for (int32 i = 0; i < count; ++i) position(i, ets_Float3DVec(polygonA.position(i * step)));
    // Neighbours are chained and the last node joins the first, closing the ring.
    if (connectA && count > 1) {
      for (int32 i = 0; i + 1 < count; ++i) appendEdge(i, i + 1);
      appendEdge(count - 1, 0);
    }
  } else if (typeA == egp_GRID_STRUCTURE) {
    const ets_FloatRect box = polygonA.boundingBox();
    // The grid of floor(extent / d + 1) columns and rows starts at the origin. It is then shifted
    // so its node mean lies on the polygon's centre. Example: width 10 and d = 3 give 4 columns
    // spanning 9.
    create(0, 0, ebs_truncToInt32((box.vecMaxE.xE - box.vecMinE.xE) / distanceA + 1),
           ebs_truncToInt32((box.vecMaxE.yE - box.vecMinE.yE) / distanceA + 1), distanceA,
           distanceA, connectA);
    const ets_Float3DVec shift = ets_Float3DVec(polygonA.center()) - center(kAll);
    *this += shift;
    // Nodes are walked from the back, so removing one never shifts the index of a node still to be
    // tested.
    for (int32 i = numberOfNodes() - 1; i >= 0; --i) {
      if (!polygonA.contains(position(i).xE, position(i).yE)) removeNode(i, egp_NODE_INDEX);
    }
  } else {
    throw ert_Error("egp_SpatialGraph::selected structuire type is not handeled");
  }
  // Every completed construction resets the principal matrix to the identity.
  principalMatE = ets_Float3DMat(1, 0, 0, 0, 1, 0, 0, 0, 1);
  return *this;
}

egp_SpatialGraph& egp_SpatialGraph::create(float x0A, float y0A, int32 nxA, int32 nyA, float dxA,
                                           float dyA, bool connectA) {
  // Rejecting products above the int32 maximum keeps nxA * nyA on the next lines from overflowing;
  // 50000 x 50000 is refused.
  if (nxA < 0 || nyA < 0 || static_cast<int64>(nxA) * nyA > 2147483647LL) {
    throw ert_RangeError(
        "egp_SpatialGraph& egp_SpatialGraph::create( float x0A, float y0A, int32 nxA, int32 nyA, "
        "float dxA, float dyA, bool connectA ): %i x %i nodes",
        nxA, nyA);
  }
  free();
  numberOfNodes(nxA * nyA);
  for (int32 i = 0; i < nyA; ++i) {
    for (int32 j = 0; j < nxA; ++j) {
      // Row-major numbering: row i, column j is node i * nxA + j.
      const int32 l = i * nxA + j;
      position(l, ets_Float3DVec(x0A + j * dxA, y0A + i * dyA, 0));
      if (!connectA) continue;
      // Only left and upward links are added, so each edge appears once: (nx-1)·ny + nx·(ny-1)
      // edges, 12 for a 3x3 grid.
      if (j > 0) appendEdge(l, l - 1);
      if (i > 0) appendEdge(l, l - nxA);
    }
  }
  principalMatE = ets_Float3DMat(1, 0, 0, 0, 1, 0, 0, 0, 1);
  return *this;
}

egp_SpatialGraph& egp_SpatialGraph::create(int32 nxA, int32 nyA, const ets_FloatRect& rectA,
                                           bool connectA) {
  // The step puts the first and last columns on the rectangle's edges; a single column gets step 0
  // and sits at the minimum. Example: x from 0 to 10 with nxA = 3 gives dx = 5.
  const float dx = nxA < 2 ? 0 : (rectA.vecMaxE.xE - rectA.vecMinE.xE) / (nxA - 1);
  const float dy = nyA < 2 ? 0 : (rectA.vecMaxE.yE - rectA.vecMinE.yE) / (nyA - 1);
  return create(rectA.vecMinE.xE, rectA.vecMinE.yE, nxA, nyA, dx, dy, connectA);
}

// ---------------------------------------------------------------------------
// Drawing

template <class Map>
void egp_SpatialGraph::paintMapped(const egr_Graphics& graphicsA, const egr_Graphics& colorsA,
                                   Map toTargetA, int32 markA) const {
  colorsA.color(0, 64, 192);
  for (int32 j = 0; j < numberOfEdges(); ++j) {
    const egp_Edge& e = *edge(j);
    // An edge naming a node outside the graph is skipped rather than drawn.
    if (e.firstE < 0 || e.firstE >= numberOfNodes() || e.secondE < 0 ||
        e.secondE >= numberOfNodes()) {
      continue;
    }
    const ets_Int2DVec a = toTargetA(position(e.firstE));
    const ets_Int2DVec b = toTargetA(position(e.secondE));
    graphicsA.drawLine(a.xE, a.yE, b.xE, b.yE);
  }
  for (int32 i = 0; i < numberOfNodes(); ++i) {
    // The tests run in priority order, so a node with both bit 0 and bit 1 is drawn red.
    const uint32 bits = groupBF(i).bits();
    if (bits & 1u) {
      colorsA.color(255, 0, 0);
    } else if (bits & 2u) {
      colorsA.color(255, 255, 0);
    } else if (bits & 0x40000000u) {
      colorsA.color(255, 0, 255);
    } else {
      colorsA.color(0, 255, 0);
    }
    const ets_Int2DVec p = toTargetA(position(i));
    graphicsA.drawMark(p.xE, p.yE, markA);
  }
}

void egp_SpatialGraph::paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const {
  egr_GraphicsPtr colors;
  colors = graphicsA.clone();
  int32 mark = 1;
  // The mark radius is a quarter of the mean node spacing sqrt(area / nodes), clamped to 1..2.
  // Example: a 100x100 box with 100 nodes gives 2.5, clamped to 2.
  if (numberOfNodes() > 0) {
    const ets_FloatRect box = boundingBoxXY(kAll);
    const double area =
        static_cast<double>(box.vecMaxE.xE - box.vecMinE.xE) * (box.vecMaxE.yE - box.vecMinE.yE);
    mark = ebs_truncToInt32(std::sqrt(area / numberOfNodes()) * 0.25);
    if (mark < 1) mark = 1;
    if (mark > 2) mark = 2;
  }
  paintMapped(
      graphicsA, *colors,
      [&](const ets_Float3DVec& pA) {
        return ets_Int2DVec(drawCoordinate(pA.xE, xA), drawCoordinate(pA.yE, yA));
      },
      mark);
}

void egp_SpatialGraph::paint(const egr_Graphics& graphicsA, int32 xA, int32 yA, int32 widthA,
                             int32 heightA) const {
  const ets_IntRect box(boundingBoxXY(kAll));
  // Differences are taken in int64 so that extreme integer coordinates cannot overflow.
  const int64 boxWidth = static_cast<int64>(box.vecMaxE.xE) - box.vecMinE.xE;
  const int64 boxHeight = static_cast<int64>(box.vecMaxE.yE) - box.vecMinE.yE;
  // Requiring more than one pixel also keeps the boxWidth - 1 and boxHeight - 1 divisors below
  // from being zero.
  if (boxWidth <= 1 || boxHeight <= 1) {
    ert_warning(
        "egp_SpatialGraph::paint( const egr_Graphics&, int32, int32, int32, bool ): width (%d) or "
        "height (%d) of bounding box illegal, unable to expand",
        static_cast<int>(boxWidth), static_cast<int>(boxHeight));
    return;
  }
  egr_GraphicsPtr colors;
  colors = graphicsA.clone();
  // The box minimum maps to the offset and its maximum to offset + size - 1. Example: boxWidth 11
  // and widthA 101 give sx = 10.
  const double sx = static_cast<double>(widthA - 1) / static_cast<double>(boxWidth - 1);
  const double sy = static_cast<double>(heightA - 1) / static_cast<double>(boxHeight - 1);
  paintMapped(
      graphicsA, *colors,
      [&](const ets_Float3DVec& pA) {
        return ets_Int2DVec(drawCoordinate((pA.xE - box.vecMinE.xE) * sx, xA),
                            drawCoordinate((pA.yE - box.vecMinE.yE) * sy, yA));
      },
      widthA > 64 ? 2 : 1);
}

void egp_SpatialGraph::displayPrincipalAxes(int32 xA, int32 yA,
                                            const egr_Graphics& graphicsA) const {
  egr_GraphicsPtr colors;
  colors = graphicsA.clone();
  const ets_Float3DVec c = center(kAll);
  const ets_Float3DMat& m = principalMatE;
  // Only the x-y entries of each column are used, so each line's drawn length is 32 times its
  // column's x-y length.
  const float columns[3][2] = {{m.a11E, m.a21E}, {m.a12E, m.a22E}, {m.a13E, m.a23E}};
  const int32 colorArr[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 255, 255}};
  for (int32 k = 0; k < 3; ++k) {
    colors->color(colorArr[k][0], colorArr[k][1], colorArr[k][2]);
    graphicsA.drawLine(drawCoordinate(c.xE, xA), drawCoordinate(c.yE, yA),
                       drawCoordinate(c.xE + 32 * columns[k][0], xA),
                       drawCoordinate(c.yE + 32 * columns[k][1], yA));
  }
}

void egp_SpatialGraph::displayDetailed(const egr_Graphics& graphicsA, int32 xA, int32 yA) const {
  // The axes are drawn first, so the graph is drawn over them.
  displayPrincipalAxes(xA, yA, graphicsA);
  paint(graphicsA, xA, yA);
}
