// The byte-patch weak features and their sequence: hand-worked scores,
// windows of wider images, bin look-ups, the builders, the spectrum helpers,
// early exits of the sequence, records and refusals.
#include "vision/zendrik_legacy/vpf/PatchFeatures.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/vpf/ClassRegistry.h"
#include "vision/zendrik_legacy/vpf/Sequence.h"
#include "vision/zendrik_legacy/vpf/SpectrumFeatures.h"

namespace patch_features_test {
namespace {

class VpfPatchFeaturesTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vpf_init(); }
};

// The message of the ert_Error that functionA raises, without the type.
template <class F>
std::string messageOf(F functionA) {
  std::string message = ebs_errorOf(functionA);
  return message.rfind("ert_Error ", 0) == 0 ? message.substr(10) : message;
}

ebs_FloatArr floats(std::initializer_list<float> valuesA) {
  ebs_FloatArr arr;
  for (float value : valuesA) arr.add(value);
  return arr;
}

// A pixel feature of w x h that scores valueA on every patch: pixel 0 votes
// valueA, the others 0, and every threshold lies below any value.
vpf_PixelFeature constantFeature(float valueA, int32 widthA = 24, int32 heightA = 24) {
  vpf_PixelFeature feature;
  feature.init(widthA, heightA);
  for (int32 i = 0; i < widthA * heightA; ++i) {
    feature.set(i, -1e30f, i == 0 ? valueA : 0.0f);
  }
  return feature;
}

TEST_F(VpfPatchFeaturesTest, PixelAndNdpFeaturesScoreTheWindowOfAWiderImage) {
  // A 2 x 2 window at the left of a 4-pixel-wide image; the bytes after
  // the window's first row belong to the image, not to the window.
  const uint8 image[] = {10, 20, 99, 99, 30, 40, 99, 99};
  vpf_PixelFeature pixel;
  pixel.init(2, 2);
  // mean 0, inverse deviation 0.1: z = 1, 2, 3, 4.
  pixel.set(0, 0.5f, 1.0f);  // 0.5 < 1: +1
  pixel.set(1, 2.0f, 2.0f);  // equal: -2
  pixel.set(2, 2.5f, 4.0f);  // +4
  pixel.set(3, 9.0f, 8.0f);  // -8
  EXPECT_EQ(pixel.activity(image, 4, 0.0f, 0.1f), 1.0f - 2.0f + 4.0f - 8.0f);
  // A constant patch (inverse deviation 0) compares 0 with each threshold.
  EXPECT_EQ(pixel.activity(image, 4, 0.0f, 0.0f), -1.0f - 2.0f - 4.0f - 8.0f);
  EXPECT_EQ(vpf_PixelFeature().activity(image, 4, 0.0f, 1.0f), 0.0f);

  // NDP with H = 10 bins whose values are 100 p + b: the score tells the bins.
  vpf_NdpFeature ndp;
  ndp.init(2, 2, 10, 0.0f, 1.0f);
  for (int32 p = 0; p < 4; ++p) {
    ebs_FloatArr row;
    for (int32 b = 0; b < 10; ++b) row.add(static_cast<float>(100 * p + b));
    ndp.set(p, row);
  }
  // z = 1, 2, 3, 4 -> bins 1, 2, 3, 4.
  EXPECT_EQ(ndp.activity(image, 4, 0.0f, 0.1f), 1.0f + 102.0f + 203.0f + 304.0f);
  EXPECT_EQ(vpf_NdpFeature().activity(image, 4, 0.0f, 1.0f), 0.0f);
}

TEST_F(VpfPatchFeaturesTest, BinLookUpRoundsToEvenThroughSixteenBits) {
  struct Case {
    float tE;
    int32 binE;
  };
  const Case cases[] = {{2.5f, 2}, {3.5f, 4},  {-0.4f, 0},    {-7.0f, 0},
                        {9.0f, 9}, {20.0f, 9}, {40000.0f, 0}, {65537.0f, 1}};
  for (const Case& c : cases) EXPECT_EQ(vpf_binOf(c.tE, 10), c.binE) << c.tE;
  // Through the feature: (v - 0) * 0.5 with v = 5 and 7 gives 2.5 and 3.5;
  // a factor of 8000 puts v = 10 at 40000.
  const uint8 patch[] = {5, 7};
  vpf_NdpFeature ndp;
  ndp.init(2, 1, 10, 0.0f, 1.0f);
  ebs_FloatArr bins;
  for (int32 b = 0; b < 10; ++b) bins.add(static_cast<float>(b));
  ndp.set(0, bins);
  ndp.set(1, bins);
  EXPECT_EQ(ndp.activity(patch, 2, 0.0f, 0.5f), 2.0f + 4.0f);
  const uint8 far[] = {10, 10};
  ndp.init(2, 1, 10, 0.0f, 4000.0f);
  ndp.set(0, bins);
  ndp.set(1, bins);
  EXPECT_EQ(ndp.activity(far, 2, 0.0f, 1.0f), 0.0f);
}

