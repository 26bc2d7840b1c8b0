/*
 * Wraps libjpeg for decoding from and encoding to memory. Decoding feeds the whole input buffer at
 * once, optionally followed by a fake end-of-image marker for truncated data; a setjmp-based error
 * exit turns any libjpeg error into a null return. Per-thread bounds derived from a pixel limit
 * refuse headers, input sizes or scan sequences that would cost too much, reporting why to a
 * per-thread message collector or to stderr. Encoding writes rows, with 4-byte pixels converted to
 * RGB, through a destination that flushes a fixed chunk into a string whenever it fills,
 * optionally after an XMP APP1 marker. The collector and the limit are installed by constructors
 * and restored by destructors, so they nest, and the many public overloads funnel into
 * UncompressChecked and CompressInternal.
 */
#include "util/jpeg/jpeg_mem.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include <jerror.h>

#include "absl/strings/str_cat.h"
#include "base/logging.h"
#include "file/base/regular_file.h"
#include "util/jpeg/jpeg_mem_internal.h"

bool FLAGS_try_recover_truncated_jpeg = false;
int FLAGS_jpeg_max_size = 0;
bool FLAGS_fancy_upscaling = true;
bool FLAGS_optimize_jpeg_size = false;
bool FLAGS_jpeg_output_error_messages = true;

// With the default of 1, any decode that stops early is refused unless
// SetAcceptableFractionOfLines lowers it.
float JPEGMem::min_acceptable_fraction_ = 1.0f;

