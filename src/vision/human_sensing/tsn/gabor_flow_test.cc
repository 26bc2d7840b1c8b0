/*
 * Tests GaborFlow on synthetic 320 by 240 frames of a smooth texture, using a face graph placed at
 * the image centre. Each test fixture builds one flow from the default configuration and gives it
 * a fresh TrackerContext and GaborFlowData. Each tracking test starts the flow on the unmoved
 * texture with InitFlowData. It then calls Process on a moved, zoomed, flat or empty frame and
 * compares the propagated graph with the motion that frame was built with. The creation test
 * breaks one field of the default configuration at a time and checks the INVALID_ARGUMENT code and
 * a fragment of its message.
 */
#include "vision/human_sensing/tsn/gabor_flow.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/human_sensing/tsn/tracker_context.h"
#include "vision/human_sensing/tsn/tracker_defaults.h"

namespace human_sensing {
namespace tsn {
namespace gabor_flow_test {
namespace {

using ::testing::HasSubstr;

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// A smooth texture seen through a similarity: pixel (X, Y) shows the
// texture at ((X - cx) / zoom + cx - sx, (Y - cy) / zoom + cy - sy), so the
// frame is the texture zoomed by `zoom` about (cx, cy) and moved by
// (sx, sy).
struct Frame {
  // With the default zoom of 1 the centre drops out, and (sx, sy) alone moves the content;
  // Frame(5, 3) shows at (X, Y) what Frame(0, 0) shows at (X - 5, Y - 3).
  Frame(float sx, float sy, float zoom = 1, float cx = 0, float cy = 0) {
    image.Resize(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        // The texture is sampled at the inverse of the frame's similarity, so image content
        // appears moved by (+sx, +sy) and spread by `zoom` away from (cx, cy).
        const double px = (x - cx) / zoom + cx - sx, py = (y - cy) / zoom + cy - sy;
        // The six amplitudes add up to 120, so v stays within 8 to 248 and the conversion to uint8
        // never wraps; the frequencies vary in direction and scale so several Gabor kernels
        // respond.
        const double v = 128 + 30 * std::cos(0.21 * px + 0.12 * py) +
                         25 * std::sin(0.08 * px - 0.27 * py + 1.0) +
                         20 * std::cos(-0.36 * px + 0.33 * py + 2.0) +
                         20 * std::sin(0.47 * px + 0.17 * py + 0.5) +
                         15 * std::cos(0.14 * px + 0.51 * py) +
                         10 * std::sin(0.85 * px - 0.45 * py + 0.3);
        image.Data()[y * kWidth + x] = static_cast<uint8_t>(std::lrint(v));
      }
    }
  }
  ResizableByteImage image;
};

// The default face, eyes 40 pixels apart, centred at (160, 120).
SpatialGraph Face() {
  SpatialGraph graph;
  EXPECT_TRUE(graph.InitFromProto(DefaultFaceGraph(40)).ok());
  graph.Move({160, 120, 0});
  return graph;
}

class GaborFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto flow = GaborFlow::Create(DefaultGaborFlowConfig());
    ASSERT_TRUE(flow.ok()) << flow.status();
    flow_ = std::move(*flow);
  }