TEST_F(VpfPatchFeaturesTest, LogisticFeatureQuantisesAndScoresTheDotProduct) {
  ets_FloatVec vec;
  vec.add(0.0f);
  vec.add(1.0f);
  vpf_LogisticFeature feature(vec, 0.0f, 1.0f, 2, 1);
  ASSERT_EQ(feature.data().size(), 2);
  EXPECT_EQ(feature.data()[0], 0);
  EXPECT_EQ(feature.data()[1], 255);
  EXPECT_EQ(feature.ffc(), 1.0f / 256.0f);
  EXPECT_EQ(feature.sum(), 255.0f / 256.0f);

  ets_FloatVec constant;
  constant.add(2.0f);
  constant.add(2.0f);
  vpf_LogisticFeature before = feature;
  EXPECT_NE(messageOf([&] { feature.create(constant, 0.0f, 1.0f, 2, 1); })
                .find("void vpf_LogisticFeature::create( ets_FloatVec& vecA, float thrA, int32 "
                      "patchWidthA, int32 patchHeightA ):\n"),
            std::string::npos);
  EXPECT_EQ(messageOf([&] { feature.create(vec, 0.0f, 1.0f, 3, 1); }),
            "void vpf_LogisticFeature::create( ets_FloatVec& vecA, float thrA, int32 patchWidthA, "
            "int32 patchHeightA ):\nVector size mismatch");
  EXPECT_EQ(feature.data()[1], 255);

  // A 3 x 2 filter on the window of a 5-pixel-wide image, against the dot
  // product of the weights with the normalised window in double precision.
  ets_FloatVec weights;
  for (float w : {0.5f, -1.0f, 2.0f, 0.0f, 1.5f, -0.25f}) weights.add(w);
  vpf_LogisticFeature filter(weights, 0.3f, 2.0f, 3, 2);
  const uint8 image[] = {12, 200, 37, 1, 1, 90, 14, 255, 1, 1};
  float mean = 0.0f;
  float invDev = 0.0f;
  vpf_patchStatistics(image, 5, 3, 2, mean, invDev);
  double dot = 0.0;
  for (int32 y = 0; y < 2; ++y) {
    for (int32 x = 0; x < 3; ++x) {
      double w = -1.0 + filter.data()[y * 3 + x] / 256.0 * 3.0;  // lo + byte (hi - lo) / 256
      dot += w * (image[y * 5 + x] - mean) * invDev;
    }
  }
  double x = dot - 0.3;
  EXPECT_NEAR(filter.activity(image, 5, mean, invDev), 2.0 * std::tanh(x / 2.0), 1e-4);
  // With thr at the dot product the output is about 0.
  filter.thr(static_cast<float>(dot));
  EXPECT_NEAR(filter.activity(image, 5, mean, invDev), 0.0, 1e-4);
  EXPECT_EQ(vpf_LogisticFeature().activity(image, 5, mean, invDev), 0.0f);

  // The weight bytes as a picture.
  const std::string file = testing::TempDir() + "/vpf_logistic_weights.bmp";
  filter.writeImage(file.c_str());
  eim_ByteImage picture;
  picture.read(file.c_str());
  std::remove(file.c_str());
  ASSERT_EQ(picture.width(), 3);
  ASSERT_EQ(picture.height(), 2);
  for (int32 i = 0; i < 6; ++i) EXPECT_EQ(picture.arrPtr()[i], filter.data()[i]) << i;
}

