// The kit's compiled image pipelines, generated at build time.
//
// Each pipeline `name` is a C function taking `halide_buffer_t` descriptors of
// unsigned 8-bit samples (and scalars) and returning 0, or a negative Halide
// runtime error code after a failed check with nothing written. `name_argv`
// takes the same arguments as an array of pointers (the buffer descriptors
// themselves, pointers to the scalars) and `name_metadata` describes them.
//
//   Flip:     gray_flip_halide(src_y, flip_vertical, dst_y)
//             rgb_flip_halide(src_rgb, flip_vertical, dst_rgb)
//             yuv_flip_halide(src_y, src_uv, flip_vertical, dst_y, dst_uv)
//   Rotate:   gray_rotate_halide(src_y, rotation_angle, dst_y)
//             rgb_rotate_halide(src_rgb, rotation_angle, dst_rgb)
//             yuv_rotate_halide(src_y, src_uv, rotation_angle, dst_y, dst_uv)
//             90, 180 and 270 degrees turn counter-clockwise; other angles copy.
//   Resize:   gray_resize_halide(src_y, scale_x, scale_y, dst_y)
//             rgb_resize_halide(src_rgb, scale_x, scale_y, dst_rgb)
//             yuv_resize_halide(src_y, src_uv, scale_x, scale_y, dst_y, dst_uv)
//             scales are source pixels per destination pixel, in [0, 1024].
//   Convert:  rgb_gray_halide(rgb, convert)
//             rgb_rgb_halide(src_rgb, dst_rgb)
//             rgb_yuv_halide(rgb, dst_y, dst_uv)
//             yuv_rgb_halide(src_y, src_uv, halve, rgb)
//
// Gray planes have pixel stride 1; RGB images are interleaved; chroma planes
// are 4:2:0 with V in channel 0 and U in channel 1, interleaved or planar.

#ifndef IMAGE_PIPELINES_IMAGE_PIPELINES_H_
#define IMAGE_PIPELINES_IMAGE_PIPELINES_H_

#include "HalideRuntime.h"
#include "gray_flip_halide.h"
#include "gray_resize_halide.h"
#include "gray_rotate_halide.h"
#include "rgb_flip_halide.h"
#include "rgb_gray_halide.h"
#include "rgb_resize_halide.h"
#include "rgb_rgb_halide.h"
#include "rgb_rotate_halide.h"
#include "rgb_yuv_halide.h"
#include "yuv_flip_halide.h"
#include "yuv_resize_halide.h"
#include "yuv_rgb_halide.h"
#include "yuv_rotate_halide.h"

namespace ombrel_vision {
namespace image {
namespace internal {

// Defined beside the kit's Halide error handler (error_reporting.cc), which
// makes refused calls return their code instead of aborting. The reference
// below, in every object file that includes this header, links that handler
// into every program that calls a pipeline, however the static libraries are
// linked.
extern const bool kReturningErrorHandler;
[[gnu::used]] static const bool* const kReturningErrorHandlerLink = &kReturningErrorHandler;

}  // namespace internal
}  // namespace image
}  // namespace ombrel_vision

#endif  // IMAGE_PIPELINES_IMAGE_PIPELINES_H_
