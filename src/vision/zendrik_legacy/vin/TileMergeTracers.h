// Tile-merge scan tracers: scan tracers of the tiled detector whose network
// is split in two. The tile net maps one image tile (its field area) to a
// block of features (its result area); the merge net reads the 2 x 2 block
// of tile results centred on a way point and gives the final output.
//
// - vin_TileMergeScanTracer (class id 0x432022): float networks; initTiling
//   runs the tile net once per tile of the scanned image into a mosaic, and
//   evaluate runs the merge net on the mosaic block nearest the way point.
//   Its output (after the optional vec map) gives an activity increment
//   (act index) judged against rej thr.
// - vin_TileMergeScanInt8Tracer (0x432023): the same with int8 networks
//   (held, or named in a shared set; see TracerParts.h); without optimized
//   tiling it builds the four tiles around each way point instead and needs
//   no initTiling.
// - vin_HmsTileMergeScanInt8Tracer (0x432026): int8 networks whose output
//   rows are heat maps (read out as vin_HmsTracer::estimate does); the rows
//   move the position and set log scale, roll, pan and tilt in that order.
//   Tiles may be sampled from a larger area (f area) and resampled.
//
// A mosaic belongs to the image it was built from: evaluate refuses a way
// point of an image of another size, and one whose merge window does not
// lie inside the mosaic. Tiles that cross the image border repeat the
// nearest edge pixel. A failing initTiling check leaves the previous tiling;
// a failing tile run leaves no tiling.
//
// Records: class header, the version (number only), then in text "{" and
// "key = value" lines (keys in any order, each optional), "}"; in binary the
// values in field order:
// - vin_TileMergeScanTracer, 1.00: tile net, merge net, vec map, ref graph
//   ref, specs ref, act index, rej thr.
// - vin_TileMergeScanInt8Tracer, 1.01: the same, then optimized tiling
//   (from 1.01 on).
// - vin_HmsTileMergeScanInt8Tracer, 1.01: tile net, merge net, ref graph
//   ref, specs ref, rej thr, optimized tiling, one act, zero act, ground
//   act, wpa scl, diag, offs, f area (from 1.01 on).
#ifndef VISION_ZENDRIK_LEGACY_VIN_TILE_MERGE_TRACERS_H_
#define VISION_ZENDRIK_LEGACY_VIN_TILE_MERGE_TRACERS_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/vin/TracerParts.h"
#include "vision/zendrik_legacy/vlf/Tracer.h"

// The tiling state: the grid origin, the image area of one tile, the size
// of the image tiled and the mosaic of tile results.
template <class Map>
struct vin_Tiling {
  vin_Tiling() : imageWE(0), imageHE(0) {}
  vin_Offset originE;
  vin_ImageSize tileAreaE;
  int32 imageWE;
  int32 imageHE;
  Map mosaicE;
};

class vin_TileMergeScanTracer : public vlf_Tracer {
 public:
  vin_TileMergeScanTracer();
  // The streamed fields only (no tiling).
  vin_TileMergeScanTracer(const vin_TileMergeScanTracer& tracerA);
  explicit vin_TileMergeScanTracer(const ebs_Object& objectA);
  ~vin_TileMergeScanTracer() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  vlf_Tracer& operator=(const vlf_Tracer& tracerA) override;
  void getRefGraph(egp_SpatialGraph& graphA) const override;
  void getSpecs(vlf_Specs& specsA) const override;
  int32 evaluate(const eim_ByteImage& imageA, vlf_WayPoint& wayPointA) const override;
  void initTiling(const eim_ByteImage& srcA, int32 x0A, int32 y0A, int32 xStepA, int32 yStepA,
                  int32 xStepsA, int32 yStepsA) override;

  // Copies the streamed fields; the tiling is not copied.
  virtual vin_TileMergeScanTracer& operator=(const vin_TileMergeScanTracer& tracerA);