TEST_F(VpfPatchFeaturesTest, SpectrumHelpers) {
  eim_FloatImage pair(2, 1, true);
  pair.arrPtr()[0] = 1.0f;
  pair.arrPtr()[1] = 3.0f;
  vpf_normalize(pair);
  EXPECT_EQ(pair.arrPtr()[0], -1.0f);
  EXPECT_EQ(pair.arrPtr()[1], 1.0f);
  pair.arrPtr()[0] = pair.arrPtr()[1] = 7.0f;
  vpf_normalize(pair);
  EXPECT_EQ(pair.arrPtr()[0], 0.0f);

  // 32 x 32: at distance 12 from (16, 16) g is 1/2; the centre keeps
  // (nearly) its value.
  eim_FloatImage image(32, 32, true);
  for (int32 i = 0; i < 32 * 32; ++i) image.arrPtr()[i] = 0.0f;
  image.arrPtr()[4 * 32 + 16] = 1024.0f;   // (16, 4)
  image.arrPtr()[16 * 32 + 16] = 1024.0f;  // the centre
  float mean = 2048.0f / 1024.0f;
  vpf_radialToneDown(image);
  EXPECT_FLOAT_EQ(image.arrPtr()[4 * 32 + 16], (1024.0f + mean) / 2.0f);
  float g = 1.0f / (1.0f + std::exp(0.5f * -12.0f));
  EXPECT_NEAR(image.arrPtr()[16 * 32 + 16], (1.0f - g) * mean + g * 1024.0f, 1e-3);
}

TEST_F(VpfPatchFeaturesTest, FourierFeatureIgnoresStatisticsAndRowStep) {
  vpf_FourierFeature feature;
  feature.init(8, 8, 6);
  for (int32 i = 0; i < 32; ++i) {
    ebs_FloatArr table;
    for (int32 b = 0; b < 6; ++b) table.add(static_cast<float>((i * 7 + b * 3) % 11) - 5.0f);
    feature.set(i, 0.5f * (i % 3), 20.0f + i, table);
  }
  std::vector<uint8> patch(64);
  for (int32 i = 0; i < 64; ++i) patch[i] = static_cast<uint8>((i * 37 + (i / 8) * 11) % 256);
  float plain = feature.activity(patch.data(), 8, 0.0f, 0.0f);
  EXPECT_EQ(feature.activity(patch.data(), 99, 123.0f, 7.0f), plain);
  vpf_FourierFeature copy(feature);
  EXPECT_EQ(copy.activity(patch.data(), 1, -1.0f, 0.5f), plain);

  vpf_FourierFeature wide;
  wide.init(16, 8, 2);
  std::vector<uint8> wideData(128, 1);
  EXPECT_NE(messageOf([&] { wide.activity(wideData.data(), 16, 0.0f, 1.0f); }).find("!="),
            std::string::npos);
}

TEST_F(VpfPatchFeaturesTest, TemplateFeatureCorrelatesAndBuildsTemplates) {
  vpf_GlpFeature feature;
  feature.init(4, 3, 2, 2, 5);
  // Bins 0 .. 4 hold their own index: t = 2 c + 2 puts c = 1, 0, -1 into
  // bins 4, 2, 0.
  ebs_FloatArr table = floats({0.0f, 1.0f, 2.0f, 3.0f, 4.0f});
  feature.add(1 * 4 + 1, floats({0.0f, 1.0f, 2.0f, 3.0f}), 2.0f / std::sqrt(14.0f), -2.0f, table);
  ASSERT_EQ(feature.ptcArr().size(), 4);
  EXPECT_EQ(feature.ptcArr()[0], 0);
  EXPECT_EQ(feature.ptcArr()[1], 85);
  EXPECT_EQ(feature.ptcArr()[2], 170);
  EXPECT_EQ(feature.ptcArr()[3], 255);
  EXPECT_FLOAT_EQ(feature.facArr()[0], 2.0f);

  // The window at (1, 1): scaled and offset template, its negative, flat.
  const uint8 scaled[] = {0, 0, 0, 0, 0, 10, 13, 0, 0, 16, 19, 0};
  const uint8 negative[] = {9, 9, 9, 9, 9, 19, 16, 9, 9, 13, 10, 9};
  const uint8 flat[] = {0, 0, 0, 0, 0, 50, 50, 0, 0, 50, 50, 0};
  EXPECT_EQ(feature.activity(scaled, 4, 0.0f, 0.0f), 4.0f);
  EXPECT_EQ(feature.activity(negative, 4, 0.0f, 0.0f), 0.0f);
  EXPECT_EQ(feature.activity(flat, 4, 0.0f, 0.0f), 2.0f);

  // A constant template stores zero bytes; templates that leave the patch
  // or have another size are refused and change nothing.
  feature.add(0, floats({3.0f, 3.0f, 3.0f, 3.0f}), 1.0f, 0.0f, table);
  EXPECT_EQ(feature.ptcArr()[4], 0);
  EXPECT_EQ(feature.ptcArr()[7], 0);
  EXPECT_NE(messageOf([&] {
              feature.add(3, floats({1, 2, 3, 4}), 1.0f, 0.0f, table);
            }).find("template 2 at 3 leaves the 4 x 3 patch"),
            std::string::npos);
  EXPECT_NE(messageOf([&] {
              feature.add(0, floats({1, 2, 3}), 1.0f, 0.0f, table);
            }).find("template of 3 values for 2 x 2"),
            std::string::npos);
  EXPECT_EQ(feature.ptcArr().size(), 8);
}

