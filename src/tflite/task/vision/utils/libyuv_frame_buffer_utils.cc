/*
 * Implements the libyuv backend by taking images apart into 8-bit planes and putting them back
 * together. ReadPlanes exposes a window of the source as planes, which are views into the buffer
 * or copies owned by the PlaneSet. TargetPlanes supplies matching planes for the output,
 * TransformPlanes runs a per-plane operation from each source plane into its target, and
 * WritePlanes interleaves or copies the targets into the output's layout. A PlaneSet must outlive
 * every Plane8 taken from it, because scratch planes live in its storage. Packed RGB into packed
 * RGB bypasses the planes for rotation and flips. Convert works on whole buffers through libyuv's
 * colour conversions.
 */
#include "tflite/task/vision/utils/libyuv_frame_buffer_utils.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "absl/strings/str_format.h"
#include "libyuv/convert.h"
#include "libyuv/convert_argb.h"
#include "libyuv/convert_from_argb.h"
#include "libyuv/planar_functions.h"
#include "libyuv/rotate.h"
#include "libyuv/scale.h"
#include "tflite/task/vision/utils/frame_buffer_common_utils.h"
#include "util/task/status_macros.h"

namespace tflite {
namespace task {
namespace vision {
namespace {

using Dimension = FrameBuffer::Dimension;
using Format = FrameBuffer::Format;

// One 8-bit plane. Planes of a source are only read.
struct Plane8 {
  // Points into a frame buffer's memory or into a PlaneSet's storage; writable only when it
  // belongs to an output.
  uint8_t* data;
  // Bytes from one row to the next; for planes from Allocate it equals the width.
  int stride;
  // Width and height in samples of this plane, so chroma planes carry the halved size.
  int width;
  int height;
};

// An image as separate 8-bit planes: one per channel, in memory order, for
// kGRAY, kRGB and kRGBA; Y, U and V for the YUV formats. The planes point
// into a frame buffer or into `storage`.
struct PlaneSet {
  // Returns a tightly packed plane (stride equals width) owned by `storage`. Storage holds
  // unique_ptrs, so growing the vector moves no pixel memory and earlier Plane8 pointers stay
  // valid for the set's lifetime. The size is multiplied in size_t to avoid int overflow.
  Plane8 Allocate(int width, int height) {
    storage.emplace_back(new uint8_t[static_cast<size_t>(width) * height]);
    return {storage.back().get(), width, width, height};
  }

