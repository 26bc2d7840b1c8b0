// A self-contained baseline JPEG encoder (sequential, 8-bit, Huffman) that
// needs no codec library: interleaved RGB or BGRA (4:2:0 or 4:4:4), gray, and
// planar or semi-planar YUV 4:2:0 into a complete JFIF file in memory.
//
// Every entry point returns the file's length and hands the file back through
// `out` as a buffer the caller frees with delete[]; 0 (with `*out` untouched
// or null) on failure. Quality 1..100 scales the standard quantisation tables
// (50 uses them as they are, 100 gives all ones, below 1 acts as 1).
//
// The compression method chooses the coding:
//   0  standard Huffman tables
//   1  image-specific (optimal) tables, coded from stored run-levels
//   2  optimal tables, a second full pass (same file as 1)
//   3  adaptive quantisation, standard tables
//   4  adaptive quantisation and optimal tables, coefficients kept
//   5  adaptive quantisation and optimal tables (same file as 4)
// Adaptive quantisation retunes each quantiser from a histogram of the
// image's coefficients before the tables are written.
//
// Widths and heights above 65535 and APP1 payloads above 65533 bytes do not
// fit the file's 16-bit fields and are refused.
#ifndef UTIL_JPEG_SIMPLE_JPEG_ENCODER_H_
#define UTIL_JPEG_SIMPLE_JPEG_ENCODER_H_

#include <string>

struct SimpleJpegEncodeParam {
  SimpleJpegEncodeParam() { Init(); }
  explicit SimpleJpegEncodeParam(int q) : quality(q) { Init(); }
  // Resets the bias and the two adjustment limits to their defaults.
  void Init() {
    ac_bias = 120;
    luma_limit = 12;
    chroma_limit = 1;
  }

  int quality = 85;
  // 0 standard tables, 1 optimal tables in one pass, 2 in two passes.
  unsigned char huffman_mode = 1;
  bool adaptive_quantization = false;
  bool yuv444 = false;  // no chroma subsampling
  // Rounding of AC coefficients, in 1/256 of a quantisation step (0..255).
  int ac_bias = 120;
  // Largest upward change of a luminance / chrominance quantiser in adaptive
  // quantisation (at most 12; downward changes reach -12).
  int luma_limit = 12;
  int chroma_limit = 1;
  // Written as an APP1 segment when not empty.
  std::string app1;
};

// RGB, 3 bytes per pixel, rows `stride` bytes apart (at least 3 width).
int SimpleJpegEncode(const unsigned char* rgb, int width, int height,
                     int stride, unsigned char** out, int quality, int method,
                     bool use_444);
// BGRA, 4 bytes per pixel (stride at least 4 width); alpha is ignored.
int SimpleJpegEncodeBGRA(const unsigned char* bgra, int width, int height,
                         int stride, unsigned char** out, int quality,
                         int method, bool use_444);
// 8-bit gray (stride at least width).
int SimpleJpegEncodeGray(const unsigned char* gray, int width, int height,
                         int stride, unsigned char** out, int quality,
                         int method);
// Planar 4:2:0: chroma planes of ceil(width/2) x ceil(height/2) samples with
// rows `uv_stride` bytes apart.
int SimpleJpegEncodeYUV420(const unsigned char* y, int y_stride,
                           const unsigned char* u, const unsigned char* v,
                           int uv_stride, int width, int height,
                           unsigned char** out, int quality, int method);
// Semi-planar 4:2:0: one chroma plane of ceil(height/2) rows of
// ceil(width/2) V, U pairs.
int SimpleJpegEncodeYUV420SP(const unsigned char* y, int y_stride,
                             const unsigned char* vu, int vu_stride, int width,
                             int height, unsigned char** out, int quality,
                             int method);
// RGB with every choice of `param`; replaces `*out` with the file. False on
// failure.
bool SimpleJpegEncode(const unsigned char* rgb, int width, int height,
                      int stride, const SimpleJpegEncodeParam& param,
                      std::string* out);

// Replaces the forward DCT of all encodes that follow. The first encoder of
// the process installs the default (SimpleGetFdct()), replacing a DCT set
// before it.
void SimpleJpegSetFDCT(void (*fdct)(short*));

#endif  // UTIL_JPEG_SIMPLE_JPEG_ENCODER_H_
