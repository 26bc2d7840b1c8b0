/*
 * Implements three tile-merge tracers. initTiling checks the grid, runs the tile net on each tile
 * of the image and places each result block side by side in a mosaic. evaluate then picks the
 * mosaic window covering the 2 x 2 tiles nearest the way point, runs the merge net there and hands
 * the result to a read-out that updates the way point, so in tiled mode initTiling must come
 * first. The float tracer reads its nets straight from its references; the int8 tracers reach
 * theirs through two bindings that update, registerShared and clearShared keep in step. Without
 * optimized tiling the int8 tracers build the four tiles per way point instead. The read-out is an
 * activity step for the scan tracers and a heat-map estimate for the Hms tracer.
 */
#include "vision/zendrik_legacy/vin/TileMergeTracers.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "vision/zendrik_legacy/eim/Warp.h"
#include "vision/zendrik_legacy/vin/ClassRows.h"
#include "vision/zendrik_legacy/vin/HmsTracer.h"
#include "vision/zendrik_legacy/vin/MapOps.h"
#include "vision/zendrik_legacy/vin/Records.h"
#include "vision/zendrik_legacy/vlf/ClassRows.h"
#include "vision/zendrik_legacy/vlf/TiledDetector.h"

namespace {

// Signature forms whose %s takes the tracer's class name; the result prefixes the error messages
// these functions raise.
const char* const kEvaluateForm =
    "int32 %s::evaluate( const eim_ByteImage& imageA, vlf_WayPoint& wayPointA ) const";
const char* const kInitTilingForm =
    "void %s::initTiling( const eim_ByteImage& srcA, int32 x0A, int32 y0A, int32 xStepA, int32 "
    "yStepA, int32 xStepsA, int32 yStepsA )";
const char* const kReadForm = "esm_InStream& %s::read( esm_InStream& inA )";

// The signature formA with the tracer's class name.
std::string signature(const ebs_Object& tracerA, const char* formA) {
  // snprintf truncates a longer signature to the buffer rather than writing past it.
  char buffer[256];
  std::snprintf(buffer, sizeof(buffer), formA, tracerA.pid().name());
  return buffer;
}

// The checks of initTiling before anything changes: the tile area against
// the steps, the merge net's field area against 2 x 2 tile results, and a
// grid that is not negative and whose mosaic fits the int32 range.
void checkTiling(const vin_ImageSize& tileAreaA, int32 xStepA, int32 yStepA,
                 const vin_ImageSize& rAreaA, const vin_ImageSize& mergeAreaA, int32 xStepsA,
                 int32 yStepsA, const char* functionA) {
  // The tile area must equal the grid step, so tiles abut with no gap or overlap: a 24 x 24 tile
  // area needs xStepA = yStepA = 24.
  if (tileAreaA.wE != xStepA) {
    throw ert_Error("%s: x-tile mismatch( %i vs. %i)\n", functionA, tileAreaA.wE, xStepA);
  }
  if (tileAreaA.hE != yStepA) {
    throw ert_Error("%s: y-tile mismatch( %i vs. %i)\n", functionA, tileAreaA.hE, yStepA);
  }
  // The merge net must read exactly 2 x 2 tile results: a 6 x 6 result area needs a 12 x 12 merge
  // field area. The int64 doubling cannot overflow.
  if (static_cast<int64>(mergeAreaA.wE) != 2LL * rAreaA.wE ||
      static_cast<int64>(mergeAreaA.hE) != 2LL * rAreaA.hE) {
    throw ert_Error("%s: tile-merge area mismatch\n", functionA);
  }
  // Mosaic size in int64: xStepsA + 1 tiles across, each r wide, so 9 steps with r.wE = 6 give 60.
  // Width, height and their product are checked against INT32_MAX before the mosaic is sized.
  const int64 w = (static_cast<int64>(xStepsA) + 1) * rAreaA.wE;
  const int64 h = (static_cast<int64>(yStepsA) + 1) * rAreaA.hE;
  if (xStepsA < 0 || yStepsA < 0 || w > INT32_MAX || h > INT32_MAX || w * h > INT32_MAX) {
    throw ert_Error("%s:\ninvalid grid of %i x %i steps", functionA, xStepsA, yStepsA);
  }
}

// The mosaic window of the merge net (field area mergeAreaA) for the way
// point: the 2 x 2 block of the tile grid nearest to it. An uninitialised
// tiling, an image of another size than the one tiled and a window that
// leaves the mosaic are refused.
template <class Map>
vin_Offset mergeWindow(const vin_Tiling<Map>& tilingA, const eim_ByteImage& imageA,
                       const vlf_WayPoint& wayPointA, const vin_ImageSize& mergeAreaA,
                       const char* functionA) {
  // An empty mosaic means initTiling has not run, or a failed tile run freed it.
  if (tilingA.mosaicE.size() == 0) throw ert_Error("%s:\ntiling has not been initialized", functionA);
  if (imageA.width() != tilingA.imageWE || imageA.height() != tilingA.imageHE) {
    throw ert_Error("%s:\nimage (%ix%i) is not the tiled image (%ix%i)", functionA, imageA.width(),
                    imageA.height(), tilingA.imageWE, tilingA.imageHE);
  }
  // Index of the block's top-left tile: the way point sits at the shared corner, one tile past
  // that tile's origin. Origin 0, tile width 24 and x = 50 give (50 - 0 - 24) / 24 ≈ 1.08, rounded
  // to 1.
  const float aw = static_cast<float>(tilingA.tileAreaE.wE);
  const float ah = static_cast<float>(tilingA.tileAreaE.hE);
  const float tx = std::nearbyint((wayPointA.posE.xE - tilingA.originE.xE - aw) / aw);
  const float ty = std::nearbyint((wayPointA.posE.yE - tilingA.originE.yE - ah) / ah);
  const vin_ImageSize mosaic(tilingA.mosaicE.widthE, tilingA.mosaicE.heightE);
  // Huge indices are refused before the int32 conversion; a NaN index fails the comparison too and
  // is refused.
  bool inside = std::fabs(tx) < 1.0e6f && std::fabs(ty) < 1.0e6f;
  vin_Offset offset;
  if (inside) {
    // Each tile fills mergeAreaA / 2 mosaic pixels per axis (checkTiling made this the tile result
    // area), so tile index 1 with a 12-wide merge field gives mosaic x 6.
    offset = vin_Offset(static_cast<int32>(tx) * (mergeAreaA.wE / 2),
                        static_cast<int32>(ty) * (mergeAreaA.hE / 2));
    // A window that starts before the mosaic, as a negative index gives, or runs past its edge is
    // refused here.
    inside = mosaic.contains(offset, mergeAreaA);
  }
  if (!inside) {
    throw ert_Error("%s:\nway point (%g,%g) lies outside the tiled grid", functionA,
                    wayPointA.posE.xE, wayPointA.posE.yE);
  }
  return offset;
}

// The act read-out: the vector through the vec map, then the activity step
// of the act index (none for -1); stage + 1 while accepted.
int32 actReadOut(const ets_FloatVec& vecA, const ebs_ObjectRef& vecMapA, int32 actIndexA,
                 float rejThrA, vlf_WayPoint& wayPointA, vlf_WayPointScratch& scratchA,
                 const char* functionA) {
  // The vec map, when one is held, transforms the merge output before the act index picks from it.
  const ets_FloatVec& v = vin_applyVecMap(vecMapA, vecA, scratchA);
  // With act index -1 there is no activity step and the status is left as it was; the stage still
  // advances while the status is 0.
  if (actIndexA != -1) {
    // Refuses an act index outside v before it is read.
    vin_checkIndices(&actIndexA, 1, v, functionA);
    vin_activityStep(wayPointA, v[actIndexA], rejThrA);
  }
  // Status 0 is taken as still accepted; only then does the stage counter advance.
  if (wayPointA.statusE == 0) ++wayPointA.stageE;
  return wayPointA.statusE;
}

// The int8 net a binding holds; no bound net is refused naming whatA. A net of another class makes
// the reference dynamic_cast throw std::bad_cast.
const vin_Int8Net& int8Net(const ebs_Object* netA, const char* whatA, const char* functionA) {
  if (netA == nullptr) throw ert_Error("%s: %s missing\n", functionA, whatA);
  return dynamic_cast<const vin_Int8Net&>(*netA);
}

// The float net a reference holds, looked up by the net class row; an object that is not a vin_Net
// makes the reference dynamic_cast throw std::bad_cast.
const vin_Net& floatNet(const ebs_ObjectRef& refA) {
  return dynamic_cast<const vin_Net&>(refA.object(vin_netRow()));
}

// Runs on a read copy: a refused act index or vec map rejects the record before the tracer's
// fields change.
void checkRecord(int32 actIndexA, const ebs_ObjectRef& vecMapA, const char* functionA) {
  vin_checkIndex(actIndexA, "act index", functionA);
  vin_checkVecMap(vecMapA, functionA);
}

}  // namespace

