#include "vision/zendrik_legacy/eim/BoundaryExtractor.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "vision/zendrik_legacy/ebs/Version.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/ClassRows.h"
#include "vision/zendrik_legacy/eim/Convolution.h"

namespace {

constexpr int32 kExtractorVersion = 100;

const ebs_ClassId& extractorRow() { return eim_classIdArrG[0x1C]; }

// The most work (pixels gathered, traced and scanned; a look-up of a way's
// length counts as kLookUpWork pixels) that the search of the ways at a
// branch point may do, and the most ways whose lengths it keeps.
constexpr int64 kBranchSearchBudget = int64{1} << 26;
constexpr int64 kLookUpWork = 8;
constexpr size_t kBranchSearchMemo = size_t{1} << 16;

// The order in which a trace looks for its ways on: below, right, above,
// left.
const int32 kWayX[4] = {0, 1, 0, -1};
const int32 kWayY[4] = {1, 0, -1, 0};

// Counts the work of a search and refuses it beyond the budget.
class WorkBudget {
 public:
  WorkBudget() : workE(0) {}
  void spend(int64 unitsA) {
    workE += unitsA;
    if (workE > kBranchSearchBudget) {
      throw ert_Error(
          "void eim_BoundaryExtractor::extract( const eim_Image& imageA, ets_IntPolygon& "
          "polygonA ) const: the edge pixels branch too often to be traced");
    }
  }

 private:
  int64 workE;
};

// The edge pixels reachable from the ways of a branch point, as the cells
// of a small graph: each cell's four neighbours in the order of the ways,
// and whether it is still to be traced.
class EdgeGraph {
 public:
  EdgeGraph(const eim_FloatImage& edgeImageA, const ets_IntRect& boundsA, const ets_Int2DVec* startsA,
            int32 countA, WorkBudget& budgetA)
      : widthE(edgeImageA.width()) {
    const float* edges = edgeImageA.pixels();
    auto edgeAt = [&](int32 xA, int32 yA) {
      return boundsA.contains(xA, yA) &&
             eim_BoundaryExtractor::edgePixel(edges[static_cast<int64>(yA) * widthE + xA]);
    };
    // The pixels, gathered breadth first and then ordered.
    const int32 boxWidth = boundsA.vecMaxE.xE - boundsA.vecMinE.xE;
    std::vector<bool> seen(static_cast<size_t>(boxWidth) *
                           (boundsA.vecMaxE.yE - boundsA.vecMinE.yE));
    auto mark = [&](int32 xA, int32 yA) {
      const size_t bit = static_cast<size_t>(yA - boundsA.vecMinE.yE) * boxWidth +
                         (xA - boundsA.vecMinE.xE);
      const bool fresh = !seen[bit];
      seen[bit] = true;
      return fresh;
    };
    for (int32 i = 0; i < countA; ++i) {
      if (edgeAt(startsA[i].xE, startsA[i].yE) && mark(startsA[i].xE, startsA[i].yE)) {
        pixelsE.push_back(startsA[i].yE * widthE + startsA[i].xE);
      }
    }
    for (size_t i = 0; i < pixelsE.size(); ++i) {
      budgetA.spend(1);
      const int32 x = pixelsE[i] % widthE;
      const int32 y = pixelsE[i] / widthE;
      for (int32 k = 0; k < 4; ++k) {
        const int32 nx = x + kWayX[k];
        const int32 ny = y + kWayY[k];
        if (edgeAt(nx, ny) && mark(nx, ny)) pixelsE.push_back(ny * widthE + nx);
      }
    }
    std::sort(pixelsE.begin(), pixelsE.end());
    neighboursE.assign(pixelsE.size() * 4, -1);
    for (size_t i = 0; i < pixelsE.size(); ++i) {
      const int32 x = pixelsE[i] % widthE;
      const int32 y = pixelsE[i] / widthE;
      for (int32 k = 0; k < 4; ++k) {
        if (edgeAt(x + kWayX[k], y + kWayY[k])) {
          neighboursE[4 * i + k] = cellOf(ets_Int2DVec(x + kWayX[k], y + kWayY[k]));
        }
      }
    }
    flagsE.assign(pixelsE.size(), 1);
  }