namespace {

// WatchScans refuses any file whose scan number reaches this.
constexpr int kMaxScans = 500;
// The bounds of JPEGDecodeLimit, for P pixels: samples the scans decode,
// coefficients held, bytes of progressive and of arithmetic-coded data.
constexpr int64_t kScanSamplesPerPixel = 24;
// For a limit of 1,000,000 pixels: up to 24,000,000 samples decoded over all scans, 2,000,000
// coefficients kept, 500,000 bytes of progressive data or 125,000 bytes of arithmetic-coded data.
constexpr int64_t kCoefficientsPerPixel = 2;
constexpr int64_t kPixelsPerProgressiveByte = 2;
constexpr int64_t kPixelsPerArithmeticByte = 8;
// Output chunk cap; CompressInternal uses the smaller of this and the raw image size.
constexpr int kMaxChunk = 1 << 20;
// An APP1 segment holds 65533 data bytes: the namespace with its zero byte,
// then the packet.
constexpr char kXmpNamespace[] = "http://ns.adobe.com/xap/1.0/";
constexpr size_t kXmpNamespaceBytes = sizeof(kXmpNamespace);  // with the 0
// This plus kXmpNamespaceBytes is exactly the 65533 data bytes above, so a longer packet is
// refused before any marker is built.
constexpr size_t kMaxXmpPacket = 65504;

// Read when the data ends early and recovery is on: an end-of-image marker.
const JOCTET kEOIBuffer[2] = {0xFF, JPEG_EOI};

// pub must stay the first member: libjpeg holds only &pub, and the callbacks cast it back to
// MemSource.
struct MemSource {
  jpeg_source_mgr pub;
  const JOCTET* data;
  unsigned long size;
  bool at_eoi;  // the fake end-of-image marker is being read
};

// The whole input is exposed in one buffer, so FillInputBuffer is only reached once it is used up.
void InitSource(j_decompress_ptr cinfo) {
  MemSource* src = reinterpret_cast<MemSource*>(cinfo->src);
  src->pub.next_input_byte = src->data;
  src->pub.bytes_in_buffer = src->size;
  src->at_eoi = false;
}

// Called when libjpeg has used up the data. Its count of bytes left may be
// stale here (its macros consume from local copies), so it is not consulted:
// returning without new data would make libjpeg read the same bytes forever.
boolean FillInputBuffer(j_decompress_ptr cinfo) {
  MemSource* src = reinterpret_cast<MemSource*>(cinfo->src);
  if (src->size == 0) ERREXIT(cinfo, JERR_INPUT_EMPTY);
  // At most one fake end-of-image marker per decode; after it has been handed out, the next call
  // is a read error. The warning is counted in num_warnings.
  if (FLAGS_try_recover_truncated_jpeg && !src->at_eoi) {
    WARNMS(cinfo, JWRN_JPEG_EOF);
    src->pub.next_input_byte = kEOIBuffer;
    src->pub.bytes_in_buffer = sizeof(kEOIBuffer);
    src->at_eoi = true;
    return TRUE;
  }
  ERREXIT(cinfo, JERR_FILE_READ);
  return FALSE;
}

// Skips are clamped to what is left; skipping past the end leaves 0 bytes, so the next read calls
// FillInputBuffer.
void SkipInputData(j_decompress_ptr cinfo, long num_bytes) {
  if (num_bytes <= 0) return;
  jpeg_source_mgr* src = cinfo->src;
  const size_t skip = std::min(static_cast<size_t>(num_bytes), src->bytes_in_buffer);
  src->next_input_byte += skip;
  src->bytes_in_buffer -= skip;
}

void TermSource(j_decompress_ptr) {}

// pub first, for the same cast as in MemSource.
struct MemDestination {
  jpeg_destination_mgr pub;
  JOCTET* buffer;
  int bufsize;
  int datacount;
  std::string* output;
};

void InitDestination(j_compress_ptr cinfo) {
  MemDestination* dest = reinterpret_cast<MemDestination*>(cinfo->dest);
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = dest->bufsize;
  dest->datacount = 0;
  // Clearing the string means a reused string holds only this image.
  if (dest->output != nullptr) dest->output->clear();
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
  MemDestination* dest = reinterpret_cast<MemDestination*>(cinfo->dest);
  // Without a string the buffer must hold the whole file.
  if (dest->output == nullptr) ERREXIT(cinfo, JERR_BUFFER_SIZE);
  // libjpeg calls this only when the buffer is full, so all bufsize bytes are valid.
  dest->output->append(reinterpret_cast<const char*>(dest->buffer),
                       dest->bufsize);
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = dest->bufsize;
  return TRUE;
}

// Flushes the partly filled last buffer. datacount is the size of that tail, which, without a
// string, is the whole file.
void TermDestination(j_compress_ptr cinfo) {
  MemDestination* dest = reinterpret_cast<MemDestination*>(cinfo->dest);
  const int used = dest->bufsize - static_cast<int>(dest->pub.free_in_buffer);
  if (dest->output != nullptr) {
    dest->output->append(reinterpret_cast<const char*>(dest->buffer), used);
  }
  dest->datacount = used;
}

// The collector of the calling thread's messages, if any.
thread_local JPEGMessageCollector* message_collector = nullptr;
// The calling thread's decode limit, if any.
thread_local JPEGDecodeLimit* decode_limit = nullptr;

void OutputMessage(j_common_ptr cinfo) {
  // Messages are formatted only when someone will receive them; a collector takes precedence over
  // stderr.
  if (message_collector == nullptr && !FLAGS_jpeg_output_error_messages) return;
  char message[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, message);
  if (message_collector != nullptr) {
    message_collector->Add(message);
  } else {
    std::fprintf(stderr, "%s\n", message);
  }
}

// Reports why a bound refused a decode, where libjpeg's messages go.
void ReportRefusal(const std::string& refusal) {
  if (message_collector != nullptr) {
    message_collector->AddRefusal(refusal);
  } else if (FLAGS_jpeg_output_error_messages) {
    std::fprintf(stderr, "%s\n", refusal.c_str());
  }
}

// "P pixels", as the refusals name the bound's base.
std::string PixelLimit() {
  return absl::StrCat("the pixel limit of ", JPEGDecodeLimit::Pixels(), " pixels");
}

// The samples of the component, in whole blocks.
int64_t Samples(const jpeg_component_info& component) {
  return int64_t{64} * component.width_in_blocks * component.height_in_blocks;
}

// Ends the decode of `cinfo` as its error exit does.
[[noreturn]] void Abandon(j_common_ptr cinfo) {
  std::jmp_buf* jump = static_cast<std::jmp_buf*>(cinfo->client_data);
  jpeg_destroy(cinfo);
  std::longjmp(*jump, 1);
}

}  // namespace