// ---------------------------------------------------------------------------
// vin_TileMergeScanTracer

vin_TileMergeScanTracer::vin_TileMergeScanTracer() : actIndexE(-1), rejThrE(0.0f) {}

// Delegates to the default constructor for defaults, then copies only the streamed fields; the
// tiling and work images start empty.
vin_TileMergeScanTracer::vin_TileMergeScanTracer(const vin_TileMergeScanTracer& tracerA)
    : vin_TileMergeScanTracer() {
  *this = tracerA;
}

vin_TileMergeScanTracer::vin_TileMergeScanTracer(const ebs_Object& objectA)
    : vin_TileMergeScanTracer() {
  *this = objectA;
}

// Assignment from any object goes through ebs_assignAs with this class's row; the string labels
// its errors.
ebs_Object& vin_TileMergeScanTracer::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(
      *this, objectA, vin_tileMergeScanTracerRow(),
      "ebs_Object& vin_TileMergeScanTracer::operator=( const ebs_Object& objectA ) ");
}

vlf_Tracer& vin_TileMergeScanTracer::operator=(const vlf_Tracer& tracerA) {
  operator=(static_cast<const ebs_Object&>(tracerA));
  return *this;
}

vin_TileMergeScanTracer& vin_TileMergeScanTracer::operator=(
    const vin_TileMergeScanTracer& tracerA) {
  // Self-assignment is a no-op.
  if (this == &tracerA) return *this;
  tileNetE = tracerA.tileNetE;
  mergeNetE = tracerA.mergeNetE;
  vecMapE = tracerA.vecMapE;
  refGraphRefE = tracerA.refGraphRefE;
  specsRefE = tracerA.specsRefE;
  actIndexE = tracerA.actIndexE;
  rejThrE = tracerA.rejThrE;
  return *this;
}