  // The tile of sizeA with its top-left pixel at (x, y).
  void createImage(const eim_ByteImage& imageA, int32 xA, int32 yA, const vin_ImageSize& sizeA,
                   vin_Image& outA);

  template <class Tracer, class Field>
  static void fieldsOf(Tracer& tracerA, Field fieldA) {
    fieldA("tile net =      ", tracerA.tileNetE);
    fieldA("merge net =     ", tracerA.mergeNetE);
    fieldA("vec map =       ", tracerA.vecMapE);
    fieldA("ref graph ref = ", tracerA.refGraphRefE);
    fieldA("specs ref =     ", tracerA.specsRefE);
    fieldA("act index =     ", tracerA.actIndexE);
    fieldA("rej thr =       ", tracerA.rejThrE);
  }

  ebs_ObjectRef tileNetE;
  ebs_ObjectRef mergeNetE;
  ebs_ObjectRef vecMapE;
  ebs_ObjectRef refGraphRefE;
  ebs_ObjectRef specsRefE;
  int32 actIndexE;
  float rejThrE;

 private:
  vin_Tiling<vin_Image> tilingE;
  vin_Image tileMapE;
  eim_ByteImage tileBytesE;
};

// What the two int8 tile-merge tracers share: the networks and their
// binding, optimized tiling, the tiling and the two ways of evaluating.
class vin_TileMergeInt8Tracer : public vlf_Tracer {
 public:
  vin_TileMergeInt8Tracer();
  vin_TileMergeInt8Tracer(const vin_TileMergeInt8Tracer& tracerA);
  ~vin_TileMergeInt8Tracer() override {}

  int32 evaluate(const eim_ByteImage& imageA, vlf_WayPoint& wayPointA) const override;
  // Nothing without optimized tiling.
  void initTiling(const eim_ByteImage& srcA, int32 x0A, int32 y0A, int32 xStepA, int32 yStepA,
                  int32 xStepsA, int32 yStepsA) override;
  void registerShared(const ebs_Object& sharedA) override;
  void clearShared(const ebs_Object& sharedA) override;

  // Binds the networks the references hold (none for names).
  void update();
  // The tile of sizeA at (x, y), edge pixels repeated beyond the image.
  static void createImage(const eim_ByteImage& imageA, int32 xA, int32 yA,
                          const vin_ImageSize& sizeA, vin_Int8Image& outA);

  ebs_ObjectRef tileNetE;
  ebs_ObjectRef mergeNetE;
  ebs_ObjectRef refGraphRefE;
  ebs_ObjectRef specsRefE;
  float rejThrE;
  bool optimizedTilingE;

 protected:
  // Copies the shared streamed fields and binds the networks again.
  void assignShared(const vin_TileMergeInt8Tracer& tracerA);
  // The image area of one tile for a tile net of field area fAreaA.
  virtual vin_ImageSize tileArea(const vin_ImageSize& fAreaA) const { return fAreaA; }
  // Turns the merge net's result into the way point's update; returns the
  // status.
  virtual int32 readOut(const vin_Int8Image& resultA, vlf_WayPoint& wayPointA,
                        vlf_WayPointScratch& scratchA, const char* functionA) const = 0;

 private:
  void mergeTiled(const vin_Int8Net& mergeA, const eim_ByteImage& imageA,
                  vlf_WayPoint& wayPointA, vin_Int8Image& resultA, const char* functionA) const;
  void mergePerWayPoint(const vin_Int8Net& tileA, const vin_Int8Net& mergeA,
                        const eim_ByteImage& imageA, vlf_WayPoint& wayPointA,
                        vlf_WayPointScratch& scratchA, vin_Int8Image& resultA,
                        const char* functionA) const;

  vin_NetBinding tileBindingE;
  vin_NetBinding mergeBindingE;
  vin_Tiling<vin_Int8Image> tilingE;
};