namespace jpeg_mem_internal {

// libjpeg's create calls keep err and client_data, so this may run before jpeg_create_*;
// client_data carries the jump target that jpeg_catch_error and Abandon use.
void CatchErrors(j_common_ptr cinfo, jpeg_error_mgr* errors,
                 std::jmp_buf* jump) {
  cinfo->err = jpeg_std_error(errors);
  errors->error_exit = &jpeg_catch_error;
  errors->output_message = &OutputMessage;
  cinfo->client_data = jump;
}

bool WithinDecodeLimits(j_decompress_ptr cinfo, unsigned long size,
                        bool keeps_coefficients) {
  const int64_t pixels = JPEGDecodeLimit::Pixels();
  if (keeps_coefficients) {
    // Whole-image coefficient arrays span whole iMCUs.
    int64_t coefficients = 0;
    for (int c = 0; c < cinfo->num_components; ++c) {
      const jpeg_component_info& component = cinfo->comp_info[c];
      const int64_t h = component.h_samp_factor, v = component.v_samp_factor;
      // Each component is rounded up to whole iMCUs; e.g. 3 blocks wide with h_samp_factor 2
      // counts as 4.
      coefficients += int64_t{64} * ((component.width_in_blocks + h - 1) / h * h) *
                      ((component.height_in_blocks + v - 1) / v * v);
    }
    if (coefficients > kCoefficientsPerPixel * pixels) {
      ReportRefusal(absl::StrCat(
          "its ", cinfo->image_width, " x ", cinfo->image_height, " pixels in ",
          cinfo->num_components, " components take ", coefficients,
          " coefficients, kept whole while its scans are read; the limit is ",
          kCoefficientsPerPixel, " per pixel of ", PixelLimit()));
      return false;
    }
  }
  const bool arithmetic = cinfo->arith_code;
  // Only arithmetic-coded and progressive files are bounded by input size; baseline sequential
  // data is not.
  if (arithmetic || cinfo->progressive_mode) {
    const int64_t pixels_per_byte =
        arithmetic ? kPixelsPerArithmeticByte : kPixelsPerProgressiveByte;
    const int64_t max_bytes = pixels / pixels_per_byte;
    if (static_cast<int64_t>(size) > max_bytes) {
      const file::ByteCounts counts = file::ByteCountsAboveLimit(size, max_bytes);
      ReportRefusal(absl::StrCat(
          "its ", counts.bytes, " of ", arithmetic ? "arithmetic-coded" : "progressive",
          " data are above the limit of ", counts.limit, " (a byte per ", pixels_per_byte,
          " pixels of ", PixelLimit(), ")"));
      return false;
    }
  }
  return true;
}

void WatchScans(j_decompress_ptr cinfo, ScanLimit* limit) {
  // A lambda without captures converts to the plain function pointer that progress_monitor needs.
  limit->pub.progress_monitor = [](j_common_ptr common) {
    if (!common->is_decompressor) return;
    const j_decompress_ptr cinfo = reinterpret_cast<j_decompress_ptr>(common);
    ScanLimit* limit = reinterpret_cast<ScanLimit*>(cinfo->progress);
    // The monitor runs many times per scan; the scan number changing is the only sign of a new
    // scan.
    if (cinfo->input_scan_number == limit->last_scan) return;
    // A new scan: its header is read, its data not yet.
    limit->last_scan = cinfo->input_scan_number;
    if (cinfo->input_scan_number >= kMaxScans) {
      ReportRefusal(absl::StrCat("it has ", kMaxScans, " scans or more"));
      Abandon(common);
    }
    for (int c = 0; c < cinfo->comps_in_scan; ++c) {
      // Samples are counted in whole blocks per component in the scan, and refinement scans add
      // their components again. A 4:4:4 three-component image costs about 3 samples per pixel per
      // full pass, so roughly eight full passes fit under 24 per pixel.
      limit->samples += Samples(*cinfo->cur_comp_info[c]);
    }
    if (limit->samples > limit->max_samples) {
      ReportRefusal(absl::StrCat("its first ", cinfo->input_scan_number,
                                 " scans decode ", limit->samples,
                                 " samples; the limit is ", kScanSamplesPerPixel,
                                 " per pixel of ", PixelLimit()));
      Abandon(common);
    }
  };
  limit->last_scan = 0;
  limit->samples = 0;
  // Uses the limit in force when the decode starts; a limit installed later does not affect it.
  limit->max_samples = kScanSamplesPerPixel * JPEGDecodeLimit::Pixels();
  cinfo->progress = &limit->pub;
}

}  // namespace jpeg_mem_internal