const ebs_ClassId& vin_TileMergeScanTracer::pid() const { return vin_tileMergeScanTracerRow(); }

// Version 1.00. The same fieldsOf lists the fields for writing and reading, so both keep one
// order.
esm_OutStream& vin_TileMergeScanTracer::write(esm_OutStream& outA) const {
  return vin_writeRecord(outA, *this, [](auto& tA, auto fieldA) { fieldsOf(tA, fieldA); });
}

esm_InStream& vin_TileMergeScanTracer::read(esm_InStream& inA) {
  return vin_readRecord(
      inA, *this, [](auto& tA, auto fieldA) { fieldsOf(tA, fieldA); },
      [](const vin_TileMergeScanTracer& tA) {
        // Checked on the copy, with the read signature as error prefix.
        checkRecord(tA.actIndexE, tA.vecMapE, signature(tA, kReadForm).c_str());
      });
}

void vin_TileMergeScanTracer::getRefGraph(egp_SpatialGraph& graphA) const {
  vin_copyHeld(refGraphRefE, graphA, "ref graph", vin_GET_REF_GRAPH_FORM, *this);
}

void vin_TileMergeScanTracer::getSpecs(vlf_Specs& specsA) const {
  vin_copyHeld(specsRefE, specsA, "specs", vin_GET_SPECS_FORM, *this);
}

void vin_TileMergeScanTracer::createImage(const eim_ByteImage& imageA, int32 xA, int32 yA,
                                          const vin_ImageSize& sizeA, vin_Image& outA) {
  // The int64 sums keep x + width from overflowing near INT32_MAX; a tile wholly inside the image
  // is copied directly.
  const bool inside = xA >= 0 && yA >= 0 && static_cast<int64>(xA) + sizeA.wE <= imageA.width() &&
                      static_cast<int64>(yA) + sizeA.hE <= imageA.height();
  if (inside) {
    tileBytesE.copy(imageA, ets_IntRect(xA, yA, xA + sizeA.wE, yA + sizeA.hE));
  } else {
    // A tile crossing the border is filled by warping the image with a pure shift by (-x, -y) into
    // a sizeA buffer.
    ets_Float2DAlt shift;
    shift.setIdentity();
    shift.vecE = ets_Float2DVec(static_cast<float>(-xA), static_cast<float>(-yA));
    eim_filterWarp(tileBytesE, imageA, shift, sizeA.wE, sizeA.hE, 2.0f, true, false);
  }
  // Both paths leave the tile in tileBytesE, which becomes the float map the tile net reads.
  vin_patchToMap(tileBytesE, outA);
}

