#include "vision/zendrik_legacy/enn/FastFermi.h"

#include <cmath>

namespace {

// Segment k (k = -20 .. 19) starts at k / 2 with the value kKnots[k + 20]
// and rises with kSlopes[k + 20].
constexpr float kKnots[40] = {
    4.53979e-05f, 7.48462e-05f, 0.000123395f, 0.000203427f, 0.00033535f, 0.000552779f,
    0.000911051f, 0.00150118f,  0.00247262f,  0.00407014f,  0.00669285f, 0.0109869f,
    0.0179862f,   0.0293122f,   0.0474259f,   0.0758582f,   0.119203f,   0.182426f,
    0.268941f,    0.377541f,    0.5f,         0.622459f,    0.731059f,   0.817575f,
    0.880797f,    0.924142f,    0.952574f,    0.970688f,    0.982014f,   0.989013f,
    0.993307f,    0.99593f,     0.997527f,    0.998499f,    0.999089f,   0.999447f,
    0.999665f,    0.999797f,    0.999877f,    0.999925f};
constexpr float kSlopes[40] = {
    5.88967e-05f, 9.70967e-05f, 0.000160065f, 0.000263846f, 0.000434857f, 0.000716545f,
    0.00118026f,  0.00194288f,  0.00319503f,  0.00524543f,  0.00858818f,  0.0139985f,
    0.022652f,    0.0362273f,   0.0568646f,   0.0866895f,   0.126445f,    0.173032f,
    0.217198f,    0.244919f,    0.244919f,    0.217198f,    0.173032f,    0.126445f,
    0.0866895f,   0.0568646f,   0.0362272f,   0.022652f,    0.0139986f,   0.00858819f,
    0.00524533f,  0.00319505f,  0.00194287f,  0.00118029f,  0.000716567f, 0.000434875f,
    0.00026381f,  0.000160098f, 9.70364e-05f, 5.88894e-05f};

}  // namespace

float enn_fastFermi(float xA) {
  if (std::isnan(xA)) return xA;
  // Rounded in float, ties to even; compared as a float so that no value,
  // however large, is converted to an integer outside the table.
  float rounded = std::nearbyint((xA + xA) + -0.49999f);
  if (rounded < -20.0f || rounded > 19.0f) return xA < 0.0f ? 0.00001f : 0.99999f;
  int k = static_cast<int>(rounded);
  float knot = kKnots[k + 20];
  float slope = kSlopes[k + 20];
  if (k % 2 == 0) return knot + (xA - static_cast<float>(k) * 0.5f) * slope;
  return static_cast<float>(static_cast<double>(knot) +
                            (static_cast<double>(xA) - k / 2.0) * static_cast<double>(slope));
}