  // Index order is the contract between the helpers: channel i holds memory byte i of a packed
  // pixel, and for YUV it is 0 = Y, 1 = U, 2 = V.
  std::vector<Plane8> planes;
  std::vector<std::unique_ptr<uint8_t[]>> storage;
};

// Channels of the single-plane formats.
int Channels(Format format) {
  // Callers use this only after checking that the format is not YUV, so the default of 1 stands
  // for kGRAY.
  switch (format) {
    case Format::kRGBA: return 4;
    case Format::kRGB: return 3;
    default: return 1;
  }
}

// Frame buffers hold read-only plane pointers; an output buffer's memory is
// the caller's to write.
uint8_t* Writable(const uint8_t* pointer) { return const_cast<uint8_t*>(pointer); }

// Rounds odd sizes up so the last odd row and column still have chroma; for example, 5 x 3 gives 3
// x 2. The int64 addition keeps width INT_MAX from overflowing.
Dimension ChromaSize(Dimension dimension) {
  return {static_cast<int>((static_cast<int64_t>(dimension.width) + 1) / 2),
          static_cast<int>((static_cast<int64_t>(dimension.height) + 1) / 2)};
}

// libyuv functions return 0 on success; any other value becomes an InternalError naming the
// operation.
util::Status Check(int result, const char* operation) {
  if (result == 0) return util::OkStatus();
  return util::InternalError(absl::StrFormat("libyuv %s failed.", operation));
}

// libyuv calls an interleaved 4-byte pixel B, G, R, A in memory order.
void SplitChannels(const uint8_t* source, int stride, const PlaneSet& set) {
  // The number of planes in `set` decides 3 or 4 channels, and the size comes from plane 0. For
  // four channels, planes 2, 1 and 0 are passed as libyuv's R, G and B, which puts memory byte i
  // into plane i.
  const std::vector<Plane8>& p = set.planes;
  const int width = p[0].width, height = p[0].height;
  if (p.size() == 3) {
    libyuv::SplitRGBPlane(source, stride, p[0].data, p[0].stride, p[1].data, p[1].stride,
                          p[2].data, p[2].stride, width, height);
  } else {
    libyuv::SplitARGBPlane(source, stride, p[2].data, p[2].stride, p[1].data, p[1].stride,
                           p[0].data, p[0].stride, p[3].data, p[3].stride, width, height);
  }
}

// Interleaves the first `channels` planes of `set`; a fourth channel that
// the set lacks is 255.
void MergeChannels(const PlaneSet& set, int channels, uint8_t* destination, int stride) {
  // The same index-to-byte mapping as SplitChannels. With channels == 3 and a four-plane set,
  // plane 3 is ignored, which is how kRGBA into kRGB drops alpha. A null alpha pointer is how a
  // three-plane set gets alpha 255.
  const std::vector<Plane8>& p = set.planes;
  const int width = p[0].width, height = p[0].height;
  if (channels == 3) {
    libyuv::MergeRGBPlane(p[0].data, p[0].stride, p[1].data, p[1].stride, p[2].data,
                          p[2].stride, destination, stride, width, height);
  } else {
    const bool alpha = p.size() == 4;
    libyuv::MergeARGBPlane(p[2].data, p[2].stride, p[1].data, p[1].stride, p[0].data,
                           p[0].stride, alpha ? p[3].data : nullptr, alpha ? p[3].stride : 0,
                           destination, stride, width, height);
  }
}

// A plane that TargetPlanes made as a view into `destination` already holds the result, so copying
// it onto itself is skipped. The copy size comes from the source plane.
void CopyUnlessSame(const Plane8& source, uint8_t* destination, int stride) {
  if (source.data == destination) return;
  libyuv::CopyPlane(source.data, source.stride, destination, stride, source.width,
                    source.height);
}

// Chroma stored with any pixel stride, to and from separate U and V planes.
void ReadChroma(const uint8_t* u, const uint8_t* v, int row_stride, int pixel_stride,
                const Plane8& u_plane, const Plane8& v_plane) {
  // The two fast paths match interleaved pairs with V right after U (the NV12 order) and U right
  // after V (the NV21 order). Any other pixel stride falls back to one sample at a time, with
  // offsets computed in int64.
  const int width = u_plane.width, height = u_plane.height;
  if (pixel_stride == 2 && v == u + 1) {
    libyuv::SplitUVPlane(u, row_stride, u_plane.data, u_plane.stride, v_plane.data,
                         v_plane.stride, width, height);
  } else if (pixel_stride == 2 && u == v + 1) {
    libyuv::SplitUVPlane(v, row_stride, v_plane.data, v_plane.stride, u_plane.data,
                         u_plane.stride, width, height);
  } else {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const int64_t at = static_cast<int64_t>(y) * row_stride + static_cast<int64_t>(x) * pixel_stride;
        u_plane.data[y * u_plane.stride + x] = u[at];
        v_plane.data[y * v_plane.stride + x] = v[at];
      }
    }
  }
}

void WriteChroma(const Plane8& u_plane, const Plane8& v_plane, uint8_t* u, uint8_t* v,
                 int row_stride, int pixel_stride) {
  // The inverse of ReadChroma, with the same two interleaved fast paths and the same per-sample
  // fallback.
  const int width = u_plane.width, height = u_plane.height;
  if (pixel_stride == 2 && v == u + 1) {
    libyuv::MergeUVPlane(u_plane.data, u_plane.stride, v_plane.data, v_plane.stride, u,
                         row_stride, width, height);
  } else if (pixel_stride == 2 && u == v + 1) {
    libyuv::MergeUVPlane(v_plane.data, v_plane.stride, u_plane.data, u_plane.stride, v,
                         row_stride, width, height);
  } else {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const int64_t at = static_cast<int64_t>(y) * row_stride + static_cast<int64_t>(x) * pixel_stride;
        u[at] = u_plane.data[y * u_plane.stride + x];
        v[at] = v_plane.data[y * v_plane.stride + x];
      }
    }
  }
}

