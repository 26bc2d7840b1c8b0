// The template converters, the shared face frame and the stand-alone patch
// functions.
#include "vision/zendrik_legacy/vfh/Converter.h"

#include <cmath>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/epi/DCRID.h"
#include "vision/zendrik_legacy/evc/FastFermi.h"
#include "vision/zendrik_legacy/evc/FloatCue.h"
#include "vision/zendrik_legacy/evc/IdCue.h"
#include "vision/zendrik_legacy/vfh/BitCue.h"
#include "vision/zendrik_legacy/vfh/ClassRegistry.h"
#include "vision/zendrik_legacy/vfh/FaceFrame.h"
#include "vision/zendrik_legacy/vfr/SivCue.h"
#include "vision/zendrik_legacy/vfr/TestFaces.h"

namespace vfh_converter_test {

using testing::HasSubstr;

// vfh_init runs once for the whole suite, before its first test.
class VfhConverterTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vfh_init(); }
};

// Every converter test takes its face from here: a 128 test face with a ten-node grid graph, image
// id 5 (which the stored IdCue must carry back) and, unless asked otherwise, confidence 0.5.
epi_CommonDCR faceCarrier(bool withConfidenceA = true) {
  epi_CommonDCR carrier;
  epi_setMainByteImage(carrier, vfr_testFace(128));
  carrier.set(epi_MAIN_SPATIAL_GRAPH, vfr_testGridGraph(10));
  carrier.imageID(5);
  if (withConfidenceA) carrier.confidence(0.5f);
  return carrier;
}

// Ten nodes, patch 16, every node, float vectors.
vfh_Converter converter() {
  vfh_Converter c;
  c.processApprovedOnly(false);  // carriers here are not approved
  c.refGraphE = vfr_testGridGraph(10);
  c.eyeDistanceE = 100.0f;
  c.patchWidthE = 16;
  c.patchBitE = -1;
  // With 32 cue bits the SivCue holds float vectors, which the first test casts to ets_FloatVec.
  c.cueBitsE = 32;
  return c;
}

// Builds the per-node form of a setting: one value per node, in node order.
ebs_FloatArr floats(const std::vector<float>& valuesA) {
  ebs_FloatArr arr;
  for (float v : valuesA) arr.add(v);
  return arr;
}

// The dynamic_cast on a reference throws if the slot holds another class, so a wrong cue type
// fails the test rather than reading garbage.
const evc_Cue& storedCue(const epi_CommonDCR& carrierA) {
  return dynamic_cast<const evc_IdCue&>(carrierA.object(epi_MAIN_VISUAL_CUE)).cue();
}

// Sums squares in double; the unit-length checks below compare this against 1 within 1e-5.
float length(const ets_FloatVec& vecA) {
  double sum = 0.0;
  for (int32 i = 0; i < vecA.size(); ++i) sum += double(vecA[i]) * vecA[i];
  return static_cast<float>(std::sqrt(sum));
}