TEST_F(VpfPatchFeaturesTest, SequenceStopsEarlyAndMapsIntoBands) {
  const std::vector<uint8> patch(24 * 24, 1);
  const uint8* p = patch.data();
  vpf_Sequence empty;
  EXPECT_EQ(empty.activity(p, 24, 0.0f, 1.0f), 0.0f);
  empty.normalizedOutput(true);
  EXPECT_EQ(empty.activity(p, 24, 0.0f, 1.0f), 0.0f);

  // A later step that must not run: a Fourier feature of a side that is no
  // power of two raises ert_Error when evaluated.
  vpf_FourierFeature failing;
  failing.init(24, 24, 1);
  vpf_Sequence sequence;
  sequence.add(constantFeature(1.0f));
  sequence.add(constantFeature(2.0f));
  sequence.add(failing);
  EXPECT_EQ(sequence.patchWidth(), 24);
  sequence.rejThrArr() = floats({1.0f, 0.0f});
  sequence.accThrArr() = floats({5.0f, 3.0f});
  // s = 1 equals rej[0] (not rejected), s = 3 equals acc[1] (accepted).
  EXPECT_EQ(sequence.activity(p, 24, 0.0f, 1.0f), 3.0f);
  sequence.normalizedOutput(true);
  EXPECT_EQ(sequence.activity(p, 24, 0.0f, 1.0f), 0.5f);
  // Rejection at step 0 (s = 1 below 1.5) wins over acceptance (acc 0.5).
  sequence.rejThrArr() = floats({1.5f});
  sequence.accThrArr() = floats({0.5f});
  EXPECT_EQ(sequence.activity(p, 24, 0.0f, 1.0f), (std::exp(1.0f - 1.5f) - 1.0f) - 0.5f);
  sequence.normalizedOutput(false);
  EXPECT_EQ(sequence.activity(p, 24, 0.0f, 1.0f), 1.0f);
  // Far below the rejection threshold: -1.5 or just above.
  sequence.rejThrArr() = floats({1000.0f});
  sequence.normalizedOutput(true);
  EXPECT_NEAR(sequence.activity(p, 24, 0.0f, 1.0f), -1.5f, 1e-6);

  // Running through: 0.5 tanh(s / 2); a nested sequence gets the same patch.
  vpf_Sequence inner;
  inner.add(constantFeature(1.0f));
  inner.add(constantFeature(0.5f));
  vpf_Sequence outer;
  outer.add(inner);
  outer.add(constantFeature(-3.0f));
  EXPECT_EQ(outer.activity(p, 24, 0.0f, 1.0f), -1.5f);
  outer.normalizedOutput(true);
  EXPECT_FLOAT_EQ(outer.activity(p, 24, 0.0f, 1.0f), 0.5f * std::tanh(-0.75f));

  EXPECT_EQ(messageOf([&] { outer.add(constantFeature(1.0f, 24, 20)); }),
            "void vpf_Sequence::add( const vpf_Feature& featureA ):\nincorrect patch size in "
            "featureA");
  EXPECT_EQ(outer.size(), 2);
}