// The planes of the window of `window` size at (x0, y0) of `buffer`: views
// where the buffer keeps a plane apart, copies where it interleaves. The
// chroma window starts at (x0 / 2, y0 / 2).
util::StatusOr<PlaneSet> ReadPlanes(const FrameBuffer& buffer, int x0, int y0,
                                    Dimension window) {
  // For example, a 4 x 2 window at (3, 5) of a YUV buffer takes chroma from (1, 2), sized
  // ChromaSize(4 x 2) = 2 x 1. An odd x0 or y0 therefore starts at the chroma sample that covers
  // it.
  PlaneSet set;
  if (!IsYuvFormat(buffer.format())) {
    const FrameBuffer::Plane plane = buffer.plane(0);
    const int channels = Channels(buffer.format());
    const int stride = plane.stride.row_stride_bytes;
    const uint8_t* start =
        plane.buffer + static_cast<int64_t>(y0) * stride + static_cast<int64_t>(x0) * channels;
    if (channels == 1) {
      // Gray needs no copy: the view keeps the buffer's stride and is only read.
      set.planes.push_back({Writable(start), stride, window.width, window.height});
      return set;
    }
    for (int c = 0; c < channels; ++c) {
      set.planes.push_back(set.Allocate(window.width, window.height));
    }
    SplitChannels(start, stride, set);
    return set;
  }
  // A failure to get the YUV layout is returned unchanged, before any plane is set up.
  ASSIGN_OR_RETURN(const FrameBuffer::YuvData yuv,
                   FrameBuffer::GetYuvDataFromFrameBuffer(buffer));
  set.planes.push_back(
      {Writable(yuv.y_buffer + static_cast<int64_t>(y0) * yuv.y_row_stride + x0),
       yuv.y_row_stride, window.width, window.height});
  const Dimension chroma = ChromaSize(window);
  const int64_t offset = static_cast<int64_t>(y0 / 2) * yuv.uv_row_stride +
                         static_cast<int64_t>(x0 / 2) * yuv.uv_pixel_stride;
  // Pixel stride 1 means separate U and V planes (kYV12, kYV21), which can be viewed directly;
  // interleaved chroma is split into two owned planes.
  if (yuv.uv_pixel_stride == 1) {
    set.planes.push_back(
        {Writable(yuv.u_buffer + offset), yuv.uv_row_stride, chroma.width, chroma.height});
    set.planes.push_back(
        {Writable(yuv.v_buffer + offset), yuv.uv_row_stride, chroma.width, chroma.height});
    return set;
  }
  set.planes.push_back(set.Allocate(chroma.width, chroma.height));
  set.planes.push_back(set.Allocate(chroma.width, chroma.height));
  ReadChroma(yuv.u_buffer + offset, yuv.v_buffer + offset, yuv.uv_row_stride,
             yuv.uv_pixel_stride, set.planes[1], set.planes[2]);
  return set;
}

