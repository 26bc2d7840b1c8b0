// The tracer revisor: acceptance and confidence, the placement of the
// reference graph, the shared objects and the record.
#include "vision/zendrik_legacy/vlf/TracerRevisor.h"

#include <cmath>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/InitOnce.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/TestGraphs.h"
#include "vision/zendrik_legacy/eim/FloatImage.h"
#include "vision/zendrik_legacy/vbs/LibRegistry.h"
#include "vision/zendrik_legacy/vde/PoseAngles.h"
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"
#include "vision/zendrik_legacy/vlf/Tracer.h"

namespace vlf_tracer_revisor_test {

using ::testing::HasSubstr;

ebs_ClassId scriptRows[] = {
    ebs_ClassId(0x40C000, "vge_NoClass", "vge_NoClass"),
    ebs_ClassId(0x40C001, "vge_ScriptTracer", "vlf_Tracer"),
};

// What the scripted tracer writes into the way point: stage, status and
// confidence (set), a move of the position, l scale, roll, tilt, pan.
struct Script {
  float valuesE[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
};
const char* const kScriptKeys[9] = {"stage = ",  "status = ", "conf = ",
                                    "dx = ",     "l scale = ", "roll = ",
                                    "tilt = ",   "pan = ",     "dy = "};

// A tracer of a 40 x 30 sample whose reference graph is three nodes about
// the origin; it applies its script, remembers the sample pixel under the
// way point and counts the shared objects handed to it.
class ScriptTracer : public vlf_Tracer {
 public:
  vlf_Tracer& operator=(const vlf_Tracer& tracerA) override {
    const ScriptTracer* other = ebs_objectAs<ScriptTracer>(tracerA, scriptRows[1]);
    if (other == nullptr) ebs_refuseConversion("ScriptTracer", tracerA.pid(), pid());
    scriptE = other->scriptE;
    return *this;
  }
  using vlf_Tracer::operator=;
  const ebs_ClassId& pid() const override { return scriptRows[1]; }
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override {
    ebs_Object::write(outA);
    for (int32 i = 0; i < 9; ++i) ebs_writeField(outA, kScriptKeys[i], scriptE.valuesE[i]);
    return outA;
  }
  esm_InStream& read(esm_InStream& inA) override {
    ebs_Object::read(inA);
    for (int32 i = 0; i < 9; ++i) ebs_readField(inA, kScriptKeys[i], scriptE.valuesE[i]);
    return inA;
  }
  void getRefGraph(egp_SpatialGraph& graphA) const override {
    graphA = egp_testGraph({{{0, -5, 0, 0}}, {{1, 5, 0, 1}}, {{2, 0, 8, 0}}});
  }
  vlf_PatchSize sampleSize() const override { return vlf_PatchSize(40, 30); }
  int32 evaluate(const eim_ByteImage& imageA, vlf_WayPoint& wayPointA) const override {
    const float* v = scriptE.valuesE;
    pixelE = imageA.pixels()[static_cast<int32>(wayPointA.posE.yE) * imageA.width() +
                             static_cast<int32>(wayPointA.posE.xE)];
    wayPointA.stageE = static_cast<int32>(v[0]);
    wayPointA.statusE = static_cast<int32>(v[1]);
    wayPointA.confidenceE = v[2];
    wayPointA.posE += ets_Float2DVec(v[3], v[8]);
    wayPointA.lScaleE = v[4];
    wayPointA.rollE = v[5];
    wayPointA.tiltE = v[6];
    wayPointA.panE = v[7];
    return wayPointA.statusE;
  }
  void registerShared(const ebs_Object&) override { ++sharedE; }
  void clearShared(const ebs_Object&) override { sharedE += 10; }

