// The module frame, cues, cue models and the graph helpers.
#include "vision/zendrik_legacy/vfv/CueModel.h"

#include <cmath>
#include <string>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/TestGraphs.h"
#include "vision/zendrik_legacy/ets/Float2DMat.h"
#include "vision/zendrik_legacy/vde/PoseAngles.h"
#include "vision/zendrik_legacy/vfv/ClassRegistry.h"
#include "vision/zendrik_legacy/vfv/Gabor.h"
#include "vision/zendrik_legacy/vop/ClassRegistry.h"
#include "vision/zendrik_legacy/vop/FourierMap.h"
#include "vision/zendrik_legacy/vop/VecMap.h"

namespace vfv_cue_model_test {

// Suite setup runs vfv_init and vop_init once before the first test of this fixture; the factory,
// class count and map reading checked below run after both.
class VfvCueModelTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    vfv_init();
    vop_init();
  }
};

// Sets every field to a distinct non-default value so read tests can tell a field that was read
// from one that kept its earlier value.
vfv_CueInfo testCue(float xA, float scoreA) {
  vfv_CueInfo cue;
  cue.positionE = ets_Float3DVec(xA, -2.5f, 7.0f);
  cue.surfaceE = ets_Float3DVec(0.25f, -0.5f, -0.75f);
  cue.kE = 0.75f;
  cue.factorE = 0.5f;
  cue.sigmaE = 2.0f;
  cue.radiusE = 4.5f;
  cue.angE = 10.0f;
  cue.axpE = 1.0f;
  cue.levelsE = 5;
  cue.spinE = 8;
  cue.precisionE = 50.0f;
  cue.scoreE = scoreA;
  return cue;
}

// Cues get x = 1 + i and score 0.5 i, so three cues have x 1, 2, 3 and scores 0, 0.5, 1, averaging
// 0.5.
vfv_CueInfoList testList(int32 nA) {
  vfv_CueInfoList list;
  for (int32 i = 0; i < nA; ++i) list.listE.add(ebs_ObjectRef(testCue(1.0f + i, 0.5f * i)));
  return list;
}

// Twelve ids must build objects reporting that same id; 0x428002 and 0x428004 are named but
// refused, and 0x42800F is unknown, the message printing it in decimal as 4358159.
TEST_F(VfvCueModelTest, FactoryCreatesTheBuiltClassesAndRefusesTheOthers) {
  EXPECT_EQ(vfv_numberOfClasses(), 15);
  for (uint32 id : {0x428001u, 0x428003u, 0x428005u, 0x428006u, 0x428007u, 0x428008u, 0x428009u,
                    0x42800Au, 0x42800Bu, 0x42800Cu, 0x42800Du, 0x42800Eu}) {
    ebs_ObjectPtr object;
    object.adopt(vfv_create(id));
    EXPECT_EQ(object->pid().id(), id);
  }
  const std::string head = "ert_Error ebs_Object* vfv_create( uint32 classIdA ): ";
  EXPECT_EQ(ebs_errorOf([] { delete vfv_create(0x428002); }),
            head + "creation of class 'vfv_CueModel' is disabled or not implemented");
  EXPECT_EQ(ebs_errorOf([] { delete vfv_create(0x428004); }),
            head + "creation of class 'vfv_CueModelFvc' is disabled or not implemented");
  EXPECT_EQ(ebs_errorOf([] { delete vfv_create(0x42800F); }),
            head + "cannot create class of type number '4358159' class is not registred");
}

