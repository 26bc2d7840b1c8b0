/*
 * Relates cue graphs to cue images. evc_GraphImageRelator compares each node cue of a graph with
 * the image's cue at the matching cluster point. It works either on explicit arguments or on a
 * graph and an image assigned beforehand, and reduces the node similarities to one value through
 * the graph's integrator or their mean. evc_ScanDispGraphImageRelator finds each node's
 * displacement by scanning a square window around its point for the best similarity. It can keep a
 * per-node grid of scanned samples, so a window that moves by whole pixels reuses the samples it
 * still covers. Assigning a graph or an image rebuilds that cache, and settings changed later take
 * effect at the next cached disp.
 */
#include "vision/zendrik_legacy/evc/GraphImageRelator.h"

#include <algorithm>
#include <cmath>

#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/evc/ClassRegistry.h"
#include "vision/zendrik_legacy/evc/CueCommon.h"

namespace {

const ebs_ClassId& relatorCueImageRow() { return evc_classIdArrG[2]; }
const ebs_ClassId& relatorCueGraphRow() { return evc_classIdArrG[6]; }
const ebs_ClassId& graphImageRelatorRow() { return evc_classIdArrG[8]; }
const ebs_ClassId& relatorIntegratorRow() { return evc_classIdArrG[12]; }
const ebs_ClassId& graphTrainParamRow() { return evc_classIdArrG[13]; }
const ebs_ClassId& scanRelatorRow() { return evc_classIdArrG[14]; }

constexpr int32 kGraphImageRelatorVersion = 100;
constexpr int32 kScanRelatorVersion = 101;

// The window of side widthA centred on the position: its first corner and
// its end, formed in double from the float values and rounded to float.
void scanWindow(const ets_Float2DVec& posA, float widthA, ets_Float2DVec& firstA,
                ets_Float2DVec& endA) {
  // Half the width is formed in double so the corners are rounded only once. Position (10, 10)
  // with width 4.5 gives first (7.75, 7.75) and end (12.25, 12.25).
  const double half = static_cast<double>(widthA) / 2;
  firstA = ets_Float2DVec(static_cast<float>(posA.xE - half), static_cast<float>(posA.yE - half));
  endA = ets_Float2DVec(static_cast<float>(posA.xE + half), static_cast<float>(posA.yE + half));
}

// The next scan position; a step that does not move it raises.
float nextScanPosition(float positionA, float stepA) {
  // Guards the scan loops: a step of zero, a negative step, or one too small to change a large
  // float would otherwise never reach the window's end.
  const float next = positionA + stepA;
  if (!(next > positionA)) {
    throw ert_Error(
        "float evc_ScanDispGraphImageRelator::nodeDisp(): scan step %g does not move the scan "
        "position %g",
        stepA, positionA);
  }
  return next;
}

}  // namespace

// ---------------------------------------------------------------------------
// evc_Integrator, evc_GraphTrainParam

ebs_Object& evc_Integrator::operator=(const ebs_Object& objectA) {
  return evc_acceptClass(*this, objectA, relatorIntegratorRow(),
                         "ebs_Object& evc_Integrator::operator=( const ebs_Object& objectA ) ");
}

const ebs_ClassId& evc_Integrator::pid() const { return relatorIntegratorRow(); }

// Copies nothing; the integrator carries no fields of its own here.
evc_Integrator& evc_Integrator::operator=(const evc_Integrator&) { return *this; }

ebs_Object& evc_GraphTrainParam::operator=(const ebs_Object& objectA) {
  return evc_acceptClass(
      *this, objectA, graphTrainParamRow(),
      "ebs_Object& evc_GraphTrainParam::operator=( const ebs_Object& objectA ) ");
}

// Equality depends on the class alone: any object of this class or a derived one compares equal.
bool evc_GraphTrainParam::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(graphTrainParamRow());
}

const ebs_ClassId& evc_GraphTrainParam::pid() const { return graphTrainParamRow(); }