// Planes at `output`'s size laid out like a source of `source_format`:
// views into `output` where it keeps those planes apart, else new planes
// that WritePlanes then puts into `output`.
util::StatusOr<PlaneSet> TargetPlanes(Format source_format, FrameBuffer* output) {
  // The layout follows the source format, so the target plane count always matches the source's
  // and TransformPlanes can pair planes by index. For example, a kRGB source into a kRGBA output
  // gets three planes, and MergeChannels later adds alpha 255. Sizes come from the output, which
  // is why a rotation's targets are swapped.
  PlaneSet set;
  const Dimension dimension = output->dimension();
  if (!IsYuvFormat(source_format)) {
    const int channels = Channels(source_format);
    // A single-channel source writes straight into output plane 0, so WritePlanes' copy is skipped
    // later.
    if (channels == 1) {
      const FrameBuffer::Plane plane = output->plane(0);
      set.planes.push_back({Writable(plane.buffer), plane.stride.row_stride_bytes,
                            dimension.width, dimension.height});
      return set;
    }
    for (int c = 0; c < channels; ++c) {
      set.planes.push_back(set.Allocate(dimension.width, dimension.height));
    }
    return set;
  }
  // For a YUV source the planes follow the output's own YUV layout: views where it is planar,
  // scratch chroma where it interleaves.
  ASSIGN_OR_RETURN(const FrameBuffer::YuvData yuv,
                   FrameBuffer::GetYuvDataFromFrameBuffer(*output));
  set.planes.push_back(
      {Writable(yuv.y_buffer), yuv.y_row_stride, dimension.width, dimension.height});
  const Dimension chroma = ChromaSize(dimension);
  if (yuv.uv_pixel_stride == 1) {
    set.planes.push_back(
        {Writable(yuv.u_buffer), yuv.uv_row_stride, chroma.width, chroma.height});
    set.planes.push_back(
        {Writable(yuv.v_buffer), yuv.uv_row_stride, chroma.width, chroma.height});
    return set;
  }
  set.planes.push_back(set.Allocate(chroma.width, chroma.height));
  set.planes.push_back(set.Allocate(chroma.width, chroma.height));
  return set;
}

// Puts planes at `output`'s size into `output`'s layout; planes that are
// already views into it stay as they are.
util::Status WritePlanes(const PlaneSet& set, FrameBuffer* output) {
  // Dispatches on the output's format, not the source's, so interleaving follows the output's
  // channel count.
  if (!IsYuvFormat(output->format())) {
    const FrameBuffer::Plane plane = output->plane(0);
    const int channels = Channels(output->format());
    if (channels == 1) {
      CopyUnlessSame(set.planes[0], Writable(plane.buffer), plane.stride.row_stride_bytes);
    } else {
      MergeChannels(set, channels, Writable(plane.buffer), plane.stride.row_stride_bytes);
    }
    return util::OkStatus();
  }
  // Y and planar chroma are copied only when they are not already views into the output;
  // interleaved chroma is always merged from scratch planes.
  ASSIGN_OR_RETURN(const FrameBuffer::YuvData yuv,
                   FrameBuffer::GetYuvDataFromFrameBuffer(*output));
  CopyUnlessSame(set.planes[0], Writable(yuv.y_buffer), yuv.y_row_stride);
  if (yuv.uv_pixel_stride == 1) {
    CopyUnlessSame(set.planes[1], Writable(yuv.u_buffer), yuv.uv_row_stride);
    CopyUnlessSame(set.planes[2], Writable(yuv.v_buffer), yuv.uv_row_stride);
  } else {
    WriteChroma(set.planes[1], set.planes[2], Writable(yuv.u_buffer), Writable(yuv.v_buffer),
                yuv.uv_row_stride, yuv.uv_pixel_stride);
  }
  return util::OkStatus();
}

// Runs `op(source plane, target plane)` on every plane of the window of
// `buffer` and puts the result into `output`.
template <typename PlaneOperation>
util::Status TransformPlanes(const FrameBuffer& buffer, int x0, int y0, Dimension window,
                             FrameBuffer* output, PlaneOperation op) {
  // ReadPlanes runs before TargetPlanes, and both sets live until return, so every scratch plane
  // stays valid while `op` and WritePlanes run. A failing plane stops the loop before WritePlanes,
  // but target planes that are views into `output` may already hold partial results.
  ASSIGN_OR_RETURN(PlaneSet source, ReadPlanes(buffer, x0, y0, window));
  ASSIGN_OR_RETURN(PlaneSet target, TargetPlanes(buffer.format(), output));
  for (size_t i = 0; i < source.planes.size(); ++i) {
    RETURN_IF_ERROR(op(source.planes[i], target.planes[i]));
  }
  return WritePlanes(target, output);
}