namespace {

using jpeg_mem_internal::CatchErrors;
using jpeg_mem_internal::ScanLimit;
using jpeg_mem_internal::WatchScans;
using jpeg_mem_internal::WithinDecodeLimits;

// One decompression's arguments and results.
struct FewerArgsForCompiler {
  int datasize;
  int ratio;
  int components;
  int* pwidth;
  int* pheight;
  int stride;  // 0: packed
  int* nwarn;
  unsigned char* dstdata;
  unsigned long dest_capacity;  // 0: not known
  float fraction;
  unsigned char* cmyk_row;  // owned
  bool owns_dest;
};

// The destination is freed only if this decode allocated it; a caller's buffer is left alone but
// no longer returned.
void ReleaseOnFailure(FewerArgsForCompiler* args) {
  delete[] args->cmyk_row;
  args->cmyk_row = nullptr;
  if (args->owns_dest) delete[] args->dstdata;
  args->dstdata = nullptr;
  args->owns_dest = false;
}

// RGB from CMYK: Adobe's inverted CMYK multiplies, plain CMYK subtracts.
void CmykToRgb(const unsigned char* cmyk, int width, bool inverted,
               unsigned char* rgb) {
  // Inverted CMYK: c = 255, k = 128 gives 255 * 128 / 255 = 128; plain CMYK gives (255 - c)(255 -
  // k) / 255.
  for (int x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
    const int k = cmyk[3];
    for (int c = 0; c < 3; ++c) {
      rgb[c] = static_cast<unsigned char>(
          inverted ? cmyk[c] * k / 255 : (255 - cmyk[c]) * (255 - k) / 255);
    }
  }
}

// RGB to RGBA with alpha 255 in place, from the end of the line.
void ExpandToRgba(unsigned char* line, int width) {
  // Walking backwards reads each pixel's 3 source bytes before any 4-byte write reaches them; a
  // forward walk would overwrite later pixels still to be read. The line must hold 4 width bytes.
  for (int x = width - 1; x >= 0; --x) {
    line[4 * x + 3] = 255;
    line[4 * x + 2] = line[3 * x + 2];
    line[4 * x + 1] = line[3 * x + 1];
    line[4 * x] = line[3 * x];
  }
}

// Decodes with libjpeg; every local after setjmp is plain data, so that a
// libjpeg error may jump back here.
unsigned char* UncompressLow(const void* srcdata, FewerArgsForCompiler* args) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr errors;
  std::jmp_buf jump;
  ScanLimit scan_limit;
  CatchErrors(reinterpret_cast<j_common_ptr>(&cinfo), &errors, &jump);
  // A non-zero return means jpeg_catch_error or Abandon has already destroyed cinfo, so only the
  // buffers in args remain to free.
  if (setjmp(jump)) {
    ReleaseOnFailure(args);
    return nullptr;
  }
  jpeg_create_decompress(&cinfo);
  JPEGMemSrc(&cinfo, srcdata, static_cast<unsigned long>(args->datasize));
  // A file of several scans keeps its coefficients from the first to the
  // last.
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK ||
      (FLAGS_jpeg_max_size > 0 &&
       static_cast<int64_t>(cinfo.image_width) * cinfo.image_height >
           FLAGS_jpeg_max_size) ||
      !WithinDecodeLimits(&cinfo, static_cast<unsigned long>(args->datasize),
                          cinfo.progressive_mode ||
                              cinfo.comps_in_scan < cinfo.num_components)) {
    jpeg_destroy_decompress(&cinfo);
    return nullptr;
  }
  // Installed after the header, with last_scan 0, so the first scan seen is counted.
  WatchScans(&cinfo, &scan_limit);

  const bool cmyk_file = cinfo.jpeg_color_space == JCS_CMYK ||
                         cinfo.jpeg_color_space == JCS_YCCK;
  int expected_components = 1;
  // Both 3 and 4 decode to three channels, expanded to RGBA per row later; CMYK and YCCK files
  // decode as CMYK and are converted per row.
  switch (args->components) {
    case 1:
      cinfo.out_color_space = JCS_GRAYSCALE;
      break;
    case 3:
    case 4:
      cinfo.out_color_space = cmyk_file ? JCS_CMYK : JCS_RGB;
      expected_components = cmyk_file ? 4 : 3;
      break;
    default:
      LOG(FATAL) << " Invalid components value " << args->components;
  }
  cinfo.do_fancy_upsampling = FLAGS_fancy_upscaling ? TRUE : FALSE;
  cinfo.scale_num = 1;
  // UncompressChecked has already limited ratio to 1, 2, 4 or 8.
  cinfo.scale_denom = static_cast<unsigned int>(args->ratio);
  jpeg_start_decompress(&cinfo);

  const int width = static_cast<int>(cinfo.output_width);
  const int height = static_cast<int>(cinfo.output_height);
  // Computed in 64 bits so that the INT_MAX check below sees large products intact.
  const int64_t min_stride = static_cast<int64_t>(args->components) * width;
  if (args->stride != 0 && args->stride < min_stride) {
    LOG(FATAL) << "Incompatible stride: " << args->stride << " < " << min_stride;
  }
  const int64_t stride = args->stride == 0 ? min_stride : args->stride;
  const int64_t total = stride * height;
  // A colour count other than the one planned, or a destination too small (e.g. stride 300 by 200
  // lines needs 60000 bytes), fails without writing any pixels.
  if (cinfo.output_components != expected_components || min_stride > INT_MAX ||
      (args->dest_capacity != 0 &&
       static_cast<uint64_t>(total) > args->dest_capacity)) {
    jpeg_destroy_decompress(&cinfo);
    return nullptr;
  }
  if (args->dstdata == nullptr) {
    // nothrow, so a failed allocation becomes a null return below instead of an exception.
    args->dstdata = new (std::nothrow) unsigned char[static_cast<size_t>(total)];
    args->owns_dest = args->dstdata != nullptr;
  }
  if (cmyk_file && args->components != 1) {
    // CMYK rows are decoded into this scratch row of 4 bytes per pixel and converted into the
    // destination line.
    args->cmyk_row = new (std::nothrow) unsigned char[4 * static_cast<size_t>(width)];
  }
  if (args->dstdata == nullptr || (cmyk_file && args->components != 1 &&
                                   args->cmyk_row == nullptr)) {
    jpeg_destroy_decompress(&cinfo);
    ReleaseOnFailure(args);
    return nullptr;
  }

  const bool inverted_cmyk = cinfo.saw_Adobe_marker;
  args->fraction = 1;
  while (cinfo.output_scanline < cinfo.output_height) {
    const int y = static_cast<int>(cinfo.output_scanline);
    unsigned char* line = args->dstdata + y * stride;
    // A local row pointer is passed, so libjpeg writes through it and never touches args' fields.
    JSAMPROW target = args->cmyk_row != nullptr ? args->cmyk_row : line;
    if (jpeg_read_scanlines(&cinfo, &target, 1) == 0) {
      // The decoder suspended for lack of data.
      if (!FLAGS_try_recover_truncated_jpeg) {
        args->fraction = static_cast<float>(y) / height;
        break;
      }
      // In recovery, every missing line copies the one above it, and a missing first line is
      // zeroed; only min_stride bytes per line are written.
      for (int missing = y; missing < height; ++missing) {
        unsigned char* dst = args->dstdata + missing * stride;
        if (missing == 0) {
          std::memset(dst, 0, static_cast<size_t>(min_stride));
        } else {
          std::memcpy(dst, dst - stride, static_cast<size_t>(min_stride));
        }
      }
      break;
    }
    if (args->cmyk_row != nullptr) {
      CmykToRgb(args->cmyk_row, width, inverted_cmyk, line);
    }
    // Runs after any CMYK conversion, which writes plain RGB into the line.
    if (args->components == 4) ExpandToRgba(line, width);
  }

  // Finishing requires every line to have been read; otherwise the decode is aborted instead.
  if (cinfo.output_scanline == cinfo.output_height) {
    jpeg_finish_decompress(&cinfo);
  } else {
    jpeg_abort_decompress(&cinfo);
  }
  jpeg_destroy_decompress(&cinfo);
  delete[] args->cmyk_row;
  args->cmyk_row = nullptr;
  *args->pwidth = width;
  *args->pheight = height;
  if (args->nwarn != nullptr) *args->nwarn = static_cast<int>(errors.num_warnings);

  // With the default minimum of 1, any early stop fails here, even though the size outputs are
  // already set.
  if (args->fraction < JPEGMem::min_acceptable_fraction_) {
    ReleaseOnFailure(args);
    return nullptr;
  }
  if (args->fraction < 1) {
    const int first_missing = static_cast<int>(args->fraction * height);
    std::memset(args->dstdata + first_missing * stride, 0,
                static_cast<size_t>((height - first_missing) * stride));
  }
  return args->dstdata;
}