evc_GraphTrainParam& evc_GraphTrainParam::operator=(const evc_GraphTrainParam&) { return *this; }

// ---------------------------------------------------------------------------
// evc_GraphImageRelator

ebs_Object& evc_GraphImageRelator::operator=(const ebs_Object& objectA) {
  return evc_acceptClass(
      *this, objectA, graphImageRelatorRow(),
      "ebs_Object& evc_GraphImageRelator::operator=( const ebs_Object& objectA ) ");
}

evc_Relator& evc_GraphImageRelator::operator=(const evc_Relator& relatorA) {
  operator=(static_cast<const ebs_Object&>(relatorA));
  return *this;
}

evc_GraphImageRelator& evc_GraphImageRelator::operator=(const evc_GraphImageRelator&) {
  return *this;
}

const ebs_ClassId& evc_GraphImageRelator::pid() const { return graphImageRelatorRow(); }

esm_OutStream& evc_GraphImageRelator::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, graphImageRelatorRow(), kGraphImageRelatorVersion, false);
  return outA;
}

esm_InStream& evc_GraphImageRelator::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, graphImageRelatorRow(), kGraphImageRelatorVersion, false);
  return inA;
}

// The first cue must be a cue graph and the second a cue image, matching the argument order of
// sim.
bool evc_GraphImageRelator::cue1(const ebs_ClassId& classIdA) const {
  return classIdA.is(relatorCueGraphRow());
}

bool evc_GraphImageRelator::cue2(const ebs_ClassId& classIdA) const {
  return classIdA.is(relatorCueImageRow());
}

float evc_GraphImageRelator::sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const {
  const evc_CueGraph* graph = ebs_objectAs<evc_CueGraph>(cue1A, relatorCueGraphRow());
  const evc_CueImage* image = ebs_objectAs<evc_CueImage>(cue2A, relatorCueImageRow());
  if (graph == nullptr || image == nullptr) {
    throw ert_Error(
        "float evc_GraphImageRelator::sim( const evc_Cue& cue1A, const evc_Cue& cue2A ) const: "
        "cannot relate '%s' to '%s'",
        cue1A.pid().name(), cue2A.pid().name());
  }
  // The graph's own cluster is used, so each node is compared at the position it was stored with.
  return sim(*graph, ege_Cluster2D(graph->cluster()), *image);
}

float evc_GraphImageRelator::sim(const evc_CueGraph& graphA, const ege_Cluster2D& clusterA,
                                 const evc_CueImage& imageA) const {
  // The collection-first overload puts the graph's cue first in each comparison. The node
  // similarities go into the member array, which is then handed to the integrator.
  imageA.simArr(graphA.cueCollection(), clusterA, nodeSimArrE);
  const evc_Integrator* integrator = graphA.integrator();
  // Without an integrator, the plain mean of the node similarities is the result.
  return integrator != nullptr ? integrator->sim(nodeSimArrE) : nodeSimArrE.mean();
}

float evc_GraphImageRelator::disp(const evc_CueGraph& graphA, const ege_Cluster2D& clusterA,
                                  const evc_CueImage& imageA, ets_Float2DVecArr& vecArrA,
                                  ebs_FloatArr& simArrA) const {
  // The image fills both arrays. The result is the mean similarity, and an empty cluster returns 0
  // before dividing.
  imageA.dispArr(graphA.cueCollection(), clusterA, simArrA, vecArrA);
  if (simArrA.size() == 0) return 0;
  float sum = 0;
  for (int32 i = 0; i < simArrA.size(); ++i) sum += simArrA[i];
  return sum / simArrA.size();
}

// Both assign methods are const and only store the pointers, so they can be called on a shared
// relator. The stored graph and image are what the cluster-only methods below use.
void evc_GraphImageRelator::assign(const evc_CueGraphPtr& graphA) const { graphE = graphA; }

void evc_GraphImageRelator::assign(const evc_CueImagePtr& imageA) const { imageE = imageA; }