void vin_TileMergeScanTracer::initTiling(const eim_ByteImage& srcA, int32 x0A, int32 y0A,
                                         int32 xStepA, int32 yStepA, int32 xStepsA,
                                         int32 yStepsA) {
  // Both nets and the checks come first, so a missing net or refused grid throws before the tiling
  // changes.
  const std::string function = signature(*this, kInitTilingForm);
  const vin_Net& tile = floatNet(tileNetE);
  const vin_Net& merge = floatNet(mergeNetE);
  const vin_ImageSize f = tile.fArea();
  const vin_ImageSize r = tile.rArea();
  checkTiling(f, xStepA, yStepA, r, merge.fArea(), xStepsA, yStepsA, function.c_str());
  // From here the tiling is overwritten; a later failure frees the mosaic, so evaluate reports no
  // tiling rather than using a half-filled one.
  tilingE.tileAreaE = f;
  tilingE.originE = vin_Offset(x0A, y0A);
  tilingE.imageWE = srcA.width();
  tilingE.imageHE = srcA.height();
  // One r-sized block per tile: 9 x 4 steps with r = 6 x 6 give a 60 x 30 mosaic.
  tilingE.mosaicE.size((xStepsA + 1) * r.wE, (yStepsA + 1) * r.hE);
  try {
    for (int32 ty = 0; ty <= yStepsA; ++ty) {
      for (int32 tx = 0; tx <= xStepsA; ++tx) {
        // Tile (tx, ty) starts at the origin plus whole tile areas; its result lands at block (tx
        // * r.wE, ty * r.hE) of the mosaic.
        createImage(srcA, x0A + tx * f.wE, y0A + ty * f.hE, f, tileMapE);
        tile.fwdMap(vin_Offset(0, 0), vin_Offset(tx * r.wE, ty * r.hE), tileMapE, tilingE.mosaicE);
      }
    }
  } catch (...) {
    // Free the partial mosaic and rethrow.
    tilingE.mosaicE.free();
    throw;
  }
}

int32 vin_TileMergeScanTracer::evaluate(const eim_ByteImage& imageA,
                                        vlf_WayPoint& wayPointA) const {
  const std::string function = signature(*this, kEvaluateForm);
  if (tilingE.mosaicE.size() == 0) {
    throw ert_Error("%s:\ntiling has not been initialized", function.c_str());
  }
  const vin_Net& merge = floatNet(mergeNetE);
  // Refuses an image of another size and a window outside the mosaic.
  const vin_Offset window =
      mergeWindow(tilingE, imageA, wayPointA, merge.fArea(), function.c_str());
  vin_Image result;
  result.size(merge.rArea());
  // The merge net reads the mosaic at window and writes its whole result from (0, 0).
  merge.fwdMap(window, vin_Offset(0, 0), tilingE.mosaicE, result);
  ets_FloatVec vec;
  result.copyToVec(vec);
  // Work objects tied to the way point; actReadOut may use them for the mapped vector.
  vlf_WayPointScratch scratch(wayPointA);
  return actReadOut(vec, vecMapE, actIndexE, rejThrE, wayPointA, scratch, function.c_str());
}

// ---------------------------------------------------------------------------
// vin_TileMergeInt8Tracer

vin_TileMergeInt8Tracer::vin_TileMergeInt8Tracer()
    : rejThrE(0.0f),
      optimizedTilingE(true),
      tileBindingE(&vin_int8NetRow()),
      mergeBindingE(&vin_int8NetRow()) {}

// Bindings start empty on the int8 net row; assignShared then copies the fields and rebinds. The
// tiling is not copied.
vin_TileMergeInt8Tracer::vin_TileMergeInt8Tracer(const vin_TileMergeInt8Tracer& tracerA)
    : ert_RefCounter(),
      vlf_Tracer(tracerA),
      rejThrE(0.0f),
      optimizedTilingE(true),
      tileBindingE(&vin_int8NetRow()),
      mergeBindingE(&vin_int8NetRow()) {
  assignShared(tracerA);
}