// The size outputs are zeroed first, so every failure leaves 0 in them.
unsigned char* UncompressChecked(const void* data, int size, int ratio,
                                 int components, int* width, int* height,
                                 int stride, int* nwarn, unsigned char* dest,
                                 unsigned long dest_size) {
  CHECK(width != nullptr);
  CHECK(height != nullptr);
  *width = 0;
  *height = 0;
  if (nwarn != nullptr) *nwarn = 0;
  if ((ratio != 1 && ratio != 2 && ratio != 4 && ratio != 8) ||
      data == nullptr || size <= 0) {
    return nullptr;
  }
  // Aggregate order must follow FewerArgsForCompiler's fields: fraction 0, no CMYK row,
  // destination not owned.
  FewerArgsForCompiler args = {size,  ratio, components, width,     height,
                               stride, nwarn, dest,       dest_size, 0,
                               nullptr, false};
  return UncompressLow(data, &args);
}

// One compression's arguments and buffers.
struct CompressParams {
  const void* srcdata = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
  JPEGMem::Format format = JPEGMem::FORMAT_RGB;
  int quality = 0;
  unsigned char density_unit = 1;  // dots per inch
  int x_density = 300;
  int y_density = 300;
  bool optimize_jpeg_size = false;
  bool progressive = false;
  bool chroma_downsampling = true;
  absl::string_view xmp;
  std::unique_ptr<unsigned char[]> app1;
  std::unique_ptr<unsigned char[]> chunk;
  std::unique_ptr<unsigned char[]> row;
};

