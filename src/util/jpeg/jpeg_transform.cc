// Lossless transforms of JPEGMem: the coefficients of a file are read with
// jpeg_read_coefficients, moved block by block (turning a block negates or
// transposes its coefficients) and written with jpeg_write_coefficients.
//
// Every libjpeg error jumps back to the operation's entry point, which then
// returns false; the libjpeg objects live in a Job on the heap, so that
// nothing the jump skips needs a destructor.
#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "base/logging.h"
#include "util/jpeg/jpeg_mem.h"
#include "util/jpeg/jpeg_mem_internal.h"

namespace jpeg_transform_internal {
namespace {

using jpeg_mem_internal::CatchErrors;
using jpeg_mem_internal::ScanLimit;
using jpeg_mem_internal::WatchScans;
using jpeg_mem_internal::WithinDecodeLimits;

constexpr int64_t kMaxChunk = 1 << 20;

enum class Turn { kNone, kFlipH, kFlipV, kRotate90, kRotate180, kRotate270 };

bool Transposes(Turn turn) {
  return turn == Turn::kRotate90 || turn == Turn::kRotate270;
}

int64_t RoundUp(int64_t value, int64_t step) {
  return (value + step - 1) / step * step;
}
int64_t CeilDiv(int64_t value, int64_t step) { return (value + step - 1) / step; }
int64_t FloorDiv(int64_t value, int64_t step) {
  return value >= 0 ? value / step : -((-value + step - 1) / step);
}

// One operation's libjpeg objects: the source file's decompressor and the
// compressor of the output being written.
struct Job {
  Job() {
    std::memset(&src, 0, sizeof(src));
    std::memset(&dst, 0, sizeof(dst));
  }
  ~Job() {
    jpeg_destroy_compress(&dst);
    jpeg_destroy_decompress(&src);
  }
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  jpeg_decompress_struct src;
  jpeg_error_mgr src_errors;
  ScanLimit scan_limit;
  jpeg_compress_struct dst;
  jpeg_error_mgr dst_errors;
  std::jmp_buf jump;
  jvirt_barray_ptr* src_coefs = nullptr;
  int div_x = 0;  // iMCU size of the source in pixels
  int div_y = 0;
  std::unique_ptr<JOCTET[]> chunk;
};

// Reads the header and coefficients of `jpeg`, saving its COM and APPn
// markers when `save_markers`. False for files above FLAGS_jpeg_max_size
// pixels or beyond the bounds of JPEGDecodeLimit; libjpeg errors jump.
bool ReadCoefficients(Job* job, absl::string_view jpeg, bool save_markers) {
  CatchErrors(reinterpret_cast<j_common_ptr>(&job->src), &job->src_errors,
              &job->jump);
  jpeg_create_decompress(&job->src);
  JPEGMemSrc(&job->src, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  if (save_markers) {
    jpeg_save_markers(&job->src, JPEG_COM, 0xFFFF);
    for (int m = 0; m < 16; ++m) jpeg_save_markers(&job->src, JPEG_APP0 + m, 0xFFFF);
  }
  if (jpeg_read_header(&job->src, TRUE) != JPEG_HEADER_OK) return false;
  if ((FLAGS_jpeg_max_size > 0 &&
       static_cast<int64_t>(job->src.image_width) * job->src.image_height >
           FLAGS_jpeg_max_size) ||
      !WithinDecodeLimits(&job->src, static_cast<unsigned long>(jpeg.size()), true)) {
    return false;
  }
  WatchScans(&job->src, &job->scan_limit);
  job->src_coefs = jpeg_read_coefficients(&job->src);
  if (job->src_coefs == nullptr) return false;
  job->div_x = 8 * job->src.max_h_samp_factor;
  job->div_y = 8 * job->src.max_v_samp_factor;
  return true;
}

// Starts the compressor of one output written into `out` through a chunk of
// at most 1 MiB, with the source's critical parameters.
void StartOutput(Job* job, int64_t size_estimate, bool optimize,
                 std::string* out) {
  CatchErrors(reinterpret_cast<j_common_ptr>(&job->dst), &job->dst_errors,
              &job->jump);
  jpeg_create_compress(&job->dst);
  jpeg_copy_critical_parameters(&job->src, &job->dst);
  job->dst.optimize_coding = optimize ? TRUE : FALSE;
  const int bufsize = static_cast<int>(std::min<int64_t>(size_estimate, kMaxChunk));
  CHECK(bufsize > 0);
  job->chunk.reset(new JOCTET[bufsize]);
  out->clear();
  JPEGMemDest(&job->dst, job->chunk.get(), bufsize, out);
}

// Coefficient arrays of the output, whole iMCUs per component for an output
// of width x height pixels; requested before writing starts. `whole` arrays
// start zeroed and allow access to all their rows at once.
jvirt_barray_ptr* RequestArrays(j_compress_ptr dst, int64_t width,
                                int64_t height, bool whole) {
  int max_h = 1, max_v = 1;
  for (int ci = 0; ci < dst->num_components; ++ci) {
    max_h = std::max(max_h, dst->comp_info[ci].h_samp_factor);
    max_v = std::max(max_v, dst->comp_info[ci].v_samp_factor);
  }
  jvirt_barray_ptr* arrays = static_cast<jvirt_barray_ptr*>(
      (*dst->mem->alloc_small)(reinterpret_cast<j_common_ptr>(dst), JPOOL_IMAGE,
                               sizeof(jvirt_barray_ptr) * dst->num_components));
  for (int ci = 0; ci < dst->num_components; ++ci) {
    const jpeg_component_info& comp = dst->comp_info[ci];
    const int64_t rows = CeilDiv(height, 8 * max_v) * comp.v_samp_factor;
    arrays[ci] = (*dst->mem->request_virt_barray)(
        reinterpret_cast<j_common_ptr>(dst), JPOOL_IMAGE, whole ? TRUE : FALSE,
        static_cast<JDIMENSION>(CeilDiv(width, 8 * max_h) * comp.h_samp_factor),
        static_cast<JDIMENSION>(rows),
        static_cast<JDIMENSION>(whole ? std::max<int64_t>(rows, 1) : comp.v_samp_factor));
  }
  return arrays;
}

JBLOCKROW SourceRow(Job* job, int ci, int64_t row) {
  return (*job->src.mem->access_virt_barray)(
      reinterpret_cast<j_common_ptr>(&job->src), job->src_coefs[ci],
      static_cast<JDIMENSION>(row), 1, FALSE)[0];
}

JBLOCKROW OutputRow(Job* job, jvirt_barray_ptr array, int64_t row) {
  return (*job->dst.mem->access_virt_barray)(
      reinterpret_cast<j_common_ptr>(&job->dst), array,
      static_cast<JDIMENSION>(row), 1, TRUE)[0];
}

// Writes the saved markers into the output, except the JFIF and Adobe
// segments that the compressor writes itself.
void CopyMarkers(Job* job) {
  for (jpeg_saved_marker_ptr marker = job->src.marker_list; marker != nullptr;
       marker = marker->next) {
    const bool jfif = marker->marker == JPEG_APP0 && marker->data_length >= 5 &&
                      std::memcmp(marker->data, "JFIF", 5) == 0;
    const bool adobe = marker->marker == JPEG_APP0 + 14 &&
                       marker->data_length >= 5 &&
                       std::memcmp(marker->data, "Adobe", 5) == 0;
    if ((jfif && job->dst.write_JFIF_header) ||
        (adobe && job->dst.write_Adobe_marker)) {
      continue;
    }
    jpeg_write_marker(&job->dst, marker->marker, marker->data,
                      marker->data_length);
  }
}

// Where each coefficient of a turned block comes from: coefficient (u, v)
// (column and row frequencies) of a flipped block changes sign with odd u
// (left-right) or odd v (top-bottom); a quarter turn transposes first.
struct BlockTurn {
  explicit BlockTurn(Turn turn) {
    for (int v = 0; v < DCTSIZE; ++v) {
      for (int u = 0; u < DCTSIZE; ++u) {
        const int k = v * DCTSIZE + u;
        from[k] = Transposes(turn) ? u * DCTSIZE + v : k;
        switch (turn) {
          case Turn::kFlipH:
          case Turn::kRotate90: negate[k] = (u & 1) != 0; break;
          case Turn::kFlipV:
          case Turn::kRotate270: negate[k] = (v & 1) != 0; break;
          case Turn::kRotate180: negate[k] = ((u + v) & 1) != 0; break;
          case Turn::kNone: negate[k] = false; break;
        }
      }
    }
  }
  void Apply(const JCOEF* in, JCOEF* out) const {
    for (int k = 0; k < DCTSIZE2; ++k) {
      const int value = in[from[k]];
      out[k] = static_cast<JCOEF>(negate[k] ? -value : value);
    }
  }
  int from[DCTSIZE2];
  bool negate[DCTSIZE2];
};

// Sets the output's size, sampling and quantisation tables for `turn`.
// Only whole iMCUs move across the image: a flipped direction keeps its
// whole iMCUs only.
void AdjustForTurn(Job* job, Turn turn, int64_t* width, int64_t* height) {
  const int64_t w = job->src.image_width, h = job->src.image_height;
  const int64_t w_whole = w / job->div_x * job->div_x;
  const int64_t h_whole = h / job->div_y * job->div_y;
  switch (turn) {
    case Turn::kNone: *width = w; *height = h; break;
    case Turn::kFlipH: *width = w_whole; *height = h; break;
    case Turn::kFlipV: *width = w; *height = h_whole; break;
    case Turn::kRotate180: *width = w_whole; *height = h_whole; break;
    case Turn::kRotate90: *width = h_whole; *height = w; break;
    case Turn::kRotate270: *width = h; *height = w_whole; break;
  }
  job->dst.image_width = static_cast<JDIMENSION>(*width);
  job->dst.image_height = static_cast<JDIMENSION>(*height);
  if (!Transposes(turn)) return;
  for (int ci = 0; ci < job->dst.num_components; ++ci) {
    std::swap(job->dst.comp_info[ci].h_samp_factor,
              job->dst.comp_info[ci].v_samp_factor);
  }
  for (JQUANT_TBL* table : job->dst.quant_tbl_ptrs) {
    if (table == nullptr) continue;
    for (int v = 0; v < DCTSIZE; ++v) {
      for (int u = v + 1; u < DCTSIZE; ++u) {
        std::swap(table->quantval[v * DCTSIZE + u], table->quantval[u * DCTSIZE + v]);
      }
    }
  }
}

// Fills the output arrays from the source, block by block.
void ExecuteTurn(Job* job, Turn turn, jvirt_barray_ptr* arrays,
                 int64_t width, int64_t height) {
  const BlockTurn block_turn(turn);
  int out_max_h = 1, out_max_v = 1;
  for (int ci = 0; ci < job->dst.num_components; ++ci) {
    out_max_h = std::max(out_max_h, job->dst.comp_info[ci].h_samp_factor);
    out_max_v = std::max(out_max_v, job->dst.comp_info[ci].v_samp_factor);
  }
  for (int ci = 0; ci < job->dst.num_components; ++ci) {
    const jpeg_component_info& in = job->src.comp_info[ci];
    // The source's extent in blocks, padded to whole iMCUs, and its whole
    // iMCUs only.
    const int64_t cols = CeilDiv(job->src.image_width, job->div_x) * in.h_samp_factor;
    const int64_t rows = CeilDiv(job->src.image_height, job->div_y) * in.v_samp_factor;
    const int64_t whole_cols = job->src.image_width / job->div_x * in.h_samp_factor;
    const int64_t whole_rows = job->src.image_height / job->div_y * in.v_samp_factor;
    const jpeg_component_info& out = job->dst.comp_info[ci];
    const int64_t out_cols = CeilDiv(width, 8 * out_max_h) * out.h_samp_factor;
    const int64_t out_rows = CeilDiv(height, 8 * out_max_v) * out.v_samp_factor;
    if (out_rows == 0) continue;
    // The output arrays allow access to all their rows at once, so the
    // source is read row by row.
    JBLOCKARRAY out_blocks = (*job->dst.mem->access_virt_barray)(
        reinterpret_cast<j_common_ptr>(&job->dst), arrays[ci], 0,
        static_cast<JDIMENSION>(out_rows), TRUE);
    for (int64_t sy = 0; sy < rows; ++sy) {
      JBLOCKROW row = SourceRow(job, ci, sy);
      for (int64_t sx = 0; sx < cols; ++sx) {
        int64_t dx = sx, dy = sy;
        switch (turn) {
          case Turn::kNone: break;
          case Turn::kFlipH: dx = whole_cols - 1 - sx; break;
          case Turn::kFlipV: dy = whole_rows - 1 - sy; break;
          case Turn::kRotate180:
            dx = whole_cols - 1 - sx;
            dy = whole_rows - 1 - sy;
            break;
          case Turn::kRotate90: dx = whole_rows - 1 - sy; dy = sx; break;
          case Turn::kRotate270: dx = sy; dy = whole_cols - 1 - sx; break;
        }
        if (dx >= 0 && dx < out_cols && dy >= 0 && dy < out_rows) {
          block_turn.Apply(row[sx], out_blocks[dy][dx]);
        }
      }
    }
  }
}

// Rotation, flips and re-encoding: one output from the whole source.
bool TransformOrReformat(absl::string_view jpeg, Turn turn, bool optimize,
                         bool copy_markers, bool progressive,
                         std::string* out) {
  if (jpeg.empty()) return false;
  const std::unique_ptr<Job> job(new Job);
  if (setjmp(job->jump)) {
    out->clear();
    return false;
  }
  if (!ReadCoefficients(job.get(), jpeg, copy_markers)) return false;
  const int64_t estimate = static_cast<int64_t>(job->src.image_width) *
                           job->src.image_height * job->src.num_components;
  StartOutput(job.get(), estimate, optimize, out);
  int64_t width = 0, height = 0;
  AdjustForTurn(job.get(), turn, &width, &height);
  if (progressive) jpeg_simple_progression(&job->dst);
  jvirt_barray_ptr* arrays = job->src_coefs;
  if (turn != Turn::kNone) arrays = RequestArrays(&job->dst, width, height, true);
  jpeg_write_coefficients(&job->dst, arrays);
  if (copy_markers) CopyMarkers(job.get());
  if (turn != Turn::kNone) ExecuteTurn(job.get(), turn, arrays, width, height);
  jpeg_finish_compress(&job->dst);
  return true;
}

// Writes the source's blocks under the rectangle of `width` x `height`
// pixels from the iMCU corner at or before (x, y) into `out`; blocks past
// the source are zero (mid-gray). False for a negative corner.
bool Extract(Job* job, int64_t x, int64_t y, int64_t width, int64_t height,
             bool optimize, std::string* out) {
  const int64_t x0 = FloorDiv(x, job->div_x) * job->div_x;
  const int64_t y0 = FloorDiv(y, job->div_y) * job->div_y;
  if (x0 < 0 || y0 < 0 || width < 0 || height < 0) return false;
  const int64_t padded_w = RoundUp(width, job->div_x);
  const int64_t padded_h = RoundUp(height, job->div_y);
  const int64_t estimate =
      padded_w > kMaxChunk || padded_h > kMaxChunk
          ? kMaxChunk
          : padded_w * job->src.num_components * padded_h;
  StartOutput(job, estimate, optimize, out);
  job->dst.image_width = static_cast<JDIMENSION>(std::min<int64_t>(width, JPEG_MAX_DIMENSION + 1));
  job->dst.image_height = static_cast<JDIMENSION>(std::min<int64_t>(height, JPEG_MAX_DIMENSION + 1));
  jvirt_barray_ptr* arrays = RequestArrays(&job->dst, job->dst.image_width,
                                           job->dst.image_height, false);
  jpeg_write_coefficients(&job->dst, arrays);
  for (int ci = 0; ci < job->dst.num_components; ++ci) {
    const jpeg_component_info& comp = job->src.comp_info[ci];
    const int64_t hs = comp.h_samp_factor, vs = comp.v_samp_factor;
    const int64_t bx = hs * x0 / job->div_x, by = vs * y0 / job->div_y;
    const int64_t src_cols = CeilDiv(hs * job->src.image_width, job->div_x);
    const int64_t src_rows = CeilDiv(vs * job->src.image_height, job->div_y);
    const int64_t cols = CeilDiv(job->dst.image_width, job->div_x) * hs;
    const int64_t rows = CeilDiv(job->dst.image_height, job->div_y) * vs;
    for (int64_t r = 0; r < rows; ++r) {
      JBLOCKROW row = OutputRow(job, arrays[ci], r);
      int64_t copied = 0;
      if (by + r < src_rows) {
        copied = std::max<int64_t>(0, std::min(cols, src_cols - bx));
        if (copied > 0) {
          std::memcpy(row, SourceRow(job, ci, by + r) + bx,
                      static_cast<size_t>(copied) * sizeof(JBLOCK));
        }
      }
      std::memset(row + copied, 0, static_cast<size_t>(cols - copied) * sizeof(JBLOCK));
    }
  }
  jpeg_finish_compress(&job->dst);
  jpeg_destroy_compress(&job->dst);
  return true;
}

// A rectangle of the source in pixels.
struct Rect {
  int64_t x, y, width, height;
};

// Reads `jpeg` and extracts the rectangles that `next` gives (it returns
// false when there are no more) into `out`; any failure empties `out`.
template <typename NextRect>
bool ExtractAll(absl::string_view jpeg, bool optimize, NextRect next,
                std::vector<std::string>* out) {
  out->clear();
  if (jpeg.empty()) return false;
  const std::unique_ptr<Job> job(new Job);
  if (setjmp(job->jump)) {
    out->clear();
    return false;
  }
  if (!ReadCoefficients(job.get(), jpeg, true)) return false;
  CHECK(job->div_x > 0);
  CHECK(job->div_y > 0);
  Rect rect;
  for (size_t i = 0; next(*job, i, &rect); ++i) {
    if (out->size() <= i) out->resize(i + 1);
    if (!Extract(job.get(), rect.x, rect.y, rect.width, rect.height, optimize,
                 &(*out)[i])) {
      out->clear();
      return false;
    }
  }
  return true;
}

}  // namespace
}  // namespace jpeg_transform_internal

using jpeg_transform_internal::Job;
using jpeg_transform_internal::Rect;
using jpeg_transform_internal::Turn;
using jpeg_transform_internal::RoundUp;
using jpeg_transform_internal::ExtractAll;
using jpeg_transform_internal::TransformOrReformat;

bool JPEGMem::Rotate(absl::string_view jpeg, int angle, bool optimize,
                     std::string* out) {
  CHECK(angle == 90 || angle == 180 || angle == 270);
  const Turn turn = angle == 90    ? Turn::kRotate90
                    : angle == 180 ? Turn::kRotate180
                                   : Turn::kRotate270;
  return TransformOrReformat(jpeg, turn, optimize, true, false, out);
}

bool JPEGMem::Flip(absl::string_view jpeg, bool vertical, bool optimize,
                   std::string* out) {
  return TransformOrReformat(jpeg, vertical ? Turn::kFlipV : Turn::kFlipH,
                             optimize, true, false, out);
}

bool JPEGMem::Reformat(absl::string_view jpeg, bool optimize,
                       bool copy_markers, bool progressive, std::string* out) {
  if (out == nullptr) return false;
  return TransformOrReformat(jpeg, Turn::kNone, optimize, copy_markers,
                             progressive, out);
}

bool JPEGMem::Crop(absl::string_view jpeg, int x, int y, int width, int height,
                   bool optimize, std::string* out) {
  std::vector<std::string> outputs;
  const int xs[] = {x}, ys[] = {y}, ws[] = {width}, hs[] = {height};
  if (!CropMultiple(jpeg, xs, ys, ws, hs, optimize, &outputs)) return false;
  *out = std::move(outputs[0]);
  return true;
}

bool JPEGMem::CropMultiple(absl::string_view jpeg,
                           absl::Span<const int> xlefts,
                           absl::Span<const int> ytops,
                           absl::Span<const int> widths,
                           absl::Span<const int> heights, bool optimize,
                           std::vector<std::string>* out) {
  const size_t subrect_count = xlefts.size();
  CHECK(ytops.size() == subrect_count);
  CHECK(widths.size() == subrect_count);
  CHECK(heights.size() == subrect_count);
  for (size_t i = 0; i < subrect_count; ++i) {
    if (xlefts[i] < 0 || ytops[i] < 0 || widths[i] < 0 || heights[i] < 0) {
      out->clear();
      return false;
    }
  }
  return ExtractAll(
      jpeg, optimize,
      [&](const Job& job, size_t i, Rect* rect) {
        if (i >= subrect_count) return false;
        const int64_t x0 = xlefts[i] / job.div_x * job.div_x;
        const int64_t y0 = ytops[i] / job.div_y * job.div_y;
        *rect = Rect{x0, y0, int64_t{xlefts[i]} + widths[i] - x0,
                     int64_t{ytops[i]} + heights[i] - y0};
        return true;
      },
      out);
}

bool JPEGMem::Tile(absl::string_view jpeg, int tile_width, int tile_height,
                   int num_tiles_x, int num_tiles_y, bool optimize,
                   std::vector<std::string>* jpeg_out) {
  CHECK(tile_width > 0);
  CHECK(tile_height > 0);
  CHECK(num_tiles_x > 0);
  CHECK(num_tiles_y > 0);
  CHECK(num_tiles_x <= (65536 + tile_width - 1) / tile_width);
  CHECK(num_tiles_y <= (65536 + tile_height - 1) / tile_height);
  CHECK(jpeg_out != nullptr);
  const size_t count = static_cast<size_t>(num_tiles_x) * num_tiles_y;
  return ExtractAll(
      jpeg, optimize,
      [&](const Job& job, size_t i, Rect* rect) {
        if (i >= count) return false;
        const int64_t step_x = RoundUp(tile_width, job.div_x);
        const int64_t step_y = RoundUp(tile_height, job.div_y);
        *rect = Rect{static_cast<int64_t>(i % num_tiles_x) * step_x,
                     static_cast<int64_t>(i / num_tiles_x) * step_y,
                     tile_width, tile_height};
        return true;
      },
      jpeg_out);
}

bool JPEGMem::VerticalTile(absl::string_view jpeg,
                           absl::Span<const int> ybottoms, bool optimize,
                           std::vector<std::string>* jpeg_out) {
  CHECK(jpeg_out);
  jpeg_out->clear();
  if (ybottoms.empty()) return true;
  // The strips depend on the image height, known once the file is read.
  size_t boundary = 0;
  int64_t top = 0;
  return ExtractAll(
      jpeg, optimize,
      [&](const Job& job, size_t, Rect* rect) {
        const int64_t image_height = job.src.image_height;
        while (boundary < ybottoms.size() && top < image_height) {
          const int64_t bottom = RoundUp(std::max(ybottoms[boundary++], 0), job.div_y);
          if (bottom <= top) continue;
          const int64_t end = std::min(bottom, image_height);
          *rect = Rect{0, top, job.src.image_width, end - top};
          top = end;
          return true;
        }
        return false;
      },
      jpeg_out);
}
