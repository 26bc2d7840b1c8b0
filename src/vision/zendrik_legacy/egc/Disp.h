// Displacement estimation between two Gabor jets, and the phase arithmetic
// the Gabor cue module shares.
//
// Moving an image point by a displacement D turns the phase of the response
// of kernel j by q_j . D, where q_j = (k_j.x, -k_j.y) is the kernel's wave
// vector in image coordinates (wave vectors count y upward, image rows
// downward). egc_disp and egc_focusDisp invert this: from the magnitudes and
// phases of two jets of one kernel set they fit D by weighted least squares
// (weights a1 x a2) to the phase differences, level by level from the lowest
// frequencies (the end of a sorted kernel range) to the highest, unwrapping
// each level's phase differences around the estimate of the coarser ones;
// so the estimate follows displacements beyond the wavelengths of the
// finest kernels. D carries jet 2 onto jet 1: p1 - p2 ~ q . D.
//
// Phases are 16-bit angles, 65536 steps a turn. All arithmetic is in float
// as the comments say; nothing is allocated and nothing is checked: the
// arrays must hold the kernels of the range.
#ifndef VISION_ZENDRIK_LEGACY_EGC_DISP_H_
#define VISION_ZENDRIK_LEGACY_EGC_DISP_H_

#include "vision/zendrik_legacy/ebs/Complex.h"
#include "vision/zendrik_legacy/ets/Float2DVec.h"

// Phase steps a radian (65536 / 2 pi) and radians a phase step.
constexpr double egc_RADIAN_TO_PHASE = 10430.378350470453;
constexpr double egc_PHASE_TO_RADIAN = 9.5873799242852573e-05;

// round(radiansA x 65536 / 2 pi), ties to even, modulo 65536 (the product
// in double; a value that is not a number gives 0).
uint16 egc_phaseSteps(double radiansA);

// Moves the responses of kernels [firstA, endA) by dA: each phase turns by
// egc_phaseSteps(k.x d.x - k.y d.y), the term formed in float.
void egc_shiftPhases(ebs_AbsPhase* jetA, const ets_Float2DVec* kArrA, int32 firstA, int32 endA,
                     const ets_Float2DVec& dA);

// The estimate over kernels 0 .. nA - 1 into vecA; returns the similarity
// S = sum of a1 a2 (1 - d^2 / 2) over the phase differences d left after
// the displacement (about the sum of a1 a2 cos d). Fewer than two kernels
// give (0, 0) and 0. kLengthArrA (the kernels' |k|) marks the levels.
float egc_disp(const ebs_AbsPhase* jet1A, const ebs_AbsPhase* jet2A, const ets_Float2DVec* kArrA,
               const float* kLengthArrA, int32 nA, ets_Float2DVec& vecA);
// The same over kernels firstA .. firstA + nA - 1, with S divided by the
// product of the two jets' magnitude norms over the range (0 when either
// jet has only zero magnitudes there).
float egc_focusDisp(const ebs_AbsPhase* jet1A, const ebs_AbsPhase* jet2A,
                    const ets_Float2DVec* kArrA, const float* kLengthArrA, int32 firstA, int32 nA,
                    ets_Float2DVec& vecA);

#endif  // VISION_ZENDRIK_LEGACY_EGC_DISP_H_