TEST_F(VfvCueModelTest, CueTextIsOneLineInTheFixedFormat) {
  vfv_CueInfo cue = testCue(3.0f, 0.25f);
  cue.sigmaE = 0.0f;
  cue.radiusE = 0.0f;
  // Sigma and radius are zero in this cue and have no keys in the text, while the other fields
  // print with fixed widths and signs.
  const std::string text =
      "vfv_CueInfo 1.03 score=0.250 pos=( +3.00, -2.50, +7.00) surface=(+0.250,-0.500,-0.750) "
      "k=0.750 factor=0.500 ang= 10.0 axp=1.000 prec= 50.0 levels=5 spin=8";
  EXPECT_EQ(ebs_recordOf(cue, esm_IO_ASCII), text);
  vfv_CueInfo back;
  // Sigma starts at 9 so the check below can tell a kept value from one reset to zero by the read.
  back.sigmaE = 9.0f;
  ebs_readRecord(back, text, esm_IO_ASCII);
  EXPECT_EQ(back.sigmaE, 9.0f);  // absent keys keep the field
  EXPECT_EQ(back.radiusE, 0.0f);
  EXPECT_EQ(back.spinE, 8);
  EXPECT_FLOAT_EQ(back.positionE.yE, -2.5f);
  EXPECT_FLOAT_EQ(back.precisionE, 50.0f);

  // A held map goes on the same line, its line ends as blanks.
  cue.ivmapE = vop_Fourier32ImgVecMap(0.25f, 2.0f, true);
  cue.mapE = vop_ScaleVecMap(2.0f);
  const std::string withMap = ebs_recordOf(cue, esm_IO_ASCII);
  EXPECT_EQ(withMap.find('\n'), std::string::npos);
  EXPECT_NE(withMap.find(" ivmap= vop_Fourier32ImgVecMap"), std::string::npos) << withMap;
  EXPECT_NE(withMap.find(" map= vop_ScaleVecMap"), std::string::npos) << withMap;
  ebs_expectRoundTrip(cue);
  // Maps of another kind are refused; the cue keeps its own.
  const std::string mapText = ebs_textOf(ets_Float2DMat(1, 2, 3, 4));
  for (const char* key : {" ivmap= ", " map= "}) {
    // Each key is tried on its own copy of cue, so a failed read under one key cannot hide the
    // state left by the other.
    vfv_CueInfo kept(cue);
    EXPECT_NE(ebs_errorOf([&] {
                ebs_readRecord(kept, "vfv_CueInfo 1.03 score=0.5" + std::string(key) + mapText,
                               esm_IO_ASCII);
              }).find("holds 'ets_Float2DMat'"),
              std::string::npos)
        << key;
    EXPECT_STREQ(kept.ivmapE.ptr()->pid().name(), "vop_Fourier32ImgVecMap");
    EXPECT_STREQ(kept.mapE.ptr()->pid().name(), "vop_ScaleVecMap");
  }
  ebs_expectRoundTrip(testCue(-1.0f, 0.5f));

  // Version 1.00 keys.
  vfv_CueInfo old;
  // Version 1.00 records put one key per line with spaced names such as 'k abs', and a negative
  // spin reads as given.
  ebs_readRecord(old,
                 "vfv_CueInfo 1.00\nposition = (1,2,3)\nk abs = 0.5\nlevels = 3\nspin = -4\n"
                 "score = 0.125\n",
                 esm_IO_ASCII);
  EXPECT_EQ(old.positionE.zE, 3.0f);
  EXPECT_EQ(old.kE, 0.5f);
  EXPECT_EQ(old.levelsE, 3);
  EXPECT_EQ(old.spinE, -4);
  EXPECT_EQ(old.scoreE, 0.125f);
}

TEST_F(VfvCueModelTest, OlderBinaryCuesLackTheLaterFields) {
  auto floats = [](std::initializer_list<float> valuesA) {
    std::string bytes;
    for (float v : valuesA) bytes += ebs_rawBytes(v);
    return bytes;
  };
  // Position (1, 2, 3) and surface (0, 0, -1) come first; tail holds levels 3, spin -4, precision
  // 80 and score 0.5, as the version 1.01 checks read them back.
  const std::string vectors = floats({1, 2, 3, 0, 0, -1});
  const std::string head3 = floats({0.5f, 0.75f, 2.0f});
  const std::string tail = ebs_rawBytes(int32(3)) + ebs_rawBytes(int32(-4)) + floats({80, 0.5f});
  // The bytes a held vop_ScaleVecMap reference writes in binary, appended only to the version 1.02
  // record.
  esm_OutMemStream refOut(esm_IO_BINARY);
  ebs_ObjectRef map(vop_ScaleVecMap(2.0f));
  map.write(refOut);
  const std::string mapRef = ebs_bytesOf(refOut);

  // Starting from testCue(9, 9) lets the checks show which fields a version 1.01 record leaves
  // untouched, such as radius 4.5 and angle 10.
  vfv_CueInfo v101 = testCue(9, 9);
  ebs_readRecord(v101, ebs_binaryHeader(0x428001, 101) + vectors + head3 + tail, esm_IO_BINARY);
  EXPECT_EQ(v101.positionE.yE, 2.0f);
  EXPECT_EQ(v101.sigmaE, 2.0f);
  EXPECT_EQ(v101.radiusE, 4.5f);  // not in the record
  EXPECT_EQ(v101.angE, 10.0f);
  EXPECT_EQ(v101.levelsE, 3);
  EXPECT_EQ(v101.spinE, -4);
  EXPECT_EQ(v101.precisionE, 80.0f);
  EXPECT_EQ(v101.scoreE, 0.5f);
  EXPECT_TRUE(v101.mapE.empty());

  vfv_CueInfo v102;
  // Version 1.02 puts radius 6, angle 30 and axp 2 between head3 and tail and a map reference
  // after tail; the read's result must equal the full record size.
  const std::string record102 =
      ebs_binaryHeader(0x428001, 102) + vectors + head3 + floats({6, 30, 2}) + tail + mapRef;
  EXPECT_EQ(ebs_readRecord(v102, record102, esm_IO_BINARY), static_cast<int64>(record102.size()));
  EXPECT_EQ(v102.radiusE, 6.0f);
  EXPECT_EQ(v102.angE, 30.0f);
  EXPECT_EQ(v102.axpE, 2.0f);
  EXPECT_TRUE(v102.ivmapE.empty());
  ASSERT_FALSE(v102.mapE.empty());
  EXPECT_STREQ(v102.mapE.ptr()->pid().name(), "vop_ScaleVecMap");

  // A version 104 header must fail with a message containing 'newer', and a 1.03 header followed
  // by the vectors alone must raise some error.
  const std::string newer = ebs_binaryHeader(0x428001, 104) + vectors;
  EXPECT_NE(ebs_errorOf([&] {
              vfv_CueInfo c;
              ebs_readRecord(c, newer, esm_IO_BINARY);
            }).find("newer"),
            std::string::npos);
  const std::string cut = ebs_binaryHeader(0x428001, 103) + vectors;
  EXPECT_NE(ebs_errorOf([&] {
              vfv_CueInfo c;
              ebs_readRecord(c, cut, esm_IO_BINARY);
            }),
            "no error");
}