const evc_CueGraph& evc_GraphImageRelator::assignedGraph(const char* functionA) const {
  // The cluster-only methods depend on an earlier assign, and this error is raised when it has not
  // happened.
  if (graphE.null()) throw ert_Error("%s: no cue graph assigned", functionA);
  return *graphE;
}

const evc_CueImage& evc_GraphImageRelator::assignedImage(const char* functionA) const {
  if (imageE.null()) throw ert_Error("%s: no cue image assigned", functionA);
  return *imageE;
}

const evc_Cue& evc_GraphImageRelator::nodeCue(const evc_CueGraph& graphA, int32 indexA,
                                              const char* functionA) {
  const evc_CueCollection& cues = graphA.cueCollection();
  // A node index is checked against the graph's cue collection, not against the cluster.
  if (indexA < 0 || indexA >= cues.size()) {
    throw ert_RangeError("%s: node %i outside [0, %i)", functionA, indexA, cues.size());
  }
  return cues.cue(indexA);
}

float evc_GraphImageRelator::sim(const ege_Cluster2D& clusterA) const {
  const char* function = "float evc_GraphImageRelator::sim( const ege_Cluster2D& clusterA ) const";
  const evc_CueGraph& graph = assignedGraph(function);
  return sim(graph, clusterA, assignedImage(function));
}

float evc_GraphImageRelator::disp(const ege_Cluster2D& clusterA, ets_Float2DVecArr& vecArrA,
                                  ebs_FloatArr& simArrA) const {
  const char* function =
      "float evc_GraphImageRelator::disp( const ege_Cluster2D& clusterA, ets_Float2DVecArr& "
      "vecArrA, ebs_FloatArr& simArrA ) const";
  const evc_CueGraph& graph = assignedGraph(function);
  // The qualified call always runs the element-wise base version, even from a derived class with
  // its own disp.
  return evc_GraphImageRelator::disp(graph, clusterA, assignedImage(function), vecArrA, simArrA);
}

float evc_GraphImageRelator::disp(ets_Float2DVecArr& vecArrA, ebs_FloatArr& simArrA) const {
  const evc_CueGraph& graph = assignedGraph(
      "float evc_GraphImageRelator::disp( ets_Float2DVecArr& vecArrA, ebs_FloatArr& simArrA ) "
      "const");
  // Uses the assigned graph's own cluster as the positions.
  return disp(ege_Cluster2D(graph.cluster()), vecArrA, simArrA);
}

float evc_GraphImageRelator::nodeSim(int32 indexA, const ets_Float2DVec& posA) const {
  const char* function =
      "float evc_GraphImageRelator::nodeSim( int32 indexA, const ets_Float2DVec& posA ) const";
  const evc_Cue& cue = nodeCue(assignedGraph(function), indexA, function);
  // Compares the stored node cue, placed first, with the image's cue at posA.
  return assignedImage(function).sim(cue, posA.xE, posA.yE);
}

float evc_GraphImageRelator::nodeDisp(int32 indexA, const ets_Float2DVec& posA,
                                      ets_Float2DVec& vecA) const {
  const char* function =
      "float evc_GraphImageRelator::nodeDisp( int32 indexA, const ets_Float2DVec& posA, "
      "ets_Float2DVec& vecA ) const";
  const evc_Cue& cue = nodeCue(assignedGraph(function), indexA, function);
  return assignedImage(function).disp(cue, posA.xE, posA.yE, vecA);
}

evc_GraphImageRelatorPtr& evc_GraphImageRelatorPtr::operator=(const ebs_ObjectPtr& ptrA) {
  // Shares ptrA's object only when it is a graph-image relator; otherwise it raises the error with
  // the class name filled in.
  evc_sharePtr(*this, ptrA, graphImageRelatorRow(),
               "evc_GraphImageRelatorPtr& evc_GraphImageRelatorPtr::operator=( const "
               "ebs_ObjectPtr& objectPtrA ): cannot assign pointer to '%s'");
  return *this;
}

