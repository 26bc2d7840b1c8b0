// The building blocks of the Jpv image codec and of the pre-cues' graph byte
// form: an 8-point integer DCT and its 8x8 form, a byte Huffman coder, a byte
// run-length coder, and a byte-planar coding of 32-bit integers and of floats
// rounded to integers. All are stateless and reentrant.
//
// Coded streams hold their lengths and checksums as 32-bit little-endian
// values whatever the host. They are outside input: the decoders check every
// access and every length before they trust it, and fail with ert_Error.
//
// Huffman stream: the length L of the data (int32); for L > 0 the number of
// distinct byte values n - 1; then either the one value (n = 1, the stream
// ends there) or the code tree as 2n - 2 table entries (the two children of
// internal node r at 2r and 2r + 1, the root being r = 0; a leaf entry holds
// its byte, an internal one the child's number), one leaf flag bit per entry,
// the code bits of the data (least significant bit first) and the checksum,
// the 32-bit sum of the data bytes.
//
// Run-length stream: L (int32), the escape byte E, tokens and the checksum.
// A token is a byte other than E standing for itself, or E, k, b standing for
// k + 1 copies of b.
#ifndef VISION_ZENDRIK_LEGACY_VPI_CODEC_H_
#define VISION_ZENDRIK_LEGACY_VPI_CODEC_H_

#include "vision/zendrik_legacy/ebs/ByteArr.h"

// The unnormalised 8-point DCT-II with cosines scaled by 256, and its inverse
// (x = vpi_dct8bwd(vpi_dct8fwd(x)) up to rounding); input and output are
// distinct arrays of 8 values.
void vpi_dct8fwd(const int32* inA, int32* outA);
void vpi_dct8bwd(const int32* inA, int32* outA);
// The same on 8x8 blocks: the forward transform of a row-major block holds
// at index 8u + v the coefficient of horizontal frequency u and vertical
// frequency v; the inverse takes that layout back to a row-major block.
void vpi_dct8x8fwd(const int32* inA, int32* outA);
void vpi_dct8x8bwd(const int32* inA, int32* outA);

// The Huffman stream of the data, and the data of a Huffman stream. Decoding
// refuses a stream that is cut ("parse error"), whose checksum is missing or
// wrong ("checksum error"), whose header is malformed or whose length L it
// cannot produce ("invalid header"; a one-value stream may claim at most
// vpi_MAX_SINGLE_SYMBOL_LENGTH bytes).
void vpi_huffmanEncode(const ebs_ByteArr& inA, ebs_ByteArr& outA);
void vpi_huffmanDecode(const ebs_ByteArr& inA, ebs_ByteArr& outA);
ebs_ByteArr vpi_huffmanEncode(const ebs_ByteArr& inA);
ebs_ByteArr vpi_huffmanDecode(const ebs_ByteArr& inA);

// The longest data a six-byte one-value Huffman stream may stand for.
constexpr int32 vpi_MAX_SINGLE_SYMBOL_LENGTH = 1 << 24;

// The run-length stream of the data (the escape is the least frequent byte
// value, the smallest on ties), and the data of such a stream. Decoding
// refuses malformed or cut streams ("decoding error (input maybe corrupt)")
// and wrong checksums ("checksum error").
void vpi_rlEncode(const ebs_ByteArr& inA, ebs_ByteArr& outA);
void vpi_rlDecode(const ebs_ByteArr& inA, ebs_ByteArr& outA);
ebs_ByteArr vpi_rlEncode(const ebs_ByteArr& inA);
ebs_ByteArr vpi_rlDecode(const ebs_ByteArr& inA);

// Byte j of valueA + 0x80808080 (j = 0 least significant) at dstA[j stride]:
// small magnitudes give bytes near 0x80. Decoding is the inverse.
void vpi_int32Encode(int32 valueA, uint8* dstA, int32 strideA);
int32 vpi_int32Decode(const uint8* srcA, int32 strideA);
// The float rounded to the nearest int32 (ties to even; beyond the range the
// nearest end, not-a-number 0), coded as above; decoding gives that integer
// as a float.
void vpi_floatEncode(float valueA, uint8* dstA, int32 strideA);
float vpi_floatDecode(const uint8* srcA, int32 strideA);

#endif  // VISION_ZENDRIK_LEGACY_VPI_CODEC_H_