TEST_F(VfvCueModelTest, MirrorAndRadius) {
  vfv_CueInfo cue = testCue(3.0f, 0.0f);
  cue.spinE = 4;
  const vfv_CueInfo m = cue.xMirrored();
  EXPECT_EQ(m.spinE, -4);
  EXPECT_EQ(m.angE, -10.0f);
  EXPECT_EQ(m.surfaceE.xE, -0.25f);
  EXPECT_EQ(m.surfaceE.yE, -0.5f);
  EXPECT_EQ(m.positionE.xE, -3.0f);
  EXPECT_EQ(m.positionE.yE, -2.5f);
  vfv_CueInfo twice = cue;
  // xMirror(1.5) maps x to 2 * 1.5 - x, so 3 goes to 0 and back to 3, and two mirrors restore the
  // spin.
  twice.xMirror(1.5f);
  EXPECT_EQ(twice.positionE.xE, 0.0f);
  twice.xMirror(1.5f);
  EXPECT_EQ(twice.positionE.xE, 3.0f);
  EXPECT_EQ(twice.spinE, 4);

  cue.precisionE = 0.0f;
  cue.sigmaE = 2.0f;
  cue.kE = 0.5f;
  cue.factorE = 0.5f;
  cue.levelsE = 3;  // coarsest wave number 0.125
  // Precision 0 is expected to give the radius of precision 100: sqrt(2 ln 100) * 2 / 0.125, about
  // 3.035 * 16 = 48.6; a precision below 1 raises the error checked next.
  EXPECT_NEAR(cue.effRadius(), std::sqrt(2 * std::log(100.0)) * 2.0 / 0.125, 1e-4);
  EXPECT_NEAR(std::sqrt(2 * std::log(100.0)), 3.035, 1e-3);
  cue.precisionE = 0.5f;
  EXPECT_EQ(ebs_errorOf([&] { cue.effRadius(); }),
            "ert_Error float vfv_CueInfo::effRadius() const:\nprecision < 1");
}