// Everything a libjpeg error could skip is set up before the jump target.
bool CompressLow(CompressParams* params, std::string* output, int chunk_size,
                 int app1_size) {
  // The low byte of a format value is its bytes per pixel.
  const int bytes_per_pixel = params->format & 0xff;
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  std::jmp_buf jump;
  CatchErrors(reinterpret_cast<j_common_ptr>(&cinfo), &errors, &jump);
  // After an error, cinfo is already destroyed; the output string may hold a partial file.
  if (setjmp(jump)) return false;
  jpeg_create_compress(&cinfo);
  JPEGMemDest(&cinfo, params->chunk.get(), chunk_size, output);
  cinfo.image_width = static_cast<JDIMENSION>(params->width);
  cinfo.image_height = static_cast<JDIMENSION>(params->height);
  // 3- and 4-byte formats both enter libjpeg as RGB; 4-byte rows are repacked below.
  cinfo.input_components = bytes_per_pixel == 1 ? 1 : 3;
  cinfo.in_color_space = bytes_per_pixel == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  cinfo.optimize_coding = params->optimize_jpeg_size ? TRUE : FALSE;
  cinfo.density_unit = params->density_unit;
  cinfo.X_density = static_cast<UINT16>(params->x_density);
  cinfo.Y_density = static_cast<UINT16>(params->y_density);
  // TRUE forces baseline, keeping quantisation values within 1..255.
  jpeg_set_quality(&cinfo, params->quality, TRUE);
  if (params->progressive) jpeg_simple_progression(&cinfo);
  // Setting every sampling factor to 1 gives full-resolution (4:4:4) chroma.
  if (!params->chroma_downsampling) {
    for (int c = 0; c < cinfo.num_components; ++c) {
      cinfo.comp_info[c].h_samp_factor = 1;
      cinfo.comp_info[c].v_samp_factor = 1;
    }
  }
  jpeg_start_compress(&cinfo, TRUE);
  // libjpeg accepts markers only after jpeg_start_compress and before the first scanline.
  if (app1_size > 0) {
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, params->app1.get(),
                      static_cast<unsigned int>(app1_size));
  }
  const unsigned char* src = static_cast<const unsigned char*>(params->srcdata);
  for (int y = 0; y < params->height; ++y) {
    const unsigned char* line = src + static_cast<std::ptrdiff_t>(y) * params->stride;
    JSAMPROW row_pointer[1] = {const_cast<unsigned char*>(line)};
    if (params->format == JPEGMem::FORMAT_RGBA ||
        params->format == JPEGMem::FORMAT_ABGR) {
      const bool abgr = params->format == JPEGMem::FORMAT_ABGR;
      unsigned char* rgb = params->row.get();
      for (int x = 0; x < params->width; ++x, line += 4, rgb += 3) {
        // ABGR stores R, G, B at bytes 3, 2 and 1; RGBA at 0, 1 and 2.
        rgb[0] = line[abgr ? 3 : 0];
        rgb[1] = line[abgr ? 2 : 1];
        rgb[2] = line[abgr ? 1 : 2];
      }
      row_pointer[0] = params->row.get();
    }
    CHECK(jpeg_write_scanlines(&cinfo, row_pointer, 1) == 1u);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

bool CompressInternal(CompressParams* params, std::string* output) {
  const int bytes_per_pixel = params->format & 0xff;
  // Sizes libjpeg cannot write fail before any size is computed from them.
  if (params->width <= 0 || params->height <= 0 ||
      params->width > JPEG_MAX_DIMENSION || params->height > JPEG_MAX_DIMENSION) {
    return false;
  }
  // The product is taken in 64 bits, so large widths cannot wrap past the check.
  if (params->stride < static_cast<int64_t>(params->width) * bytes_per_pixel) {
    LOG(FATAL) << "Incompatible input stride " << params->stride << " vs "
               << static_cast<int64_t>(params->width) * bytes_per_pixel;
  }
  CHECK(params->srcdata != nullptr);
  CHECK(output != nullptr);
  if (bytes_per_pixel != 1 && bytes_per_pixel != 3 && bytes_per_pixel != 4) {
    LOG(FATAL) << " Invalid components value " << bytes_per_pixel;
  }
  if (params->xmp.size() > kMaxXmpPacket) return false;
  // E.g. 100 x 100 RGB gives a 30000-byte chunk; larger images are capped at 1 MiB.
  const int chunk_size = static_cast<int>(std::min<int64_t>(
      static_cast<int64_t>(params->width) * bytes_per_pixel * params->height,
      kMaxChunk));
  params->chunk.reset(new (std::nothrow) unsigned char[chunk_size]);
  // Scratch for repacking 4-byte rows; it is allocated for every format.
  params->row.reset(new (std::nothrow) unsigned char[3 * static_cast<size_t>(params->width)]);
  int app1_size = 0;
  if (!params->xmp.empty()) {
    // The namespace with its zero byte, then the packet.
    app1_size = static_cast<int>(kXmpNamespaceBytes + params->xmp.size());
    params->app1.reset(new (std::nothrow) unsigned char[app1_size]);
    if (params->app1 != nullptr) {
      std::memcpy(params->app1.get(), kXmpNamespace, kXmpNamespaceBytes);
      std::memcpy(params->app1.get() + kXmpNamespaceBytes, params->xmp.data(),
                  params->xmp.size());
    }
  }
  if (params->chunk == nullptr || params->row == nullptr ||
      (app1_size > 0 && params->app1 == nullptr)) {
    return false;
  }
  return CompressLow(params, output, chunk_size, app1_size);
}

CompressParams MakeParams(const void* src, int width, int height, int stride,
                          JPEGMem::Format format, int quality,
                          bool progressive, absl::string_view xmp) {
  CompressParams params;
  params.srcdata = src;
  params.width = width;
  params.height = height;
  params.stride = stride;
  params.format = format;
  params.quality = quality;
  params.optimize_jpeg_size = FLAGS_optimize_jpeg_size;
  params.progressive = progressive;
  params.xmp = xmp;
  return params;
}

// The packed row size; 0 for widths no JPEG can have.
int PackedStride(int width, JPEGMem::Format format) {
  // A stride of 0 for bad widths is harmless: CompressInternal rejects the width before comparing
  // strides.
  if (width <= 0 || width > JPEG_MAX_DIMENSION) return 0;
  return width * (format & 0xff);
}

}  // namespace