// ---------------------------------------------------------------------------
// evc_ScanDispGraphImageRelator

evc_ScanDispGraphImageRelator::evc_ScanDispGraphImageRelator()
    : scanWidthE(0), scanStepE(0), useCacheE(false), cacheSideE(0), cacheActiveE(false) {}

evc_ScanDispGraphImageRelator::evc_ScanDispGraphImageRelator(
    const evc_ScanDispGraphImageRelator& relatorA)
    : evc_ScanDispGraphImageRelator() {
  *this = relatorA;
}

evc_ScanDispGraphImageRelator::evc_ScanDispGraphImageRelator(const ebs_Object& objectA)
    : evc_ScanDispGraphImageRelator() {
  *this = objectA;
}

ebs_Object& evc_ScanDispGraphImageRelator::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(
      *this, objectA, scanRelatorRow(),
      "ebs_Object& evc_ScanDispGraphImageRelator::operator=( const ebs_Object& objectA ) ");
}

// Copies only the settings. Cache state is not copied; it is rebuilt by the next assign or by a
// cached disp that finds changed settings.
evc_ScanDispGraphImageRelator& evc_ScanDispGraphImageRelator::operator=(
    const evc_ScanDispGraphImageRelator& relatorA) {
  scanWidthE = relatorA.scanWidthE;
  scanStepE = relatorA.scanStepE;
  useCacheE = relatorA.useCacheE;
  return *this;
}

const ebs_ClassId& evc_ScanDispGraphImageRelator::pid() const { return scanRelatorRow(); }

esm_OutStream& evc_ScanDispGraphImageRelator::write(esm_OutStream& outA) const {
  evc_GraphImageRelator::write(outA);
  ebs_version(outA, pid(), kScanRelatorVersion, false);
  const bool text = outA.ascii();
  if (text) outA.write("scan width = ");
  outA.write(scanWidthE);
  if (text) outA.write("\nscan step =  ");
  outA.write(scanStepE);
  if (text) outA.write("\nuse cache = ");
  outA.write(useCacheE);
  if (text) outA.write('\n');
  return outA;
}

esm_InStream& evc_ScanDispGraphImageRelator::read(esm_InStream& inA) {
  evc_GraphImageRelator::read(inA);
  const int32 version = ebs_version(inA, pid(), kScanRelatorVersion, false);
  const bool text = inA.ascii();
  float width = 0;
  float step = 0;
  // A version 1.00 record has no cache flag, so the current value is kept.
  bool useCache = useCacheE;
  if (text) inA.check("scan width =");
  inA.read(width);
  if (text) inA.check("scan step =");
  inA.read(step);
  if (version >= 101) {
    if (text) inA.check("use cache =");
    inA >> useCache;
  }
  // A positive width with a step that is not positive could never finish a scan, so the record is
  // refused. The fields are written only after this check passes.
  if (width > 0 && !(step > 0)) {
    inA.parseError(
        "esm_InStream& evc_ScanDispGraphImageRelator::read( esm_InStream& inA ): scan width %g "
        "with scan step %g",
        width, step);
  }
  scanWidthE = width;
  scanStepE = step;
  useCacheE = useCache;
  return inA;
}

float evc_ScanDispGraphImageRelator::nodeDisp(const evc_CueGraph& graphA, int32 indexA,
                                              const ets_Float2DVec& posA,
                                              const evc_CueImage& imageA,
                                              ets_Float2DVec& vecA) const {
  const evc_Cue& cue = nodeCue(
      graphA, indexA,
      "float evc_ScanDispGraphImageRelator::nodeDisp( const evc_CueGraph& graphA, int32 indexA, "
      "const ets_Float2DVec& posA, const evc_CueImage& imageA, ets_Float2DVec& vecA ) const");
  ets_Float2DVec best = posA;
  // The unshifted position is the first candidate, so a displacement appears only when some
  // scanned sample is strictly better.
  float s = imageA.sim(cue, posA.xE, posA.yE);
  if (scanWidthE > 0) {
    ets_Float2DVec first;
    ets_Float2DVec end;
    scanWindow(posA, scanWidthE, first, end);
    // With width 4 at position 10 and step 1, the positions are 8, 9, 10 and 11; the end is
    // excluded.
    for (float y = first.yE; y < end.yE; y = nextScanPosition(y, scanStepE)) {
      for (float x = first.xE; x < end.xE; x = nextScanPosition(x, scanStepE)) {
        const float sample = imageA.sim(cue, x, y);
        if (sample > s) {
          s = sample;
          best = ets_Float2DVec(x, y);
        }
      }
    }
  }
  // The displacement points from posA to the best sample; it is zero when nothing in the window
  // beats posA itself.
  vecA = best - posA;
  return s;
}