  int32 cells() const { return static_cast<int32>(pixelsE.size()); }
  int32 cellOf(const ets_Int2DVec& pointA) const {
    return static_cast<int32>(
        std::lower_bound(pixelsE.begin(), pixelsE.end(), pointA.yE * widthE + pointA.xE) -
        pixelsE.begin());
  }
  ets_Int2DVec pointOf(int32 cellA) const {
    return ets_Int2DVec(pixelsE[cellA] % widthE, pixelsE[cellA] / widthE);
  }
  void clear(int32 cellA) { flagsE[cellA] = 0; }
  void restore(int32 cellA) { flagsE[cellA] = 1; }

  // The neighbours still to be traced, in the order of the ways.
  int32 ways(int32 cellA, int32 (&waysA)[4]) const {
    int32 count = 0;
    for (int32 k = 0; k < 4; ++k) {
      const int32 next = neighboursE[4 * cellA + k];
      if (next >= 0 && flagsE[next] != 0) waysA[count++] = next;
    }
    return count;
  }

 private:
  int32 widthE;
  std::vector<int32> pixelsE;
  std::vector<int32> neighboursE;
  std::vector<uint8> flagsE;
};

// The region of cells reachable from a first cell, listed breadth first
// from it: its first cell, its size and two independent 64-bit hashes of
// the list.
struct Region {
  int32 start;
  int32 size;
  uint64 hash1;
  uint64 hash2;
  bool operator==(const Region& otherA) const {
    return start == otherA.start && size == otherA.size && hash1 == otherA.hash1 &&
           hash2 == otherA.hash2;
  }
};

struct RegionHash {
  size_t operator()(const Region& regionA) const {
    return static_cast<size_t>(regionA.hash1 ^ (regionA.hash2 >> 29));
  }
};

// The search of the ways at a branch point. The trace of a way from its
// first cell depends only on that cell and on the cells reachable from it
// (the trace never leaves them), so a way is known by that region, and its
// length is kept under it. Ways are traced on the graph itself, each undone
// when it has been measured.
class BranchSearch {
 public:
  BranchSearch(EdgeGraph& graphA, WorkBudget& budgetA)
      : graphE(graphA), budgetE(budgetA), seenE(static_cast<size_t>(graphA.cells()), 0), stampE(0) {}

  // The index of the way to take among waysA: the longest, the first of
  // equal ones.
  int32 choose(const int32* waysA, int32 countA) {
    std::vector<Frame> stack(1);
    stack[0].count = countA;
    std::copy(waysA, waysA + countA, stack[0].ways);
    for (;;) {
      Frame& top = stack.back();
      if (top.next < top.count) {
        const int32 start = top.ways[top.next++];
        const Region region = regionOf(start);
        auto known = memoE.find(region);
        if (known != memoE.end()) {
          offer(top, known->second);
          continue;
        }
        Frame child;
        child.region = region;
        child.undoMark = undoE.size();
        child.run = walk(start, child.ways, child.count, true, nullptr);
        stack.push_back(child);
        continue;
      }
      if (stack.size() == 1) return top.bestIndex;
      const int32 length = top.run + std::max(top.bestLength, 0);
      if (memoE.size() < kBranchSearchMemo) memoE.emplace(top.region, length);
      undo(top.undoMark);
      stack.pop_back();
      offer(stack.back(), length);
    }
  }

  // Traces the way from startA for good, appending its cells; at its
  // branch points the ways are chosen again (mostly from the lengths kept).
  void follow(int32 startA, std::vector<int32>& pathA) {
    for (;;) {
      int32 ways[4];
      int32 count = 0;
      walk(startA, ways, count, false, &pathA);
      if (count == 0) return;
      startA = ways[choose(ways, count)];
    }
  }

 private:
  // A way being measured: its region, the undo position before it, the
  // cells traced before its branch point, the ways from there and the best
  // of those measured so far.
  struct Frame {
    Region region = {0, 0, 0, 0};
    size_t undoMark = 0;
    int32 run = 0;
    int32 ways[4] = {0, 0, 0, 0};
    int32 count = 0;
    int32 next = 0;
    int32 bestLength = -1;
    int32 bestIndex = 0;
  };