// Both buffers packed RGB: turned and mirrored in place of the channel
// planes, which would cost six plane-sized copies.
bool BothRgb(const FrameBuffer& buffer, const FrameBuffer& output) {
  // True only when both sides are kRGB; kRGB into kRGBA still goes through the planes.
  return buffer.format() == Format::kRGB && output.format() == Format::kRGB;
}

// Three single bytes, so the struct has size 3 and alignment 1, and pointer arithmetic on a row
// steps one packed pixel at a time.
struct Rgb {
  uint8_t bytes[3];
};

// libyuv has no rotation of 3-byte pixels: turned pixel by pixel, in tiles
// that keep the rows read and written in cache.
void RotateRgb(const FrameBuffer& buffer, int angle_deg, FrameBuffer* output) {
  // Walks the output and fetches each pixel's source, so every output pixel is written exactly
  // once. For example, at 90 degrees with a 6 x 4 source, output (0, 0) takes source (5, 0), the
  // top-right pixel. Any angle other than 90 or 180 takes the 270 mapping.
  const int w = buffer.dimension().width, h = buffer.dimension().height;
  const Dimension out = output->dimension();
  const uint8_t* source = buffer.plane(0).buffer;
  const int64_t source_stride = buffer.plane(0).stride.row_stride_bytes;
  uint8_t* destination = Writable(output->plane(0).buffer);
  const int64_t destination_stride = output->plane(0).stride.row_stride_bytes;
  auto pixel = [&](int x, int y) {
    return reinterpret_cast<const Rgb*>(source + y * source_stride)[x];
  };
  // Each 32 x 32 tile of the output is finished before the next, so the source columns it reads
  // stay in cache.
  constexpr int kTile = 32;
  for (int ty = 0; ty < out.height; ty += kTile) {
    for (int tx = 0; tx < out.width; tx += kTile) {
      for (int y = ty; y < std::min(ty + kTile, out.height); ++y) {
        Rgb* row = reinterpret_cast<Rgb*>(destination + y * destination_stride);
        for (int x = tx; x < std::min(tx + kTile, out.width); ++x) {
          // Counter-clockwise: a quarter turn brings the right column to the top.
          row[x] = angle_deg == 90    ? pixel(w - 1 - y, x)
                   : angle_deg == 180 ? pixel(w - 1 - x, h - 1 - y)
                                      : pixel(y, h - 1 - x);
        }
      }
    }
  }
}

// Each target is scaled from the whole source plane to the target's own size, so luma and chroma
// each scale by their own plane sizes.
auto ScaleWith(libyuv::FilterMode filter) {
  return [filter](const Plane8& source, const Plane8& target) {
    libyuv::ScalePlane(source.data, source.stride, source.width, source.height, target.data,
                       target.stride, target.width, target.height, filter);
    return util::OkStatus();
  };
}

}  // namespace

// The corners are inclusive: (2, 4) to (5, 5) is a 4 x 2 window.
util::Status LibyuvFrameBufferUtils::Crop(const FrameBuffer& buffer, int x0, int y0, int x1,
                                          int y1, FrameBuffer* output_buffer) {
  RETURN_IF_ERROR(ValidateCropBufferInputs(buffer, *output_buffer, x0, y0, x1, y1));
  return TransformPlanes(buffer, x0, y0, {x1 - x0 + 1, y1 - y0 + 1}, output_buffer,
                         ScaleWith(libyuv::kFilterBilinear));
}

util::Status LibyuvFrameBufferUtils::Resize(const FrameBuffer& buffer,
                                            FrameBuffer* output_buffer) {
  RETURN_IF_ERROR(ValidateResizeBufferInputs(buffer, *output_buffer));
  // The whole buffer is the window, and only the output's size decides the scale.
  return TransformPlanes(buffer, 0, 0, buffer.dimension(), output_buffer,
                         ScaleWith(libyuv::kFilterBilinear));
}