// Without rings or error rates each node keeps the upper 8 rows of its 16 x 16 spectrum, 8 x 16 =
// 128 values, and the ten nodes share the weight equally, 1 / 10 each.
TEST_F(VfhConverterTest, FloatTemplatesOfTheRingCoefficients) {
  vfh_Converter c = converter();
  c.in(faceCarrier());
  epi_CommonDCR out = c.out();
  const vfr_SivCue& siv = dynamic_cast<const vfr_SivCue&>(storedCue(out));
  EXPECT_EQ(dynamic_cast<const evc_IdCue&>(out.object(epi_MAIN_VISUAL_CUE)).id(), 5);
  ASSERT_EQ(siv.vecArrE.size(), 10);
  for (int32 i = 0; i < 10; ++i) {
    const ets_FloatVec& v = dynamic_cast<const ets_FloatVec&>(siv.vecArrE.object(i));
    EXPECT_EQ(v.size(), 8 * 16);  // the whole upper half without rings
    EXPECT_NEAR(length(v), 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(siv.wgtArrE[i], 0.1f);
  }
  EXPECT_EQ(siv.fermiCenterE, 0.5f);
  EXPECT_EQ(c.frqArr(0).size(), 128);

  // A ring keeps fewer values, each inside [f min, f max).
  c.fMinE = ebs_FloatObj(1.0f);
  c.fMaxE = ebs_FloatObj(2.0f);
  const ebs_FloatArr ring = c.frqArr(3);
  ASSERT_GT(ring.size(), 0);
  for (int32 i = 0; i < ring.size(); ++i) {
    EXPECT_GE(ring[i], 1.0f);
    EXPECT_LT(ring[i], 2.0f);
  }
  c.in(faceCarrier());
  out = c.out();
  const vfr_SivCue& ringed = dynamic_cast<const vfr_SivCue&>(storedCue(out));
  EXPECT_EQ(dynamic_cast<const ets_FloatVec&>(ringed.vecArrE.object(0)).size(), ring.size());
}

TEST_F(VfhConverterTest, ErrorRatesChooseAndWeighTheNodes) {
  vfh_Converter c = converter();
  c.eerE = floats({0.3f, 0.1f, 0.4f, 0.0f, 0.2f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f});
  c.thrE = floats({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  // Three vectors keep the three lowest error rates; the thresholds follow their nodes: node 3 has
  // 4, node 1 has 2, node 4 has 5.
  c.cueVectorsE = 3;
  c.in(faceCarrier());
  epi_CommonDCR out = c.out();
  const vfr_SivCue& siv = dynamic_cast<const vfr_SivCue&>(storedCue(out));
  ASSERT_EQ(siv.vecArrE.size(), 3);
  // Nodes 3 (eer 0), 1 (0.1) and 4 (0.2), lowest first.
  EXPECT_EQ(siv.thrArrE[0], 4.0f);
  EXPECT_EQ(siv.thrArrE[1], 2.0f);
  EXPECT_EQ(siv.thrArrE[2], 5.0f);
  // Traced: eer 0.1 gives 0.4² / (0.1 · 0.9) ≈ 1.778 and eer 0.2 gives 0.3² / (0.2 · 0.8) =
  // 0.5625; with 1 for the eer-0 node the sum is ≈ 3.340, so the weights are ≈ 0.299, 0.532 and
  // 0.168.
  const double w1 = 0.16 / 0.09;
  const double w4 = (0.3 * 0.3) / (0.2 * 0.8);
  // w1 and w4 pass through float before summing so the expected weights match single-precision
  // values within 1e-6.
  const double sum = 1.0 + double(float(w1)) + double(float(w4));
  EXPECT_NEAR(siv.wgtArrE[0], 1.0 / sum, 1e-6);
  EXPECT_NEAR(siv.wgtArrE[1], float(w1) / sum, 1e-6);
  EXPECT_NEAR(siv.wgtArrE[0] + siv.wgtArrE[1] + siv.wgtArrE[2], 1.0f, 1e-6f);

  // Error rates of 0.5 give weights 0 that stay 0 instead of 0 / 0.
  c.cueVectorsE = -1;
  c.eerE = ebs_FloatObj(0.5f);
  c.in(faceCarrier());
  out = c.out();
  const vfr_SivCue& flat = dynamic_cast<const vfr_SivCue&>(storedCue(out));
  ASSERT_EQ(flat.wgtArrE.size(), 10);
  EXPECT_EQ(flat.wgtArrE[9], 0.0f);

  // An array shorter than the selection is refused, naming its key, instead
  // of read past.
  c.thrE = floats({1, 2, 3});
  vfh_Converter shortThr;
  ebs_readRecord(shortThr, ebs_recordOf(c, esm_IO_ASCII), esm_IO_ASCII);
  EXPECT_THAT(ebs_errorOf([&] { shortThr.in(faceCarrier()); }),
              HasSubstr("float vfh_Converter::thr( int32 indexA ) const: 'thr' has 3 values, none "
                        "for node 3"));
  // Set directly, without a record read, the wrong class reaches thr() itself.
  c.thrE = ebs_IntObj(3);
  EXPECT_THAT(ebs_errorOf([&] { c.thr(0); }),
              HasSubstr("float vfh_Converter::thr( int32 indexA ) const: thrE is invalid"));
}

TEST_F(VfhConverterTest, BitTemplatesEarlyExitsAndRefusals) {
  vfh_Converter c = converter();
  // One cue bit with createBitVecArrCueE set stores a vfh_BitVecArrCue: ten node vectors of 128
  // coefficients each.
  c.cueBitsE = 1;
  c.createBitVecArrCueE = true;
  c.in(faceCarrier());
  epi_CommonDCR out = c.out();
  const vfh_BitVecArrCue& bits = dynamic_cast<const vfh_BitVecArrCue&>(storedCue(out));
  EXPECT_EQ(bits.sizeE, 10);
  EXPECT_EQ(bits.subSizeE, 128);
  EXPECT_EQ(bits.blockSizeE, 4);
  // Against itself every block matches, so the score is the weight sum (about 1 here) through the
  // fermi function with center 0.5 and factor 4.
  float s = 0.0f;
  for (int32 i = 0; i < 10; ++i) s += bits.wgtArrE[i] * 1.0f;
  EXPECT_EQ(bits.sim(bits), evc_fastFermi((s - 0.5f) * 4.0f));

  // Below "min confidence" the slot goes and the run ends normally.
  c.minConfidenceE = 0.7f;
  epi_CommonDCR carrier = faceCarrier();
  // The cue set beforehand shows that the slot is removed, not merely left unfilled; confidence
  // 0.5 lies below 0.7.
  carrier.set(epi_MAIN_VISUAL_CUE, vfh_BitCue());
  c.in(carrier);
  EXPECT_FALSE(c.out().contains(epi_MAIN_VISUAL_CUE));
  // At -1 the confidence is not asked for (this carrier has none).
  c.minConfidenceE = -1.0f;
  c.in(faceCarrier(false));
  EXPECT_TRUE(c.out().contains(epi_MAIN_VISUAL_CUE));
  // 101 lies above the test face's eye distance, so this face loses its cue slot too.
  c.minEyeDistanceE = 101.0f;
  c.in(faceCarrier());
  EXPECT_FALSE(c.out().contains(epi_MAIN_VISUAL_CUE));
  c.minEyeDistanceE = -1.0f;

  c.regionAnalyzerE = ebs_FloatObj(1.0f);
  EXPECT_THAT(ebs_errorOf([&] { c.in(faceCarrier()); }),
              HasSubstr("region analyzer is no int32er supported"));
  c.regionAnalyzerE.free();
  // A reference graph without eye nodes cannot be laid onto the face, so in() refuses it.
  c.refGraphE = egp_testGraph({{2, 1, 1, 0}, {3, 5, 5, 0}});
  EXPECT_THAT(ebs_errorOf([&] { c.in(faceCarrier()); }),
              HasSubstr("void vfh_Converter::inProcess() const:\nreference graph has no eye nodes"));
}

TEST_F(VfhConverterTest, RecordsOfAllVersions) {
  vfh_Converter c = converter();
  c.eerE = floats({0.25f});
  c.minConfidenceE = 0.25f;
  c.createBitVecArrCueE = true;
  const ebs_ObjectPtr back = ebs_expectRoundTrip(c);
  const vfh_Converter& converterBack = dynamic_cast<const vfh_Converter&>(*back);
  EXPECT_EQ(converterBack.patchWidthE, 16);
  EXPECT_EQ(converterBack.minConfidenceE, 0.25f);
  EXPECT_TRUE(converterBack.createBitVecArrCueE);
  EXPECT_EQ(converterBack.eer(0), 0.25f);
  const std::string text = ebs_textOf(c);
  EXPECT_THAT(text, HasSubstr("\n1.08\nlm ref =          ebs_ObjectRef to NULL"));
  EXPECT_THAT(text, HasSubstr("\nmin eye distance = -1\nmin confidence =         0.25\n"
                              "create bit vec arr cue = true\n"));
  // A version 1.00 record: no warp flag, maps, flags, fermi values or limits.
  std::string old = text;
  // The marker is six characters long, newline to newline, so only the version changes.
  old.replace(old.find("\n1.08\n"), 6, "\n1.00\n");
  for (const char* key : {"warp image", "uni map", "region analyzer", "sub dim", "cue vectors",
                          "zero avg", "normalize", "fermi center", "fermi factor",
                          "min eye distance", "min confidence", "create bit vec arr cue"}) {
    // Each key is missing from a 1.00 record; the search fails loudly if the written text ever
    // drops one.
    const size_t at = old.find(std::string("\n") + key + " =");
    ASSERT_NE(at, std::string::npos) << key;
    // Erases from the key's leading newline up to the next newline, so the following line keeps
    // its own leading newline.
    old.erase(at, old.find('\n', at + 1) - at);
  }
  vfh_Converter oldBack;
  ebs_readText(oldBack, old);
  // Fields present in 1.00 come back from the record; the removed ones take the defaults checked
  // below: warp on, fermi factor 4, no bit-vector array.
  EXPECT_EQ(oldBack.patchWidthE, 16);
  EXPECT_EQ(oldBack.cueBitsE, 32);
  EXPECT_TRUE(oldBack.warpImageE);
  EXPECT_EQ(oldBack.fermiFactorE, 4.0f);
  EXPECT_FALSE(oldBack.createBitVecArrCueE);
}

// A per-node setting of another class could only fail the first face: its
// record is refused in both forms, naming the key.
TEST_F(VfhConverterTest, RecordsWithPerNodeSettingsOfAnotherClassAreRefused) {
  // Each entry pairs a per-node setting with its record key; each is set to an ebs_IntObj and must
  // be refused on read in both ASCII and binary.
  const struct {
    ebs_ObjectRef vfh_Converter::*setting;
    std::string key;
  } settings[] = {{&vfh_Converter::fMinE, "f min"},
                  {&vfh_Converter::fMaxE, "f max"},
                  {&vfh_Converter::eerE, "eer"},
                  {&vfh_Converter::thrE, "thr"}};
  for (const auto& s : settings) {
    vfh_Converter c = converter();
    c.*s.setting = ebs_IntObj(3);
    for (esm_IOType type : {esm_IO_ASCII, esm_IO_BINARY}) {
      vfh_Converter read;
      EXPECT_EQ(ebs_errorOf([&] { ebs_readRecord(read, ebs_recordOf(c, type), type); }),
                "ert_Error esm_InStream& vfh_Converter::read( esm_InStream& inA ):\n'" + s.key +
                    "' holds class 'ebs_IntObj', neither an ebs_FloatObj nor an ebs_FloatArr");
    }
  }
}

// Each selected node adds a unit 8 x 8 patch vector, 64 values, so ten nodes join to 640 before
// the whole is brought to unit length.
TEST_F(VfhConverterTest, AdvancedConverterJoinsUnitPatchVectors) {
  vfh_AdvancedConverter c;
  c.processApprovedOnly(false);
  c.refGraphE = vfr_testGridGraph(10);
  c.eyeDistanceE = 100.0f;
  c.patchWidthE = 8;
  for (bool warp : {false, true}) {
    c.warpImageE = warp;
    c.in(faceCarrier());
    epi_CommonDCR out = c.out();
    const evc_FloatCue& cue = dynamic_cast<const evc_FloatCue&>(storedCue(out));
    EXPECT_EQ(cue.vector().size(), 10 * 64);
    EXPECT_NEAR(length(cue.vector()), 1.0f, 1e-5f);
    EXPECT_EQ(cue.fermiCenter(), 0.0f);
    EXPECT_EQ(cue.fermiFactor(), 4.0f);
  }
  // With no node selected the converter still stores a cue, holding an empty vector.
  c.patchBitE = 7;  // no node carries it
  c.in(faceCarrier());
  epi_CommonDCR out = c.out();
  EXPECT_EQ(dynamic_cast<const evc_FloatCue&>(storedCue(out)).vector().size(), 0);
  const ebs_ObjectPtr back = ebs_expectRoundTrip(c);
  EXPECT_EQ(dynamic_cast<const vfh_AdvancedConverter&>(*back).patchBitE, 7);
  EXPECT_THAT(ebs_textOf(c), HasSubstr("\nwarp image =   true\nlocal vec map =  ebs_ObjectRef to NULL"));
}

TEST_F(VfhConverterTest, PatchesBeyondTheImageAreZero) {
  const eim_ByteImage image = vfr_testImage(10, 10, [](int32, int32) { return 9; });
  eim_FloatImage patch;
  patch.size(8, 8);
  // Prefilling with 123 proves the out-of-image cells are written with 0 rather than left over.
  patch.init(123.0f);
  vfh_cutPatch(image, ets_Float3DVec(1.0f, 8.6f, 0.0f), 8, patch);
  ASSERT_EQ(patch.width(), 8);
  // The patch covers x -3 .. 4 and y 5 .. 12.
  for (int32 y = 0; y < 8; ++y) {
    for (int32 x = 0; x < 8; ++x) {
      // Patch columns 3 .. 7 fall on image x 0 .. 4 and rows 0 .. 4 on image y 5 .. 9; everything
      // else lies outside the 10 x 10 image.
      const bool inside = x >= 3 && y <= 4;
      EXPECT_EQ(patch.pixels()[y * 8 + x], inside ? 9.0f : 0.0f) << x << "," << y;
    }
  }
}

TEST_F(VfhConverterTest, StandAlonePatchFunctions) {
  const eim_ByteImage image =
      vfr_testImage(6, 4, [](int32 x, int32 y) { return static_cast<uint8>(10 * x + y); });
  eim_ByteImage half;
  // Factor 2 averages 2 x 2 blocks, so 6 x 4 becomes 3 x 2.
  vfh_filteredDownScale(image, 2, half);
  ASSERT_EQ(half.width(), 3);
  ASSERT_EQ(half.height(), 2);
  // (0 + 1 + 10 + 11) / 4 = 5.5 rounds to 6; (40 + 41 + 50 + 51) / 4 = 45.5 to 46.
  EXPECT_EQ(half.pixels()[0], 6);
  EXPECT_EQ(half.pixels()[2], 46);
  eim_ByteImage copy;
  vfh_filteredDownScale(image, 1, copy);
  EXPECT_EQ(copy.width(), 6);
  // Pixel 23 is the last of the 6 x 4 image.
  EXPECT_EQ(copy.pixels()[23], image.pixels()[23]);
  EXPECT_THAT(ebs_errorOf([&] { vfh_filteredDownScale(image, 0, copy); }), HasSubstr("invalid factor"));
  EXPECT_THAT(ebs_errorOf([&] { vfh_filteredDownScale(copy, 2, copy); }),
              HasSubstr("inImageA and outImageA are identical"));

  eim_FloatImage flat;
  flat.size(8, 8);
  flat.init(3.0f);
  // A flat image equals its own mean, so fading towards the mean leaves it unchanged.
  vfh_radialToneDown(flat);
  EXPECT_FLOAT_EQ(flat.pixels()[0], 3.0f);
  flat.init(3.0f);
  vfh_normalize(flat);
  EXPECT_EQ(flat.pixels()[9], 0.0f);

  const eim_ByteImage face = vfr_testFace(64);
  ets_FloatVec vec;
  // 6.2831855 is 2 pi as a float, so the ring spans every radius and the vector keeps all 8 x 16
  // upper-half values.
  vfh_createCue(face, 30, 30, 16, 16, vec, 0.0f, 6.2831855f);
  EXPECT_EQ(vec.size(), 128);
  EXPECT_NEAR(length(vec), 1.0f, 1e-5f);
  eim_FloatImage spectrum;
  vfh_createAbsImg(face, 30, 30, 16, 16, spectrum, 0.0f, 6.2831855f);
  EXPECT_EQ(spectrum.width(), 16);
  // Pixel (8, 8) is the spectrum's centre.
  EXPECT_EQ(spectrum.pixels()[8 * 16 + 8], 0.0f);  // radius 0 weighs the mean out
}

}  // namespace vfh_converter_test