// Collectors nest: each saves the thread's current one and becomes current until destroyed.
JPEGMessageCollector::JPEGMessageCollector() : outer_(message_collector) {
  message_collector = this;
}

JPEGMessageCollector::~JPEGMessageCollector() { message_collector = outer_; }

void JPEGMessageCollector::Add(absl::string_view message) {
  // Messages are joined with "; ".
  if (!messages_.empty()) messages_ += "; ";
  messages_.append(message.data(), message.size());
}

void JPEGMessageCollector::AddRefusal(absl::string_view refusal) {
  Add(refusal);
  // The refusal also goes into the message list; refusal_ keeps only the latest one.
  refusal_.assign(refusal.data(), refusal.size());
}

// Large enough for any image, small enough for the bounds' products.
JPEGDecodeLimit::JPEGDecodeLimit(int64_t pixels)
    : outer_(decode_limit),
      pixels_(std::clamp<int64_t>(pixels, 1, int64_t{1} << 58)) {
  // Clamping to 1..2^58 keeps 24 times the limit, 1.5 * 2^62, below the int64 maximum, and zero or
  // negative limits become 1.
  decode_limit = this;
}

JPEGDecodeLimit::~JPEGDecodeLimit() { decode_limit = outer_; }

int64_t JPEGDecodeLimit::Pixels() {
  // Without an installed limit, the default applies.
  return decode_limit != nullptr ? decode_limit->pixels_ : kDefaultPixels;
}

void jpeg_catch_error(j_common_ptr cinfo) {
  // Prints or collects libjpeg's message, then destroys cinfo and jumps to the setjmp that
  // CatchErrors registered.
  if (FLAGS_jpeg_output_error_messages || message_collector != nullptr) {
    (*cinfo->err->output_message)(cinfo);
  }
  std::jmp_buf* jump = static_cast<std::jmp_buf*>(cinfo->client_data);
  jpeg_destroy(cinfo);
  std::longjmp(*jump, 1);
}

void JPEGMemSrc(jpeg_decompress_struct* cinfo, const void* data,
                unsigned long size) {
  // Allocated from libjpeg's permanent pool, so jpeg_destroy frees it with cinfo.
  MemSource* src = static_cast<MemSource*>((*cinfo->mem->alloc_small)(
      reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(MemSource)));
  src->data = static_cast<const JOCTET*>(data);
  src->size = size;
  src->at_eoi = false;
  src->pub.init_source = &InitSource;
  src->pub.fill_input_buffer = &FillInputBuffer;
  src->pub.skip_input_data = &SkipInputData;
  src->pub.resync_to_restart = &jpeg_resync_to_restart;
  src->pub.term_source = &TermSource;
  src->pub.next_input_byte = nullptr;
  src->pub.bytes_in_buffer = 0;
  cinfo->src = &src->pub;
}

void JPEGMemDest(jpeg_compress_struct* cinfo, void* buffer, int size,
                 std::string* output) {
  // Same pool as the source, freed with cinfo.
  MemDestination* dest = static_cast<MemDestination*>((*cinfo->mem->alloc_small)(
      reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT,
      sizeof(MemDestination)));
  dest->buffer = static_cast<JOCTET*>(buffer);
  dest->bufsize = size;
  dest->datacount = 0;
  dest->output = output;
  dest->pub.init_destination = &InitDestination;
  dest->pub.empty_output_buffer = &EmptyOutputBuffer;
  dest->pub.term_destination = &TermDestination;
  cinfo->dest = &dest->pub;
}

void JPEGMemDest(jpeg_compress_struct* cinfo, void* buffer, int size) {
  JPEGMemDest(cinfo, buffer, size, nullptr);
}

unsigned char* JPEGMem::Uncompress(const void* data, int size, int ratio,
                                   int components, int* width, int* height,
                                   int stride, int* nwarn,
                                   unsigned char* dest) {
  return UncompressChecked(data, size, ratio, components, width, height,
                           stride, nwarn, dest, 0);
}

