// Conversion of raw camera and frame buffers (RGB, RGBA and six YUV layouts)
// to 8-bit RGB or RGBA images, cropping on the way, and of RGB images to and
// from floating-point CIE L*u*v*.
//
// A raw buffer is described by `Options`: its layout (`format`), its width
// and height, and an inclusive crop rectangle. Its rows and planes follow
// each other with no padding, as the table in ColorFormat says. The caller
// allocates the output image with the crop's size; nothing here allocates.
#ifndef VISION_IMAGE_CONVERSION_H_
#define VISION_IMAGE_CONVERSION_H_

#include "image/wimage/wimage.h"

namespace vision {
namespace image {

class Conversion {
 public:
  // Raw layouts, W x H pixels.
  enum ColorFormat {
    kRGBA8888 = 1,  // R, G, B, A per pixel; rows of 4W bytes
    kRGB888 = 2,    // R, G, B per pixel; rows of 3W bytes
    // Y plane (rows of W), then H/2 rows of W bytes of V, U pairs, one pair
    // per 2x2 block.
    kYUVNV21 = 17,
    // Y plane, then a U plane and a V plane of H/2 rows of W/2 bytes.
    kYUV420Planar = 19,
    kYUV420SemiPlanar = 21,  // as kYUVNV21 with U before V in each pair
    kYCbYCr = 25,            // Y0, Cb, Y1, Cr per pixel pair; rows of 2W bytes
    kYUV444Planar = 275,     // Y, U and V planes of W x H bytes
    kYUV420PackedSemiPlanar = 0x7F000100,  // as kYUV420SemiPlanar
  };

  struct Options {
    int format = 0;  // a ColorFormat
    int width = 0;   // pixels per row of the raw buffer
    int height = 0;  // rows of the raw buffer
    int left = 0;    // first and last column of the crop, inclusive
    int right = 0;
    int top = 0;     // first and last row of the crop, inclusive
    int bottom = 0;
  };

  // Converts the crop of `raw` to RGB (or RGBA, with alpha from kRGBA8888
  // input and 255 otherwise). YUV is BT.601 studio range in integers.
  // Returns false, writing nothing, when a pointer is null, the format is
  // unknown, the crop is empty or not inside the buffer, the image is not
  // the crop's size, or `left` is odd for a YUV layout; for the subsampled
  // layouts the crop must also lie within the chroma planes (for an odd
  // width or height the last column or row has none).
  static bool RawImageToRGB(const unsigned char* raw, const Options& options,
                            WImageC<unsigned char, 3>* image);
  static bool RawImageToRGBA(const unsigned char* raw, const Options& options,
                             WImageC<unsigned char, 4>* image);

  // RGB (0..255) to L*u*v* floats and back; both images must have the same
  // size (a fatal check).
  static void RGBToLuv(const WImageC<unsigned char, 3>& rgb_image,
                       WImageC<float, 3>* luv_image);
  static void LuvToRGB(const WImageC<float, 3>& luv_image,
                       WImageC<unsigned char, 3>* rgb_image);
};

}  // namespace image
}  // namespace vision

#endif  // VISION_IMAGE_CONVERSION_H_
