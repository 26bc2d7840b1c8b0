// The renderer: record, flat shading and depth, textured drawing and the
// mask post-processing.
#include "vision/zendrik_legacy/vtp/Renderer.h"

#include <cmath>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/FloatImage.h"
#include "vision/zendrik_legacy/eim/RGBByteImage.h"
#include "vision/zendrik_legacy/vtp/ClassRegistry.h"
#include "vision/zendrik_legacy/vtp/Model.h"
#include "vision/zendrik_legacy/vtp/TestMeshes.h"

namespace vtp_renderer_test {

class VtpRendererTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vtp_init(); }
};

TEST_F(VtpRendererTest, RecordsRoundTripAndKeepTheirLayout) {
  vtp_Renderer renderer;
  renderer.backgroundColorE = ebs_RGBByte(1, 2, 3);
  renderer.textureRenderMethodE = 2;
  renderer.mirrorTextureE = true;
  ebs_expectRoundTrip(renderer);
  ebs_ObjectPtr created;
  created.adopt(vtp_create(0x42F006));
  EXPECT_EQ(created->pid().name(), std::string("vtp_Renderer"));
  const std::string text = ebs_recordOf(renderer, esm_IO_ASCII);
  EXPECT_EQ(text.rfind("vtp_Renderer 1.00\n{\n\tbackground color =      [r = 1, g = 2, b = 3]", 0),
            0u)
      << text;
  EXPECT_NE(text.find("\n\ttexture render method = 2\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n\tmirror texture =        true\n}\n"), std::string::npos) << text;
  // Binary: three colours of three bytes, the vector, the float, four
  // bools, the method, a bool, the ratio and a bool.
  std::string binary = ebs_binaryHeader(0x42F006, 100) + "\x01\x02\x03" + "\x60\x60\x60" +
                       "\xff\xff\xff";
  esm_OutMemStream vec(esm_IO_BINARY);
  renderer.lightVecE.write(vec);
  binary += ebs_bytesOf(vec) + ebs_rawBytes(0.2f) + std::string("\x01\x00\x00\x01", 4) +
            ebs_rawBytes(int32(2)) + std::string(1, '\0') + ebs_rawBytes(1.0f) + "\x01";
  EXPECT_EQ(ebs_recordOf(renderer, esm_IO_BINARY), binary);
  // Keys in any order, missing ones kept.
  vtp_Renderer target;
  ebs_readText(target, "vtp_Renderer 1.00 { blend ratio = 0.5 fallback color = [r = 9, g = 8, b = 7] }");
  EXPECT_EQ(target.blendRatioE, 0.5f);
  EXPECT_EQ(target.fallbackColorE, ebs_RGBByte(9, 8, 7));
  EXPECT_EQ(target.lightColorE, ebs_RGBByte(255, 255, 255));
}

// The grey value at (x, y) of a rendered image.
int32 at(const eim_ByteImage& imageA, int32 xA, int32 yA) {
  return imageA.arrPtr()[yA * imageA.width() + xA];
}