float evc_ScanDispGraphImageRelator::disp(const evc_CueGraph& graphA, const ege_Cluster2D& clusterA,
                                          const evc_CueImage& imageA, ets_Float2DVecArr& vecArrA,
                                          ebs_FloatArr& simArrA) const {
  const int32 n = clusterA.size();
  vecArrA.size(n, false);
  simArrA.size(n, false);
  // Node i of the graph is paired with cluster point i, and the cluster size sets both output
  // sizes.
  for (int32 i = 0; i < n; ++i) simArrA[i] = nodeDisp(graphA, i, clusterA[i], imageA, vecArrA[i]);
  return simArrA.mean();
}

float evc_ScanDispGraphImageRelator::nodeDisp(int32 indexA, const ets_Float2DVec& posA,
                                              ets_Float2DVec& vecA) const {
  const char* function =
      "float evc_ScanDispGraphImageRelator::nodeDisp( int32 indexA, const ets_Float2DVec& posA, "
      "ets_Float2DVec& vecA ) const";
  const evc_CueGraph& graph = assignedGraph(function);
  return nodeDisp(graph, indexA, posA, assignedImage(function), vecA);
}

void evc_ScanDispGraphImageRelator::assign(const evc_CueGraphPtr& graphA) const {
  evc_GraphImageRelator::assign(graphA);
  // A new graph changes the node count, so the cache is rebuilt right away.
  reset();
}

void evc_ScanDispGraphImageRelator::assign(const evc_CueImagePtr& imageA) const {
  evc_GraphImageRelator::assign(imageA);
  reset();
}

void evc_ScanDispGraphImageRelator::reset() const {
  // The cache needs unit steps and whole-pixel cues, so windows moved by whole pixels share their
  // sample positions. It also needs a positive width and both a graph and an image.
  cacheActiveE = useCacheE && !graph().null() && !image().null() && scanStepE == 1.0f &&
                 !image()->subPixelPrecision() && scanWidthE > 0;
  if (!cacheActiveE) return;
  const int32 n = graph()->cluster().size();
  // The side is the number of unit steps across the window. Width 4.5 gives ceil 5, the same count
  // as the scan loops produce.
  const int64 side = ebs_truncToInt64(std::ceil(scanWidthE));
  // One block of side by side samples per node, plus one scratch block: 3 nodes with side 5 need 4
  // × 25 = 100 floats.
  const int64 samples = (n + 1) * side * side;
  // 46340 squared still fits in int32, and the sample total must also fit, because the grid is
  // sized with an int32.
  if (side > 46340 || samples > 2147483647LL) {
    cacheActiveE = false;
    throw ert_RangeError(
        "void evc_ScanDispGraphImageRelator::reset() const: a scan width of %g needs %lld cached "
        "samples",
        scanWidthE, static_cast<long long>(samples));
  }
  cacheSideE = static_cast<int32>(side);
  cachedOriginE.size(n);
  cachedDispE.size(n, false);
  cachedSimE.size(n, false);
  // A zero similarity marks a node as not yet scanned, so the first disp fills every block.
  cachedSimE.init(0);
  cachedGridE.size(static_cast<int32>(samples), false);
}

