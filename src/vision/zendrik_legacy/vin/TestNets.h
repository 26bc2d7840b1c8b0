// Networks the feature and tracer tests plant: every one emits constants
// (a fully connected layer of zero weights, then a biased tanh), so that a
// test knows the output whatever the input; and a fully connected layer
// with chosen weights.
#ifndef VISION_ZENDRIK_LEGACY_VIN_TEST_NETS_H_
#define VISION_ZENDRIK_LEGACY_VIN_TEST_NETS_H_

#include <cmath>
#include <initializer_list>
#include <vector>

#include "vision/zendrik_legacy/vin/ActivationLayers.h"
#include "vision/zendrik_legacy/vin/FullLayer.h"
#include "vision/zendrik_legacy/vin/NetStack.h"
#include "vision/zendrik_legacy/vin/TestMaps.h"

// A fully connected layer from fAreaA to rAreaA whose weight map k holds
// weightsA[k] everywhere.
inline vin_FullLayer vin_testFullLayer(const vin_ImageSize& fAreaA, const vin_ImageSize& rAreaA,
                                       const std::vector<float>& weightsA) {
  vin_ImageArr weights;
  weights.size(static_cast<int32>(weightsA.size()), false);
  for (int32 k = 0; k < weights.size(); ++k) {
    weights[k] = vin_Image(fAreaA.wE, fAreaA.hE, weightsA[k]);
  }
  vin_FullLayer layer;
  layer.init(fAreaA, rAreaA, weights, -6);
  return layer;
}

// Outputs atanh(o) before the tanh, for each requested output o of an
// rAreaA result (row by row), whatever the fAreaA input.
inline vin_NetStack vin_constantNet(const vin_ImageSize& fAreaA, const vin_ImageSize& rAreaA,
                                    const std::vector<float>& outputsA) {
  vin_NetStack net;
  net.addLayer(vin_testFullLayer(fAreaA, rAreaA, std::vector<float>(outputsA.size(), 0.0f)));
  vin_Image bias(rAreaA.wE, rAreaA.hE, 0.0f);
  for (size_t k = 0; k < outputsA.size(); ++k) {
    bias.pixels()[k] = static_cast<float>(std::atanh(static_cast<double>(outputsA[k])));
  }
  vin_BiasedTanhLayer tanh;
  tanh.init(rAreaA, bias);
  net.addLayer(tanh);
  return net;
}

#endif  // VISION_ZENDRIK_LEGACY_VIN_TEST_NETS_H_