TEST_F(VtpRendererTest, SurfacesAreShadedByTheirNormalAndDepth) {
  const vtp_Renderer renderer;
  // Normal along the light (1, 1, 3): plane x + y + 3 z = 0; normal at
  // right angles to it with u.z > 0: plane z = 3 x; a back face.
  struct Case {
    std::vector<vtp_TestNode> nodes;
    bool inside;
    int32 grey;
  };
  const float third = 20.0f / 3;
  const Case cases[] = {
      {{{0, 0, 0, 0}, {20, 0, -third, 1}, {20, 20, -2 * third, 2}}, false, 255},
      {{{0, 0, 0, 0}, {20, 0, 60, 1}, {20, 20, 60, 2}}, false, 51},
      {{{0, 0, 0, 0}, {20, 20, 0, 1}, {20, 0, 0, 2}}, false, 96},
      // Turned round: u = (0, 0, 1), 255 x 3 / sqrt(11) = 230.66.
      {{{0, 0, 0, 0}, {20, 20, 0, 1}, {20, 0, 0, 2}}, true, 231},
  };
  for (const Case& c : cases) {
    vtp_Renderer r(renderer);
    r.renderInsideE = c.inside;
    eim_ByteImage grey;
    r.render(vtp_testMesh(c.nodes, {ets_Int3DVec(0, 1, 2)}), grey, 24, 24);
    ASSERT_EQ(grey.width(), 24);
    EXPECT_EQ(at(grey, 15, 5), c.grey) << c.grey;
    EXPECT_EQ(at(grey, 2, 20), 128);  // background
    eim_RGBByteImage colour;
    r.render(vtp_testMesh(c.nodes, {ets_Int3DVec(0, 1, 2)}), colour, 24, 24);
    EXPECT_EQ(colour.arrPtr()[5 * 24 + 15], ebs_RGBByte(c.grey, c.grey, c.grey));
  }

  // Two overlapping triangles: a tilted one behind (u = (0, -1, 2) / sqrt 5,
  // 200 x 0.674 = 135) and a flat one at depth 1 in front (200 x 0.9045 =
  // 181): the nearer wins in either order.
  const vtp_Mesh both = vtp_testMesh(
      {{0, 0, 5, 0}, {20, 0, 5, 1}, {20, 20, 15, 2}, {4, 4, 1, 3}, {16, 4, 1, 4}, {16, 16, 1, 5}},
      {ets_Int3DVec(0, 1, 2), ets_Int3DVec(3, 4, 5)});
  const vtp_Mesh reversed = vtp_testMesh(
      {{4, 4, 1, 3}, {16, 4, 1, 4}, {16, 16, 1, 5}, {0, 0, 5, 0}, {20, 0, 5, 1}, {20, 20, 15, 2}},
      {ets_Int3DVec(0, 1, 2), ets_Int3DVec(3, 4, 5)});
  vtp_Renderer coloured(renderer);
  coloured.lightColorE = ebs_RGBByte(200, 200, 200);
  for (const vtp_Mesh* mesh : {&both, &reversed}) {
    eim_ByteImage grey;
    coloured.render(*mesh, grey, 24, 24);
    EXPECT_EQ(at(grey, 14, 6), 181);
    EXPECT_EQ(at(grey, 18, 6), 135);
  }
  // A deeper triangle drawn after a nearer one leaves it.
  vtp_Renderer tinted(renderer);
  const vtp_Mesh stacked = vtp_testMesh(
      {{4, 4, 1, 3}, {16, 4, 1, 4}, {16, 16, 1, 5}, {0, 0, 5, 0}, {20, 0, 5, 1}, {20, 20, 5, 2}},
      {ets_Int3DVec(0, 1, 2), ets_Int3DVec(5, 4, 3)});
  tinted.renderInsideE = false;
  eim_ByteImage grey;
  tinted.render(stacked, grey, 24, 24);
  EXPECT_EQ(at(grey, 14, 6), 231);

  // Targets that are no image, or no byte image.
  ebs_IntArr notImage;
  EXPECT_NE(ebs_errorOf([&] { renderer.render(both, notImage, 4, 4); })
                .find("int32 heightA ) const:\ncannot render to ebs_IntArr"),
            std::string::npos);
  eim_FloatImage floats;
  EXPECT_NE(ebs_errorOf([&] { renderer.render(both, floats, 5, 6); })
                .find("type of imageA (eim_FloatImage) not supported"),
            std::string::npos);
  EXPECT_EQ(floats.width(), 5);
  EXPECT_EQ(floats.height(), 6);
  EXPECT_NE(ebs_errorOf([&] { renderer.render(notImage, grey, 4, 4); })
                .find("cannot render object 'ebs_IntArr'"),
            std::string::npos);
}

