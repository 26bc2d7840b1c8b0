// The piecewise-linear logistic of the legacy library: 1 / (1 + e^-x)
// approximated by 40 linear segments of width 1/2 over [-10, 10), chosen by
// one rounding, with the constant tails 0.00001 and 0.99999 outside. The cue
// similarities (evc_fastFermi) and the network nodes use this one function;
// its values are fixed to the bit (even segments in float, odd segments in
// double rounded to float).
#ifndef VISION_ZENDRIK_LEGACY_ENN_FAST_FERMI_H_
#define VISION_ZENDRIK_LEGACY_ENN_FAST_FERMI_H_

// NaN gives NaN.
float enn_fastFermi(float xA);

#endif  // VISION_ZENDRIK_LEGACY_ENN_FAST_FERMI_H_