void vin_TileMergeInt8Tracer::assignShared(const vin_TileMergeInt8Tracer& tracerA) {
  tileNetE = tracerA.tileNetE;
  mergeNetE = tracerA.mergeNetE;
  refGraphRefE = tracerA.refGraphRefE;
  specsRefE = tracerA.specsRefE;
  rejThrE = tracerA.rejThrE;
  optimizedTilingE = tracerA.optimizedTilingE;
  // The references have just changed, so both bindings are updated from them.
  update();
}

void vin_TileMergeInt8Tracer::update() {
  tileBindingE.update(tileNetE);
  mergeBindingE.update(mergeNetE);
}

// Both bindings receive the shared set, each with its own reference, so a net named there rather
// than held can be bound.
void vin_TileMergeInt8Tracer::registerShared(const ebs_Object& sharedA) {
  tileBindingE.registerShared(tileNetE, sharedA);
  mergeBindingE.registerShared(mergeNetE, sharedA);
}

void vin_TileMergeInt8Tracer::clearShared(const ebs_Object& sharedA) {
  tileBindingE.clearShared(tileNetE, sharedA);
  mergeBindingE.clearShared(mergeNetE, sharedA);
}

void vin_TileMergeInt8Tracer::createImage(const eim_ByteImage& imageA, int32 xA, int32 yA,
                                          const vin_ImageSize& sizeA, vin_Int8Image& outA) {
  vin_clampedTile(imageA, xA, yA, sizeA.wE, sizeA.hE, outA);
}

void vin_TileMergeInt8Tracer::initTiling(const eim_ByteImage& srcA, int32 x0A, int32 y0A,
                                         int32 xStepA, int32 yStepA, int32 xStepsA,
                                         int32 yStepsA) {
  // Without optimized tiling each way point builds its own tiles, so nothing is computed and any
  // previous tiling is kept.
  if (!optimizedTilingE) return;
  const std::string function = signature(*this, kInitTilingForm);
  const vin_Int8Net& tile = int8Net(tileBindingE.net(), "tile-net", function.c_str());
  const vin_Int8Net& merge = int8Net(mergeBindingE.net(), "merge-net", function.c_str());
  const vin_ImageSize f = tile.fArea();
  const vin_ImageSize r = tile.rArea();
  // The image area a may differ from the net field f; checkTiling then checks the step against a,
  // not f.
  const vin_ImageSize a = tileArea(f);
  checkTiling(a, xStepA, yStepA, r, merge.fArea(), xStepsA, yStepsA, function.c_str());
  tilingE.tileAreaE = a;
  tilingE.originE = vin_Offset(x0A, y0A);
  tilingE.imageWE = srcA.width();
  tilingE.imageHE = srcA.height();
  tilingE.mosaicE.size((xStepsA + 1) * r.wE, (yStepsA + 1) * r.hE);
  const eim_ByteImage* source = &srcA;
  eim_ByteImage resampled;
  int32 x0 = x0A;
  int32 y0 = y0A;
  // With a differing tile area the image is resampled and the origin scaled by f / a: a = 48, f =
  // 24 and x0A = 100 give x0 = nearbyint(100 * 0.5) = 50.
  if (!a.sameSize(f)) {
    const double ratio = static_cast<double>(f.wE) / a.wE;
    vlf_TiledDetector::scale(srcA, static_cast<double>(a.wE) / f.wE, resampled);
    source = &resampled;
    x0 = static_cast<int32>(std::nearbyint(x0A * ratio));
    y0 = static_cast<int32>(std::nearbyint(y0A * ratio));
  }
  // Work storage the int8 forward map uses, shared by all tiles of this run.
  ebs_ObjectStack stack;
  vin_Int8Image tileMap;
  try {
    for (int32 ty = 0; ty <= yStepsA; ++ty) {
      for (int32 tx = 0; tx <= xStepsA; ++tx) {
        // In the resampled image tiles step by f, matching steps of a in the source.
        createImage(*source, x0 + tx * f.wE, y0 + ty * f.hE, f, tileMap);
        tile.fwdMap(vin_Offset(0, 0), vin_Offset(tx * r.wE, ty * r.hE), tileMap, tilingE.mosaicE,
                    stack);
      }
    }
  } catch (...) {
    // Free the partial mosaic and rethrow.
    tilingE.mosaicE.free();
    throw;
  }
}

