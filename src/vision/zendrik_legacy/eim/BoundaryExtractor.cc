#include "vision/zendrik_legacy/eim/BoundaryExtractor.h"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vision/zendrik_legacy/ebs/Version.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/ClassRows.h"
#include "vision/zendrik_legacy/eim/Convolution.h"

namespace {

constexpr int32 kExtractorVersion = 100;

const ebs_ClassId& extractorRow() { return eim_classIdArrG[0x1C]; }

// The most work (cells gathered, traced and visited while bounding ways)
// that the search of the ways at a branch point may do (some seconds), and
// the most ways whose lengths it keeps.
constexpr int64 kBranchSearchBudget = int64{1} << 29;
constexpr size_t kBranchSearchMemo = size_t{1} << 18;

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
    if (workE > kBranchSearchBudget) refuse();
  }
  [[noreturn]] void refuse() {
    throw ert_Error(
        "void eim_BoundaryExtractor::extract( const eim_Image& imageA, ets_IntPolygon& "
        "polygonA ) const: the edge pixels branch too often to be traced");
  }

 private:
  int64 workE;
};

// The edge pixels reachable from the ways of a branch point, as the cells
// of a small graph: each cell's four neighbours in the order of the ways,
// its colour on the checkerboard and whether it is still to be traced.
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
    coloursE.resize(pixelsE.size());
    for (size_t i = 0; i < pixelsE.size(); ++i) {
      const int32 x = pixelsE[i] % widthE;
      const int32 y = pixelsE[i] / widthE;
      coloursE[i] = static_cast<uint8>((x + y) & 1);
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
  int32 colour(int32 cellA) const { return coloursE[cellA]; }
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
  std::vector<uint8> coloursE;
  std::vector<uint8> flagsE;
};

// The region of cells reachable from a first cell, listed depth first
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

// Bounds on the cells of a trace within a block of cells (a set that no
// single cell disconnects), from its counts of cells of the colour of the
// cell where the trace enters (sameA) and of the other colour (otherA). A
// trace alternates the colours of the checkerboard: one that ends
// anywhere holds at most 2 sameA and 2 otherA + 1 cells; one that leaves
// by a cell of the entry's colour holds as many of that colour as one more
// than of the other; one that leaves by a cell of the other colour holds
// as many of each.
int32 freeEndBound(int32 sameA, int32 otherA) {
  return std::min(std::min(sameA + otherA, 2 * sameA), 2 * otherA + 1);
}
int32 exitBound(int32 sameA, int32 otherA, bool sameColourA) {
  return sameColourA ? 2 * std::min(sameA - 1, otherA) + 1 : 2 * std::min(sameA, otherA);
}

// The search of the ways at a branch point. The trace of a way is the
// longest path of cells from its first cell (the first way of the longest
// at every branch), so its length is the length of the longest such path.
// That is found by a depth-first search that tries the ways most likely to
// run through the whole region first and gives up a way as soon as a bound
// on its length shows that it cannot be longer than what is known (the
// order of the ways tried does not change the lengths found). The length
// of a way depends only on its first cell and on the cells reachable from
// it, so it is kept under that region and not searched twice. Ways are
// traced on the graph itself, each undone when it has been measured.
class BranchSearch {
 public:
  BranchSearch(EdgeGraph& graphA, WorkBudget& budgetA)
      : graphE(graphA),
        budgetE(budgetA),
        seenE(static_cast<size_t>(graphA.cells()), 0),
        stampE(0),
        orderE(static_cast<size_t>(graphA.cells())),
        lowE(static_cast<size_t>(graphA.cells())),
        belowE(static_cast<size_t>(graphA.cells())) {}

  // The index of the way to take among waysA: the first of the longest.
  // lengthA gets its length and planA cells of a trace of that length from
  // it (its start at least).
  int32 choose(const int32* waysA, int32 countA, int32& lengthA, std::vector<int32>& planA) {
    int32 best = -1;
    int32 index = 0;
    for (int32 i = 0; i < countA; ++i) {
      const int32 length = longest(waysA[i], best);
      if (length > best) {
        best = length;
        index = i;
        planA = foundE;
      }
    }
    lengthA = best;
    return index;
  }

  // Traces the way from startA, of length lengthA, for good, appending its
  // cells. planA holds cells of a trace of that length from startA: at
  // each branch point the ways before the planned one are measured against
  // the length left, and the first that reaches it brings its own plan;
  // where the plan ends, the ways are measured in turn.
  void follow(int32 startA, int32 lengthA, std::vector<int32> planA, std::vector<int32>& pathA) {
    size_t at = 0;
    for (;;) {
      int32 ways[4];
      int32 count = 0;
      const int32 run = walk(startA, ways, count, false, &pathA);
      lengthA -= run;
      at += static_cast<size_t>(run);
      if (count == 0) return;
      const int32 planned = at < planA.size() ? planA[at] : -1;
      int32 next = -1;
      for (int32 i = 0; i < count; ++i) {
        if (ways[i] == planned) {
          next = i;
          break;
        }
        if (longest(ways[i], lengthA - 1) >= lengthA) {
          next = i;
          planA = foundE;
          at = 0;
          break;
        }
      }
      if (next < 0) budgetE.refuse();
      startA = ways[next];
    }
  }