util::Status LibyuvFrameBufferUtils::ResizeNearestNeighbor(const FrameBuffer& buffer,
                                                           FrameBuffer* output_buffer) {
  RETURN_IF_ERROR(ValidateResizeBufferInputs(buffer, *output_buffer));
  return TransformPlanes(buffer, 0, 0, buffer.dimension(), output_buffer,
                         ScaleWith(libyuv::kFilterNone));
}

util::Status LibyuvFrameBufferUtils::Rotate(const FrameBuffer& buffer, int angle_deg,
                                            FrameBuffer* output_buffer) {
  RETURN_IF_ERROR(ValidateRotateBufferInputs(buffer, *output_buffer, angle_deg));
  // Packed RGB on both sides skips splitting into three planes, rotating them and merging them
  // again.
  if (BothRgb(buffer, *output_buffer)) {
    RotateRgb(buffer, angle_deg, output_buffer);
    return util::OkStatus();
  }
  // libyuv turns clockwise.
  const libyuv::RotationMode mode = angle_deg == 90    ? libyuv::kRotate270
                                    : angle_deg == 180 ? libyuv::kRotate180
                                                       : libyuv::kRotate90;
  // RotatePlane takes the source's width and height; the target planes already have the output's
  // swapped size.
  return TransformPlanes(buffer, 0, 0, buffer.dimension(), output_buffer,
                         [mode](const Plane8& source, const Plane8& target) {
                           return Check(libyuv::RotatePlane(source.data, source.stride,
                                                            target.data, target.stride,
                                                            source.width, source.height, mode),
                                        "rotation");
                         });
}

util::Status LibyuvFrameBufferUtils::FlipHorizontally(const FrameBuffer& buffer,
                                                      FrameBuffer* output_buffer) {
  RETURN_IF_ERROR(ValidateFlipBufferInputs(buffer, *output_buffer));
  if (BothRgb(buffer, *output_buffer)) {
    // RGB24Mirror mirrors whole 3-byte pixels, so the channel order within a pixel is kept.
    libyuv::RGB24Mirror(buffer.plane(0).buffer, buffer.plane(0).stride.row_stride_bytes,
                        Writable(output_buffer->plane(0).buffer),
                        output_buffer->plane(0).stride.row_stride_bytes,
                        buffer.dimension().width, buffer.dimension().height);
    return util::OkStatus();
  }
  return TransformPlanes(buffer, 0, 0, buffer.dimension(), output_buffer,
                         [](const Plane8& source, const Plane8& target) {
                           libyuv::MirrorPlane(source.data, source.stride, target.data,
                                               target.stride, source.width, source.height);
                           return util::OkStatus();
                         });
}

util::Status LibyuvFrameBufferUtils::FlipVertically(const FrameBuffer& buffer,
                                                    FrameBuffer* output_buffer) {
  RETURN_IF_ERROR(ValidateFlipBufferInputs(buffer, *output_buffer));
  if (BothRgb(buffer, *output_buffer)) {
    // Rows of 3 * width bytes, written bottom up.
    libyuv::CopyPlane(buffer.plane(0).buffer, buffer.plane(0).stride.row_stride_bytes,
                      Writable(output_buffer->plane(0).buffer),
                      output_buffer->plane(0).stride.row_stride_bytes,
                      3 * buffer.dimension().width, -buffer.dimension().height);
    return util::OkStatus();
  }
  return TransformPlanes(buffer, 0, 0, buffer.dimension(), output_buffer,
                         [](const Plane8& source, const Plane8& target) {
                           // A negative height makes libyuv write the rows bottom up.
                           libyuv::CopyPlane(source.data, source.stride, target.data,
                                             target.stride, source.width, -source.height);
                           return util::OkStatus();
                         });
}

