// The enhancement, graph correction and status converters over carriers:
// results worked out by hand, their errors, and their records.
#include <cmath>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/TestGraphs.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/RGBByteImage.h"
#include "vision/zendrik_legacy/epi/ClassRegistry.h"
#include "vision/zendrik_legacy/epi/CueCnv.h"
#include "vision/zendrik_legacy/epi/EnhanceCnv.h"
#include "vision/zendrik_legacy/epi/GraphCnv.h"

namespace enhance_cnv_test {
namespace {

class EnhanceCnvTest : public ::testing::Test {
 protected:
  // Runs once before the suite's first test, ahead of every converter, carrier and record use
  // below.
  static void SetUpTestSuite() { epi_init(); }
};

// Pixel (x, y) is (3 x + 5 y) mod 256, so that every region has its own
// histogram.
eim_ByteImage rampImage(int32 widthA, int32 heightA) {
  eim_ByteImage image(widthA, heightA, false);
  for (int32 y = 0; y < heightA; ++y) {
    // The uint8 cast wraps the sum: pixel (79, 89) is 237 + 445 = 682, stored as 170.
    for (int32 x = 0; x < widthA; ++x) image.pixels()[y * widthA + x] = static_cast<uint8>(3 * x + 5 * y);
  }
  return image;
}

std::vector<int> pixelsOf(const eim_Image& imageA) {
  // Throws std::bad_cast for any other image class, such as a colour image; the vector holds one
  // int per pixel in row order.
  const eim_ByteImage& image = dynamic_cast<const eim_ByteImage&>(imageA);
  return std::vector<int>(image.pixels(), image.pixels() + image.size());
}

// Hands a module made with new to a fresh module pointer through adopt; the callers never delete
// the raw pointer themselves.
epi_ModulePtr adopted(epi_Module* moduleA) {
  epi_ModulePtr module;
  module.adopt(moduleA);
  return module;
}

const eim_ImageInfo& mainInfo(const epi_CommonDCR& carrierA) {
  return carrierA.imageInfo(epi_MAIN_IMAGE_INFO);
}

// A carrier with the ramp image and a record with the box and a polygon.
epi_CommonDCR faceCarrier(const ets_FloatRect& boxA, bool suppressedA, bool equalizedA) {
  epi_CommonDCR carrier;
  carrier.set(epi_MAIN_BYTE_IMAGE, rampImage(80, 90));
  eim_ImageInfo info;
  info.boundingBoxE = boxA;
  // The polygon is built from the same rectangle as the box, so the polygon and box regions match
  // unless a test changes one of them.
  info.boundingPolygonE = boxA;
  // The two flags let a test start from an image already marked as processed or from a fresh one.
  info.backgroundSuppressionE = suppressedA;
  info.histogramEqualizationE = equalizedA;
  carrier.set(epi_MAIN_IMAGE_INFO, info);
  return carrier;
}

// ---------------------------------------------------------------------------
// epi_HstEquCnv, epi_BckSupCnv

TEST_F(EnhanceCnvTest, EqualisationMeasuresTheTruncatedRecordBox) {
  // The corners truncate toward zero to (10, 20) and (50, 60), a 40 x 40 region of 1600 pixels,
  // the total used in the table below.
  epi_CommonDCR carrier = faceCarrier(ets_FloatRect(10.7f, 20.2f, 50.9f, 60.5f), false, false);
  const std::vector<int> before = pixelsOf(carrier.image(epi_MAIN_BYTE_IMAGE));
  epi_HstEquCnv().in(carrier);

  // The histogram of columns 10 .. 49 and rows 20 .. 59, every pixel mapped
  // to (cumulative count x 255) / total.
  long counts[256] = {};
  for (int32 y = 20; y < 60; ++y) {
    for (int32 x = 10; x < 50; ++x) ++counts[before[y * 80 + x]];
  }
  long table[256];
  long cumulative = 0;
  for (int32 v = 0; v < 256; ++v) {
    cumulative += counts[v];
    // The integer division follows the converter's mapping: a value with cumulative count 800 maps
    // to 800 x 255 / 1600 = 127, and the region's largest value maps to 255.
    table[v] = cumulative * 255 / (40 * 40);
  }
  std::vector<int> expected;
  // Every pixel of the image goes through the same table, inside the region or not; values below
  // the region's smallest map to 0, values above its largest to 255.
  for (int value : before) expected.push_back(static_cast<int>(table[value]));
  EXPECT_EQ(pixelsOf(carrier.image(epi_MAIN_BYTE_IMAGE)), expected);
  // The output record now carries the equalisation flag.
  EXPECT_TRUE(mainInfo(carrier).histogramEqualizationE);

  // A flagged image is equalised again only under epi_ENFORCE.
  epi_HstEquCnv waive;
  // Because the carrier now carries the flag, epi_WAIVE leaves the pixels as the first run made
  // them.
  waive.actionTypeE = epi_WAIVE;
  waive.in(carrier);
  EXPECT_EQ(pixelsOf(carrier.image(epi_MAIN_BYTE_IMAGE)), expected);
}

TEST_F(EnhanceCnvTest, SuppressionRunsAgainUnderEnforceOnly) {
  const ets_FloatRect face(20, 20, 60, 70);
  // In every case the input record already carries the suppression flag, so only epi_ENFORCE
  // reaches the tone-down.
  for (epi_ActionType action : {epi_ENFORCE, epi_WAIVE, epi_FALLBACK}) {
    epi_CommonDCR carrier = faceCarrier(face, true, false);
    const std::vector<int> before = pixelsOf(carrier.image(epi_MAIN_BYTE_IMAGE));
    epi_BckSupCnv cnv;
    cnv.actionTypeE = action;
    cnv.in(carrier);
    const std::vector<int> after = pixelsOf(carrier.image(epi_MAIN_BYTE_IMAGE));
    if (action == epi_ENFORCE) {
      // The corner far outside the face is toned down, the face kept.
      EXPECT_NE(after[0], before[0]);
      // Index 40 x 80 + 40 is pixel (40, 40), inside the face (20, 20) .. (60, 70); index 0 is the
      // corner (0, 0).
      EXPECT_EQ(after[40 * 80 + 40], before[40 * 80 + 40]);
    } else {
      EXPECT_EQ(after, before) << epi_name(action);
    }
    // The flag arrived set and is still set whether or not the step ran.
    EXPECT_TRUE(mainInfo(carrier).backgroundSuppressionE);
  }

  // Without a record in or out the flag reaches no carrier.
  epi_CommonDCR bare;
  bare.set(epi_MAIN_BYTE_IMAGE, rampImage(40, 30));
  epi_BckSupCnv whole;
  whole.imageSectionTypeE = epi_WHOLE_IMAGE;
  // With both record ids epi_UNUSED, the converter reads a default record and stores none, so the
  // whole image frame is the only source of the region.
  whole.inImageInfoIdE = epi_UNUSED;
  whole.outImageInfoIdE = epi_UNUSED;
  whole.subBoundingBoxE = ets_FloatRect(0.25f, 0.25f, 0.75f, 0.75f);
  whole.in(bare);
  EXPECT_FALSE(bare.contains(epi_MAIN_IMAGE_INFO));
  // The pixels still change, so the suppression ran although no record was read from or written to
  // the carrier.
  EXPECT_NE(pixelsOf(bare.image(epi_MAIN_BYTE_IMAGE)), pixelsOf(rampImage(40, 30)));
}

TEST_F(EnhanceCnvTest, RegionsThatCannotBeUsedAreRefused) {
  const std::string bckSup =
      "ert_Error const epi_Module& epi_Module::in( const epi_CommonDCR& commonDCRA ) const: In "
      "module 'epi_BckSupCnv':\n-> ert_Error void epi_BckSupCnv::inProcess() const: ";
  const std::string hstEqu =
      "ert_Error const epi_Module& epi_Module::in( const epi_CommonDCR& commonDCRA ) const: In "
      "module 'epi_HstEquCnv':\n-> ert_Error void epi_HstEquCnv::inProcess() const: ";
  epi_CommonDCR carrier = faceCarrier(ets_FloatRect(10, 10, 30, 30), false, false);
  // The cast to the concrete record reaches the polygon; size(0, false) leaves it with no vertex
  // while the box stays as it was.
  dynamic_cast<eim_ImageInfo&>(carrier.object(epi_MAIN_IMAGE_INFO)).boundingPolygonE.size(0, false);
  epi_BckSupCnv suppress;
  epi_HstEquCnv equalize;
  equalize.imageSectionTypeE = epi_BOUNDING_POLYGON;
  // The suppressor keeps its default section type and still meets the empty polygon, so its
  // default is epi_BOUNDING_POLYGON.
  EXPECT_EQ(ebs_errorOf([&] { suppress.in(carrier); }), bckSup + "no bounding polygon available");
  EXPECT_EQ(ebs_errorOf([&] { equalize.in(carrier); }), hstEqu + "no bounding polygon available");
  // Neither converter has a case for these three types, and each error names the type.
  for (epi_ImageSectionType type :
       {epi_SMOOTH_GRAPH_BOUNDING_BOX, epi_GRAPH_BOUNDING_BOX, epi_POI_BOUNDING_BOX}) {
    suppress.imageSectionTypeE = type;
    equalize.imageSectionTypeE = type;
    const std::string name = epi_name(type);
    EXPECT_EQ(ebs_errorOf([&] { suppress.in(carrier); }),
              bckSup + "unhandled image section type " + name);
    EXPECT_EQ(ebs_errorOf([&] { equalize.in(carrier); }),
              hstEqu + "unhandled image section type " + name);
  }
  // The equaliser still has epi_POI_BOUNDING_BOX at this point, yet the missing record is what
  // gets reported, so the input record is looked up before the section type is checked.
  epi_CommonDCR noRecord;
  noRecord.set(epi_MAIN_BYTE_IMAGE, rampImage(8, 8));
  EXPECT_EQ(ebs_errorOf([&] { equalize.in(noRecord); }),
            hstEqu + "input image info 'epi_MAIN_IMAGE_INFO' not found in data carrier");
}

// With in slot = out slot a colour input is replaced by the gray output; the
// converters hold the input while they read it.
TEST_F(EnhanceCnvTest, ColourInputInTheOutputSlotStaysAliveWhileRead) {
  // Only the first channel varies, as i mod 256; the other two channels are fixed.
  eim_RGBByteImage colour(32, 24, false);
  for (int32 i = 0; i < colour.size(); ++i) colour.pixels()[i] = ebs_RGBByte(static_cast<uint8>(i % 256), 10, 200);
  // The suppressor takes colour input; the equaliser and the rotation refuse
  // it with their own errors.
  struct Case {
    epi_ModulePtr module;
    const char* error;
  };
  epi_BckSupCnv* bckSup = new epi_BckSupCnv();
  // The whole image frame means the suppressor's run needs neither box nor polygon and ends
  // without error.
  bckSup->imageSectionTypeE = epi_WHOLE_IMAGE;
  // Each expected text is searched for as a substring, so "no error" must occur in what
  // ebs_errorOf returns for a run that raised nothing.
  const Case cases[] = {
      {adopted(bckSup), "no error"},
      {adopted(new epi_HstEquCnv()),
       "eim_HistEqualization::equalize( const eim_Image&, const ets_IntRect&, eim_Image& ): image "
       "type \"RGBByteImage\" not supported"},
      {adopted(new epi_PosCorCnv()), "rotate: only eim_ByteImage allowed as first argument"},
  };
  for (const Case& c : cases) {
    epi_CommonDCR carrier = faceCarrier(ets_FloatRect(4, 4, 20, 20), false, false);
    carrier.set(epi_MAIN_BYTE_IMAGE, colour);
    // The graph is turned by 0.3, so the rotation converter gets past the zero-angle case, which
    // the slant test shows leaves the image alone.
    egp_SpatialGraph graph = egp_testGraph({{0, 10, 10, 0}, {1, 14, 12, 0}});
    ets_Float3DMat slanted;
    graph.principalMat(slanted.setRotationZ(0.3f));
    carrier.set(epi_MAIN_SPATIAL_GRAPH, graph);
    const std::string message = ebs_errorOf([&] { c.module->in(carrier); });
    EXPECT_NE(message.find(c.error), std::string::npos) << message;
    // Whether or not the run raised, the main slot ends up holding the same image class for all
    // three modules, with the gray output replacing the colour input.
    EXPECT_TRUE(carrier.object(epi_MAIN_BYTE_IMAGE).pid().is(eim_classIdArrG[0x005]))
        << c.module->pid().name();
  }
}

// ---------------------------------------------------------------------------
// epi_PosCorCnv, epi_SpcGrpCnv

egp_SpatialGraph slantedGraph(float xA, float yA, float angleA) {
  // The nodes (x - 4, y - 2), (x + 4, y - 2) and (x, y + 4), all at z 1, average to (x, y, 1).
  egp_SpatialGraph graph =
      egp_testGraph({{0, xA - 4, yA - 2, 1}, {1, xA + 4, yA - 2, 1}, {2, xA, yA + 4, 1}});
  ets_Float3DMat rotation;
  // setRotationZ's result is passed straight on and becomes the graph's principal matrix.
  graph.principalMat(rotation.setRotationZ(angleA));
  return graph;
}

TEST_F(EnhanceCnvTest, SlantCorrectionTurnsAboutTheRoundedCentre) {
  struct Case {
    float x, y, angle;
    bool rotates;
  };
  // The node mean of slantedGraph lies at (x, y).
  const Case cases[] = {
      {40, 30, 0.0f, false}, {-3.4f, 10, 0.5f, false}, {99.5f, 20.2f, 0.5f, true}};
  for (const Case& c : cases) {
    epi_CommonDCR carrier = faceCarrier(ets_FloatRect(0, 0, 1, 1), false, false);
    // The wider ramp replaces the 80 x 90 one so that x = 100 lies inside the image.
    carrier.set(epi_MAIN_BYTE_IMAGE, rampImage(120, 60));
    const egp_SpatialGraph graph = slantedGraph(c.x, c.y, c.angle);
    carrier.set(epi_MAIN_SPATIAL_GRAPH, graph);
    epi_PosCorCnv cnv;
    cnv.in(carrier);
    const egp_SpatialGraph& out = carrier.spatialGraph(epi_MAIN_SPATIAL_GRAPH);
    if (!c.rotates) {
      EXPECT_EQ(pixelsOf(carrier.image(epi_MAIN_BYTE_IMAGE)), pixelsOf(rampImage(120, 60)));
      for (int32 n = 0; n < 3; ++n) EXPECT_EQ(out.position(n), graph.position(n));
    } else {
      EXPECT_NE(pixelsOf(carrier.image(epi_MAIN_BYTE_IMAGE)), pixelsOf(rampImage(120, 60)));
      // The centre keeps the graph's z of 1.
      EXPECT_EQ(cnv.lastCenter(), ets_Float3DVec(100, 20, 1));
      // Node 0 at (95.5, 18.2) turned by -0.5 about (100, 20).
      const double dx = -4.5, dy = -1.8, a = -0.5;
      EXPECT_NEAR(out.position(0).xE, 100 + dx * std::cos(a) - dy * std::sin(a), 1e-4);
      EXPECT_NEAR(out.position(0).yE, 20 + dx * std::sin(a) + dy * std::cos(a), 1e-4);
      EXPECT_NEAR(out.position(0).zE, 1, 1e-6);
    }
    const eim_ImageInfo& info = mainInfo(carrier);
    // Turned or not, the record's box is the graph's box over all nodes (every mask bit set), and
    // the record's matrix is the graph's.
    EXPECT_EQ(info.boundingBoxE, out.boundingBoxXY(ebs_BitField(0xFFFFFFFFu)));
    EXPECT_EQ(info.principalMatE, out.principalMat());
  }
}

TEST_F(EnhanceCnvTest, TopologyConverterPlacesTheTemplateBySimilarity) {
  egp_SpatialGraph reference;
  for (int32 i = 0; i < 5; ++i) {
    egp_SpatialNode& node = reference.addNode();
    node.id(i);
    // The reference nodes lie at (0, 0), (1, 1), (2, 2), (0, 5) and (1, 6).
    node.position(ets_Float3DVec(static_cast<float>(i % 3), static_cast<float>(i / 3 * 2 + i), 0));
  }
  egp_SpatialGraph templateGraph;
  for (int32 i = 0; i < 70; ++i) {
    egp_SpatialNode& node = templateGraph.addNode();
    node.id(100 + i);
    // A 7 x 10 grid with ids 100 .. 169, none of them shared with the reference.
    node.position(ets_Float3DVec(static_cast<float>(i % 7), static_cast<float>(i / 7), 0));
  }
  // The input is the reference scaled by 2 and moved by (10, 20).
  egp_SpatialGraph input = reference;
  for (int32 i = 0; i < 5; ++i) {
    const ets_Float3DVec& p = reference.position(i);
    input.position(i) = ets_Float3DVec(2 * p.xE + 10, 2 * p.yE + 20, 0);
  }
  const ets_Float3DMat pose(2, 0, 0, 0, 2, 0, 0, 0, 2);
  input.principalMat(pose);

  epi_SpcGrpCnv cnv;
  cnv.inputReferenceGraphE = reference;
  cnv.outputGraphE = templateGraph;
  epi_CommonDCR carrier;
  carrier.set(epi_MAIN_SPATIAL_GRAPH, input);
  cnv.in(carrier);
  // The converter writes no record to a carrier that had none.
  EXPECT_FALSE(carrier.contains(epi_MAIN_IMAGE_INFO));
  const egp_SpatialGraph& out = carrier.spatialGraph(epi_MAIN_SPATIAL_GRAPH);
  ASSERT_EQ(out.numberOfNodes(), 70);
  // Nodes 0, 23, 46 and 69 are checked; node 23 sits at grid (2, 3) and must land at (14, 26).
  for (int32 i = 0; i < 70; i += 23) {
    EXPECT_NEAR(out.position(i).xE, 2 * (i % 7) + 10, 1e-3) << i;
    EXPECT_NEAR(out.position(i).yE, 2 * (i / 7) + 20, 1e-3) << i;
  }
  // The input's pose matrix reaches the output unchanged.
  EXPECT_EQ(out.principalMat(), pose);

  // A template that is no spatial graph is refused.
  cnv.outputGraphE = ebs_IntObj(3);
  // The template field accepts any object; only the run refuses one that is no spatial graph.
  EXPECT_NE(ebs_errorOf([&] { cnv.in(carrier); })
                .find("void epi_SpcGrpCnv::inProcess() const: output graph ( type 'ebs_IntObj' ) "
                      "has to be a spatial graph"),
            std::string::npos);
}

// ---------------------------------------------------------------------------
// epi_StatusCnv

TEST_F(EnhanceCnvTest, StatusMasksApproveAndRejectCarriers) {
  epi_CommonDCR carrier;
  carrier.ready(true);
  // The default masks (AND all ones, XOR zero, as the record below shows) keep the status as it
  // is, so the carrier stays ready.
  epi_StatusCnv().in(carrier);
  EXPECT_TRUE(carrier.ready());

  epi_StatusCnv reject;
  // Clearing bit 31 makes the carrier not ready, and setting that bit again by XOR makes it ready,
  // so readiness follows bit 31.
  reject.statusAndE = ebs_BitField(0x7FFFFFFFu);
  epi_StatusCnv toggle;
  toggle.statusXorE = ebs_BitField(0x80000000u);
  reject.in(carrier);
  EXPECT_FALSE(reject.outDCR().ready());
  // The toggle reads the rejected carrier's output, which chains the two modules.
  toggle.in(reject.out());
  EXPECT_TRUE(toggle.outDCR().ready());
  // Bit 24 passes both masks: the AND mask keeps it and the XOR mask does not touch it.
  EXPECT_EQ(toggle.outDCR().statusWord() & 0x1000000u, 0x1000000u);
}

// ---------------------------------------------------------------------------
// Records

TEST_F(EnhanceCnvTest, RecordsRoundTripAndReadHandTypedText) {
  epi_BckSupCnv bckSup;
  bckSup.actionTypeE = epi_WAIVE;
  bckSup.subBoundingBoxE = ets_FloatRect(0.1f, 0.2f, 0.9f, 1);
  epi_HstEquCnv hstEqu;
  hstEqu.outImageIdE = epi_TEMP_IMAGE;
  epi_PosCorCnv posCor;
  posCor.outSpatialGraphIdE = epi_TEMP_SPATIAL_GRAPH;
  epi_SpcGrpCnv spcGrp;
  spcGrp.inputReferenceGraphE = egp_testGraph({{1, 2, 3, 4}});
  spcGrp.outputGraphE = egp_testGraph({{5, 6, 7, 8}, {9, 1, 2, 3}});
  epi_StatusCnv status;
  status.statusXorE = ebs_BitField(0x80000000u);
  epi_VisualCueCnv visualCue;
  visualCue.processApprovedOnly(false);
  for (const epi_Module* module :
       std::vector<const epi_Module*>{&bckSup, &hstEqu, &posCor, &spcGrp, &status, &visualCue}) {
    ebs_expectRoundTrip(*module);
  }
  // A 1.01 visual-cue record names the class of its out cue.
  epi_VisualCueCnv named;
  // A 1.01 record builds its out cue from the class name it gives, and a reference written as NULL
  // reads back empty.
  ebs_readRecord(named,
                 "epi_VisualCueCnv epi_VisualCueCnv version = 1.01\ntrafo ref = ebs_ObjectRef to "
                 "NULL\nout cue name = \"evc_CueArr\"\n",
                 esm_IO_ASCII);
  ASSERT_FALSE(named.outCueRefE.empty());
  EXPECT_STREQ(named.outCueRefE.ptr()->pid().name(), "evc_CueArr");
  EXPECT_TRUE(named.trafoRefE.empty());

  // The text form has the base block first, then the converter's version and a comment line with
  // the update rule, new = (old & AND) ^ XOR.
  EXPECT_EQ(ebs_recordOf(status, esm_IO_ASCII),
            "epi_StatusCnv \nepi_Module version =    2.01 \nmodule id =             0\n"
            "process approved only = false\nepi_StatusCnv version = 2.00 \n"
            "#new status = ( (old status) & (status and) ) ^ (status xor)\n"
            "status AND = 0XFFFFFFFF\nstatus XOR = 0X80000000\n#### END OF epi_StatusCnv ####\n");
  epi_PosCorCnv read;
  // The record is read word by word, so the whole record on one line reads as well as the
  // line-broken form.
  ebs_readRecord(read,
                 "epi_PosCorCnv epi_Module version = 2.01 module id = 4 process approved only = "
                 "true epi_PosCorCnv version = 2.00 in image id = epi_TEMP_IMAGE in image info id "
                 "= epi_MAIN_IMAGE_INFO in spatial graph id = epi_TEMP_SPATIAL_GRAPH out image id "
                 "= epi_MAIN_BYTE_IMAGE out image info id = epi_MAIN_IMAGE_INFO out spatial graph "
                 "id = epi_MAIN_SPATIAL_GRAPH",
                 esm_IO_ASCII);
  EXPECT_EQ(read.moduleId(), 4);
  EXPECT_EQ(read.inImageIdE, epi_TEMP_IMAGE);
  EXPECT_EQ(read.inSpatialGraphIdE, epi_TEMP_SPATIAL_GRAPH);
  // Binary by hand: the base block, then the version and six ids.
  std::string bytes = ebs_binaryHeader(0xB013, 201) + ebs_rawBytes(7) + std::string(1, '\0') +
                      ebs_rawBytes(200);
  // The bytes follow the text order: the header with 201 for base version 2.01, module id 7, one
  // zero byte for process approved only, and 200 for converter version 2.00. This loop then adds
  // the six slot ids: in image, in image info, in spatial graph, out image, out image info, out
  // spatial graph.
  for (uint32 id : {0xB001u, 0xB003u, 0xB005u, 0xB201u, 0xB003u, 0xB208u}) bytes += ebs_rawBytes(id);
  ebs_readRecord(read, bytes, esm_IO_BINARY);
  EXPECT_EQ(read.moduleId(), 7);
  // The fourth and sixth ids read back as epi_TEMP_IMAGE and epi_TEMP_SPATIAL_GRAPH.
  EXPECT_EQ(read.outImageIdE, epi_TEMP_IMAGE);
  EXPECT_EQ(read.outSpatialGraphIdE, epi_TEMP_SPATIAL_GRAPH);

  // A version 2.00 topology converter names its graphs in the older form.
  epi_SpcGrpCnv old;
  // The older record goes from the class name straight to the converter block, with no base block,
  // and still fills the out graph id and both graphs.
  ebs_readRecord(old,
                 "epi_SpcGrpCnv epi_SpcGrpCnv version = 2.00 in spatial graph id = "
                 "epi_MAIN_SPATIAL_GRAPH out spatial graph id = epi_TEMP_SPATIAL_GRAPH out image "
                 "info id = epi_UNUSED input reference graph data: " +
                     ebs_recordOf(egp_testGraph({{1, 2, 3, 4}}), esm_IO_ASCII) +
                     " output graph data: " +
                     ebs_recordOf(egp_testGraph({{5, 6, 7, 8}}), esm_IO_ASCII),
                 esm_IO_ASCII);
  EXPECT_EQ(old.outSpatialGraphIdE, epi_TEMP_SPATIAL_GRAPH);
  // The template read back is the one-node graph, with its node at (6, 7, 8).
  EXPECT_EQ(dynamic_cast<const egp_SpatialGraph*>(old.outputGraphE.ptr())->position(0),
            ets_Float3DVec(6, 7, 8));
}

}  // namespace
}  // namespace enhance_cnv_test
