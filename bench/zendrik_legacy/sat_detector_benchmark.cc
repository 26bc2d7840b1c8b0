// The SAT face detector with a 20-classifier rectangle feature (one stage:
// every window meets all 20 classifiers) against OpenCV's Haar
// CascadeClassifier::detectMultiScale with a one-stage cascade of the same
// 20 two-rectangle classifiers, on one 640 x 480 image at scale step
// 1.07177 from 24 x 24 windows up. Both report windows per second
// (items_per_second, wall time, OpenCV on one thread); OpenCV steps its windows by 2 pixels below scale 2,
// the SAT detector by 1, so the ratio compares the cost per window.
#include <cmath>
#include <sstream>
#include <string>

#include "benchmark/benchmark.h"
#include "opencv_haar_peer.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/vpf/ClassRegistry.h"
#include "vision/zendrik_legacy/vpf/RectFeature.h"
#include "vision/zendrik_legacy/vpf/SatDetector.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kClassifiers = 20;
constexpr float kStep = 1.07177f;

eim_ByteImage image() {
  eim_ByteImage result(kWidth, kHeight, false);
  for (int i = 0; i < kWidth * kHeight; ++i) {
    result.pixels()[i] = static_cast<uint8>((i * 2654435761u) >> 24);
  }
  return result;
}

// Classifier j compares a 12 x 6 band at (x, y) with the band below it.
int bandX(int jA) { return (jA * 5) % 12; }
int bandY(int jA) { return (jA * 3) % 12; }

vpf_RectFeature feature() {
  vpf_RectFeature f;
  f.init(24, 24, 8);
  for (int j = 0; j < kClassifiers; ++j) {
    int x = bandX(j);
    int y = bandY(j);
    ebs_ShortArr idx;
    for (int top : {y, y + 6}) {
      for (int corner : {top * 25 + x, top * 25 + x + 12, (top + 6) * 25 + x,
                         (top + 6) * 25 + x + 12}) {
        idx.add(static_cast<int16>(corner));
      }
    }
    ebs_FloatArr weights;
    weights.add(-1.0f);
    weights.add(1.0f);
    ebs_FloatArr table;
    for (int b = 0; b < 8; ++b) table.add(-1.0f);  // no window is a face
    f.add(2, idx, weights, 0.1f * static_cast<float>(j), table);
  }
  return f;
}

std::string haarCascade() {
  std::ostringstream xml;
  xml << "<?xml version=\"1.0\"?>\n<opencv_storage>\n<cascade>\n"
      << "<stageType>BOOST</stageType>\n<featureType>HAAR</featureType>\n"
      << "<height>24</height>\n<width>24</width>\n"
      << "<stageParams><boostType>GAB</boostType><minHitRate>0.995</minHitRate>"
      << "<maxFalseAlarm>0.5</maxFalseAlarm><weightTrimRate>0.95</weightTrimRate>"
      << "<maxDepth>1</maxDepth><maxWeakCount>" << kClassifiers << "</maxWeakCount></stageParams>\n"
      << "<featureParams><maxCatCount>0</maxCatCount><featSize>1</featSize>"
      << "<mode>BASIC</mode></featureParams>\n"
      << "<stageNum>1</stageNum>\n<stages>\n<_>\n<maxWeakCount>" << kClassifiers
      << "</maxWeakCount>\n<stageThreshold>1.0e+9</stageThreshold>\n<weakClassifiers>\n";
  for (int j = 0; j < kClassifiers; ++j) {
    xml << "<_><internalNodes>0 -1 " << j << " " << 0.001 * j
        << "</internalNodes><leafValues>-1. 1.</leafValues></_>\n";
  }
  xml << "</weakClassifiers></_>\n</stages>\n<features>\n";
  for (int j = 0; j < kClassifiers; ++j) {
    xml << "<_><rects><_>" << bandX(j) << " " << bandY(j) << " 12 6 -1.</_><_>" << bandX(j)
        << " " << bandY(j) + 6 << " 12 6 1.</_></rects></_>\n";
  }
  xml << "</features>\n</cascade>\n</opencv_storage>\n";
  return xml.str();
}

void BM_LegacySatDetector20(benchmark::State& state) {
  vpf_init();
  eim_ByteImage source = image();
  vpf_SatDetector detector;
  detector.coreE.featureE = feature();
  detector.coreE.scaleStepE = kStep;
  // The windows of one scan: the scanner's walk at every scale.
  vpf_SatScanner scanner = detector.scanner();
  scanner.patchWidthE = 24;
  scanner.patchHeightE = 24;
  scanner.scaleStepE = kStep;
  scanner.maxScaleE = -1.0f;
  scanner.borderWidthE = detector.coreE.borderWidthE;
  scanner.borderHeightE = detector.coreE.borderHeightE;
  scanner.assign(source, ets_IntRect(0, 0, 0, 0));
  int64 windows = 0;
  do {
    windows += static_cast<int64>(scanner.workWidth() - 24) * (scanner.workHeight() - 24);
  } while (scanner.nextScale());
  vde_DetInfoArr out;
  for (auto _ : state) {
    detector.process(source, ets_IntRect(0, 0, 0, 0), out);
    benchmark::DoNotOptimize(out.size());
  }
  state.SetItemsProcessed(state.iterations() * windows);
  state.counters["windows"] = static_cast<double>(windows);
}

void BM_OpenCvHaar20(benchmark::State& state) {
  eim_ByteImage source = image();
  OpenCvHaarPeer peer;
  if (!peer.Load(haarCascade())) {
    state.SkipWithError("OpenCV refused the cascade");
    return;
  }
  // The windows detectMultiScale visits: step 2 below scale 2, then 1.
  int64 windows = 0;
  for (double factor = 1.0;; factor *= kStep) {
    int w = static_cast<int>(std::lround(kWidth / factor)) - 24 + 1;
    int h = static_cast<int>(std::lround(kHeight / factor)) - 24 + 1;
    if (w <= 0 || h <= 0) break;
    int step = factor > 2.0 ? 1 : 2;
    windows += static_cast<int64>((w + step - 1) / step) * ((h + step - 1) / step);
  }
  for (auto _ : state) benchmark::DoNotOptimize(peer.Detect(source.pixels(), kWidth, kHeight, kStep));
  state.SetItemsProcessed(state.iterations() * windows);
  state.counters["windows"] = static_cast<double>(windows);
}

BENCHMARK(BM_LegacySatDetector20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCvHaar20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