class vin_TileMergeScanInt8Tracer : public vin_TileMergeInt8Tracer {
 public:
  vin_TileMergeScanInt8Tracer();
  vin_TileMergeScanInt8Tracer(const vin_TileMergeScanInt8Tracer& tracerA);
  explicit vin_TileMergeScanInt8Tracer(const ebs_Object& objectA);
  ~vin_TileMergeScanInt8Tracer() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  vlf_Tracer& operator=(const vlf_Tracer& tracerA) override;
  void getRefGraph(egp_SpatialGraph& graphA) const override;
  void getSpecs(vlf_Specs& specsA) const override;

  virtual vin_TileMergeScanInt8Tracer& operator=(const vin_TileMergeScanInt8Tracer& tracerA);

  template <class Tracer, class Field>
  static void fieldsOf(Tracer& tracerA, Field fieldA) {
    fieldA("tile net =      ", tracerA.tileNetE);
    fieldA("merge net =     ", tracerA.mergeNetE);
    fieldA("vec map =       ", tracerA.vecMapE);
    fieldA("ref graph ref = ", tracerA.refGraphRefE);
    fieldA("specs ref =     ", tracerA.specsRefE);
    fieldA("act index =     ", tracerA.actIndexE);
    fieldA("rej thr =       ", tracerA.rejThrE);
    fieldA("optimized tiling = ", tracerA.optimizedTilingE, 101);
  }

  ebs_ObjectRef vecMapE;
  int32 actIndexE;

 protected:
  int32 readOut(const vin_Int8Image& resultA, vlf_WayPoint& wayPointA,
                vlf_WayPointScratch& scratchA, const char* functionA) const override;
};

class vin_HmsTileMergeScanInt8Tracer : public vin_TileMergeInt8Tracer {
 public:
  vin_HmsTileMergeScanInt8Tracer();
  vin_HmsTileMergeScanInt8Tracer(const vin_HmsTileMergeScanInt8Tracer& tracerA);
  explicit vin_HmsTileMergeScanInt8Tracer(const ebs_Object& objectA);
  ~vin_HmsTileMergeScanInt8Tracer() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  vlf_Tracer& operator=(const vlf_Tracer& tracerA) override;
  // The objects of the references by class (the reference's errors when it
  // is empty or holds another class).
  void getRefGraph(egp_SpatialGraph& graphA) const override;
  void getSpecs(vlf_Specs& specsA) const override;

  virtual vin_HmsTileMergeScanInt8Tracer& operator=(const vin_HmsTileMergeScanInt8Tracer& tracerA);

  template <class Tracer, class Field>
  static void fieldsOf(Tracer& tracerA, Field fieldA) {
    fieldA("tile net =         ", tracerA.tileNetE);
    fieldA("merge net =        ", tracerA.mergeNetE);
    fieldA("ref graph ref =    ", tracerA.refGraphRefE);
    fieldA("specs ref =        ", tracerA.specsRefE);
    fieldA("rej thr =          ", tracerA.rejThrE);
    fieldA("optimized tiling = ", tracerA.optimizedTilingE);
    fieldA("one act =          ", tracerA.oneActE);
    fieldA("zero act =         ", tracerA.zeroActE);
    fieldA("ground act =       ", tracerA.groundActE);
    fieldA("wpa scl =          ", tracerA.wpaSclE);
    fieldA("diag =             ", tracerA.diagE);
    fieldA("offs =             ", tracerA.offsE);
    fieldA("f area =           ", tracerA.fAreaE, 101);
  }

  float oneActE;
  float zeroActE;
  float groundActE;
  float wpaSclE;
  ets_FloatVec diagE;
  ets_FloatVec offsE;
  vin_ImageSize fAreaE;

 protected:
  vin_ImageSize tileArea(const vin_ImageSize& fAreaA) const override;
  int32 readOut(const vin_Int8Image& resultA, vlf_WayPoint& wayPointA,
                vlf_WayPointScratch& scratchA, const char* functionA) const override;
};

#endif  // VISION_ZENDRIK_LEGACY_VIN_TILE_MERGE_TRACERS_H_
