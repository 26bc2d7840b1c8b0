// The gray advanced and channel detectors with a 20-stage synthetic cascade
// (every window walks all 20 stages and the last one rejects it; the channel
// detector holds it as one named group with a "reference;" channel) against
// OpenCV's
// CascadeClassifier::detectMultiScale with its frontal-face Haar cascade, on
// one 640 x 480 image, 24 x 24 windows, scale step 1.1, one thread. Both
// report scans per second; the ratio of the two times is the figure of
// interest (OpenCV's cascade rejects most windows in its first stages and
// steps by 2 pixels below scale 2).
#include <fstream>
#include <sstream>
#include <string>

#include "benchmark/benchmark.h"
#include "opencv_haar_peer.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/vlf/AdvancedDetector.h"
#include "vision/zendrik_legacy/vlf/ChannelDetector.h"
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"
#include "vision/zendrik_legacy/vlf/CompactRectFeature.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kStages = 20;
constexpr float kStep = 1.1f;

eim_ByteImage image() {
  eim_ByteImage result(kWidth, kHeight, false);
  for (int i = 0; i < kWidth * kHeight; ++i) {
    result.pixels()[i] = static_cast<uint8>((i * 2654435761u) >> 24);
  }
  return result;
}

// Stage s: one two-band item at a position of its own; all stages pass but
// the last.
vlf_CompactRectFeature cascade() {
  vlf_CompactRectFeature f;
  f.dataE.patchWidthE = 24;
  f.dataE.patchHeightE = 24;
  f.invAreaE = 1.0f / 576.0f;
  f.dataE.stageSizeArrE.size(kStages, false);
  f.dataE.rejThrArrE.size(kStages, false);
  f.dataE.itemsE.size(kStages, false);
  ebs_FloatArr acts;
  acts.size(16, false);
  for (int b = 0; b < 16; ++b) acts[b] = static_cast<float>(b - 8) / 8.0f;
  for (int s = 0; s < kStages; ++s) {
    f.dataE.stageSizeArrE[s] = 1;
    f.dataE.rejThrArrE[s] = s + 1 < kStages ? -1e9f : 1e9f;
    f.dataE.itemsE[s].create(24, 24, (s * 5) % 12, (s * 3) % 12, 6, 6, s % 19);
    f.dataE.itemsE[s].setWgtOffs(1.0f, 0.5f);
    f.dataE.itemsE[s].actArr(acts);
  }
  f.dataE.specsE.rollDevE = 20.0f;
  f.dataE.specsE.transDevE = 0.5f;
  f.resetActiveStages();
  return f;
}

// Reference nodes 1 and 2 one patch width apart.
egp_SpatialGraph referenceGraph() {
  egp_SpatialGraph graph;
  for (int i = 0; i < 2; ++i) {
    egp_SpatialNode& node = graph.addNode();
    node.id(i + 1);
    node.position(ets_Float3DVec(24.0f * static_cast<float>(i), 0.0f, 0.0f));
  }
  return graph;
}

void BM_LegacyAdvancedDetector20(benchmark::State& state) {
  vlf_init();
  eim_ByteImage source = image();
  vlf_AdvancedDetector detector;
  detector.patchSize(24, 24);
  detector.scaleStep(kStep);
  detector.refGraph(referenceGraph(), 1, 2);
  detector.setRange(24.0f, 1e6f);
  detector.setSensitivity(0.0f);
  detector.mainChannels().addFeature(cascade());
  vde_DetInfoArr out;
  for (auto _ : state) {
    detector.process(source, ets_IntRect(0, 0, 0, 0), out);
    benchmark::DoNotOptimize(out.size());
  }
}

void BM_LegacyChannelDetector20(benchmark::State& state) {
  vlf_init();
  eim_ByteImage source = image();
  vlf_ChannelDetector detector;
  detector.patchSize(24, 24);
  detector.scaleStep(kStep);
  detector.refGraph(referenceGraph(), 1, 2);
  detector.setRange(24.0f, 1e6f);
  detector.setSensitivity(0.0f);
  ebs_ObjectArr features;
  features.size(1, false);
  features[0] = cascade();
  detector.addFeatureGroup("face", features);
  ebs_StringList instructions;
  instructions.add("reference;");
  detector.addChannelInstructions("face", instructions);
  vde_DetInfoArr out;
  for (auto _ : state) {
    detector.process(source, ets_IntRect(0, 0, 0, 0), out);
    benchmark::DoNotOptimize(out.size());
  }
}

void BM_OpenCvFrontalFace(benchmark::State& state) {
  std::ifstream file("/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml");
  std::stringstream xml;
  xml << file.rdbuf();
  eim_ByteImage source = image();
  OpenCvHaarPeer peer;
  if (!peer.Load(xml.str())) {
    state.SkipWithError("OpenCV's frontal-face cascade is not installed");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(peer.Detect(source.pixels(), kWidth, kHeight, kStep));
  }
}

BENCHMARK(BM_LegacyAdvancedDetector20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LegacyChannelDetector20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCvFrontalFace)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
