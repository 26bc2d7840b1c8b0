// The part of Accelerate's vImage that the kit calls: scaling, quarter-turn
// rotation and reflections of 8-bit planar and 4-channel interleaved images,
// and two conversions of 4-channel pixels. Names, argument orders, flags and
// error codes are vImage's; the pixel work runs in plain loops, and on
// libyuv for the conversion to 3-byte pixels.
//
// Every function checks its arguments before it touches a pixel and returns
// kvImageNoError (0) or a negative error code; on error nothing is written.
// Buffers may not overlap. A buffer's rows must hold its width in pixels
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

// An image in memory: `height` rows of `width` pixels, rows `rowBytes` apart.
struct vImage_Buffer {
  void* data;
  vImagePixelCount height;
  vImagePixelCount width;
  size_t rowBytes;
};

enum : vImage_Flags {
  kvImageNoFlags = 0,
  // Where a resampling kernel reaches past the border, use the edge pixel.
  kvImageEdgeExtend = 8,
};

enum : vImage_Error {
  kvImageNoError = 0,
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

#endif  // PLATFORM_ACCELERATE_VIMAGE_H_
