// The forward 8x8 DCT of the baseline JPEG encoder, in fixed point with
// 16-bit intermediates.
//
// A block is 64 shorts in row-major order (index 8y + x) holding level-shifted
// samples (-128..127); the transform overwrites it with coefficients in
// natural order (index 8v + u), each 16 times the JPEG standard's F(u, v) up to
// rounding: a flat block of value s gives DC 128 s. `SimpleFdctC` and
// `SimpleFdctSSE2` give identical results for every such block.
#ifndef UTIL_JPEG_FDCT_H_
#define UTIL_JPEG_FDCT_H_

// Transforms one block in place.
void SimpleFdctC(short* block);
void SimpleFdctSSE2(short* block);

// The default DCT of the encoder: SimpleFdctC.
void (*SimpleGetFdct())(short*);

#endif  // UTIL_JPEG_FDCT_H_
