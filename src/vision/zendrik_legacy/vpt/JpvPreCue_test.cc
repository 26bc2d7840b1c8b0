// The vpt registry, the vpt twins of the Jpv codec classes, and the Jpv
// pre-cue with its creator.
#include "vision/zendrik_legacy/vpt/JpvPreCue.h"

#include <cmath>
#include <string>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/eim/RGBByteImage.h"
#include "vision/zendrik_legacy/eim/SegmLCByteImage.h"
#include "vision/zendrik_legacy/vpi/Jpv.h"
#include "vision/zendrik_legacy/vpt/ClassRegistry.h"
#include "vision/zendrik_legacy/vpt/GraphCodec.h"
#include "vision/zendrik_legacy/vpt/Jpv.h"

namespace {

// Five nodes of a face-centred 3D reference, eyes at ids 0 and 1.
egp_SpatialGraph referenceGraph() {
  // Nodes 0 and 1 sit at x ≈ -1 and x ≈ 1, so they lie 2 apart, and the creator's default distance
  // of 60 scales the reference by 30.
  const struct {
    int32 id;
    float x, y, z;
  } nodes[] = {{0, -1.00067f, -0.970429f, -0.198377f},
               {1, 0.999333f, -0.970429f, -0.198377f},
               {9, -0.000667f, 0.180059f, -1.26071f},
               {12, -0.774968f, 1.21427f, -0.201544f},
               {13, 0.773635f, 1.21427f, -0.201545f}};
  egp_SpatialGraph graph;
  for (int32 i = 0; i < 5; ++i) {
    graph.addNode();
    graph.id(i, nodes[i].id);
    graph.position(i, ets_Float3DVec(nodes[i].x, nodes[i].y, nodes[i].z));
  }
  return graph;
}

// The reference scaled by scaleA, turned in the image plane by degreesA and
// moved to (xA, yA).
egp_SpatialGraph faceGraph(float scaleA, double degreesA, float xA, float yA) {
  // x and y are turned about the origin before scaling and moving; z is only scaled.
  egp_SpatialGraph graph = referenceGraph();
  const double angle = degreesA * 3.14159265358979323846 / 180.0;
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  for (int32 i = 0; i < graph.numberOfNodes(); ++i) {
    const ets_Float3DVec p = graph.position(i);
    graph.position(
        i, ets_Float3DVec(static_cast<float>(scaleA * (c * p.xE - s * p.yE) + xA),
                          static_cast<float>(scaleA * (s * p.xE + c * p.yE) + yA), scaleA * p.zE));
  }
  return graph;
}

// The pixel value is 40 plus column/3 plus row/4, so column 30 of row 40 holds 40 + 10 + 10 = 60;
// this gives the crop some contrast.
eim_ByteImage faceImage(int32 sizeA) {
  eim_ByteImage image(sizeA, sizeA, false);
  for (int32 i = 0; i < image.size(); ++i) {
    image.pixels()[i] = static_cast<uint8>(40 + (i % sizeA) / 3 + (i / sizeA) / 4);
  }
  return image;
}

// Uniform chroma, so any pixel inside the chroma crop must decode to (110, 150).
eim_UVByteImage faceChroma(int32 sizeA) {
  eim_UVByteImage image(sizeA, sizeA, false);
  image.init(ebs_UVByte(110, 150));
  return image;
}

// The default creator settings, plus the reference graph it cannot work without.
vpt_JpvPreCueCreator referenceCreator() {
  vpt_JpvPreCueCreator creator;
  creator.refGraphE = referenceGraph();
  return creator;
}

// Centre of all decoded crop-space nodes, reduced to x and y.
ets_Float2DVec graphCentre(const vpt_JpvPreCue& preCueA) {
  egp_SpatialGraph graph;
  preCueA.getGraph(graph);
  const ets_Float3DVec centre = graph.center(ebs_BitField(0xFFFFFFFFu));
  return ets_Float2DVec(centre.xE, centre.yE);
}

// A pre-cue class of its own: not one the creator fills.
class ForeignPreCue : public evc_PreCue {
 public:
  // Only these accessors are overridden; pid stays the base's, which is why the error message
  // names the class as evc_PreCue.
  int32 width() const override { return 0; }
  int32 height() const override { return 0; }
  int32 binarySize() const override { return 0; }
  int32 id() const override { return 0; }
};

// Error prefix of createPreCue: the error tag, the signature, then a colon and a line break.
const std::string kCreatePreCue =
    "ert_Error void vpt_JpvPreCueCreator::createPreCue( const eim_Image& imageA, const "
    "egp_SpatialGraph& graphA, int32 idA, evc_PreCue& preCueA ) const:\n";

class VptJpvPreCueTest : public testing::Test {
 protected:
  // Registers the vpt classes once for the whole suite, before any test creates one.
  static void SetUpTestSuite() { vpt_init(); }
};

TEST_F(VptJpvPreCueTest, RegistryAndTheCodecTwins) {
  // Seven rows in all: ids 0x42B003 to 0x42B006 create the four classes listed, 0x42B000 is a
  // disabled slot, and 0x42B007 is unregistered.
  EXPECT_EQ(vpt_numberOfClasses(), 7);
  const char* names[] = {"vpt_JpvParam", "vpt_Jpv", "vpt_JpvPreCue", "vpt_JpvPreCueCreator"};
  for (uint32 index = 3; index <= 6; ++index) {
    ebs_ObjectPtr created;
    // adopt takes ownership of the created object.
    created.adopt(vpt_create(0x42B000 + index));
    EXPECT_EQ(created->pid().name(), std::string(names[index - 3]));
  }
  const std::string prefix = "ert_Error ebs_Object* vpt_create( uint32 classIdA ): ";
  EXPECT_EQ(ebs_errorOf([] { vpt_create(0x42B000); }),
            prefix + "creation of class 'vpt_NoClass' is disabled or not implemented");
  // 4370439 is 0x42B007 written in decimal.
  EXPECT_EQ(ebs_errorOf([] { vpt_create(0x42B007); }),
            prefix + "cannot create class of type number '4370439' class is not registred");

  // The twins code alike and speak with their own names.
  vpt_JpvParam param;
  // The same settings given to the vpt and the vpi param must code the same image to identical
  // bytes.
  param.radiusE = 50;
  param.outDownExpE = 1;
  vpi_JpvParam vpiParam;
  vpiParam.radiusE = 50;
  vpiParam.outDownExpE = 1;
  ebs_ByteArr a;
  ebs_ByteArr b;
  vpt_Jpv(param).encode(faceImage(30), a);
  vpi_Jpv(vpiParam).encode(faceImage(30), b);
  EXPECT_TRUE(a == b);
  // The record carries the vpt name; floor, factor and base keep their defaults of 10, 7 and 40.
  EXPECT_EQ(ebs_recordOf(param, esm_IO_ASCII),
            "vpt_JpvParam 1.00\nfloor =  10\nfactor = 7\nbase =   40\nradius = 50\n"
            "out down exp = 1\n");
  ebs_expectRoundTrip(vpt_Jpv(param));
  vpt_Jpv jpv;
  // The twins share fields but not class rows, so cross assignment in either form is refused.
  EXPECT_EQ(ebs_errorOf([&] { jpv = vpi_Jpv(); }),
            "ert_Error ebs_Object& vpt_Jpv::operator=( const ebs_Object& objectA ) : cannot "
            "convert class 'vpi_Jpv&' into 'vpt_Jpv&'");
  EXPECT_EQ(ebs_errorOf([&] { param = vpiParam; }),
            "ert_Error ebs_Object& vpt_JpvParam::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'vpi_JpvParam&' into 'vpt_JpvParam&'");
  eim_ByteImage image;
  // Empty input fails at the header, and the message names the vpt class.
  EXPECT_NE(ebs_errorOf([&] { jpv.rawDecode(ebs_ByteArr(), image); })
                .find("void vpt_Jpv::rawDecode( const ebs_ByteArr& inA, eim_ByteImage& imageA ) "
                      "const:\ninvalid header"),
            std::string::npos);
}

// Default reference: eyes 60 apart, centre at (0, 24). Upright, (100, 120) is added, giving (100,
// 144) at any roll. Not upright at roll 90, the crop is 240 x 200 and the offset (0, 24) turns to
// (-24, 0), giving (96, 100).
TEST_F(VptJpvPreCueTest, CropIsCentredOnTheReference) {
  const eim_ByteImage image = faceImage(400);
  struct Case {
    bool upright;
    double roll;
    int32 width, height;
    float x, y;
  };
  const Case cases[] = {
      {true, 30, 200, 240, 100, 144},
      {true, -90, 200, 240, 100, 144},
      {false, 0, 200, 240, 100, 144},
      // Not upright, the crop keeps the roll and turns its frame with it.
      {false, 90, 240, 200, 96, 100},
  };
  for (const Case& c : cases) {
    vpt_JpvPreCueCreator creator = referenceCreator();
    creator.uprightE = c.upright;
    vpt_JpvPreCue preCue;
    // Scale 70 puts the eyes 140 apart, so the fit scale is 140 / 60 ≈ 2.33.
    creator.createPreCue(image, faceGraph(70, c.roll, 210, 190), 17, preCue);
    EXPECT_EQ(preCue.width(), c.width) << c.roll;
    EXPECT_EQ(preCue.height(), c.height) << c.roll;
    EXPECT_EQ(preCue.id(), 17);
    const ets_Float2DVec centre = graphCentre(preCue);
    EXPECT_NEAR(centre.xE, c.x, 0.05) << c.upright << " " << c.roll;
    EXPECT_NEAR(centre.yE, c.y, 0.05) << c.upright << " " << c.roll;
    // The eyes lie 60 apart in the crop.
    egp_SpatialGraph graph;
    preCue.getGraph(graph);
    // The eye distance in the crop equals the default reference distance value.
    EXPECT_NEAR(vpt_refDistance3D(graph), 60, 0.05);
    // Grey input gives no chroma data.
    EXPECT_FALSE(preCue.hasUVByteImage());
    EXPECT_EQ(preCue.uvDataE.size(), 0);
    // update() must leave binarySize equal to the length of the binary record.
    EXPECT_EQ(preCue.binarySize(), static_cast<int32>(ebs_recordOf(preCue, esm_IO_BINARY).size()));
    eim_ByteImage crop;
    preCue.getByteImage(crop);
    EXPECT_EQ(crop.width(), c.width);
  }
}

// uvScale 0.5 stores the chroma at 100 x 120, while getUVByteImage returns it at the grey crop's
// 200 x 240; pixel 120 * 200 + 100 is the centre of that plane.
TEST_F(VptJpvPreCueTest, ChromaCropAtItsScaleAndContrast) {
  vpt_JpvPreCueCreator creator = referenceCreator();
  creator.uvScaleE = 0.5f;
  creator.uprightE = true;
  eim_SegmLCByteImage segmented(faceImage(300), faceChroma(300));
  // preCue returns an ebs_ObjectRef, whose object is cast to the pre-cue class before it is
  // inspected.
  ebs_ObjectRef made = creator.preCue(segmented, faceGraph(50, 10, 150, 140), 3);
  const vpt_JpvPreCue& preCue = dynamic_cast<const vpt_JpvPreCue&>(*made.ptr());
  EXPECT_EQ(preCue.id(), 3);
  ASSERT_TRUE(preCue.hasUVByteImage());
  EXPECT_EQ(preCue.uvScaleE, 0.5f);
  eim_UVByteImage stored;
  vpt_Jpv(preCue.uvParamE).decode(preCue.uvDataE, stored);
  EXPECT_EQ(stored.width(), 100);
  EXPECT_EQ(stored.height(), 120);
  eim_UVByteImage chroma;
  preCue.getUVByteImage(chroma);
  ASSERT_EQ(chroma.width(), 200);
  ASSERT_EQ(chroma.height(), 240);
  EXPECT_TRUE(chroma.pixels()[120 * 200 + 100] == ebs_UVByte(110, 150));
  // A flat image has no contrast: factor and base drop to (the float
  // rounding of its variance, near) 0.
  creator.yRefContrastE = 10;
  eim_ByteImage flat(300, 300, false);
  flat.init(90);
  vpt_JpvPreCue flatCue;
  creator.createPreCue(flat, faceGraph(50, 10, 150, 140), 3, flatCue);
  EXPECT_LT(flatCue.yParamE.factorE, 0.1f);
  EXPECT_LT(flatCue.yParamE.baseE, 0.5f);
  EXPECT_EQ(flatCue.yParamE.floorE, 10.0f);
  eim_ByteImage crop;
  flatCue.getByteImage(crop);
  EXPECT_EQ(crop.pixels()[0], 90);
}

// A pre-cue is made once and recorded; every failing call after that must leave the record as it
// was.
TEST_F(VptJpvPreCueTest, CreatorRefusesBeforeItChangesTheTarget) {
  vpt_JpvPreCueCreator creator = referenceCreator();
  vpt_JpvPreCue preCue;
  const egp_SpatialGraph face = faceGraph(50, 0, 150, 140);
  creator.createPreCue(faceImage(300), face, 5, preCue);
  const std::string before = ebs_recordOf(preCue, esm_IO_ASCII);
  ForeignPreCue foreign;
  // A target of another class is refused first, before the image is looked at.
  EXPECT_EQ(ebs_errorOf([&] { creator.createPreCue(faceImage(8), face, 1, foreign); }),
            kCreatePreCue + "incorrect preCueA (evc_PreCue)");
  // An RGB image is neither grey nor segmented.
  const eim_RGBByteImage colour(faceImage(8));
  egp_SpatialGraph edged = face;
  // An edge makes graph coding fail, the last step before the target is written.
  edged.connect(0, 1);
  egp_SpatialGraph withoutEye = referenceGraph();
  // With node 1 renamed to 77, the reference has no node of id 1.
  withoutEye.id(1, 77);
  egp_SpatialGraph sameEyes = referenceGraph();
  // Node 1 placed on node 0 makes the measured distance zero.
  sameEyes.position(1, sameEyes.position(0));
  egp_SpatialGraph stranger = faceGraph(50, 0, 150, 140);
  // Ids 100 to 104 share none with the reference, so the fit scale is not positive or not finite.
  for (int32 i = 0; i < stranger.numberOfNodes(); ++i) stranger.id(i, 100 + i);
  // A default creator has no reference graph.
  vpt_JpvPreCueCreator empty;
  vpt_JpvPreCueCreator noEye;
  noEye.refGraphE = withoutEye;
  vpt_JpvPreCueCreator oneEye;
  oneEye.refGraphE = sameEyes;
  vpt_JpvPreCueCreator negative = referenceCreator();
  // uvScale 0 is caught only for segmented input, so this case uses one.
  negative.uvScaleE = 0;
  const eim_SegmLCByteImage segmented(faceImage(300), faceChroma(300));
  struct Case {
    const vpt_JpvPreCueCreator* creator;
    const eim_Image* image;
    const egp_SpatialGraph* graph;
    std::string error;
  };
  const eim_ByteImage grey = faceImage(300);
  const Case cases[] = {
      {&creator, &colour, &face,
       "unsupported imageA (eim_RGBByteImage); must be eim_ByteImage or eim_SegmLCByteImage"},
      {&empty, &grey, &face, "ref graph holds no egp_SpatialGraph"},
      {&noEye, &grey, &face, "ref graph lacks two distinct nodes of ids 0 and 1"},
      {&oneEye, &grey, &face, "ref graph lacks two distinct nodes of ids 0 and 1"},
      {&creator, &grey, &stranger, "the face graph does not fit the ref graph (scale"},
      {&negative, &segmented, &face, "uv scale 0 is not above 0"},
  };
  for (const Case& c : cases) {
    const std::string error =
        ebs_errorOf([&] { c.creator->createPreCue(*c.image, *c.graph, 9, preCue); });
    // Only the prefix is compared, since the fit case ends with a scale value that varies.
    EXPECT_EQ(error.substr(0, kCreatePreCue.size() + c.error.size()), kCreatePreCue + c.error);
    EXPECT_EQ(ebs_recordOf(preCue, esm_IO_ASCII), before);
  }
  // This error comes from the graph coder, so only its text is searched for.
  EXPECT_NE(ebs_errorOf([&] {
              creator.createPreCue(grey, edged, 9, preCue);
            }).find("graph has edges; encoding of edges not implementd"),
            std::string::npos);
  EXPECT_EQ(ebs_recordOf(preCue, esm_IO_ASCII), before);
}

// Each param is written as a nested record, followed by a blank line.
TEST_F(VptJpvPreCueTest, PreCueRecords) {
  EXPECT_EQ(ebs_recordOf(vpt_JpvPreCue(), esm_IO_ASCII),
            "vpt_JpvPreCue 1.00\n"
            "id =          0\n"
            "width =       0\n"
            "height =      0\n"
            "binary size = 0\n"
            "y data =      ebs_ByteArr size = 0 (  )\n"
            "uv data =     ebs_ByteArr size = 0 (  )\n"
            "graph data =  ebs_ByteArr size = 0 (  )\n"
            "uv scale =    1\n"
            "y param =     vpt_JpvParam 1.00\nfloor =  10\nfactor = 7\nbase =   40\nradius = 100\n"
            "out down exp = 0\n\n"
            "uv param =    vpt_JpvParam 1.00\nfloor =  10\nfactor = 7\nbase =   40\nradius = 100\n"
            "out down exp = 0\n\n");
  vpt_JpvPreCueCreator creator = referenceCreator();
  creator.uvScaleE = 0.5f;
  vpt_JpvPreCue preCue;
  creator.createPreCue(eim_SegmLCByteImage(faceImage(200), faceChroma(200)),
                       faceGraph(30, 5, 100, 100), 4, preCue);
  // The round trip returns the read copy for the checks that follow.
  ebs_ObjectPtr back = ebs_expectRoundTrip(preCue);
  const vpt_JpvPreCue& read = dynamic_cast<const vpt_JpvPreCue&>(*back);
  EXPECT_TRUE(read.graphDataE == preCue.graphDataE);
  EXPECT_EQ(read.id(), 4);

  // Binary typed by hand: header, version, payload length, payload, sum.
  auto arr = [](std::string bytesA) {
    return std::string(1, '\0') + '\3' + ebs_rawBytes(uint32{3}) +
           ebs_rawBytes(static_cast<int32>(bytesA.size())) + bytesA;
  };
  // A binary param record: header, then floor, factor 7, base 40, radius 100 and out down exp 0.
  auto param = [](float floorA) {
    return ebs_binaryHeader(0x42B003) + ebs_rawBytes(floorA) + ebs_rawBytes(7.0f) +
           ebs_rawBytes(40.0f) + ebs_rawBytes(int32{100}) + ebs_rawBytes(int32{0});
  };
  // Fields in readFields order: id 21, width 3, height 2, binary size 90, one y byte, no uv bytes,
  // two graph bytes, uv scale 2, and params with floors 8 and 12.
  const std::string payload = ebs_rawBytes(int32{21}) + ebs_rawBytes(int32{3}) +
                              ebs_rawBytes(int32{2}) + ebs_rawBytes(int32{90}) + arr("\x05") +
                              arr("") + arr("\x06\x07") + ebs_rawBytes(2.0f) + param(8) + param(12);
  // The checksum is the plain byte sum of the payload as uint32.
  uint32 sum = 0;
  for (unsigned char c : payload) sum += c;
  const std::string header = ebs_binaryHeader(0x42B005, 100);
  const std::string record =
      header + ebs_rawBytes(static_cast<int32>(payload.size())) + payload + ebs_rawBytes(sum);
  vpt_JpvPreCue fromBinary;
  // A full read consumes the whole record, checksum included.
  EXPECT_EQ(ebs_readRecord(fromBinary, record, esm_IO_BINARY), static_cast<int64>(record.size()));
  EXPECT_EQ(fromBinary.id(), 21);
  EXPECT_EQ(fromBinary.width(), 3);
  EXPECT_EQ(fromBinary.binarySize(), 90);
  EXPECT_EQ(fromBinary.graphDataE.size(), 2);
  EXPECT_EQ(fromBinary.uvScaleE, 2.0f);
  EXPECT_EQ(fromBinary.yParamE.floorE, 8.0f);
  EXPECT_EQ(fromBinary.uvParamE.floorE, 12.0f);
  std::string altered = record;
  // header.size() + 6 skips the 4-byte payload length and flips a bit in the third byte of the id,
  // so the sum no longer matches.
  altered[header.size() + 6] ^= 0x10;
  EXPECT_EQ(ebs_errorOf([&] { ebs_readRecord(fromBinary, altered, esm_IO_BINARY); }),
            "ert_Error esm_InStream& vpt_JpvPreCue::read( esm_InStream& inA ):\n"
            "checksum test failed");
  // The failed read left the earlier id in place.
  EXPECT_EQ(fromBinary.id(), 21);
}

TEST_F(VptJpvPreCueTest, CreatorRecords) {
  vpt_JpvPreCueCreator creator;
  const std::string defaults = ebs_recordOf(creator, esm_IO_ASCII);
  EXPECT_EQ(defaults.substr(0, defaults.find("ref distance")),
            "vpt_JpvPreCueCreator 1.01\n"
            "ref graph =    ebs_ObjectRef to NULL \n"
            "upright =      false\n"
            "allow color =  true\n");
  // The reference distance is nested, and its value line shows the default 60.
  EXPECT_NE(defaults.find("\nvalue = 60\n\nref center =   ( 0, -24, 12 )\nref width =    200\n"
                          "ref height =   240\nuv scale = 1\ny param =  vpt_JpvParam 1.00\n"),
            std::string::npos);
  EXPECT_NE(defaults.find("\nuv param = vpt_JpvParam 1.00\n"), std::string::npos);
  EXPECT_NE(defaults.find("\n\ny ref contrast = -1\n"), std::string::npos);
  creator = referenceCreator();
  creator.uprightE = true;
  // Node ids 12 and 13 at 45, so the round trip can be seen to keep all three values.
  creator.refDistanceE.init(12, 13, 45);
  creator.yRefContrastE = 25;
  ebs_ObjectPtr back = ebs_expectRoundTrip(creator);
  const vpt_JpvPreCueCreator& read = dynamic_cast<const vpt_JpvPreCueCreator&>(*back);
  EXPECT_TRUE(read.uprightE);
  EXPECT_EQ(read.refDistanceE.id1E, 12);
  EXPECT_EQ(read.refDistanceE.valueE, 45.0f);
  EXPECT_EQ(read.yRefContrastE, 25.0f);
  // The reference graph comes back with all five nodes.
  EXPECT_EQ(dynamic_cast<const egp_SpatialGraph&>(*read.refGraphE.ptr()).numberOfNodes(), 5);
  // Version 1.00 holds the reference distance as a bare value.
  std::string text = ebs_recordOf(vpt_JpvPreCueCreator(), esm_IO_ASCII);
  // Rewrites the default record as 1.00 and replaces the whole vde_RefDistance record with the
  // bare value 33.
  text.replace(text.find("1.01"), 4, "1.00");
  const size_t from = text.find("vde_RefDistance");
  text.replace(from, text.find("ref center") - from, "33\n");
  vpt_JpvPreCueCreator old;
  // Distinct prior ids show that reading 1.00 resets them to 0 and 1.
  old.refDistanceE.init(5, 6, 7);
  ebs_readRecord(old, text, esm_IO_ASCII);
  EXPECT_EQ(old.refDistanceE.id1E, 0);
  EXPECT_EQ(old.refDistanceE.id2E, 1);
  EXPECT_EQ(old.refDistanceE.valueE, 33.0f);
  // Fields after the bare value are still read in order.
  EXPECT_EQ(old.refCenterE.yE, -24.0f);
}

}  // namespace
