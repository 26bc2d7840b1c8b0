// Block fetchers of the baseline JPEG encoder: they read one MCU of RGB or
// BGRA pixels and write level-shifted luma and chroma samples (-128..127)
// straight into the encoder's blocks.
//
// RGB is R, G, B per pixel; BGRA is B, G, R, A, alpha ignored. With chroma
// subsampling an MCU is 16x16 pixels and gives six blocks (luma top-left,
// top-right, bottom-left, bottom-right, then Cb and Cr averaged over 2x2
// pixels); without, an MCU is 8x8 pixels and gives luma, Cb and Cr blocks.
#ifndef UTIL_JPEG_RGB_CONVERTER_H_
#define UTIL_JPEG_RGB_CONVERTER_H_

namespace jpeg {

class RGBConverter {
 public:
  // (first pixel, row stride in bytes, output blocks).
  using BlockFunction = void (*)(const unsigned char* src, int src_stride,
                                 short* blocks);

  static BlockFunction SelectBlockFunction(bool subsample, bool bgra);

  static void Get16x16BlockRGB(const unsigned char* src, int src_stride,
                               short* blocks);
  static void Get16x16BlockBGRA(const unsigned char* src, int src_stride,
                                short* blocks);
  static void Get8x8BlockRGB(const unsigned char* src, int src_stride,
                             short* blocks);
  static void Get8x8BlockBGRA(const unsigned char* src, int src_stride,
                              short* blocks);
};

}  // namespace jpeg

#endif  // UTIL_JPEG_RGB_CONVERTER_H_