unsigned char* JPEGMem::Uncompress(const void* data, int size, int ratio,
                                   int components, int* width, int* height,
                                   int* nwarn) {
  return Uncompress(data, size, ratio, components, width, height, 0, nwarn,
                    nullptr);
}

unsigned char* JPEGMem::Uncompress(const void* data, int size, int ratio,
                                   int components, int* width, int* height,
                                   int* nwarn, unsigned char* dest) {
  return Uncompress(data, size, ratio, components, width, height, 0, nwarn,
                    dest);
}

unsigned char* JPEGMem::UncompressInto(const void* data, int size, int ratio,
                                       int components, int* width, int* height,
                                       int stride, int* nwarn,
                                       unsigned char* dest,
                                       unsigned long dest_size) {
  CHECK(dest != nullptr);
  // Internally 0 means "capacity unknown", so a zero size is refused here to keep the capacity
  // check in force.
  if (dest_size == 0) return nullptr;
  return UncompressChecked(data, size, ratio, components, width, height,
                           stride, nwarn, dest, dest_size);
}

void JPEGMem::SetAcceptableFractionOfLines(float fraction) {
  // Values outside 0..1 are clamped; 0 accepts any partial decode.
  min_acceptable_fraction_ = std::clamp(fraction, 0.0f, 1.0f);
}

bool JPEGMem::GetImageSize(const void* data, int size, int* width,
                           int* height, int* components) {
  if (width == nullptr || height == nullptr || components == nullptr) {
    return false;
  }
  *width = *height = *components = 0;
  if (data == nullptr || size <= 0) return false;
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr errors;
  std::jmp_buf jump;
  CatchErrors(reinterpret_cast<j_common_ptr>(&cinfo), &errors, &jump);
  if (setjmp(jump)) return false;
  jpeg_create_decompress(&cinfo);
  JPEGMemSrc(&cinfo, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  // Needed to fill output_width, output_height and output_components from the header at the
  // default scale.
  jpeg_calc_output_dimensions(&cinfo);
  *width = static_cast<int>(cinfo.output_width);
  *height = static_cast<int>(cinfo.output_height);
  *components = cinfo.output_components;
  jpeg_destroy_decompress(&cinfo);
  return true;
}

bool JPEGMem::Compress(const unsigned char* src, int width, int height,
                       Format format, int quality, bool optimize,
                       std::string* output) {
  if (output != nullptr) output->clear();
  CompressParams params = MakeParams(src, width, height,
                                     PackedStride(width, format), format,
                                     quality, false, absl::string_view());
  // The argument replaces the flag's value that MakeParams copied.
  params.optimize_jpeg_size = optimize;
  return CompressInternal(&params, output);
}

std::string JPEGMem::Compress(const void* src, int width, int height,
                              Format format, int quality, bool progressive,
                              absl::string_view xmp) {
  // Returns whatever the string-writing overload leaves in the local string.
  return Compress(src, width, height, PackedStride(width, format), format,
                  quality, progressive, xmp);
}

std::string JPEGMem::Compress(const void* src, int width, int height,
                              int stride, Format format, int quality,
                              bool progressive, absl::string_view xmp) {
  std::string output;
  Compress(src, width, height, stride, format, quality, progressive, xmp,
           &output);
  return output;
}

bool JPEGMem::Compress(const void* src, int width, int height, int stride,
                       Format format, int quality, bool progressive,
                       absl::string_view xmp, std::string* output) {
  CompressParams params = MakeParams(src, width, height, stride, format,
                                     quality, progressive, xmp);
  return CompressInternal(&params, output);
}

bool JPEGMem::Compress(const void* src, int width, int height, Format format,
                       int quality, bool progressive, absl::string_view xmp,
                       std::string* output) {
  return Compress(src, width, height, PackedStride(width, format), format,
                  quality, progressive, xmp, output);
}

bool JPEGMem::Compress(const void* src, int width, int height, Format format,
                       int quality, bool progressive, bool chroma_downsampling,
                       absl::string_view xmp, std::string* output) {
  // 300 x 300 matches the densities CompressParams uses by default.
  return Compress(src, width, height, 300, 300, format, quality, progressive,
                  chroma_downsampling, xmp, output);
}

bool JPEGMem::Compress(const void* src, int width, int height, int x_density,
                       int y_density, Format format, int quality,
                       bool progressive, bool chroma_downsampling,
                       absl::string_view xmp, std::string* output) {
  CompressParams params =
      MakeParams(src, width, height, PackedStride(width, format), format,
                 quality, progressive, xmp);
  params.x_density = x_density;
  params.y_density = y_density;
  params.chroma_downsampling = chroma_downsampling;
  return CompressInternal(&params, output);
}