 private:
  // A way being measured: its region, the undo position before it, the
  // length it must exceed to matter, a bound on its length, the cells
  // traced before its branch point, the ways from there (most promising
  // first) and the longest length found through them so far.
  struct Frame {
    Region region = {0, 0, 0, 0};
    size_t undoMark = 0;
    int32 floor = 0;
    int32 bound = 0;
    int32 run = 0;
    int32 ways[4] = {0, 0, 0, 0};
    int32 count = 0;
    int32 next = 0;
    int32 best = 0;
  };

  // What is kept of a way: its length, or a bound on it.
  struct Known {
    int32 length;
    bool exact;
  };

  // The length of the way from startA when it exceeds floorA; otherwise
  // a value no greater than floorA. How soon a long trace is found depends
  // much on the order in which the ways are tried, and no one order serves
  // every region: the search tries the ways with fewer ways on first, and
  // the ways in their own order, in turns of growing length, until one
  // turn finishes.
  int32 longest(int32 startA, int32 floorA) {
    for (int64 steps = 1024;; steps *= 2) {
      for (bool fewestFirst : {true, false}) {
        const int32 result = search(startA, floorA, fewestFirst, steps);
        if (result != kUnfinished) return result;
      }
    }
  }

  // What search returns when it has taken all the steps it may.
  static constexpr int32 kUnfinished = -2;

  // longest's search with one order of the ways (those with fewer ways on
  // first, or their own order), taking at most stepsA steps.
  int32 search(int32 startA, int32 floorA, bool fewestFirstA, int64 stepsA) {
    std::vector<Frame> stack;
    int32 result = 0;
    rootMarkE = undoE.size();
    foundLengthE = -1;
    foundE.clear();
    fewestFirstE = fewestFirstA;
    int64 steps = 0;
    bool entered = enter(startA, floorA, stack, result);
    for (;;) {
      if (++steps > stepsA) {
        undo(rootMarkE);
        return kUnfinished;
      }
      if (!entered) {
        if (stack.empty()) return result;
        Frame& parent = stack.back();
        parent.best = std::max(parent.best, parent.run + result);
      }
      Frame& top = stack.back();
      if (top.best < top.bound && top.next < top.count) {
        const int32 way = top.ways[top.next++];
        entered = enter(way, std::max(top.floor, top.best) - top.run, stack, result);
        continue;
      }
      const Known known = top.best > top.floor ? Known{top.best, true} : Known{top.floor, false};
      keep(top.region, known);
      result = known.length;
      undo(top.undoMark);
      stack.pop_back();
      entered = false;
    }
  }

  // Starts measuring the way from startA: true with its frame pushed, or
  // false with resultA set when the way is known or bounded at once.
  bool enter(int32 startA, int32 floorA, std::vector<Frame>& stackA, int32& resultA) {
    Frame frame;
    frame.region = regionOf(startA, frame.bound);
    frame.floor = floorA;
    const auto known = memoE.find(frame.region);
    if (known != memoE.end()) {
      if (known->second.exact) {
        resultA = known->second.length;
        found(resultA, startA);
        return false;
      }
      frame.bound = std::min(frame.bound, known->second.length);
    }
    if (frame.bound <= floorA) {
      resultA = frame.bound;
      return false;
    }
    frame.undoMark = undoE.size();
    frame.run = walk(startA, frame.ways, frame.count, true, nullptr);
    if (frame.count == 0) {
      found(0, -1);
      keep(frame.region, Known{frame.run, true});
      undo(frame.undoMark);
      resultA = frame.run;
      return false;
    }
    // Ways with fewer ways on first: they are the ones a long trace
    // cannot leave for later.
    if (fewestFirstE) {
      int32 onward[4];
      for (int32 k = 0; k < frame.count; ++k) {
        int32 ways[4];
        onward[k] = graphE.ways(frame.ways[k], ways);
      }
      for (int32 k = 1; k < frame.count; ++k) {
        for (int32 j = k; j > 0 && onward[j] < onward[j - 1]; --j) {
          std::swap(onward[j], onward[j - 1]);
          std::swap(frame.ways[j], frame.ways[j - 1]);
        }
      }
    }
    frame.best = frame.run;
    stackA.push_back(frame);
    return true;
  }