  std::unique_ptr<GaborFlow> flow_;
  TrackerContext context_;
  GaborFlowData data_;
};

TEST_F(GaborFlowTest, ReferenceGraphSitsInThePatch) {
  GaborFlowProto config = DefaultGaborFlowConfig();
  *config.mutable_ref_graph() = DefaultFaceGraph(10);
  auto flow = GaborFlow::Create(config);
  ASSERT_TRUE(flow.ok());
  const SpatialGraph& reference = (*flow)->reference_graph();
  // Built from a graph with eyes 10 apart, the flow's reference graph comes out with a reference
  // distance of 20, so it has been scaled by 2.
  EXPECT_NEAR(reference.ReferenceDistance(), 20, 1e-4);
  const Vector3D<float> c = reference.Center();
  // The centre lands at x 32 and y 36, placing the canonical face slightly below the middle of the
  // row range.
  EXPECT_NEAR(c.x, 32, 1e-4);
  EXPECT_NEAR(c.y, 36, 1e-4);
  EXPECT_NEAR(c.z, 0, 1e-4);
  EXPECT_NEAR(reference.pose[0], 2, 1e-6);  // scaled with the nodes
}

TEST_F(GaborFlowTest, StaticSceneKeepsTheGraphWithHalfConfidence) {
  const Frame frame(0, 0);
  const SpatialGraph face = Face();
  flow_->InitFlowData(frame.image, face, &data_, &context_);
  SpatialGraph graph;
  // A second pass on the same frame checks that repeated processing adds no drift to the
  // accumulated transform.
  for (int i = 0; i < 2; ++i) {
    // An unchanged frame gives jets equal to the reference ones, so the mean similarity is 1, and
    // the expected 0.5 is that plus a confidence offset of -0.5.
    EXPECT_NEAR(flow_->Process(frame.image, &data_, &graph, &context_), 0.5f, 1e-4);
    ASSERT_EQ(graph.Size(), kNumLandmarks);
    for (int k = 0; k < kNumLandmarks; ++k) {
      EXPECT_NEAR(graph.nodes[k].x, face.nodes[k].x, 1e-3);
      EXPECT_NEAR(graph.nodes[k].y, face.nodes[k].y, 1e-3);
      EXPECT_NEAR(graph.nodes[k].z, face.nodes[k].z, 1e-3);
    }
  }
}

TEST_F(GaborFlowTest, TranslationMovesEveryNode) {
  const SpatialGraph face = Face();
  flow_->InitFlowData(Frame(0, 0).image, face, &data_, &context_);
  SpatialGraph graph;
  // The second frame shows the texture moved by (+5, +3), so every node should follow by the same
  // amount.
  const float confidence = flow_->Process(Frame(5, 3).image, &data_, &graph, &context_);
  EXPECT_GT(confidence, 0.3f);
  for (int k = 0; k < kNumLandmarks; ++k) {
    EXPECT_NEAR(graph.nodes[k].x, face.nodes[k].x + 5, 0.15) << k;
    EXPECT_NEAR(graph.nodes[k].y, face.nodes[k].y + 3, 0.15) << k;
    // A translation in the image plane leaves depth unchanged, so z is held to a tighter tolerance
    // than x and y.
    EXPECT_NEAR(graph.nodes[k].z, face.nodes[k].z, 0.05) << k;
  }
  // A pure translation changes no rotation or scale, so the pose matrix must stay as it was.
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(graph.pose[i], face.pose[i], 5e-3) << i;
}

TEST_F(GaborFlowTest, ZoomScalesTheGraph) {
  const SpatialGraph face = Face();
  flow_->InitFlowData(Frame(0, 0).image, face, &data_, &context_);
  SpatialGraph graph;
  const float confidence =
      flow_->Process(Frame(0, 0, 1.2f, 160, 120).image, &data_, &graph, &context_);
  EXPECT_GT(confidence, 0.2f);
  for (int k = 0; k < kNumLandmarks; ++k) {
    // Zoom spreads the phase shifts over the patch, so this tolerance is wider than the 0.15 used
    // for translation.
    EXPECT_NEAR(graph.nodes[k].x, 160 + 1.2f * (face.nodes[k].x - 160), 0.35) << k;
    EXPECT_NEAR(graph.nodes[k].y, 120 + 1.2f * (face.nodes[k].y - 120), 0.35) << k;
    // The fitted similarity scales all three axes, so depth and every pose entry also grow by 1.2.
    EXPECT_NEAR(graph.nodes[k].z, 1.2f * face.nodes[k].z, 0.35) << k;
  }
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(graph.pose[i], 1.2f * face.pose[i], 0.01) << i;
}

TEST_F(GaborFlowTest, ALostFaceLosesConfidence) {
  flow_->InitFlowData(Frame(0, 0).image, Face(), &data_, &context_);
  ResizableByteImage flat;
  flat.Resize(kWidth, kHeight);
  // A uniform frame of value 90 has no texture, so its jets cannot match the reference ones and
  // the confidence must not be positive.
  std::fill(flat.Data(), flat.Data() + kWidth * kHeight, 90);
  SpatialGraph graph;
  EXPECT_LE(flow_->Process(flat, &data_, &graph, &context_), 0.0f);

  // Nothing to warp: no confidence, the graph is left alone.
  ResizableByteImage empty;
  // The graph is reset first so that the check below shows the empty frame left it untouched.
  graph = Face();
  EXPECT_EQ(flow_->Process(empty, &data_, &graph, &context_), 0.0f);
  EXPECT_EQ(graph.nodes[0].x, Face().nodes[0].x);
}

TEST(GaborFlowCreateTest, RefusesMalformedConfigurations) {
  struct Case {
    std::string what;
    GaborFlowProto config;
    std::string message;
  };
  std::vector<Case> cases;
  GaborFlowProto c = DefaultGaborFlowConfig();
  // Each case changes exactly one field of a fresh default configuration, so only that field can
  // cause the refusal.
  c.clear_position();
  cases.push_back({"no position", c, "no position"});
  c = DefaultGaborFlowConfig();
  c.mutable_position(2)->add_value(1);
  cases.push_back({"three values", c, "pos.value_size() == 2"});
  c = DefaultGaborFlowConfig();
  c.mutable_position(1)->set_value(0, NAN);
  cases.push_back({"NaN", c, "not finite"});
  c = DefaultGaborFlowConfig();
  // Every position is overwritten with the first one, so all of them coincide.
  for (FloatVectorProto& p : *c.mutable_position()) p = c.position(0);
  cases.push_back({"coincident", c, "coincide"});
  c = DefaultGaborFlowConfig();
  *c.mutable_ref_graph()->mutable_node(1) = c.ref_graph().node(0);
  cases.push_back({"eyes together", c, "eye nodes"});
  c = DefaultGaborFlowConfig();
  c.mutable_ref_graph()->mutable_principal_matrix(1)->clear_value();
  cases.push_back({"matrix", c, "principal_matrix(i).value_size() == 3"});
  c = DefaultGaborFlowConfig();
  // Without a reference graph, the graph's principal matrix is missing, and that check is the
  // first to fail.
  c.clear_ref_graph();
  cases.push_back({"no graph", c, "principal_matrix_size() == 3"});
  c = DefaultGaborFlowConfig();
  c.set_ref_distance(0);
  cases.push_back({"distance", c, "reference distance"});
  c = DefaultGaborFlowConfig();
  c.mutable_feature_extractor()->set_sigma(-1);
  cases.push_back({"sigma", c, "sigma"});
  c = DefaultGaborFlowConfig();
  c.mutable_feature_extractor()->set_directions(0);
  cases.push_back({"directions", c, "directions"});
  c = DefaultGaborFlowConfig();
  c.set_patch_size(0);
  cases.push_back({"patch", c, "patch size"});
  for (const Case& test : cases) {
    const auto flow = GaborFlow::Create(test.config);
    EXPECT_TRUE(util::IsInvalidArgument(flow.status())) << test.what;
    EXPECT_THAT(std::string(flow.status().message()), HasSubstr(test.message)) << test.what;
  }

  // One position is enough: the flow then only translates.
  c = DefaultGaborFlowConfig();
  // DeleteSubrange(1, 5) removes five positions starting at index 1, which leaves only the first
  // one.
  c.mutable_position()->DeleteSubrange(1, 5);
  EXPECT_TRUE(GaborFlow::Create(c).ok());
}

}  // namespace
}  // namespace gabor_flow_test
}  // namespace tsn
}  // namespace human_sensing