util::Status LibyuvFrameBufferUtils::Convert(const FrameBuffer& buffer,
                                             FrameBuffer* output_buffer) {
  // Format pairing and buffer shape are checked before sizes, so an unsupported pair is reported
  // even when the sizes also differ.
  RETURN_IF_ERROR(ValidateConvertFormats(buffer.format(), output_buffer->format()));
  RETURN_IF_ERROR(ValidateBufferFormats(buffer, *output_buffer));
  if (buffer.dimension() != output_buffer->dimension()) {
    return util::InvalidArgumentError("Input and output buffers must have the same dimensions.");
  }
  const int width = buffer.dimension().width, height = buffer.dimension().height;
  const Format to = output_buffer->format();
  // Output plane 0 is taken up front; it is used only when the output is packed or gray, while YUV
  // outputs go through TargetPlanes.
  const FrameBuffer::Plane out = output_buffer->plane(0);
  uint8_t* out_pixels = Writable(out.buffer);
  const int out_stride = out.stride.row_stride_bytes;

  if (!IsYuvFormat(buffer.format())) {
    // kRGBA (R, G, B, A in memory: libyuv's "ABGR") or kRGB (libyuv's "RAW").
    const bool rgba = buffer.format() == Format::kRGBA;
    const uint8_t* in = buffer.plane(0).buffer;
    const int in_stride = buffer.plane(0).stride.row_stride_bytes;
    if (to == Format::kGRAY) {
      return Check(rgba ? libyuv::ABGRToJ400(in, in_stride, out_pixels, out_stride, width, height)
                        : libyuv::RAWToJ400(in, in_stride, out_pixels, out_stride, width, height),
                   "conversion to gray");
    }
    if (to == Format::kRGB) {
      // Keeps the first three bytes of every pixel.
      return Check(libyuv::ARGBToRGB24(in, in_stride, out_pixels, out_stride, width, height),
                   "conversion to RGB");
    }
    // Any YUV output gets Y, U and V planes in that order, as the I420 functions want. They are
    // views for planar outputs and scratch chroma for NV12 or NV21, which WritePlanes then
    // interleaves.
    ASSIGN_OR_RETURN(PlaneSet target, TargetPlanes(Format::kYV12, output_buffer));
    const std::vector<Plane8>& p = target.planes;
    RETURN_IF_ERROR(Check(
        rgba ? libyuv::ABGRToI420(in, in_stride, p[0].data, p[0].stride, p[1].data, p[1].stride,
                                  p[2].data, p[2].stride, width, height)
             : libyuv::RAWToI420(in, in_stride, p[0].data, p[0].stride, p[1].data, p[1].stride,
                                 p[2].data, p[2].stride, width, height),
        "conversion to YUV"));
    return WritePlanes(target, output_buffer);
  }

  // ReadPlanes always yields separate Y, U and V planes, whatever the source's chroma layout, so
  // one set of I420 calls serves every YUV source.
  ASSIGN_OR_RETURN(PlaneSet source, ReadPlanes(buffer, 0, 0, buffer.dimension()));
  const std::vector<Plane8>& p = source.planes;
  switch (to) {
    case Format::kGRAY:
      CopyUnlessSame(p[0], out_pixels, out_stride);
      return util::OkStatus();
    case Format::kRGB:
      // libyuv's RAW is R, G, B in memory and its ABGR is R, G, B, A, matching kRGB and kRGBA; the
      // RGBA output gets alpha 255.
      return Check(libyuv::I420ToRAW(p[0].data, p[0].stride, p[1].data, p[1].stride, p[2].data,
                                     p[2].stride, out_pixels, out_stride, width, height),
                   "conversion to RGB");
    case Format::kRGBA:
      return Check(libyuv::I420ToABGR(p[0].data, p[0].stride, p[1].data, p[1].stride,
                                      p[2].data, p[2].stride, out_pixels, out_stride, width,
                                      height),
                   "conversion to RGBA");
    default:
      // A YUV output gets the same planes in its own layout; the source's views are separate from
      // the output, so the copies always happen.
      return WritePlanes(source, output_buffer);
  }
}

}  // namespace vision
}  // namespace task
}  // namespace tflite