  // Notes the trace being searched (the cells traced since the search
  // began, then tailA more from the cell tailStartA when it is not -1)
  // when it is the longest found.
  void found(int32 tailA, int32 tailStartA) {
    const int32 length = static_cast<int32>(undoE.size() - rootMarkE) + tailA;
    if (length <= foundLengthE) return;
    foundLengthE = length;
    foundE.assign(undoE.begin() + static_cast<std::ptrdiff_t>(rootMarkE), undoE.end());
    if (tailStartA >= 0) foundE.push_back(tailStartA);
    budgetE.spend(static_cast<int64>(foundE.size()));
  }

  void keep(const Region& regionA, const Known& knownA) {
    if (memoE.size() < kBranchSearchMemo || memoE.count(regionA) != 0) memoE[regionA] = knownA;
  }

  // The region of startA, hashed by two multiplicative hashes of its cells
  // in depth-first order (the start and the size are kept as they are),
  // and a bound on the length of a trace from startA within it.
  //
  // A trace that leaves a block of the region by one of its cut cells
  // cannot come back, so it runs through a chain of blocks, each entered
  // at the cut cell towards startA, and within each it holds no more than
  // the checkerboard allows. The blocks come out of one depth-first pass
  // (Tarjan's), each after the blocks below it, so the best chain below
  // every cut cell is known when the block above it comes out.
  Region regionOf(int32 startA, int32& boundA) {
    ++stampE;
    Region region = {startA, 0, 0x9E3779B97F4A7C15ull, 0x632BE59BD9B4E019ull};
    int32 order = 0;
    auto discover = [&](int32 cellA) {
      seenE[cellA] = stampE;
      orderE[cellA] = lowE[cellA] = order++;
      belowE[cellA] = 0;
      blockE.push_back(cellA);
      const uint64 code = static_cast<uint64>(cellA) + 1;
      region.hash1 = (region.hash1 ^ code) * 0x100000001B3ull;
      region.hash2 = (region.hash2 + code) * 0xD6E8FEB86659FD93ull;
      DepthFrame frame;
      frame.cell = cellA;
      frame.count = graphE.ways(cellA, frame.ways);
      depthE.push_back(frame);
    };
    blockE.clear();
    depthE.clear();
    discover(startA);
    while (!depthE.empty()) {
      DepthFrame& top = depthE.back();
      if (top.next < top.count) {
        const int32 next = top.ways[top.next++];
        if (seenE[next] != stampE) {
          discover(next);
        } else {
          lowE[top.cell] = std::min(lowE[top.cell], orderE[next]);
        }
        continue;
      }
      const int32 cell = top.cell;
      depthE.pop_back();
      if (depthE.empty()) break;
      const int32 head = depthE.back().cell;
      lowE[head] = std::min(lowE[head], lowE[cell]);
      if (lowE[cell] < orderE[head]) continue;
      // A block: head and the cells found since cell (cell included).
      const int32 headColour = graphE.colour(head);
      int32 same = 1;
      int32 other = 0;
      size_t first = blockE.size();
      do {
        --first;
      } while (blockE[first] != cell);
      for (size_t i = first; i < blockE.size(); ++i) {
        (graphE.colour(blockE[i]) == headColour ? same : other) += 1;
      }
      int32 best = freeEndBound(same, other);
      for (size_t i = first; i < blockE.size(); ++i) {
        const int32 exit = blockE[i];
        if (belowE[exit] == 0) continue;
        best = std::max(best, exitBound(same, other, graphE.colour(exit) == headColour) - 1 +
                                  belowE[exit]);
      }
      belowE[head] = std::max(belowE[head], best);
      blockE.resize(first);
    }
    region.size = order;
    budgetE.spend(4 * static_cast<int64>(order));
    boundA = std::max(1, belowE[startA]);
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
  // A cell being searched by regionOf, with its ways.
  struct DepthFrame {
    int32 cell = 0;
    int32 ways[4] = {0, 0, 0, 0};
    int32 count = 0;
    int32 next = 0;
  };

  std::vector<uint32> seenE;
  uint32 stampE;
  // Per cell for regionOf: the order of discovery, the lowest order
  // reachable through the cells below it, and the longest trace below it
  // through the blocks it heads.
  std::vector<int32> orderE;
  std::vector<int32> lowE;
  std::vector<int32> belowE;
  std::vector<int32> blockE;
  std::vector<DepthFrame> depthE;
  std::vector<int32> undoE;
  std::unordered_map<Region, Known, RegionHash> memoE;
  // The longest trace found by the last search: its length and its cells
  // (as far as they are known), and where that search began in undoE.
  size_t rootMarkE = 0;
  bool fewestFirstE = true;
  int32 foundLengthE = -1;
  std::vector<int32> foundE;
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
  int32 length = 0;
  std::vector<int32> plan;
  const int32 chosen = search.choose(cells, count, length, plan);
  search.follow(cells[chosen], length, std::move(plan), way);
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