void vin_TileMergeInt8Tracer::mergeTiled(const vin_Int8Net& mergeA, const eim_ByteImage& imageA,
                                         vlf_WayPoint& wayPointA, vin_Int8Image& resultA,
                                         const char* functionA) const {
  // Same window rule as the float tracer; the way point's value stack serves as int8 work storage.
  const vin_Offset window = mergeWindow(tilingE, imageA, wayPointA, mergeA.fArea(), functionA);
  resultA.size(mergeA.rArea());
  mergeA.fwdMap(window, vin_Offset(0, 0), tilingE.mosaicE, resultA, wayPointA.valueStack());
}

void vin_TileMergeInt8Tracer::mergePerWayPoint(const vin_Int8Net& tileA, const vin_Int8Net& mergeA,
                                               const eim_ByteImage& imageA,
                                               vlf_WayPoint& wayPointA,
                                               vlf_WayPointScratch& scratchA,
                                               vin_Int8Image& resultA,
                                               const char* functionA) const {
  const vin_ImageSize f = tileA.fArea();
  const vin_ImageSize r = tileA.rArea();
  const vin_ImageSize mf = mergeA.fArea();
  // Checked here as well because this path never runs checkTiling.
  if (static_cast<int64>(mf.wE) != 2LL * r.wE || static_cast<int64>(mf.hE) != 2LL * r.hE) {
    throw ert_Error("%s: tile-merge area mismatch\n", functionA);
  }
  const vin_ImageSize a = tileArea(f);
  // Work maps come from scratchA, since this const method cannot use members as the float tracer
  // does.
  vin_Int8Image& tileMap = dynamic_cast<vin_Int8Image&>(scratchA.push(vin_int8ImageRow()));
  vin_Int8Image& mosaic = dynamic_cast<vin_Int8Image&>(scratchA.push(vin_int8ImageRow()));
  mosaic.size(mf);
  resultA.size(mergeA.rArea());
  // The way point is the shared corner of four tiles, so the block starts one tile area up and
  // left: position (50.4, 30.6) with a = 24 x 24 gives (26, 7).
  const int32 x = static_cast<int32>(std::nearbyint(wayPointA.posE.xE)) - a.wE;
  const int32 y = static_cast<int32>(std::nearbyint(wayPointA.posE.yE)) - a.hE;
  const eim_ByteImage* source = &imageA;
  eim_ByteImage resampled;
  vin_Offset origin(x, y);
  // With a differing tile area only the 2a x 2a section is copied and resampled, so the block then
  // starts at (0, 0) of the resampled section.
  if (!a.sameSize(f)) {
    eim_ByteImage section;
    section.copy(imageA, ets_IntRect(x, y, x + 2 * a.wE, y + 2 * a.hE));
    vlf_TiledDetector::scale(section, static_cast<double>(a.wE) / f.wE, resampled);
    source = &resampled;
    origin = vin_Offset(0, 0);
  }
  for (int32 j = 0; j < 2; ++j) {
    for (int32 i = 0; i < 2; ++i) {
      // createImage repeats edge pixels, so a block crossing the image border still yields full
      // tiles.
      createImage(*source, origin.xE + i * f.wE, origin.yE + j * f.hE, f, tileMap);
      tileA.fwdMap(vin_Offset(0, 0), vin_Offset(i * r.wE, j * r.hE), tileMap, mosaic,
                   wayPointA.valueStack());
    }
  }
  // The merge net reads the whole 2 x 2 mosaic, with no window.
  mergeA.fwdMap(mosaic, resultA, wayPointA.valueStack());
}

int32 vin_TileMergeInt8Tracer::evaluate(const eim_ByteImage& imageA,
                                        vlf_WayPoint& wayPointA) const {
  const std::string function = signature(*this, kEvaluateForm);
  vlf_WayPointScratch scratch(wayPointA);
  // result stays on the scratch for the whole call, readOut included.
  vin_Int8Image& result = dynamic_cast<vin_Int8Image&>(scratch.push(vin_int8ImageRow()));
  if (optimizedTilingE) {
    if (tilingE.mosaicE.size() == 0) {
      throw ert_Error("%s:\ntiling has not been initialized", function.c_str());
    }
    // Only the merge net is needed here; the tile results were stored by initTiling.
    const vin_Int8Net& merge = int8Net(mergeBindingE.net(), "merge-net", function.c_str());
    mergeTiled(merge, imageA, wayPointA, result, function.c_str());
  } else {
    const vin_Int8Net& tile = int8Net(tileBindingE.net(), "tile-net", function.c_str());
    const vin_Int8Net& merge = int8Net(mergeBindingE.net(), "merge-net", function.c_str());
    mergePerWayPoint(tile, merge, imageA, wayPointA, scratch, result, function.c_str());
  }
  // The subclass turns the int8 result into the way point update and status.
  return readOut(result, wayPointA, scratch, function.c_str());
}