  static void offer(Frame& frameA, int32 lengthA) {
    if (lengthA > frameA.bestLength) {
      frameA.bestLength = lengthA;
      frameA.bestIndex = frameA.next - 1;
    }
  }

  // The region of startA, hashed by two multiplicative hashes of its cells
  // in breadth-first order (the start and the size are kept as they are).
  Region regionOf(int32 startA) {
    ++stampE;
    queueE.assign(1, startA);
    seenE[startA] = stampE;
    Region region = {startA, 0, 0x9E3779B97F4A7C15ull, 0x632BE59BD9B4E019ull};
    for (size_t i = 0; i < queueE.size(); ++i) {
      const uint64 cell = static_cast<uint64>(queueE[i]) + 1;
      region.hash1 = (region.hash1 ^ cell) * 0x100000001B3ull;
      region.hash2 = (region.hash2 + cell) * 0xD6E8FEB86659FD93ull;
      int32 ways[4];
      const int32 count = graphE.ways(queueE[i], ways);
      for (int32 k = 0; k < count; ++k) {
        if (seenE[ways[k]] == stampE) continue;
        seenE[ways[k]] = stampE;
        queueE.push_back(ways[k]);
      }
    }
    budgetE.spend(static_cast<int64>(queueE.size()) + kLookUpWork);
    region.size = static_cast<int32>(queueE.size());
    return region;
  }

  // Traces from startA while there is exactly one way on, clearing every
  // cell (logged for undo when undoableA) and appending it to cellsA when
  // given; waysA and countA get the ways from the last cell. Returns the
  // number of cells traced.
  int32 walk(int32 startA, int32 (&waysA)[4], int32& countA, bool undoableA,
             std::vector<int32>* cellsA) {
    int32 current = startA;
    int32 run = 0;
    for (;;) {
      if (undoableA) undoE.push_back(current);
      graphE.clear(current);
      if (cellsA != nullptr) cellsA->push_back(current);
      ++run;
      countA = graphE.ways(current, waysA);
      if (countA != 1) break;
      current = waysA[0];
    }
    budgetE.spend(run);
    return run;
  }

  void undo(size_t markA) {
    while (undoE.size() > markA) {
      graphE.restore(undoE.back());
      undoE.pop_back();
    }
  }

  EdgeGraph& graphE;
  WorkBudget& budgetE;
  std::vector<uint32> seenE;
  uint32 stampE;
  std::vector<int32> queueE;
  std::vector<int32> undoE;
  std::unordered_map<Region, int32, RegionHash> memoE;
};

}  // namespace

eim_BoundaryExtractor::eim_BoundaryExtractor(const eim_BoundaryExtractor& extractorA)
    : ert_RefCounter(), ebs_Object(extractorA) {
  rawInit();
  *this = extractorA;
}

eim_BoundaryExtractor::eim_BoundaryExtractor(const ebs_Object& objectA) {
  rawInit();
  *this = objectA;
}

void eim_BoundaryExtractor::rawInit() {
  maxArcErrorE = 2.0f;
  kernelE.size(3, 3);
  kernelE.init(-0.125f);
  kernelE.pixels()[4] = 1.0f;
}

ebs_Object& eim_BoundaryExtractor::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, extractorRow(),
                      "ebs_Object& eim_BoundaryExtractor::operator=( const ebs_Object& objectA )");
}

eim_BoundaryExtractor& eim_BoundaryExtractor::operator=(const eim_BoundaryExtractor& extractorA) {
  maxArcErrorE = extractorA.maxArcErrorE;
  return *this;
}

bool eim_BoundaryExtractor::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(extractorRow());
}

const ebs_ClassId& eim_BoundaryExtractor::pid() const { return extractorRow(); }

esm_OutStream& eim_BoundaryExtractor::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  if (outA.ascii()) outA.write("eim_BoundaryExtractor version = ");
  ebs_Version(kExtractorVersion).write(outA);
  if (outA.ascii()) outA.write("\nmax arc error = ");
  outA.write(maxArcErrorE);
  if (outA.ascii()) outA.write('\n');
  return outA;
}

esm_InStream& eim_BoundaryExtractor::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  if (inA.ascii()) inA.check("eim_BoundaryExtractor version =");
  ebs_Version(inA, ebs_Version(kExtractorVersion), pid());
  if (inA.ascii()) inA.check("max arc error =");
  inA.read(maxArcErrorE);
  return inA;
}