TEST_F(VtpRendererTest, AModelInItsTexturePoseReproducesItsTexture) {
  const eim_ByteImage source =
      vtp_testImage(20, 20, [](int32 x, int32 y) { return (x * 37 + y * 11) % 251; });
  const vtp_Model model(
      vtp_testMesh({{2, 2, 0, 0}, {18, 2, 0, 1}, {18, 18, 0, 2}, {2, 18, 0, 3}},
                   {ets_Int3DVec(0, 1, 2), ets_Int3DVec(0, 2, 3)}),
      source, false, 1);
  for (int32 method : {0, 1, 2}) {
    vtp_Renderer renderer;
    renderer.textureRenderMethodE = method;
    renderer.backgroundColorE = ebs_RGBByte(253, 253, 253);  // no texture value
    eim_ByteImage drawn;
    renderer.render(model, drawn, 20, 20);
    // The slow way: each pixel whose centre lies inside the square is the
    // texture's bilinear value at that centre, the pixel itself (centres on
    // the shared diagonal may be left to neither triangle).
    int32 drawnInside = 0;
    for (int32 y = 0; y < 20; ++y) {
      for (int32 x = 0; x < 20; ++x) {
        const bool inside = x >= 2 && x < 18 && y >= 2 && y < 18;
        if (inside && at(drawn, x, y) != 253) {
          ++drawnInside;
          EXPECT_EQ(at(drawn, x, y), at(source, x, y)) << x << ", " << y;
        }
        if (!inside) {
          EXPECT_EQ(at(drawn, x, y), 253) << x << ", " << y;
        }
      }
    }
    EXPECT_GE(drawnInside, 16 * 16 - 16);
  }
  // An empty texture is reported at the first textured pixel.
  // A model whose geometry outgrew its reference array is refused.
  vtp_Model untextured;
  untextured = vtp_Mesh(model);
  eim_ByteImage target;
  EXPECT_NE(ebs_errorOf([&] { vtp_Renderer().render(untextured, target, 4, 4); })
                .find("reference array holds 0 entries for 4 nodes"),
            std::string::npos);
}

TEST_F(VtpRendererTest, MaskRowsAreRampedAndFaded) {
  vtp_Renderer renderer;
  renderer.backgroundColorE = ebs_RGBByte(100, 100, 100);
  renderer.backgroundSmoothingE = true;
  const vtp_Model model;
  // Row 0: 1 2 2 2 1 0 0 -> ramp 10 .. 50 with step 40 / 3 from 10 + 20 / 3.
  // Row 1: 0 0 0 1 1 0 0 -> fades by powers of 0.99 towards 100.
  const uint8 maskValues[2][7] = {{1, 2, 2, 2, 1, 1, 1}, {0, 0, 0, 1, 1, 0, 0}};
  const uint8 pixelValues[2][7] = {{10, 0, 0, 0, 50, 60, 70}, {0, 0, 0, 200, 20, 0, 0}};
  eim_ByteImage mask(7, 2, false), image(7, 2, false);
  for (int32 i = 0; i < 14; ++i) {
    mask.arrPtr()[i] = maskValues[i / 7][i % 7];
    image.arrPtr()[i] = pixelValues[i / 7][i % 7];
  }
  renderer.processMask(model, mask, image);
  const double g = 40.0 / 3;
  EXPECT_EQ(at(image, 1, 0), static_cast<int32>(std::nearbyint(10 + 0.5 * g)));
  EXPECT_EQ(at(image, 2, 0), static_cast<int32>(std::nearbyint(10 + 1.5 * g)));
  EXPECT_EQ(at(image, 3, 0), static_cast<int32>(std::nearbyint(10 + 2.5 * g)));
  EXPECT_EQ(at(image, 6, 0), 70);  // a row that starts drawn is not faded
  const double d = 200 - 100, d2 = 20 - 100;
  const int32 expected[7] = {static_cast<int32>(std::nearbyint(100 + d * std::pow(0.99, 3))),
                             static_cast<int32>(std::nearbyint(100 + d * std::pow(0.99, 2))),
                             static_cast<int32>(std::nearbyint(100 + d * 0.99)),
                             200,
                             20,
                             static_cast<int32>(std::nearbyint(100 + d2 * 0.99)),
                             static_cast<int32>(std::nearbyint(100 + d2 * 0.99 * 0.99))};
  for (int32 x = 0; x < 7; ++x) EXPECT_EQ(at(image, x, 1), expected[x]) << x;
}

}  // namespace vtp_renderer_test