// ---------------------------------------------------------------------------
// vin_TileMergeScanInt8Tracer

vin_TileMergeScanInt8Tracer::vin_TileMergeScanInt8Tracer() : actIndexE(-1) {}

vin_TileMergeScanInt8Tracer::vin_TileMergeScanInt8Tracer(
    const vin_TileMergeScanInt8Tracer& tracerA)
    : vin_TileMergeScanInt8Tracer() {
  *this = tracerA;
}

vin_TileMergeScanInt8Tracer::vin_TileMergeScanInt8Tracer(const ebs_Object& objectA)
    : vin_TileMergeScanInt8Tracer() {
  *this = objectA;
}

ebs_Object& vin_TileMergeScanInt8Tracer::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(
      *this, objectA, vin_tileMergeScanInt8TracerRow(),
      "ebs_Object& vin_TileMergeScanInt8Tracer::operator=( const ebs_Object& objectA ) ");
}

vlf_Tracer& vin_TileMergeScanInt8Tracer::operator=(const vlf_Tracer& tracerA) {
  operator=(static_cast<const ebs_Object&>(tracerA));
  return *this;
}

vin_TileMergeScanInt8Tracer& vin_TileMergeScanInt8Tracer::operator=(
    const vin_TileMergeScanInt8Tracer& tracerA) {
  if (this == &tracerA) return *this;
  vecMapE = tracerA.vecMapE;
  actIndexE = tracerA.actIndexE;
  // assignShared copies the base fields and rebinds the nets after vec map and act index.
  assignShared(tracerA);
  return *this;
}

const ebs_ClassId& vin_TileMergeScanInt8Tracer::pid() const {
  return vin_tileMergeScanInt8TracerRow();
}

esm_OutStream& vin_TileMergeScanInt8Tracer::write(esm_OutStream& outA) const {
  // Written as 1.01 because optimized tiling, tagged 101 in fieldsOf, appeared then.
  return vin_writeRecord(outA, *this, 101, [](auto& tA, auto fieldA) { fieldsOf(tA, fieldA); });
}

esm_InStream& vin_TileMergeScanInt8Tracer::read(esm_InStream& inA) {
  // Accepts up to 1.01; a binary 1.00 record skips optimized tiling, which keeps the tracer's
  // current value (true after default construction).
  return vin_readRecord(
      inA, *this, 101, [](auto& tA, auto fieldA) { fieldsOf(tA, fieldA); },
      [](const vin_TileMergeScanInt8Tracer& tA) {
        checkRecord(tA.actIndexE, tA.vecMapE, signature(tA, kReadForm).c_str());
      });
}

void vin_TileMergeScanInt8Tracer::getRefGraph(egp_SpatialGraph& graphA) const {
  vin_copyHeld(refGraphRefE, graphA, "ref graph", vin_GET_REF_GRAPH_FORM, *this);
}

void vin_TileMergeScanInt8Tracer::getSpecs(vlf_Specs& specsA) const {
  vin_copyHeld(specsRefE, specsA, "specs", vin_GET_SPECS_FORM, *this);
}

int32 vin_TileMergeScanInt8Tracer::readOut(const vin_Int8Image& resultA, vlf_WayPoint& wayPointA,
                                           vlf_WayPointScratch& scratchA,
                                           const char* functionA) const {
  // The int8 result is flattened into a float vector on the scratch, then read out as in the float
  // tracer.
  ets_FloatVec& vec = dynamic_cast<ets_FloatVec&>(scratchA.push(ets_FloatVec().pid()));
  resultA.copyToVec(vec);
  return actReadOut(vec, vecMapE, actIndexE, rejThrE, wayPointA, scratchA, functionA);
}

// ---------------------------------------------------------------------------
// vin_HmsTileMergeScanInt8Tracer

vin_HmsTileMergeScanInt8Tracer::vin_HmsTileMergeScanInt8Tracer()
    : oneActE(1.0f), zeroActE(0.0f), groundActE(0.1f), wpaSclE(1.0f) {}

