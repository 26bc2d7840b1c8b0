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

// A model whose texture positions are the nodes of textureA and whose
// geometry is screenA (the same nodes and triangles, other places).
vtp_Model posedModel(const vtp_Mesh& textureA, const vtp_Mesh& screenA,
                     const eim_ByteImage& imageA) {
  vtp_Model model(textureA, imageA, false, 1);
  model = screenA;
  return model;
}

// Three rectangles side by side, each of two front-facing triangles on
// screen; the middle one's texture runs mirrored (x -> 28 - x), so its
// texture triangles face away.
vtp_Mesh threeRectangles(bool mirroredMiddleA) {
  const float m0 = mirroredMiddleA ? 18 : 10, m1 = mirroredMiddleA ? 10 : 18;
  return vtp_testMesh({{2, 2, 0, 0},   {10, 2, 0, 1},  {10, 18, 0, 2}, {2, 18, 0, 3},
                       {m0, 2, 0, 4},  {m1, 2, 0, 5},  {m1, 18, 0, 6}, {m0, 18, 0, 7},
                       {18, 2, 0, 8},  {26, 2, 0, 9},  {26, 18, 0, 10}, {18, 18, 0, 11}},
                      {ets_Int3DVec(0, 1, 2), ets_Int3DVec(0, 2, 3), ets_Int3DVec(4, 5, 6),
                       ets_Int3DVec(4, 6, 7), ets_Int3DVec(8, 9, 10), ets_Int3DVec(8, 10, 11)});
}

int32 textureValue(int32 xA, int32 yA) { return (xA * 37 + yA * 11) % 251; }

TEST_F(VtpRendererTest, BackFacingTextureTrianglesAreLitThenRamped) {
  const eim_ByteImage texture = vtp_testImage(30, 20, textureValue);
  const vtp_Model model = posedModel(threeRectangles(true), threeRectangles(false), texture);
  const int32 row = 10;
  // The middle run 10 .. 17 of row 10 lies between textured pixels 9 and
  // 18: a ramp from the one to the other in steps of (right - left) / 8,
  // starting half a step in.
  std::vector<int32> ramp;
  const float left = static_cast<float>(textureValue(9, row));
  const float step = (static_cast<float>(textureValue(18, row)) - left) * 0.125f;
  float value = left + 0.5f * step;
  for (int32 x = 10; x < 18; ++x, value += step) {
    ramp.push_back(static_cast<int32>(std::nearbyint(value)));
  }
  struct Case {
    bool interpolate;
    bool reversed;
  };
  for (const Case& c : {Case{true, false}, Case{false, false}, Case{true, true}}) {
    SCOPED_TRACE(c.interpolate * 10 + c.reversed);
    vtp_Renderer renderer;
    renderer.interpolateReversedE = c.interpolate;
    renderer.renderReversedE = c.reversed;
    eim_ByteImage drawn;
    renderer.render(model, drawn, 30, 20);
    for (int32 x = 2; x < 26; ++x) {
      int32 expected = textureValue(x, row);
      if (x >= 10 && x < 18) {
        if (c.reversed) {
          expected = textureValue(27 - x, row);  // textured all the same, mirrored
        } else if (c.interpolate) {
          expected = ramp[x - 10];
        } else {
          expected = 231;  // lit: 255 x 3 / sqrt(11)
        }
      }
      EXPECT_EQ(at(drawn, x, row), expected) << x;
    }
  }
}

// Triangle A = (0, 1, 2) on the left and its mirror image B = (3, 5, 4) on
// the right of a 40-wide image (x -> 40 - x), nodes paired 0-3, 1-4, 2-5.
vtp_Mesh mirrorPair(const std::vector<vtp_TestNode>& leftA) {
  std::vector<vtp_TestNode> nodes = leftA;
  for (vtp_TestNode n : {vtp_TestNode{36, 4, 0, 3}, vtp_TestNode{24, 4, 0, 4},
                         vtp_TestNode{24, 16, 0, 5}}) {
    nodes.push_back(n);
  }
  vtp_Mesh mesh = vtp_testMesh(nodes, {ets_Int3DVec(0, 1, 2), ets_Int3DVec(3, 5, 4)});
  for (int32 i = 0; i < 3; ++i) mesh.setSymmetric(i, i + 3);
  return mesh;
}

const std::vector<vtp_TestNode> kLeftOnScreen = {{4, 4, 0, 0}, {16, 4, 0, 1}, {16, 16, 0, 2}};

// Calls checkA(x, y, inA) for the pixels well inside A (inA) or B.
template <class Check>
void forInnerPixels(Check checkA) {
  for (int32 y = 4; y < 16; ++y) {
    for (int32 x = y + 2; x < 16; ++x) checkA(x, y, true);
    for (int32 x = 24; x + y < 38; ++x) checkA(x, y, false);
  }
}

TEST_F(VtpRendererTest, MirrorTrianglesLendTheirTextureByVisibility) {
  const eim_ByteImage texture = vtp_testImage(40, 20, textureValue);
  // A seen at half its width in the texture (facing 72), its mirror at full
  // width (144): method 1 takes the mirror's texture for A, B keeps its own.
  const vtp_Model squeezed = posedModel(
      mirrorPair({{4, 4, 0, 0}, {10, 4, 0, 1}, {10, 16, 0, 2}}), mirrorPair(kLeftOnScreen),
      texture);
  vtp_Renderer method1;
  method1.textureRenderMethodE = 1;
  eim_ByteImage drawn;
  method1.render(squeezed, drawn, 40, 20);
  int32 ownDiffers = 0;
  eim_ByteImage plain;
  vtp_Renderer().render(squeezed, plain, 40, 20);
  forInnerPixels([&](int32 x, int32 y, bool inA) {
    EXPECT_EQ(at(drawn, x, y), textureValue(inA ? 39 - x : x, y)) << x << ", " << y;
    if (inA) ownDiffers += at(plain, x, y) != at(drawn, x, y);
  });
  EXPECT_GT(ownDiffers, 40);  // method 0 keeps A's own, squeezed texture

  // A's texture runs mirrored (facing -144), B's is whole (144); node
  // weights -144 on A's nodes, 144 on B's. Blend ratio 0: A, weighted 0 on
  // both sides, takes half of each; B its own. Ratio 1: A the mirror's.
  const vtp_Model reversed = posedModel(
      mirrorPair({{16, 4, 0, 0}, {4, 4, 0, 1}, {4, 16, 0, 2}}), mirrorPair(kLeftOnScreen),
      texture);
  for (float ratio : {0.0f, 1.0f}) {
    vtp_Renderer morph;
    morph.textureRenderMethodE = 2;
    morph.blendRatioE = ratio;
    morph.render(reversed, drawn, 40, 20);
    forInnerPixels([&](int32 x, int32 y, bool inA) {
      int32 expected = textureValue(x, y);
      if (inA && ratio == 0) {
        expected = static_cast<int32>(
            std::nearbyint(0.5 * textureValue(19 - x, y) + 0.5 * textureValue(39 - x, y)));
      } else if (inA) {
        expected = textureValue(39 - x, y);
      }
      EXPECT_EQ(at(drawn, x, y), expected) << ratio << ": " << x << ", " << y;
    });
  }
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