TEST_F(VfvCueModelTest, ListAndSymmetricModel) {
  vfv_CueInfoList list = testList(3);
  EXPECT_EQ(list.size(), 3);
  // Each cue takes 40 vector entries, so three give 120; an empty list has size 0 and average
  // score 0.
  EXPECT_EQ(list.vecSize(1), 40);
  EXPECT_EQ(list.vecSize(), 120);
  EXPECT_FLOAT_EQ(list.averageScore(), 0.5f);
  EXPECT_EQ(vfv_CueInfoList().averageScore(), 0.0f);
  EXPECT_EQ(vfv_CueInfoList().vecSize(), 0);
  // Descending order puts score 1 first and score 0 last; ascending then brings the cue at x 1
  // back to the front, since score rises with x here.
  list.sortByScore(ebs_DESCENDING);
  EXPECT_EQ(list.cueInfo(0).scoreE, 1.0f);
  EXPECT_EQ(list.cueInfo(2).scoreE, 0.0f);
  list.sortByScore(ebs_ASCENDING);
  EXPECT_EQ(list.cueInfo(0).positionE.xE, 1.0f);

  vfv_SymCueModel sym;
  // The symmetric model adds a mirror about x center 2 for the base cues, doubling count and
  // vector size to 6 and 240.
  sym.baseModelE = list;
  sym.xCenterE = 2.0f;
  EXPECT_EQ(sym.size(), 6);
  EXPECT_EQ(sym.vecSize(), 240);
  EXPECT_EQ(sym.vecSize(5), 40);
  const vfv_CueInfo e4 = sym.cueInfo(4);
  const vfv_CueInfo e5 = sym.cueInfo(5);
  EXPECT_EQ(e4.positionE.xE, 3.0f);
  EXPECT_EQ(e5.positionE.xE, 1.0f);  // 2 * 2 - 3
  EXPECT_EQ(e5.spinE, -8);
  EXPECT_EQ(e5.angE, -10.0f);

  const egp_SpatialGraph graph = list.symmetricSpatialGraph();
  ASSERT_EQ(graph.numberOfNodes(), 6);
  EXPECT_EQ(graph.position(3).xE, -2.0f);
  EXPECT_EQ(graph.id(3), -1);
  EXPECT_EQ(list.spatialGraph().numberOfNodes(), 3);
  // The plain graph keeps three nodes with bounds 0.7 and 0.8, but none with both bounds at 0.75,
  // for scores 0, 0.5 and 1.
  EXPECT_EQ(list.spatialGraph(0.7f, 0.8f).numberOfNodes(), 3);
  EXPECT_EQ(list.spatialGraph(0.75f, 0.75f).numberOfNodes(), 0);

  ebs_expectRoundTrip(list);
  ebs_expectRoundTrip(sym);
  // The ASCII record ends in 'x center = 2\n', 13 characters, so the center is its last key.
  EXPECT_EQ(ebs_recordOf(sym, esm_IO_ASCII).rfind("x center = 2\n"),
            ebs_recordOf(sym, esm_IO_ASCII).size() - 13);

  // Without a base model, and with a base of another class.
  EXPECT_EQ(ebs_errorOf([] { vfv_SymCueModel().size(); }),
            "ert_Error const vfv_CueModel& vfv_SymCueModel::baseModel() const:\nno base model");
  // A record whose base model is a vfv_Gabor must be refused when read into a copy of sym, which
  // keeps its six cues and center 2.
  vfv_SymCueModel other;
  other.baseModelE = vfv_Gabor();
  const std::string record = ebs_recordOf(other, esm_IO_ASCII);
  vfv_SymCueModel target(sym);
  EXPECT_NE(ebs_errorOf([&] { ebs_readRecord(target, record, esm_IO_ASCII); })
                .find("base model holds 'vfv_Gabor'"),
            std::string::npos);
  EXPECT_EQ(target.size(), 6);
  EXPECT_EQ(target.xCenterE, 2.0f);
}

TEST_F(VfvCueModelTest, EyeDistanceAndMirroredIds) {
  // Test graph nodes read as {id, x, y, z}: the distance between ids 0 and 1, (0,0,0) to (3,4,0)
  // giving 5, other ids ignored, and -1 when id 1 is missing.
  EXPECT_EQ(vfv_eyeDistance3D(egp_testGraph({{0, 0, 0, 0}, {2, 9, 9, 9}, {1, 3, 4, 0}})), 5.0f);
  EXPECT_EQ(vfv_eyeDistance3D(egp_testGraph({{0, 0, 0, 0}, {1, 0, 0, 2}})), 2.0f);
  EXPECT_EQ(vfv_eyeDistance3D(egp_testGraph({{0, 0, 0, 0}, {2, 3, 4, 0}})), -1.0f);

  // The eye ids are swapped, while Nose has no partner and LeftEar lacks a RightEar entry, so both
  // keep their ids.
  ebs_IntAssoc registry;
  registry.add("LeftEye", 0);
  registry.add("RightEye", 1);
  registry.add("Nose", 2);
  registry.add("LeftEar", 7);
  egp_SpatialGraph graph = egp_testGraph({{0, 0, 0, 0}, {1, 3, 4, 0}, {2, 1, 1, 1}, {7, 5, 5, 5}});
  ets_Float3DMat principal;
  // A pan rotation of 0.3 about y lets the check below see that the principal matrix is mirrored
  // along with the ids.
  principal.setRotationY(0.3f);
  graph.principalMat(principal);
  vfv_mirrorNodeIds(graph, registry);
  EXPECT_EQ(graph.id(0), 1);
  EXPECT_EQ(graph.id(1), 0);
  EXPECT_EQ(graph.id(2), 2);
  EXPECT_EQ(graph.id(3), 7);  // no RightEar in the registry
  ets_Float3DMat mirrored = principal;
  vde_mirrorPanAngle(mirrored, vde_EULER_CONVENTION_0);
  EXPECT_TRUE(graph.principalMat() == mirrored);

  registry.add("Left####", 9);
  EXPECT_EQ(ebs_errorOf([&] { vfv_mirrorNodeIds(graph, registry); }),
            "ert_Error void vfv_mirrorNodeIds( egp_SpatialGraph& graphA, const ebs_IntAssoc& registryA ) "
            "const:\npartial string '####' is used as indentifyer in node registry");
}

}  // namespace vfv_cue_model_test