void eim_BoundaryExtractor::extract(const eim_Image& imageA, ets_IntPolygon& outlineA) const {
  // The caller's image is held for this call only: it may not outlive the
  // extractor.
  struct Release {
    eim_ImagePtr& workE;
    const eim_Image& imageE;
    ~Release() {
      if (workE.ptr() == &imageE) workE.free();
    }
  } release{workImageE, imageA};
  prepareWorkImage(imageA);
  outlineA.size(0, false);
  if (imageRectE.vecMaxE.xE == 0 || imageRectE.vecMaxE.yE == 0) return;
  eim_convolution(edgeImageE, dynamic_cast<const eim_ByteImage&>(*workImageE), kernelE);
  ets_Int2DVec start;
  if (!findOutlineVertex(edgeImageE, start)) return;
  ert_TmplList<ets_Int2DVec> path;
  path.add(start);
  connectNeighborVertices(edgeImageE, path);
  copy(path, outlineA);
  outlineA.simplify(maxArcErrorE);
}

void eim_BoundaryExtractor::prepareWorkImage(const eim_Image& imageA) const {
  if (imageA.pid().is(eim_byteImageRow()) && dynamic_cast<const eim_ByteImage*>(&imageA)) {
    workImageE = const_cast<eim_Image*>(&imageA);
  } else {
    workImageE.adopt(new eim_ByteImage(imageA));
  }
  imageRectE = ets_IntRect(0, 0, workImageE->width(), workImageE->height());
}

bool eim_BoundaryExtractor::findOutlineVertex(const eim_FloatImage& edgeImageA,
                                              ets_Int2DVec& startA) const {
  for (int32 i = 0; i < edgeImageA.size(); ++i) {
    if (edgePixel(edgeImageA.pixels()[i])) {
      startA = ets_Int2DVec(i % edgeImageA.width(), i / edgeImageA.width());
      return true;
    }
  }
  return false;
}

void eim_BoundaryExtractor::connectNeighborVertices(eim_FloatImage& edgeImageA,
                                                    ert_TmplList<ets_Int2DVec>& pathA) const {
  while (findNeighbor(edgeImageA, pathA)) {
  }
}

bool eim_BoundaryExtractor::findNeighbor(eim_FloatImage& edgeImageA,
                                         ert_TmplList<ets_Int2DVec>& pathA) const {
  if (pathA.size() == 0) return false;
  const ets_Int2DVec last = pathA[pathA.size() - 1];
  const ets_IntRect bounds = imageRectE.intersection(edgeImageA.boundingBox());
  if (!bounds.contains(last.xE, last.yE)) return false;
  float* edges = edgeImageA.pixels();
  const int32 width = edgeImageA.width();
  edges[last.yE * width + last.xE] = 0.0f;
  ets_Int2DVec ways[4];
  int32 count = 0;
  for (int32 k = 0; k < 4; ++k) {
    const ets_Int2DVec next(last.xE + kWayX[k], last.yE + kWayY[k]);
    if (bounds.contains(next.xE, next.yE) && edgePixel(edges[next.yE * width + next.xE])) {
      ways[count++] = next;
    }
  }
  if (count == 0) return false;
  if (count == 1) {
    pathA.add(ways[0]);
    return true;
  }
  WorkBudget budget;
  EdgeGraph graph(edgeImageA, bounds, ways, count, budget);
  BranchSearch search(graph, budget);
  int32 cells[4];
  for (int32 k = 0; k < count; ++k) cells[k] = graph.cellOf(ways[k]);
  std::vector<int32> way;
  search.follow(cells[search.choose(cells, count)], way);
  for (int32 cell : way) {
    const ets_Int2DVec point = graph.pointOf(cell);
    edges[point.yE * width + point.xE] = 0.0f;
    pathA.add(point);
  }
  return false;
}

void eim_BoundaryExtractor::copy(const ert_TmplList<ets_Int2DVec>& pathA,
                                 ets_IntPolygon& outlineA) const {
  outlineA.size(pathA.size(), false);
  for (int32 i = 0; i < pathA.size(); ++i) outlineA[i] = pathA[i];
}