TEST_F(VpfPatchFeaturesTest, RecordsRoundTripAndRefuseBadModels) {
  vpf_PixelFeature pixel = constantFeature(2.0f, 2, 2);
  pixel.set(3, 0.25f, -1.5f);
  vpf_NdpFeature ndp;
  ndp.init(2, 1, 3, 0.5f, 4.0f);
  ndp.set(1, floats({1.0f, 2.0f, 3.0f}));
  ets_FloatVec weights;
  for (float w : {0.5f, -1.0f, 2.0f, 0.0f}) weights.add(w);
  vpf_LogisticFeature logistic(weights, 0.3f, 2.0f, 2, 2);
  vpf_FourierFeature fourier;
  fourier.init(8, 8, 2);
  fourier.set(3, 1.0f, 2.0f, floats({-1.0f, 1.0f}));
  vpf_GlpFeature glp;
  glp.init(4, 3, 2, 2, 2);
  glp.add(5, floats({0.0f, 1.0f, 2.0f, 3.0f}), 1.0f, 0.0f, floats({1.0f, -1.0f}));
  vpf_Sequence sequence;
  sequence.add(constantFeature(1.0f, 2, 2));
  sequence.add(pixel);
  sequence.rejThrArr() = floats({-1.0f});
  sequence.normalizedOutput(true);

  const std::vector<uint8> image(64, 3);
  for (const vpf_Feature* feature : std::initializer_list<const vpf_Feature*>{
           &pixel, &ndp, &logistic, &fourier, &glp, &sequence}) {
    ebs_ObjectPtr back = ebs_expectRoundTrip(*feature);
    const vpf_Feature* copy = dynamic_cast<const vpf_Feature*>(back.ptr());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->activity(image.data(), 8, 2.0f, 0.5f),
              feature->activity(image.data(), 8, 2.0f, 0.5f))
        << feature->pid().name();
    ebs_ObjectPtr target;
    target.adopt(feature->pid().create());
    const vpf_Feature& other = feature == &pixel ? static_cast<const vpf_Feature&>(ndp) : pixel;
    EXPECT_EQ(messageOf([&] { *target = other; }),
              std::string("ebs_Object& ") + feature->pid().name() +
                  "::operator=( const ebs_Object& objectA ) : cannot convert class '" +
                  other.pid().name() + "&' into '" + feature->pid().name() + "&'");
  }

  // New features of every class made by the registry read their own records
  // back and score 0 (but the Fourier feature, whose 0 x 0 patch the FFT
  // refuses).
  for (uint32 id : {0x41C002u, 0x41C003u, 0x41C007u, 0x41C008u, 0x41C00Au, 0x41C00Bu}) {
    ebs_ObjectPtr feature;
    feature.adopt(vpf_create(id));
    ebs_expectRoundTrip(*feature, false);
    const vpf_Feature& created = dynamic_cast<const vpf_Feature&>(*feature);
    if (id == 0x41C00Au) {
      EXPECT_NE(messageOf([&] { created.activity(image.data(), 8, 2.0f, 0.5f); }), "no error");
    } else {
      EXPECT_EQ(created.activity(image.data(), 8, 2.0f, 0.5f), 0.0f) << created.pid().name();
    }
  }

  // The text record as the format fixes it.
  vpf_PixelFeature small;
  small.init(1, 1);
  small.set(0, 0.5f, 2.0f);
  EXPECT_EQ(ebs_recordOf(small, esm_IO_ASCII),
            "vpf_PixelFeature 1.00\nthr arr = ebs_FloatArr size = 1 ( 0.5 )\n"
            "wgt arr = ebs_FloatArr size = 1 ( 2 )\npatch width =  1\npatch height = 1\n");
  EXPECT_EQ(ebs_recordOf(small, esm_IO_BINARY).substr(0, 10), ebs_binaryHeader(0x41C007));

  ebs_expectEditsRefused(pixel, {{"patch width =  2", "patch width =  3", "the patch needs"},
                                 {"patch height = 2", "patch height = -2", "patch of 2 x -2"}});
  ebs_expectEditsRefused(ndp, {{"h size =       3", "h size =       0", "h size 0"},
                               {"h size =       3", "h size =       4", "the patch needs"}});
  ebs_expectEditsRefused(logistic, {{"patch height = 2", "patch height = 3", "the patch needs"}});
  {
    // A patch whose entry count passes 64 bits (it wraps to a negative
    // count) holds no array.
    std::string record = ebs_recordOf(ndp, esm_IO_ASCII);
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"h size =       3", "h size =       4"},
             {"patch width =  2", "patch width =  2147483647"},
             {"patch height = 1", "patch height = 2147483647"}}) {
      ASSERT_NE(record.find(from), std::string::npos) << from;
      record.replace(record.find(from), from.size(), to);
    }
    vpf_NdpFeature huge;
    EXPECT_NE(ebs_errorOf([&] { ebs_readRecord(huge, record, esm_IO_ASCII); }).find("the patch needs"),
              std::string::npos);
  }
  ebs_expectEditsRefused(fourier, {{"tbl size =     2", "tbl size =     0", "table size 0"},
                                   {"tbl size =     2", "tbl size =     3", "table entries"}});
  ebs_expectEditsRefused(glp, {{"( 5 )", "( 7 )", "template 0 at 7 leaves"},
                               {"( 5 )", "( -1 )", "template 0 at -1 leaves"},
                               {"width =        2", "width =        1", "template bytes"},
                               {"tbl size =     2", "tbl size =     3", "table entries"}});
  ebs_expectEditsRefused(sequence, {{"patch width =  2\npatch height = 2\nnormalized",
                                     "patch width =  3\npatch height = 2\nnormalized",
                                     "feature 0 reads 2 x 2, the sequence 3 x 2"}});
}

}  // namespace
}  // namespace patch_features_test