  Script scriptE;
  mutable int32 pixelE = -1;
  int32 sharedE = 0;
};

void initScripts() {
  static ebs_InitOnce once;
  vlf_init();
  once.run([] {
    vbs_registerLib(0x40C, scriptRows, 2, [](uint32) -> ebs_Object* { return new ScriptTracer(); });
  });
}

ScriptTracer scripted(int32 stageA, int32 statusA, float confidenceA) {
  ScriptTracer tracer;
  tracer.scriptE.valuesE[0] = static_cast<float>(stageA);
  tracer.scriptE.valuesE[1] = static_cast<float>(statusA);
  tracer.scriptE.valuesE[2] = confidenceA;
  return tracer;
}

const ScriptTracer& held(const ebs_ObjectRef& refA) {
  return dynamic_cast<const ScriptTracer&>(*refA.ptr());
}

class VlfTracerRevisor : public ::testing::Test {
 protected:
  VlfTracerRevisor() : imageE(200, 120, false) {
    initScripts();
    // Each pixel holds its column: the sample shows where it was cut.
    for (int32 y = 0; y < 120; ++y) {
      for (int32 x = 0; x < 200; ++x) imageE.pixels()[y * 200 + x] = static_cast<uint8>(x);
    }
  }
  // The reference graph at scale scaleA, moved to (100, 50).
  static egp_SpatialGraph face(float scaleA) {
    return egp_testGraph({{{0, 100 - 5 * scaleA, 50, 0}},
                          {{1, 100 + 5 * scaleA, 50, 0}},
                          {{2, 100, 50 + 8 * scaleA, 0}}});
  }
  eim_ByteImage imageE;
};

TEST_F(VlfTracerRevisor, AcceptanceAndConfidence) {
  struct Case {
    int32 minStage, stage, status;
    float confidence, expected;
  };
  const Case cases[] = {
      {-1, 0, 0, 2.5f, 0.6f},      // x = 2.5: 2.5 / 3.5 ... with stage 0
      {-1, 5, -1, 9.0f, -1.0f},    // status -1, no stage test
      {3, 3, -1, 4.0f, 0.5f},      // stage reached: x = 1
      {3, 2, -1, 4.0f, -1.0f},     // neither
      {-1, 1, 0, 0.0f, -1.0f},     // x = -1: no division by zero
      {-1, 1, 0, 0.5f, -1.0f},     // x = -0.5: -0.5 / 0.5
  };
  for (const Case& c : cases) {
    vlf_TracerRevisor revisor;
    revisor.minStageE = c.minStage;
    revisor.mainTracerE = static_cast<const ebs_Object&>(scripted(c.stage, c.status, c.confidence));
    egp_SpatialGraph out = egp_testGraph({{{9, 1, 1, 1}}});
    const float x = c.confidence - static_cast<float>(c.stage);
    const float expected = c.expected == -1.0f || x == -1.0f
                               ? -1.0f
                               : static_cast<float>(double(x) / (1.0 + double(x)));
    EXPECT_FLOAT_EQ(revisor.process(imageE, face(1), out), expected) << c.minStage << c.stage;
    const bool placed = out.numberOfNodes() == 3;
    EXPECT_EQ(placed, c.status == 0 || (c.minStage != -1 && c.stage >= c.minStage));
  }
  // The hand-worked values of the first and third rows.
  vlf_TracerRevisor revisor;
  revisor.mainTracerE = static_cast<const ebs_Object&>(scripted(1, 0, 3.0f));
  egp_SpatialGraph out;
  EXPECT_FLOAT_EQ(revisor.process(imageE, face(1), out), 2.0f / 3.0f);

  // A post tracer moves the way point but not the confidence term.
  ScriptTracer post = scripted(7, -1, 50.0f);
  post.scriptE.valuesE[3] = 2;
  revisor.postTracerE = static_cast<const ebs_Object&>(post);
  EXPECT_FLOAT_EQ(revisor.process(imageE, face(1), out), 2.0f / 3.0f);
  EXPECT_NEAR(out.node(0)->position().xE, 97, 1e-3);
}

TEST_F(VlfTracerRevisor, PlacesTheReferenceGraph) {
  vlf_TracerRevisor revisor;
  ScriptTracer tracer = scripted(1, 0, 2.0f);
  revisor.mainTracerE = static_cast<const ebs_Object&>(tracer);
  egp_SpatialGraph out;

  // Unmoved way point: the face comes back where it was; the sample centre
  // (20, 15) shows image column 100.
  revisor.process(imageE, face(1), out);
  const egp_SpatialGraph same = face(1);
  ASSERT_EQ(out.numberOfNodes(), 3);
  for (int32 i = 0; i < 3; ++i) {
    EXPECT_NEAR(out.node(i)->position().xE, same.node(i)->position().xE, 1e-3);
    EXPECT_NEAR(out.node(i)->position().yE, same.node(i)->position().yE, 1e-3);
  }
  EXPECT_NEAR(held(revisor.mainTracerE).pixelE, 100, 1);

  // A face twice the reference size: a move of 3 sample pixels is 6 image
  // pixels; z is scaled by sqrt(det) = 2 (the reference node 1 has z 1).
  tracer.scriptE.valuesE[3] = 3;
  revisor.mainTracerE = static_cast<const ebs_Object&>(tracer);
  revisor.process(imageE, face(2), out);
  EXPECT_NEAR(out.node(0)->position().xE, 100 - 10 + 6, 1e-3);
  EXPECT_NEAR(out.node(1)->position().xE, 100 + 10 + 6, 1e-3);
  EXPECT_NEAR(out.node(1)->position().zE, 2, 1e-4);
  EXPECT_NEAR(out.node(2)->position().yE, 50 + 16, 1e-3);

  // Roll 90 and scale 10^0.30103 (2): node 0 at (-5, 0) turns to (0, -10)
  // or (0, 10) by the convention; the principal matrix is the pose alone.
  tracer.scriptE.valuesE[3] = 0;
  tracer.scriptE.valuesE[4] = static_cast<float>(std::log10(2.0));
  tracer.scriptE.valuesE[5] = 90;
  revisor.mainTracerE = static_cast<const ebs_Object&>(tracer);
  revisor.process(imageE, face(1), out);
  const ets_Float3DMat roll = vde_poseMat(ets_Float3DVec(0, 0, 90), vde_EULER_CONVENTION_1);
  const ets_Float3DVec expected = roll * ets_Float3DVec(-10, 0, 0);
  EXPECT_NEAR(out.node(0)->position().xE, 100 + expected.xE, 1e-3);
  EXPECT_NEAR(out.node(0)->position().yE, 50 + expected.yE, 1e-3);
  EXPECT_NEAR(std::fabs(expected.yE), 10, 1e-3);
  EXPECT_EQ(out.principalMat().a12E, roll.a12E);
  EXPECT_EQ(out.principalMat().a21E, roll.a21E);
}

TEST_F(VlfTracerRevisor, RefusesWhatItCannotUse) {
  vlf_TracerRevisor revisor;
  egp_SpatialGraph out;
  const eim_FloatImage floats(4, 4, false);
  EXPECT_EQ(ebs_errorOf([&] { revisor.process(floats, face(1), out); }),
            "ert_Error float vtr_Revisor::process( const eim_Image& imageA, const "
            "egp_SpatialGraph& inGraphA, egp_SpatialGraph& outGraphA ) const:imageA "
            "(eim_FloatImage) must be eim_ByteImage\n");
  EXPECT_NE(ebs_errorOf([&] { revisor.process(imageE, face(1), out); }), "no error");
  EXPECT_FALSE(revisor.setSensitivity(0.5f));
  EXPECT_FALSE(revisor.requiresExternalDetector());

  // Shared objects reach the tracers that are there.
  revisor.mainTracerE = static_cast<const ebs_Object&>(scripted(0, 0, 0));
  revisor.registerShared(out);
  revisor.postTracerE = static_cast<const ebs_Object&>(scripted(0, 0, 0));
  revisor.registerShared(out);
  revisor.clearShared(out);
  EXPECT_EQ(held(revisor.mainTracerE).sharedE, 12);
  EXPECT_EQ(held(revisor.postTracerE).sharedE, 11);
}

TEST_F(VlfTracerRevisor, Records) {
  vlf_TracerRevisor revisor;
  revisor.mainTracerE = static_cast<const ebs_Object&>(scripted(2, 0, 1.5f));
  revisor.minStageE = 4;
  ebs_expectRoundTrip(revisor, false);
  const std::string tracerText = ebs_textOf(held(revisor.mainTracerE));
  const std::string text = ebs_recordOf(revisor, esm_IO_ASCII);
  EXPECT_THAT(text, HasSubstr("1.00\n{\n"));
  EXPECT_THAT(text, HasSubstr("min stage =       4\n"));
  EXPECT_THAT(text, HasSubstr("post tracer ref = "));

  // Keys in any order, each optional.
  vlf_TracerRevisor fromText;
  ebs_readRecord(fromText, "vlf_TracerRevisor\n1.00\n{\n min stage = 7\n}\n", esm_IO_ASCII);
  EXPECT_EQ(fromText.minStageE, 7);
  EXPECT_TRUE(fromText.mainTracerE.empty());
  EXPECT_THAT(ebs_errorOf([&] {
                ebs_readRecord(fromText, "vlf_TracerRevisor\n1.00\n{\n max stage = 7\n}\n",
                               esm_IO_ASCII);
              }),
              HasSubstr("'}' expected"));
  EXPECT_EQ(fromText.minStageE, 7);

  // Binary: the version, two references, the int32.
  esm_OutMemStream refs(esm_IO_BINARY);
  revisor.mainTracerE.write(refs);
  revisor.postTracerE.write(refs);
  EXPECT_EQ(ebs_recordOf(revisor, esm_IO_BINARY),
            ebs_binaryHeader(0x425023, 100) + ebs_bytesOf(refs) + ebs_rawBytes(int32(4)));

  // A reference to anything but a tracer is refused; nothing changes.
  vlf_TracerRevisor wrong;
  wrong.postTracerE = static_cast<const ebs_Object&>(egp_SpatialGraph());
  for (esm_IOType type : {esm_IO_ASCII, esm_IO_BINARY}) {
    vlf_TracerRevisor target;
    target.minStageE = 2;
    EXPECT_THAT(ebs_errorOf([&] { ebs_readRecord(target, ebs_recordOf(wrong, type), type); }),
                HasSubstr("post tracer ref holds a 'egp_SpatialGraph', not a vlf_Tracer"));
    EXPECT_EQ(target.minStageE, 2);
  }
  // A seed of the object-load fuzzer: without tracers of a test library.
  vlf_TracerRevisor seed;
  seed.minStageE = 3;
  ebs_expectRoundTrip(seed);
}

}  // namespace vlf_tracer_revisor_test
