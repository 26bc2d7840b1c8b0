// The part of Accelerate's vImage that the kit calls: buffer allocation;
// scaling, quarter-turn rotation and reflections of 8-bit planar and
// 4-channel interleaved images; the affine warp of 8-bit planes; conversions
// of 4-channel pixels, between interleaved RGB and planes, and from 8-bit to
// float planes. Names, argument orders, flags and error codes are vImage's;
// the pixel work runs in plain loops, and on libyuv for the conversion to
// 3-byte pixels.
//
// Every function checks its arguments before it touches a pixel and returns
// kvImageNoError (0) or a negative error code; on error nothing is written.
// Buffers may not overlap: a destination whose bytes (from its first pixel
// to its last) meet those of its source is refused with
// kvImageInvalidParameter. A buffer's rows must hold its width in pixels
// (rowBytes at least width times the pixel size), and its width and height
// must be positive and fit in an int.
#ifndef PLATFORM_ACCELERATE_VIMAGE_H_
#define PLATFORM_ACCELERATE_VIMAGE_H_

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

typedef unsigned long vImagePixelCount;
typedef ssize_t vImage_Error;
typedef uint32_t vImage_Flags;
typedef uint8_t Pixel_8;
typedef uint8_t Pixel_8888[4];
typedef float Pixel_F;

// An image in memory: `height` rows of `width` pixels, rows `rowBytes` apart.
struct vImage_Buffer {
  void* data;
  vImagePixelCount height;
  vImagePixelCount width;
  size_t rowBytes;
};

// A map of positions (X, Y) to (a X + c Y + tx, b X + d Y + ty).
struct vImage_AffineTransform {
  float a, b, c, d;
  float tx, ty;
};

enum : vImage_Flags {
  kvImageNoFlags = 0,
  // Where a resampling kernel reaches past the border, use the background
  // colour.
  kvImageBackgroundColorFill = 4,
  // Where a resampling kernel reaches past the border, use the edge pixel.
  kvImageEdgeExtend = 8,
  // Report the size of the scratch memory the call needs; do no work.
  kvImageGetTempBufferSize = 128,
};

enum : vImage_Error {
  kvImageNoError = 0,
  kvImageInvalidEdgeStyle = -21768,
  kvImageMemoryAllocationError = -21771,
  kvImageNullPointerArgument = -21772,
  kvImageInvalidParameter = -21773,
  kvImageBufferSizeMismatch = -21774,
  kvImageUnknownFlagsBit = -21775,
};

// Resample the whole of `src` to the size of `dest` (bilinear; every channel
// alike). Here the kernel always takes the edge pixel beyond the border, so
// kvImageEdgeExtend changes nothing. `tempBuffer` is not used: pass null.
vImage_Error vImageScale_Planar8(const vImage_Buffer* src, const vImage_Buffer* dest,
                                 void* tempBuffer, vImage_Flags flags);
vImage_Error vImageScale_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest,
                                  void* tempBuffer, vImage_Flags flags);

// Rotate `src` counter-clockwise by `rotationConstant` quarter turns (0 to
// 3) into `dest`, which must have the rotated size. The background colour is
// never needed: quarter turns cover the destination exactly.
vImage_Error vImageRotate90_Planar8(const vImage_Buffer* src, const vImage_Buffer* dest,
                                    uint8_t rotationConstant, Pixel_8 backColor,
                                    vImage_Flags flags);
vImage_Error vImageRotate90_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest,
                                     uint8_t rotationConstant, const Pixel_8888 backColor,
                                     vImage_Flags flags);

// Mirror left to right (horizontal) or top to bottom (vertical) into a
// destination of the same size.
vImage_Error vImageHorizontalReflect_Planar8(const vImage_Buffer* src,
                                             const vImage_Buffer* dest, vImage_Flags flags);
vImage_Error vImageHorizontalReflect_ARGB8888(const vImage_Buffer* src,
                                              const vImage_Buffer* dest, vImage_Flags flags);
vImage_Error vImageVerticalReflect_Planar8(const vImage_Buffer* src,
                                           const vImage_Buffer* dest, vImage_Flags flags);
vImage_Error vImageVerticalReflect_ARGB8888(const vImage_Buffer* src,
                                            const vImage_Buffer* dest, vImage_Flags flags);

// Copies the first three bytes of every 4-byte pixel into 3-byte pixels of a
// destination of the same size.
vImage_Error vImageConvert_RGBA8888toRGB888(const vImage_Buffer* rgbaSrc,
                                            const vImage_Buffer* rgbDest, vImage_Flags flags);

// Each destination byte is (sum over i of matrix[i] * (c[i] + pre_bias[i]) +
// post_bias) / divisor, the division truncating toward zero, clamped to 0 to
// 255, where c[0] to c[3] are the source pixel's bytes in memory order.
// `divisor` must not be 0; null biases count as zero.
vImage_Error vImageMatrixMultiply_ARGB8888ToPlanar8(const vImage_Buffer* src,
                                                    const vImage_Buffer* dest,
                                                    const int16_t matrix[4], int32_t divisor,
                                                    const int16_t pre_bias[4], int32_t post_bias,
                                                    vImage_Flags flags);

// Allocates `buf->data` with malloc (release it with free) for `height` rows
// of `width` pixels of `pixelBits` bits, rows padded to 16 bytes, and fills
// the four fields. Only kvImageNoFlags is accepted. On error `*buf` is left
// as it was.
vImage_Error vImageBuffer_Init(vImage_Buffer* buf, vImagePixelCount height,
                               vImagePixelCount width, uint32_t pixelBits, vImage_Flags flags);

// Splits 3-byte pixels into three 8-bit planes of the same size.
vImage_Error vImageConvert_RGB888toPlanar8(const vImage_Buffer* rgbSrc,
                                           const vImage_Buffer* redDest,
                                           const vImage_Buffer* greenDest,
                                           const vImage_Buffer* blueDest, vImage_Flags flags);

// Resamples `src` into `dest` through `transform`, which maps positions of
// `src` to positions of `dest`; positions are measured from the lower-left
// corner of each image, y up, and pixel centres lie at half-integers.
// Sampling is bilinear. Exactly one of kvImageEdgeExtend (samples beyond the
// border repeat the edge pixel) and kvImageBackgroundColorFill (they are
// `backColor`) must be set, else kvImageInvalidEdgeStyle; a transform that is
// not invertible or not finite is kvImageInvalidParameter. No scratch memory
// is needed: with kvImageGetTempBufferSize the call returns 0, and
// `tempBuffer` may be null.
vImage_Error vImageAffineWarp_Planar8(const vImage_Buffer* src, const vImage_Buffer* dest,
                                      void* tempBuffer, const vImage_AffineTransform* transform,
                                      Pixel_8 backColor, vImage_Flags flags);

// Maps each byte p of `src` to the float minFloat + p * (maxFloat - minFloat)
// / 255 in `dest`, of the same size.
vImage_Error vImageConvert_Planar8toPlanarF(const vImage_Buffer* src, const vImage_Buffer* dest,
                                            Pixel_F maxFloat, Pixel_F minFloat,
                                            vImage_Flags flags);

// Interleaves three float planes into pixels of three floats.
vImage_Error vImageConvert_PlanarFtoRGBFFF(const vImage_Buffer* planarRed,
                                           const vImage_Buffer* planarGreen,
                                           const vImage_Buffer* planarBlue,
                                           const vImage_Buffer* rgbDest, vImage_Flags flags);

#endif  // PLATFORM_ACCELERATE_VIMAGE_H_
