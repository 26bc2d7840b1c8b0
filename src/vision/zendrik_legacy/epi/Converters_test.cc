// The copy, crop-and-resize and alignment converters over carriers: their
// results worked out by hand, their errors, and their records.
#include <algorithm>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/ebs/StringArr.h"
#include "vision/zendrik_legacy/ege/Cluster2D.h"
#include "vision/zendrik_legacy/egp/TestGraphs.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/RGBByteImage.h"
#include "vision/zendrik_legacy/epi/AltCnv.h"
#include "vision/zendrik_legacy/epi/ClassRegistry.h"
#include "vision/zendrik_legacy/epi/CopyCnv.h"
#include "vision/zendrik_legacy/epi/CrpRszCnv.h"
#include "vision/zendrik_legacy/ets/Float3DAlt.h"

namespace converters_test {
namespace {

// Fixture whose only job is to call epi_init once for the whole suite, before any test runs.
class ConvertersTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { epi_init(); }
};

// Copies the size() values that start at arrPtr(), so that EXPECT_EQ can compare them with a
// vector literal and print both on failure.
std::vector<int32> valuesOf(const ebs_IntArr& arrA) {
  return std::vector<int32>(arrA.arrPtr(), arrA.arrPtr() + arrA.size());
}

// The slot must hold an ebs_IntObj, because the static_cast does not check the class.
int32 intIn(const epi_CommonDCR& carrierA, uint32 idA) {
  return static_cast<const ebs_IntObj&>(carrierA.object(idA)).value();
}

// A gray image whose pixel (x, y) is (x + y) mod 256.
eim_ByteImage diagonalImage(int32 widthA, int32 heightA) {
  // Every pixel is written by the loops below, so nothing depends on the image's first content.
  eim_ByteImage image(widthA, heightA, false);
  for (int32 y = 0; y < heightA; ++y) {
    for (int32 x = 0; x < widthA; ++x) image.pixels()[y * widthA + x] = static_cast<uint8>(x + y);
  }
  return image;
}

eim_ByteImage flatImage(int32 widthA, int32 heightA, uint8 valueA) {
  eim_ByteImage image(widthA, heightA, false);
  image.init(valueA);
  return image;
}

// Only boundingBoxE is set and the other fields keep their defaults; an empty ets_FloatRect()
// counts as no box for the crop converter, as the fallback test shows.
eim_ImageInfo infoWithBox(const ets_FloatRect& boxA) {
  eim_ImageInfo info;
  info.boundingBoxE = boxA;
  return info;
}

// The crop converter leaves the region it chose in slot epi_MAIN_ROI as an ets_FloatRectObj, and
// this returns that rectangle.
const ets_FloatRect& roiOf(const epi_CommonDCR& carrierA) {
  return static_cast<const ets_FloatRectObj&>(carrierA.object(epi_MAIN_ROI)).rectE;
}

// ---------------------------------------------------------------------------
// epi_CopyCnv

TEST_F(ConvertersTest, CopyActionsParseFromLinesAndPrintBack) {
  epi_CopyCnv cnv;
  struct Case {
    const char* line;
    std::vector<int32> action;
  };
  // An action is three ints: the operation (1 for copy, 2 for reference), the source slot id and
  // the destination slot id. The word "to" is optional, a tab may come before it, and
  // "MainSpatialGraph" is accepted for the slot printed as epi_MAIN_SPATIAL_GRAPH; a removal is
  // stored as operation 1 with destination 0xB000.
  const Case cases[] = {
      {"copy epi_MAIN_BYTE_IMAGE epi_TEMP_IMAGE", {1, 0xB001, 0xB201}},
      {"copy epi_MAIN_BYTE_IMAGE to epi_TEMP_IMAGE", {1, 0xB001, 0xB201}},
      {"reference MainSpatialGraph\tto epi_TEMP_SPATIAL_GRAPH", {2, 0xB005, 0xB208}},
      {"remove epi_USER1", {1, 0xB009, 0xB000}},
  };
  // Converting a line only parses it, so none of these four adds an action.
  for (const Case& c : cases) EXPECT_EQ(valuesOf(cnv.convert(ebs_String(c.line))), c.action) << c.line;

  ebs_IntArr action;
  for (int32 value : {1, 0xB005, 0xB208}) action.add(value);
  // Printing pads the verb to the width of "reference" and puts a tab before "to".
  EXPECT_STREQ(cnv.convert(action).cStr(), "copy      epi_MAIN_SPATIAL_GRAPH\tto epi_TEMP_SPATIAL_GRAPH");
  action[0] = 2;
  EXPECT_STREQ(cnv.convert(action).cStr(), "reference epi_MAIN_SPATIAL_GRAPH\tto epi_TEMP_SPATIAL_GRAPH");
  // A destination of 0xB000 prints as remove whatever the operation value is, and then no
  // destination is printed.
  action[2] = 0xB000;
  EXPECT_STREQ(cnv.convert(action).cStr(), "remove    epi_MAIN_SPATIAL_GRAPH");

  // Parsing is case-sensitive, so "Copy" is an unhandled command, while an unknown slot name fails
  // inside epi_dcrId.
  EXPECT_EQ(ebs_errorOf([&] { cnv.add("Copy epi_USER1 to epi_USER2"); }),
            "ert_Error unhandled command 'Copy epi_USER1 to epi_USER2'");
  EXPECT_EQ(ebs_errorOf([&] { cnv.add("copy epi_USER1 to epi_NOWHERE"); }),
            "ert_Error epi_DCRID epi_dcrId( const char* nameA ): could not parse 'epi_NOWHERE'");
  // With only two values left, convert refuses the action.
  action.size(2, true);
  EXPECT_EQ(ebs_errorOf([&] { cnv.convert(action); }),
            "ert_Error ebs_String epi_CopyCnv::convert( const ebs_IntArr& actionA ) const:actionA "
            "has size '2' < 3 ");
  // Neither the failed adds nor the conversions above left any action in the list.
  EXPECT_EQ(cnv.actions().size(), 0);
}

TEST_F(ConvertersTest, CopyActionsCopyShareAndRemoveInOrder) {
  epi_CopyCnv cnv;
  // Actions run in the order added: USER2 becomes a copy of USER1, USER3 shares USER1's object,
  // and removing the absent epi_AUDIO_BUFFER raises no error. Then MUG_SHOT copies the new USER2,
  // and USER2 is removed.
  for (const char* line : {"copy epi_USER1 to epi_USER2", "reference epi_USER1 to epi_USER3",
                           "remove epi_AUDIO_BUFFER", "copy epi_USER2 to epi_MUG_SHOT",
                           "remove epi_USER2"}) {
    cnv.add(line);
  }
  epi_CommonDCR carrier;
  carrier.set(epi_USER1, ebs_IntObj(7));
  // USER2 already holds a string, which the first copy replaces.
  carrier.set(epi_USER2, ebs_StringObj(ebs_String("replaced")));
  cnv.in(carrier);
  // Changing USER1 after the run shows which slots share its object: USER3 follows to 8, while
  // MUG_SHOT, copied from a copy, keeps 7.
  static_cast<ebs_IntObj&>(carrier.object(epi_USER1)).value(8);
  EXPECT_EQ(intIn(carrier, epi_USER3), 8);
  EXPECT_EQ(intIn(carrier, epi_MUG_SHOT), 7);
  EXPECT_FALSE(carrier.contains(epi_USER2));

  // A missing source and a source slot without object fail alike.
  epi_CopyCnv missing;
  missing.add("copy epi_AGE to epi_USER1");
  const std::string expected =
      "ert_Error const epi_Module& epi_Module::in( const epi_CommonDCR& commonDCRA ) const: In "
      "module 'epi_CopyCnv':\n-> ert_Error ebs_ObjectRef& ebs_ObjectSet::objectRef( int32 idA ): "
      "id '45083' is not contained";
  EXPECT_EQ(ebs_errorOf([&] { missing.in(carrier); }), expected);
  carrier.set(epi_AGE);
  EXPECT_EQ(ebs_errorOf([&] { missing.in(carrier); }), expected);
}

TEST_F(ConvertersTest, CopyRecordsKeepTheActionsAndAssignmentOnlyThem) {
  epi_CopyCnv cnv;
  cnv.moduleId(5);
  cnv.add("copy epi_MAIN_SPATIAL_GRAPH to epi_TEMP_SPATIAL_GRAPH");
  cnv.add("reference epi_USER1 to epi_USER2");
  cnv.add("remove epi_USER3");
  // The text record opens with the epi_Module base block (its version, module id and process
  // approved only), then this converter's version line and one printed action per line. It ends
  // with end_of_list and the closing line from epi_writeConverterEnd.
  EXPECT_EQ(ebs_recordOf(cnv, esm_IO_ASCII),
            "epi_CopyCnv \nepi_Module version =    2.01 \nmodule id =             5\n"
            "process approved only = false\nepi_CopyCnv version = 2.00 \n"
            "copy      epi_MAIN_SPATIAL_GRAPH\tto epi_TEMP_SPATIAL_GRAPH\n"
            "reference epi_USER1\tto epi_USER2\nremove    epi_USER3\nend_of_list\n"
            "#### END OF epi_CopyCnv ####\n");
  // ebs_expectRoundTrip returns the object read back; action 1 is the reference from USER1 to
  // USER2.
  ebs_ObjectPtr back = ebs_expectRoundTrip(cnv);
  EXPECT_EQ(valuesOf(static_cast<const epi_CopyCnv&>(*back).actions()[1]),
            (std::vector<int32>{2, 0xB009, 0xB00A}));

  epi_CopyCnv target;
  target.moduleId(9);
  // Assigning through the ebs_Object base takes over the actions but leaves target's own module id
  // 9.
  target = static_cast<const ebs_Object&>(cnv);
  EXPECT_EQ(target.moduleId(), 9);
  EXPECT_EQ(target.actions().size(), 3);
  // remove takes an action array and drops the action that matches it.
  target.remove(cnv.actions()[0]);
  EXPECT_EQ(target.actions().size(), 2);

  // Loading through the typed pointer builds the object of the class written in the binary record,
  // whose class id is checked next.
  epi_CopyCnvPtr loaded;
  std::string record = ebs_recordOf(cnv, esm_IO_BINARY);
  esm_InMemStream in(record.data(), static_cast<int64>(record.size()), esm_IO_BINARY);
  loaded.load(in);
  EXPECT_EQ(loaded->pid().id(), 0xB003u);
  // A binary action of two values is refused.
  std::string shortAction = ebs_recordOf(epi_CopyCnv(), esm_IO_BINARY);
  // The last four bytes of an empty converter's binary record are replaced with ints that describe
  // one action of only two values, which read must refuse.
  shortAction.replace(shortAction.size() - 4, 4,
                      ebs_rawBytes(1) + ebs_rawBytes(2) + ebs_rawBytes(1) + ebs_rawBytes(0xB001) +
                          ebs_rawBytes(0));
  epi_CopyCnv reader;
  EXPECT_EQ(ebs_errorOf([&] { ebs_readRecord(reader, shortAction, esm_IO_BINARY); }),
            "ert_Error esm_InStream& epi_CopyCnv::read( esm_InStream& inA ): action 0 holds 2 "
            "values, fewer than 3");
}

// ---------------------------------------------------------------------------
// epi_CrpRszCnv

TEST_F(ConvertersTest, CropEnlargesTheRecordBoxAndResizesTheFace) {
  epi_CommonDCR carrier;
  // A flat image makes every output pixel 100 whatever the sampling.
  carrier.set(epi_MAIN_BYTE_IMAGE, flatImage(400, 300, 100));
  carrier.set(epi_MAIN_IMAGE_INFO, infoWithBox(ets_FloatRect(150, 100, 250, 200)));
  // With default settings the converter reads epi_MAIN_BYTE_IMAGE and epi_MAIN_IMAGE_INFO and
  // writes its results back into those same slots, where the checks below read them.
  epi_CrpRszCnv cnv;
  cnv.in(carrier);
  // Side 100 / 0.7 about (200, 150), corners rounded: (128.57, 78.57) to
  // (271.43, 221.43).
  EXPECT_EQ(roiOf(carrier), ets_FloatRect(129, 79, 271, 221));
  const eim_ByteImage& face = dynamic_cast<const eim_ByteImage&>(carrier.image(epi_MAIN_BYTE_IMAGE));
  EXPECT_EQ(face.width(), 128);
  EXPECT_EQ(face.height(), 128);
  EXPECT_EQ(std::vector<int>(face.pixels(), face.pixels() + face.size()),
            std::vector<int>(128 * 128, 100));
  // The record's box in the face's frame: (21, 21) to (121, 121) of 142.
  const float near = 21.0f * 128 / 142;
  // For example near = 21 * 128 / 142 = 18.93: the box corner's offset from the region's minimum,
  // scaled from the 142-pixel region to the 128-pixel face.
  const float far = 121.0f * 128 / 142;
  const ets_FloatRect& box = carrier.imageInfo(epi_MAIN_IMAGE_INFO).boundingBoxE;
  EXPECT_NEAR(box.vecMinE.xE, near, 1e-3);
  EXPECT_NEAR(box.vecMaxE.yE, far, 1e-3);
}

TEST_F(ConvertersTest, CropFallsBackFromGraphToClusterRecordAndWholeImage) {
  ege_Cluster2D cluster;
  cluster.add(ets_Float2DVec(10, 10));
  cluster.add(ets_Float2DVec(30, 30));
  struct Case {
    bool graph;
    bool cluster;
    bool record;
    ets_FloatRect roi;
  };
  // Boxes of side 20 grow to 28.57 about their centres; the whole 64 x 48
  // image is made square about its centre.
  const Case cases[] = {
      {true, true, true, ets_FloatRect(6, 6, 34, 34)},
      {false, true, true, ets_FloatRect(6, 6, 34, 34)},
      {false, false, true, ets_FloatRect(16, 6, 44, 34)},
      {false, false, false, ets_FloatRect(0, -8, 64, 56)},
  };
  for (const Case& c : cases) {
    epi_CommonDCR carrier;
    carrier.set(epi_MAIN_BYTE_IMAGE, flatImage(64, 48, 50));
    carrier.set(epi_MAIN_IMAGE_INFO,
                infoWithBox(c.record ? ets_FloatRect(20, 10, 40, 30) : ets_FloatRect()));
    if (c.graph) carrier.set(epi_MAIN_SPATIAL_GRAPH, egp_testGraph({{1, 10, 10, 0}, {2, 30, 30, 0}}));
    if (c.cluster) carrier.set(epi_MAIN_POI_CLUSTER, cluster);
    epi_CrpRszCnv cnv;
    cnv.imageSectionTypeE = epi_GRAPH_BOUNDING_BOX;
    cnv.inPoiClusterIdE = epi_MAIN_POI_CLUSTER;
    cnv.in(carrier);
    EXPECT_EQ(roiOf(carrier), c.roi) << c.graph << c.cluster << c.record;
  }

  epi_CommonDCR carrier;
  carrier.set(epi_MAIN_BYTE_IMAGE, flatImage(64, 48, 50));
  carrier.set(epi_MAIN_IMAGE_INFO, eim_ImageInfo());
  epi_CrpRszCnv cnv;
  cnv.imageSectionTypeE = epi_GRAPH_BOUNDING_BOX;
  // With actionTypeE set to epi_WAIVE, a missing graph is reported as an error instead of falling
  // back as in the cases above.
  cnv.actionTypeE = epi_WAIVE;
  EXPECT_NE(ebs_errorOf([&] { cnv.in(carrier); })
                .find("-> ert_Error input graph 'epi_MAIN_SPATIAL_GRAPH' not found in data carrier"),
            std::string::npos);
  cnv.imageSectionTypeE = epi_POI_BOUNDING_BOX;
  // A slot holding anything but an ege_Cluster2D is refused, and the message names its class.
  cnv.inPoiClusterIdE = epi_USER1;
  carrier.set(epi_USER1, ebs_IntObj(1));
  EXPECT_NE(ebs_errorOf([&] { cnv.in(carrier); })
                .find("input poi cluster 'epi_USER1' of type 'ebs_IntObj' is not a ege_Cluster2D"),
            std::string::npos);
  cnv.imageSectionTypeE = epi_BOUNDING_POLYGON;
  // epi_BOUNDING_POLYGON is a section type the converter refuses.
  EXPECT_NE(ebs_errorOf([&] { cnv.in(carrier); })
                .find("unhandled image section type 'epi_BOUNDING_POLYGON'"),
            std::string::npos);
  // The output slot already holds the face image when a region fails.
  EXPECT_EQ(carrier.image(epi_MAIN_BYTE_IMAGE).pid().id(), 0x4005u);
}

TEST_F(ConvertersTest, CropShapesTheRegionAndTonesDownWhatLiesOutside) {
  epi_CommonDCR carrier;
  carrier.set(epi_MAIN_BYTE_IMAGE, flatImage(400, 300, 90));
  // 140 x 70 grows to 200 x 100 about (150, 150).
  carrier.set(epi_MAIN_IMAGE_INFO, infoWithBox(ets_FloatRect(80, 115, 220, 185)));
  epi_CommonDCR unlocked;
  // unlocked takes its copy before cnv runs, because the run replaces the image and info in
  // carrier.
  unlocked.copy(carrier);
  epi_CrpRszCnv cnv;
  cnv.in(carrier);
  // Locked, the 200 x 100 region becomes a 200-pixel square about (150, 150), so its minimum is
  // (50, 50).
  EXPECT_EQ(roiOf(carrier).vecMinE, ets_Float2DVec(50, 50));
  cnv.lockAspectRatioE = false;
  cnv.in(unlocked);
  // Unlocked, it stays 200 x 100, so the minimum's y is 150 - 50 = 100.
  EXPECT_EQ(roiOf(unlocked).vecMinE, ets_Float2DVec(50, 100));

  // A window of 64 x 64 about (90, 70) reaches 22 pixels beyond the image,
  // whose pixel (x, y) is x.
  eim_ByteImage ramp(100, 80, false);
  // Rows are 100 wide, so i % 100 is the column.
  for (int32 i = 0; i < ramp.size(); ++i) ramp.pixels()[i] = static_cast<uint8>(i % 100);
  epi_CommonDCR edge;
  edge.set(epi_MAIN_BYTE_IMAGE, ramp);
  edge.set(epi_MAIN_IMAGE_INFO, infoWithBox(ets_FloatRect(80, 60, 100, 80)));
  epi_CrpRszCnv window;
  // cropOnlyE with a 64 x 64 size cuts a window of that many source pixels about the box's centre
  // (90, 70), instead of the enlarged box.
  window.cropOnlyE = true;
  window.widthE = 64;
  window.heightE = 64;
  window.in(edge);
  EXPECT_EQ(roiOf(edge), ets_FloatRect(58, 38, 122, 102));
  const eim_ByteImage& cut = dynamic_cast<const eim_ByteImage&>(edge.image(epi_MAIN_BYTE_IMAGE));
  EXPECT_EQ(cut.width(), 64);
  // Output pixel (10, 10) is source pixel (58 + 10, 38 + 10) = (68, 48), whose value is its
  // column, 68.
  EXPECT_EQ(cut.pixels()[10 * 64 + 10], 68);
  // Outside, the border pixel 99 is pulled towards the background.
  EXPECT_LT(cut.pixels()[63 * 64 + 63], 99);

  // Zero sizes are refused, and the message names heightE.
  window.widthE = 0;
  window.heightE = 0;
  EXPECT_NE(ebs_errorOf([&] { window.in(edge); }).find("heightE = 0 is smaller or equal zero"),
            std::string::npos);
}

TEST_F(ConvertersTest, CropOfAColourImageInPlaceKeepsTheInputWhileItReads) {
  eim_RGBByteImage colour(300, 200, false);
  colour.init(ebs_RGBByte(120, 120, 120));
  epi_CommonDCR carrier;
  // The colour input sits in the slot that also receives the output face.
  carrier.set(epi_MAIN_BYTE_IMAGE, colour);
  carrier.set(epi_MAIN_IMAGE_INFO, infoWithBox(ets_FloatRect(100, 50, 200, 150)));
  carrier.set(epi_MAIN_SPATIAL_GRAPH, egp_testGraph({{1, 150, 100, 0}}));
  epi_CrpRszCnv cnv;
  cnv.in(carrier);
  const eim_Image& face = carrier.image(epi_MAIN_BYTE_IMAGE);
  EXPECT_EQ(face.pid().id(), 0x4005u);
  // A grey of 120 at the face's centre shows the colour input was still in place while it was
  // sampled, even though its slot now holds a byte image with the same class id as the grey faces
  // of the other tests.
  EXPECT_EQ(dynamic_cast<const eim_ByteImage&>(face).pixels()[64 * 128 + 64], 120);
  // The node at the box centre (150, 100) lands within one pixel of the middle of the 128-wide
  // face.
  EXPECT_NEAR(carrier.spatialGraph(epi_MAIN_SPATIAL_GRAPH).position(0).xE, 64, 1);
}

TEST_F(ConvertersTest, CropRecordsReadOlderVersionsAndRefuseARatioThatIsNotPositive) {
  epi_CrpRszCnv cnv;
  cnv.imageSectionTypeE = epi_WHOLE_IMAGE;
  cnv.groupIdMaskE = ebs_BitField(0xF0u);
  cnv.subBoundingBoxE = ets_FloatRect(0.1f, 0.2f, 0.9f, 1);
  cnv.objectSizeRatio(0.5f);
  cnv.inPoiClusterIdE = epi_MAIN_POI_CLUSTER;
  cnv.srcWidthE = 0.25f;
  cnv.cropOnlyE = true;
  // Every field set above differs from its default, so the round trip checks that each one is
  // written and read.
  const ebs_ObjectPtr read = ebs_expectRoundTrip(cnv);
  const epi_CrpRszCnv& back = static_cast<const epi_CrpRszCnv&>(*read);
  EXPECT_EQ(back.objectSizeRatio(), 0.5f);
  EXPECT_EQ(back.inPoiClusterIdE, epi_MAIN_POI_CLUSTER);

  // A version 2.00 record, written on one line with blanks only, has no epi_Module block and lacks
  // lock aspect ratio, the source sizes and the poi cluster id.
  const std::string old =
      "epi_CrpRszCnv epi_CrpRszCnv version = 2.00 action type = epi_WAIVE image section type = "
      "epi_GRAPH_BOUNDING_BOX group id mask = 0XFF sub bounding box: vecMin = ( 0, 0 ) vecMax = "
      "( 1, 1 ) width = 64 height = 32 object size ratio = 0.8 in image id = epi_USER1 in image "
      "info id = epi_USER2 in graph id = epi_USER3 out image id = epi_TEMP_IMAGE out image info "
      "id = epi_UNUSED out graph id = epi_UNUSED #### END OF epi_CrpRszCnv ####\n";
  epi_CrpRszCnv reader;
  // Values set before the read show what an old record does to the fields it lacks:
  // lockAspectRatioE is reset to true, srcHeightE keeps 0.5, and processApprovedOnly ends false.
  reader.lockAspectRatioE = false;
  reader.srcHeightE = 0.5f;
  ebs_readRecord(reader, old, esm_IO_ASCII);
  EXPECT_TRUE(reader.lockAspectRatioE);
  EXPECT_EQ(reader.srcHeightE, 0.5f);
  EXPECT_EQ(reader.heightE, 32);
  EXPECT_EQ(reader.outImageIdE, epi_TEMP_IMAGE);
  EXPECT_FALSE(reader.processApprovedOnly());

  // Sizes and ratios that no crop can use are refused in the record's words.
  const struct {
    std::string from;
    std::string to;
    std::string cause;
  } refusals[] = {
      {"ratio = 0.8", "ratio = 0", "): object size ratio 0 is not positive\n"},
      {"width = 64", "width = 0", "): width 0 and height 32 are not both positive\n"},
      {"height = 32", "height = -5", "): width 64 and height -5 are not both positive\n"},
  };
  for (const auto& refusal : refusals) {
    std::string edited = old;
    // Each case edits one value of the old record and compares only the message's tail; std::min
    // keeps substr's start from wrapping below zero when the message is shorter.
    edited.replace(edited.find(refusal.from), refusal.from.size(), refusal.to);
    const std::string message = ebs_errorOf([&] { ebs_readRecord(reader, edited, esm_IO_ASCII); });
    EXPECT_EQ(message.substr(message.size() - std::min(message.size(), refusal.cause.size())),
              refusal.cause);
  }
  // The setter refuses a ratio that is not positive and keeps 0.8.
  EXPECT_EQ(ebs_errorOf([&] { reader.objectSizeRatio(-1); }),
            "ert_Error void epi_CrpRszCnv::objectSizeRatio( float ratioA ): ratio -1 is not "
            "positive");
  EXPECT_EQ(reader.objectSizeRatio(), 0.8f);
}

// ---------------------------------------------------------------------------
// epi_AltCnv

TEST_F(ConvertersTest, AlignmentMapsTheRecordBoxOntoTheReferenceAndCarriesObjectsAlong) {
  epi_AltCnv cnv;
  cnv.srcRefObjIdE = epi_MAIN_IMAGE_INFO;
  cnv.dstRefObjRefE = ets_FloatRect(0, 0, 128, 128);
  // Each add pairs a source slot with the slot that receives the transformed object; epi_USER1 is
  // absent from the carrier, and its pair raises no error.
  cnv.add(epi_MAIN_BYTE_IMAGE, epi_MAIN_BYTE_IMAGE);
  cnv.add(epi_MAIN_SPATIAL_GRAPH, epi_MAIN_SPATIAL_GRAPH);
  cnv.add(epi_MAIN_IMAGE_INFO, epi_MAIN_IMAGE_INFO);
  cnv.add(epi_USER1, epi_USER2);
  epi_CommonDCR carrier;
  carrier.set(epi_MAIN_BYTE_IMAGE, diagonalImage(300, 200));
  carrier.set(epi_MAIN_IMAGE_INFO, infoWithBox(ets_FloatRect(100, 50, 164, 114)));
  carrier.set(epi_MAIN_SPATIAL_GRAPH, egp_testGraph({{1, 100, 50, 3}, {2, 164, 114, 3}}));
  cnv.in(carrier);

  // p -> 2 p + (-200, -100): the diagonals' ratio, then the centres meet.
  const ets_Float3DAlt& alt = static_cast<const ets_Float3DAlt&>(carrier.object(epi_TEMP_ALT));
  // The box's diagonal is 64 * sqrt(2) and the reference's is 128 * sqrt(2), so the scale is 2,
  // and the box centre (132, 82) then meets (64, 64) through the shift (-200, -100).
  EXPECT_EQ(alt.matE, ets_Float3DMat(2, 0, 0, 0, 2, 0, 0, 0, 1));
  EXPECT_EQ(alt.vecE, ets_Float3DVec(-200, -100, 0));
  const eim_ByteImage& warped = dynamic_cast<const eim_ByteImage&>(carrier.image(epi_MAIN_BYTE_IMAGE));
  EXPECT_EQ(warped.width(), 128);
  // Warped pixel (64, 64) samples source (132, 82); pixel (10, 20) samples ((10 + 200) / 2, (20 +
  // 100) / 2) = (105, 60).
  EXPECT_EQ(warped.pixels()[64 * 128 + 64], (132 + 82) % 256);
  EXPECT_EQ(warped.pixels()[20 * 128 + 10], 105 + 60);
  // The node at the box corner (164, 114) lands on the reference corner, and its z of 3 is kept.
  EXPECT_EQ(carrier.spatialGraph(epi_MAIN_SPATIAL_GRAPH).position(1), ets_Float3DVec(128, 128, 3));
  EXPECT_EQ(carrier.imageInfo(epi_MAIN_IMAGE_INFO).boundingBoxE, ets_FloatRect(0, 0, 128, 128));

  // A post transform runs after the fitted one.
  ets_Float3DAlt shift;
  shift.setIdentity();
  shift.vecE = ets_Float3DVec(1, 2, 0);
  cnv.postAltRefE = shift;
  // The info box is reset first, because the last run left it equal to the reference, which would
  // fit to the identity.
  carrier.set(epi_MAIN_IMAGE_INFO, infoWithBox(ets_FloatRect(100, 50, 164, 114)));
  cnv.in(carrier);
  // The fitted shift (-200, -100) plus the post shift (1, 2).
  EXPECT_EQ(static_cast<const ets_Float3DAlt&>(carrier.object(epi_TEMP_ALT)).vecE,
            ets_Float3DVec(-199, -98, 0));
}

TEST_F(ConvertersTest, AlignmentWithoutReferenceIsTheIdentityAndRefusesOtherObjects) {
  epi_AltCnv cnv;
  cnv.add(epi_USER1, epi_USER1);
  epi_CommonDCR carrier;
  carrier.set(epi_MAIN_SPATIAL_GRAPH, egp_testGraph({{1, 5, 5, 0}}));
  // No srcRefObjIdE is set, so nothing is fitted and epi_TEMP_ALT receives the identity.
  cnv.in(carrier);
  ets_Float3DAlt identity;
  identity.setIdentity();
  EXPECT_TRUE(carrier.object(epi_TEMP_ALT) == identity);

  // A string in a paired source slot cannot be transformed.
  carrier.set(epi_USER1, ebs_StringObj(ebs_String("text")));
  EXPECT_NE(ebs_errorOf([&] { cnv.in(carrier); })
                .find("inProcess(): object of id 'epi_USER1' is 'ebs_StringObj' and cannot be "
                      "converted"),
            std::string::npos);
  // A reference or a source that no fit takes, read from the record, is
  // named by the record's keys.
  epi_AltCnv numberReference = cnv;
  numberReference.dstRefObjRefE = ebs_IntObj(3);
  epi_AltCnv textSource = cnv;
  textSource.srcRefObjIdE = epi_USER1;
  textSource.dstRefObjRefE = ets_FloatRect(0, 0, 1, 1);
  const struct {
    const epi_AltCnv& written;
    std::string cause;
  } unfitted[] = {
      {numberReference,
       "\n-> ert_Error inProcess(): 'dst ref obj ref' holds class 'ebs_IntObj', which is not a "
       "rectangle, a spatial graph or a point cluster"},
      {textSource,
       "\n-> ert_Error inProcess(): slot 'epi_USER1' of 'src ref obj id' holds class "
       "'ebs_StringObj', which cannot be fitted to the 'ets_FloatRect' of 'dst ref obj ref'"},
  };
  for (const auto& c : unfitted) {
    epi_AltCnv read;
    // Each message comes from an object read from its text record, and only the tail is compared,
    // with std::min guarding the substr start.
    ebs_readRecord(read, ebs_recordOf(c.written, esm_IO_ASCII), esm_IO_ASCII);
    const std::string message = ebs_errorOf([&] { read.in(carrier); });
    EXPECT_EQ(message.substr(message.size() - std::min(message.size(), c.cause.size())), c.cause);
  }
}

TEST_F(ConvertersTest, AlignmentRecordsAppendTheirPairsAndItsPointerTakesOnlyItsClass) {
  epi_AltCnv cnv;
  cnv.dstRefObjRefE = egp_testGraph({{1, 0, 0, 0}, {2, 10, 0, 0}});
  // The pair's destination differs from its source, so the fitted graph goes to
  // epi_TEMP_SPATIAL_GRAPH.
  cnv.altTypeE = ets_TRANS;
  cnv.effAltIdE = epi_UNUSED;
  cnv.add(epi_MAIN_SPATIAL_GRAPH, epi_TEMP_SPATIAL_GRAPH);
  ebs_expectRoundTrip(cnv);
  const std::string text = ebs_recordOf(cnv, esm_IO_ASCII);
  // The pairs follow "transform following objects:" and close with end_of_list, before the width
  // field.
  EXPECT_NE(text.find("transform following objects:\nepi_MAIN_SPATIAL_GRAPH to "
                      "epi_TEMP_SPATIAL_GRAPH\nend_of_list\nwidth =           128\n"),
            std::string::npos);
  std::string binary = ebs_recordOf(cnv, esm_IO_BINARY);
  // The alt type is followed by the pre-transform's reference.
  binary.replace(binary.find(ebs_rawBytes(static_cast<int32>(ets_TRANS)) + std::string("\0\3\x17", 3)),
                 4, ebs_rawBytes(10));
  // The three bytes after the alt type pin the search to that field, whose four bytes are then
  // overwritten with 10.
  epi_AltCnv undefined;
  EXPECT_NE(ebs_errorOf([&] { ebs_readRecord(undefined, binary, esm_IO_BINARY); })
                .find("undefined alt type 10"),
            std::string::npos);
  // Reading a second record into the same object appends its pairs to those already read, so the
  // destination appears twice.
  epi_AltCnv twice;
  ebs_readRecord(twice, text, esm_IO_ASCII);
  ebs_readRecord(twice, text, esm_IO_ASCII);
  EXPECT_EQ(valuesOf(twice.dstIdArrE), (std::vector<int32>{epi_TEMP_SPATIAL_GRAPH, epi_TEMP_SPATIAL_GRAPH}));

  // The graph fit moves the shared nodes onto the reference.
  epi_CommonDCR carrier;
  // With ets_TRANS, nodes (4, 4) and (14, 4) fit the reference (0, 0) and (10, 0) by moving each
  // by (-4, -4).
  carrier.set(epi_MAIN_SPATIAL_GRAPH, egp_testGraph({{1, 4, 4, 0}, {2, 14, 4, 0}}));
  cnv.in(carrier);
  EXPECT_EQ(carrier.spatialGraph(epi_TEMP_SPATIAL_GRAPH).position(1), ets_Float3DVec(10, 0, 0));

  epi_AltCnvPtr ptr;
  ebs_ObjectPtr held;
  held.adopt(new epi_AltCnv());
  // Assigning an ebs_ObjectPtr of the right class makes both point at the same object; a null one
  // makes ptr null; one of another class is refused with both class names.
  ptr = held;
  EXPECT_EQ(ptr.ptr(), held.ptr());
  ptr = ebs_ObjectPtr();
  EXPECT_TRUE(ptr.null());
  ebs_ObjectPtr other;
  other.adopt(new epi_CopyCnv());
  EXPECT_EQ(ebs_errorOf([&] { ptr = other; }),
            "ert_Error epi_AltCnvPtr& epi_AltCnvPtr::operator=( const ebs_ObjectPtr& objectPtrA ): "
            "cannot convert class 'epi_CopyCnv*' to 'epi_AltCnv*'");

  ebs_IntArr a;
  ebs_IntArr b;
  for (int32 value : {3, 1, 3, 2}) a.add(value);
  for (int32 value : {3, 2}) b.add(value);
  // The result keeps each element of a that b also holds, in a's order and with a's repeats, so 3,
  // 3, 2, while 1 is dropped.
  EXPECT_EQ(valuesOf(epi_intersection(a, b)), (std::vector<int32>{3, 3, 2}));
}

}  // namespace
}  // namespace converters_test