float evc_ScanDispGraphImageRelator::disp(const ege_Cluster2D& clusterA, ets_Float2DVecArr& vecArrA,
                                          ebs_FloatArr& simArrA) const {
  const char* function =
      "float evc_ScanDispGraphImageRelator::disp( const ege_Cluster2D& clusterA, "
      "ets_Float2DVecArr& vecArrA, ebs_FloatArr& simArrA ) const";
  const evc_CueGraph& graph = assignedGraph(function);
  const evc_CueImage& image = assignedImage(function);
  // Settings changed since the last reset take effect now.
  if (cacheActiveE &&
      (!useCacheE || scanStepE != 1.0f || ebs_truncToInt64(std::ceil(scanWidthE)) != cacheSideE)) {
    reset();
  }
  // Without an active cache, every call rescans through the uncached disp.
  if (!cacheActiveE) return disp(graph, clusterA, image, vecArrA, simArrA);
  const int32 n = cachedSimE.size();
  // The cache was sized from the assigned graph's cluster, so every call must bring the same
  // number of points.
  if (clusterA.size() != n) {
    throw ert_Error("%s: %i points for a cache of %i nodes", function, clusterA.size(), n);
  }
  const int32 side = cacheSideE;
  const int32 block = side * side;
  // The last block is scratch: the new window is built there, so old samples can still be read
  // from the node's own block during the scan.
  float* scratch = cachedGridE.arrPtr() + static_cast<int64>(n) * block;
  vecArrA.size(n, false);
  simArrA.size(n, false);
  for (int32 i = 0; i < n; ++i) {
    const ets_Float2DVec& p = clusterA[i];
    ets_Float2DVec first;
    ets_Float2DVec end;
    scanWindow(p, scanWidthE, first, end);
    const int32 x0 = ebs_roundEvenToInt32(first.xE);
    const int32 y0 = ebs_roundEvenToInt32(first.yE);
    const int32 cx = ebs_roundEvenToInt32(cachedOriginE[i].xE);
    const int32 cy = ebs_roundEvenToInt32(cachedOriginE[i].yE);
    const float cached = cachedSimE[i];
    // A node is rescanned only when its window's rounded corner has moved or it has no cached
    // result; otherwise the stored displacement and similarity are returned unchanged.
    if (x0 != cx || y0 != cy || cached == 0) {
      const evc_Cue& cue = nodeCue(graph, i, function);
      float* grid = cachedGridE.arrPtr() + static_cast<int64>(i) * block;
      // The shift from the cached window to the new one. A shift of dx = 2 means new column k sits
      // where old column k + 2 was, so those samples are reused.
      const int64 dx = static_cast<int64>(x0) - cx;
      const int64 dy = static_cast<int64>(y0) - cy;
      ets_Float2DVec best = p;
      float s = image.sim(cue, p.xE, p.yE);
      for (int32 j = 0; j < side; ++j) {
        for (int32 k = 0; k < side; ++k) {
          const int64 row = j + dy;
          const int64 column = k + dx;
          const float x = first.xE + k;
          const float y = first.yE + j;
          // Samples outside the old block, or any sample when nothing is cached yet, are computed
          // from the image.
          const float sample = cached != 0 && row >= 0 && row < side && column >= 0 && column < side
                                   ? grid[row * side + column]
                                   : image.sim(cue, x, y);
          scratch[j * side + k] = sample;
          if (sample > s) {
            s = sample;
            best = ets_Float2DVec(x, y);
          }
        }
      }
      cachedDispE[i] = best - p;
      cachedSimE[i] = s;
      // The origin is stored unrounded and rounded again on the next call, so the comparison above
      // matches the rounding of the new window.
      cachedOriginE[i] = first;
      // The completed window replaces the node's block only after the scan, because the scan read
      // from that block.
      std::copy(scratch, scratch + block, grid);
    }
    vecArrA[i] = cachedDispE[i];
    simArrA[i] = cachedSimE[i];
  }
  return simArrA.mean();
}
