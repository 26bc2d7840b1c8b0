// An exponential low-pass filter of one value: each output moves from the
// previous output towards the input by the fraction alpha.
#ifndef RESEARCH_STELBRIN_API_LOW_PASS_FILTER_H_
#define RESEARCH_STELBRIN_API_LOW_PASS_FILTER_H_

namespace research {
namespace stelbrin {

class LowPassFilter {
 public:
  // An alpha outside [0, 1] is ignored, here and in SetAlpha; the filter
  // then keeps 0 (at construction) or its previous alpha.
  explicit LowPassFilter(float alpha);

  void SetAlpha(float alpha);

  // The first value passes unchanged; every later one gives
  // previous * (1 - alpha) + value * alpha.
  float Apply(float value);
  float ApplyWithAlpha(float value, float alpha);

  bool HasLastRawValue() const { return initialized_; }
  float LastRawValue() const { return raw_value_; }
  float LastValue() const { return stored_value_; }

 private:
  float raw_value_ = 0;
  float alpha_ = 0;
  float stored_value_ = 0;
  bool initialized_ = false;
};

}  // namespace stelbrin
}  // namespace research

#endif  // RESEARCH_STELBRIN_API_LOW_PASS_FILTER_H_