vin_HmsTileMergeScanInt8Tracer::vin_HmsTileMergeScanInt8Tracer(
    const vin_HmsTileMergeScanInt8Tracer& tracerA)
    : vin_HmsTileMergeScanInt8Tracer() {
  *this = tracerA;
}

vin_HmsTileMergeScanInt8Tracer::vin_HmsTileMergeScanInt8Tracer(const ebs_Object& objectA)
    : vin_HmsTileMergeScanInt8Tracer() {
  *this = objectA;
}

ebs_Object& vin_HmsTileMergeScanInt8Tracer::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(
      *this, objectA, vin_hmsTileMergeScanInt8TracerRow(),
      "ebs_Object& vin_HmsTileMergeScanInt8Tracer::operator=( const ebs_Object& objectA ) ");
}

vlf_Tracer& vin_HmsTileMergeScanInt8Tracer::operator=(const vlf_Tracer& tracerA) {
  operator=(static_cast<const ebs_Object&>(tracerA));
  return *this;
}

vin_HmsTileMergeScanInt8Tracer& vin_HmsTileMergeScanInt8Tracer::operator=(
    const vin_HmsTileMergeScanInt8Tracer& tracerA) {
  if (this == &tracerA) return *this;
  oneActE = tracerA.oneActE;
  zeroActE = tracerA.zeroActE;
  groundActE = tracerA.groundActE;
  wpaSclE = tracerA.wpaSclE;
  diagE = tracerA.diagE;
  offsE = tracerA.offsE;
  fAreaE = tracerA.fAreaE;
  assignShared(tracerA);
  return *this;
}

const ebs_ClassId& vin_HmsTileMergeScanInt8Tracer::pid() const {
  return vin_hmsTileMergeScanInt8TracerRow();
}

esm_OutStream& vin_HmsTileMergeScanInt8Tracer::write(esm_OutStream& outA) const {
  return vin_writeRecord(outA, *this, 101, [](auto& tA, auto fieldA) { fieldsOf(tA, fieldA); });
}

esm_InStream& vin_HmsTileMergeScanInt8Tracer::read(esm_InStream& inA) {
  return vin_readRecord(
      inA, *this, 101, [](auto& tA, auto fieldA) { fieldsOf(tA, fieldA); },
      [](const vin_HmsTileMergeScanInt8Tracer&) {});
}

void vin_HmsTileMergeScanInt8Tracer::getRefGraph(egp_SpatialGraph& graphA) const {
  graphA = refGraphRefE.object(vlf_graphRow());
}

void vin_HmsTileMergeScanInt8Tracer::getSpecs(vlf_Specs& specsA) const {
  specsA = specsRefE.object(vlf_classIdArrG[12]);
}

vin_ImageSize vin_HmsTileMergeScanInt8Tracer::tileArea(const vin_ImageSize& fAreaA) const {
  // An f area of width 0, the default, keeps tiles at the net's field area; otherwise fAreaE is
  // the image area each tile is sampled from.
  return fAreaE.wE != 0 ? fAreaE : fAreaA;
}

int32 vin_HmsTileMergeScanInt8Tracer::readOut(const vin_Int8Image& resultA,
                                              vlf_WayPoint& wayPointA,
                                              vlf_WayPointScratch& scratchA,
                                              const char* functionA) const {
  ets_FloatVec& v = dynamic_cast<ets_FloatVec&>(scratchA.push(ets_FloatVec().pid()));
  // estimate fills v from the heat-map rows and returns a total, which vin_heatStep judges with
  // diag, offs, wpa scl and rej thr.
  const double total = vin_HmsTracer::estimate(resultA, zeroActE, groundActE, v);
  const int32 status =
      vin_heatStep(wayPointA, v, total, diagE, offsE, wpaSclE, rejThrE, functionA);
  vlf_WayPoint& wp = wayPointA;
  float* const fields[] = {&wp.posE.xE, &wp.posE.yE, &wp.lScaleE, &wp.rollE, &wp.panE, &wp.tiltE};
  // With v = (1.5, -2, 0.3, ...), x moves by 1.5 and y by -2, and log scale becomes 0.3; entries
  // past six are ignored, and a shorter v leaves the later fields as they were.
  for (int32 k = 0; k < v.size() && k < 6; ++k) *fields[k] = k < 2 ? *fields[k] + v[k] : v[k];
  return status;
}
