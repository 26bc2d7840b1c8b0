/*
 * Decodes PNG data held in memory and encodes images into a string, on libpng with callbacks of
 * its own for errors, reading, writing and allocation. A decode has two steps that share one
 * PNGDecodeContext. CommonInitDecodePNG reads the header and registers every transformation from
 * the file's format to the wanted channels and depth. CommonFinishDecodePNG reads the rows and
 * afterwards widens 8-bit samples to 16 bits, and CommonFreeDecodePNG releases the structures on
 * failure. libpng errors longjmp to a setjmp in the function that made the failing call, so each
 * of these functions arms its own. Encoding maps a level to zlib effort and row filters, then
 * writes rows one at a time.
 */
#include "image/wimage/png_io.h"

#include <zlib.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/logging.h"

namespace image_wimage {
namespace {

// libpng callbacks. Errors mark the decode context (when there is one) and
// jump back to the armed libpng call without printing; warnings are ignored.
[[noreturn]] void ErrorHandler(png_structp png_ptr, png_const_charp) {
  // The error pointer is the decode context for reads and null for writes, so only decodes record
  // the failure.
  auto* context = static_cast<PNGDecodeContext*>(png_get_error_ptr(png_ptr));
  if (context != nullptr) context->error_condition = true;
  // png_longjmp does not return: control resumes at the setjmp of the function that called into
  // libpng, which then releases the structures and returns false.
  png_longjmp(png_ptr, 1);
}

void WarningHandler(png_structp, png_const_charp) {}

// Feeds the decoder from memory. A read past the end marks the context and
// ends the decode: reading on would only feed zeros, and a chunk that claims
// two gigabytes would be skipped byte by byte.
void StringReader(png_structp png_ptr, png_bytep data, png_size_t length) {
  auto* context = static_cast<PNGDecodeContext*>(png_get_io_ptr(png_ptr));
  if (context == nullptr) png_error(png_ptr, "Failed to get PNGDecodeContext.");
  // data_left is never negative and fits an int, because CommonInitDecodePNG refuses data over
  // INT_MAX bytes. The check comes before the copy, so no byte past the string is read: with 10
  // bytes left, a request for 12 fails without copying any.
  if (length > static_cast<png_size_t>(context->data_left)) {
    context->error_condition = true;
    png_error(png_ptr, "Read past the end of the data.");
  }
  std::memcpy(data, context->data, length);
  context->data += length;
  context->data_left -= static_cast<int>(length);
}

// libpng allocates what chunk headers announce before it reads their data;
// a decode allocates at most the data's size plus room for rows and text.
constexpr size_t kAllocationAllowance = size_t{32} << 20;

// A request above the limit returns null to libpng as a failed allocation, so a chunk announcing
// more than the data's size plus 32 MiB cannot be allocated for. Example: 1 MiB of data gives a
// limit of 1,048,576 + 33,554,432 bytes. With no context there is no limit.
png_voidp LimitedMalloc(png_structp png_ptr, png_alloc_size_t size) {
  auto* context = static_cast<PNGDecodeContext*>(png_get_mem_ptr(png_ptr));
  if (context != nullptr && size > context->allocation_limit) return nullptr;
  return std::malloc(size);
}

// Pairs with LimitedMalloc, which allocates with std::malloc.
void Free(png_structp, png_voidp block) { std::free(block); }

// The io pointer is the output string registered in WritePNG. Each piece of the encoded file is
// appended, so the string has to be empty before writing starts; WriteImageToPNGBuffer clears it
// first.
void StringWriter(png_structp png_ptr, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png_ptr));
  out->append(reinterpret_cast<const char*>(data), length);
}

// StringWriter buffers nothing, so a flush has nothing to do.
void StringWriterFlush(png_structp) {}

// 8-bit RGB rows (with a filler or alpha byte when the wanted channel count
// is 2) to gray, in place: gray at byte i * n, followed by alpha for n = 2.
void RgbToGray(png_structp png_ptr, png_row_infop row_info, png_bytep row) {
  // libpng calls this for each row after its own transformations. The CHECKs hold because
  // CommonInitDecodePNG registers this function only for 8-bit RGB files.
  CHECK_EQ(row_info->color_type, PNG_COLOR_TYPE_RGB);
  CHECK_EQ(row_info->bit_depth, 8);
  auto* ctx = static_cast<PNGDecodeContext*>(png_get_user_transform_ptr(png_ptr));
  CHECK(ctx != nullptr);
  // in is the channel count of the row as libpng delivers it (3, or 4 with the added filler). n is
  // the wanted count, which was also declared as the transform's output channels.
  const int in = row_info->channels;
  const int n = ctx->channels;
  // Working in place is possible because n is 1 or 2 and in is at least 3. Pixel i is written at
  // byte i * n, never past i * in, so no unread pixel is overwritten.
  for (png_uint_32 i = 0; i < row_info->width; ++i) {
    const png_bytep p = row + i * in;
    // Adding 0.5 before truncation rounds to nearest. Red 255 gives 0.299 * 255 + 0.5 = 76.745,
    // stored as 76; (10, 20, 30) gives 18.15 + 0.5, stored as 18.
    const png_byte gray = static_cast<png_byte>(
        static_cast<int>(0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2] + 0.5f));
    // With three input channels there is no alpha source, so the pixel is taken as opaque.
    const png_byte alpha = in == 4 ? p[3] : 255;
    row[i * n] = gray;
    if (n == 2) row[i * n + 1] = alpha;
  }
}

// A zlib level (0 to 9 or Z_DEFAULT_COMPRESSION) and a mask of PNG row filters from which the
// encoder chooses per row.
struct Compression {
  int zlib_level;
  int filters;
};

// Level 0 stores without compressing, and 1 and 2 compress fast or hard without filters. Levels 3
// to 5 use zlib's default with growing filter sets, and 6 and 7 pair the hardest effort with three
// filters. 8, 9 and any other value, negative ones included, take the hardest effort with all
// filters.
Compression CompressionOfLevel(int level) {
  constexpr int kNone = PNG_FILTER_NONE;
  constexpr int kSubUp = PNG_FILTER_NONE | PNG_FILTER_SUB | PNG_FILTER_UP;
  switch (level) {
    case 0:
      return {0, kNone};
    case 1:
      return {1, kNone};
    case 2:
      return {9, kNone};
    case 3:
      return {Z_DEFAULT_COMPRESSION, PNG_FILTER_NONE | PNG_FILTER_UP};
    case 4:
      return {Z_DEFAULT_COMPRESSION, kSubUp};
    case 5:
      return {Z_DEFAULT_COMPRESSION, PNG_ALL_FILTERS};
    case 6:
    case 7:
      return {9, kSubUp};
    default:
      return {9, PNG_ALL_FILTERS};
  }
}

// libpng's write structures, kept outside the function that arms the jump.
struct WriteState {
  // The state is reached through a pointer, so values assigned after setjmp stay valid after a
  // longjmp. Ordinary locals changed between setjmp and longjmp have indeterminate values, and the
  // caller needs both pointers to destroy the structures.
  png_structp png_ptr = nullptr;
  png_infop info_ptr = nullptr;
};

// Runs every libpng write call under one setjmp. Any libpng error returns false here, keeps what
// was already appended to png_string, and leaves the structures for the caller to destroy.
bool WritePNG(WriteState* state, const unsigned char* image, int width,
              int height, int row_stride, int channels, int bit_depth,
              std::vector<png_text>* texts, std::string* png_string,
              int level) {
  if (setjmp(png_jmpbuf(state->png_ptr))) return false;
  state->info_ptr = png_create_info_struct(state->png_ptr);
  if (state->info_ptr == nullptr) return false;
  // Indexed by channel count. Entry 0 is not reached, since WriteImageToPNGBuffer refuses counts
  // below 1.
  static constexpr int kColorTypes[5] = {0, PNG_COLOR_TYPE_GRAY,
                                         PNG_COLOR_TYPE_GRAY_ALPHA,
                                         PNG_COLOR_TYPE_RGB,
                                         PNG_COLOR_TYPE_RGB_ALPHA};
  png_set_write_fn(state->png_ptr, png_string, &StringWriter, &StringWriterFlush);
  const Compression compression = CompressionOfLevel(level);
  png_set_compression_level(state->png_ptr, compression.zlib_level);
  // A memLevel of 9 is zlib's highest and gives its compression state the most memory.
  png_set_compression_mem_level(state->png_ptr, 9);
  png_set_filter(state->png_ptr, PNG_FILTER_TYPE_BASE, compression.filters);
  png_set_IHDR(state->png_ptr, state->info_ptr, static_cast<png_uint_32>(width),
               static_cast<png_uint_32>(height), bit_depth, kColorTypes[channels],
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!texts->empty()) {
    png_set_text(state->png_ptr, state->info_ptr, texts->data(),
                 static_cast<int>(texts->size()));
  }
  png_write_info(state->png_ptr, state->info_ptr);
  // PNG stores 16-bit samples high byte first. png_set_swap reverses the two bytes of each sample
  // on the way out, so the caller's rows are read low byte first.
  if (bit_depth > 8) png_set_swap(state->png_ptr);
  // Rows are row_stride bytes apart, which may be more than the pixel data. The row index is
  // widened before multiplying, so large images do not overflow int.
  for (int y = 0; y < height; ++y) {
    png_write_row(state->png_ptr, const_cast<png_bytep>(
                                      image + static_cast<std::ptrdiff_t>(y) * row_stride));
  }
  png_write_end(state->png_ptr, state->info_ptr);
  return true;
}

}  // namespace

// A second call does nothing, since both pointers are set to null. info_ptr is passed only when it
// was created.
void CommonFreeDecodePNG(PNGDecodeContext* context) {
  if (context->png_ptr != nullptr) {
    png_destroy_read_struct(&context->png_ptr,
                            context->info_ptr != nullptr ? &context->info_ptr
                                                         : nullptr,
                            nullptr);
  }
  context->png_ptr = nullptr;
  context->info_ptr = nullptr;
}

// On success the context holds the open read structures and the row layout for
// CommonFinishDecodePNG. The caller must then finish the decode or call CommonFreeDecodePNG.
bool CommonInitDecodePNG(absl::string_view png_string,
                         int desired_num_channels, int desired_channel_bits,
                         PNGDecodeContext* context) {
  CHECK(desired_channel_bits == 8 || desired_channel_bits == 16)
      << "desired_channel_bits = " << desired_channel_bits;
  CHECK(1 <= desired_num_channels && desired_num_channels <= 4)
      << "desired_num_channels = " << desired_num_channels;
  context->error_condition = false;
  context->channels = desired_num_channels;
  // Sizes are held in 32 bits.
  if (png_string.size() > static_cast<size_t>(INT_MAX)) return false;
  // A 1 MiB file allows single allocations up to 33 MiB ((1 << 20) + (32 << 20) bytes).
  context->allocation_limit = png_string.size() + kAllocationAllowance;
  // The context is both the error pointer, so ErrorHandler can mark it, and the memory pointer, so
  // LimitedMalloc can read the limit.
  context->png_ptr = png_create_read_struct_2(
      PNG_LIBPNG_VER_STRING, context, &ErrorHandler, &WarningHandler, context,
      &LimitedMalloc, &Free);
  if (context->png_ptr == nullptr) return false;
  // A longjmp from any libpng call below lands here. The buffer is valid only until this function
  // returns, which is why CommonFinishDecodePNG arms its own.
  if (setjmp(png_jmpbuf(context->png_ptr))) {
    CommonFreeDecodePNG(context);
    return false;
  }
  context->info_ptr = png_create_info_struct(context->png_ptr);
  if (context->info_ptr == nullptr || context->error_condition) {
    CommonFreeDecodePNG(context);
    return false;
  }
  context->data = reinterpret_cast<const unsigned char*>(png_string.data());
  context->data_left = static_cast<int>(png_string.size());
  png_set_read_fn(context->png_ptr, context, &StringReader);
  // Reads the signature and the chunks up to the image data. A truncated or corrupt header ends at
  // the setjmp above.
  png_read_info(context->png_ptr, context->info_ptr);
  png_get_IHDR(context->png_ptr, context->info_ptr, &context->width,
               &context->height, &context->bit_depth, &context->color_type,
               nullptr, nullptr, nullptr);
  // An empty image is refused here, so the row buffer is never zero-sized.
  if (context->error_condition || context->width == 0 || context->height == 0) {
    CommonFreeDecodePNG(context);
    return false;
  }

  png_structp png = context->png_ptr;
  const int n = desired_num_channels;
  const int color_type = context->color_type;
  const bool has_alpha = (color_type & PNG_COLOR_MASK_ALPHA) != 0;
  const bool has_trns = png_get_valid(png, context->info_ptr, PNG_INFO_tRNS) != 0;
  // Alpha by wanted channels: 1 and 3 drop alpha, including the alpha a tRNS chunk would give. 2
  // and 4 keep the file's alpha, build it from tRNS, or add an opaque filler after each pixel.
  if (n == 1 || n == 3) {
    if (has_alpha || has_trns) png_set_strip_alpha(png);
  } else if (!has_alpha) {
    if (has_trns) {
      png_set_tRNS_to_alpha(png);
    } else {
      png_set_add_alpha(png, (1 << desired_channel_bits) - 1, PNG_FILLER_AFTER);
    }
  }
  // With 8 bits wanted, 16-bit files keep each sample's high byte. With 16 bits wanted and 8 or
  // fewer in the file, rows are decoded as 8-bit and widened later by CommonFinishDecodePNG.
  if (desired_channel_bits == 8 && context->bit_depth > 8) png_set_strip_16(png);
  context->need_to_widen = desired_channel_bits == 16 && context->bit_depth <= 8;
  // png_set_packing gives each sub-byte sample a byte of its own. png_set_interlace_handling
  // returns the number of passes, each of which reads every row: 7 for an Adam7 file and 1
  // otherwise.
  png_set_packing(png);
  context->num_passes = png_set_interlace_handling(png);
  // After the swap, 16-bit output samples are stored low byte first.
  if (desired_channel_bits == 16) png_set_swap(png);
  if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  const bool is_color = (color_type & PNG_COLOR_MASK_COLOR) != 0;
  if (is_color && n < 3) {
    // The row transform sees RGB rows only; with a transparency chunk they
    // arrive as RGBA, so those files take the library's conversion.
    if (color_type == PNG_COLOR_TYPE_RGB && context->bit_depth == 8 &&
        !(n == 2 && has_trns)) {
      png_set_read_user_transform_fn(png, &RgbToGray);
      // Declares that the transform outputs 8-bit samples in n channels, so png_read_update_info
      // computes the row size libpng will hand back.
      png_set_user_transform_info(png, context, 8, n);
    } else {
      // The blue weight is what remains of 1 after the two given, 0.114. PNG_ERROR_ACTION_NONE
      // converts colour pixels without reporting them.
      png_set_rgb_to_gray(png, PNG_ERROR_ACTION_NONE, 0.299, 0.587);
    }
  }
  if (!is_color) {
    // 1-, 2- and 4-bit gray is scaled to 0..255, so a 1-bit sample of 1 becomes 255.
    if (context->bit_depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (n > 2) png_set_gray_to_rgb(png);
  }
  // Applies the registered transformations to info_ptr, so the channel count and row size checked
  // below describe the decoded rows.
  png_read_update_info(png, context->info_ptr);

  // The rows must be exactly what the caller's buffer holds.
  const int sample_bytes =
      desired_channel_bits == 16 && !context->need_to_widen ? 2 : 1;
  // Example: width 4 into two 8-bit channels must give 8-byte rows. A 16-bit file into 16 bits
  // gives width * n * 2 bytes. An 8-bit file into 16 bits still gives width * n, and the widening
  // doubles it later.
  if (png_get_channels(png, context->info_ptr) != n ||
      png_get_rowbytes(png, context->info_ptr) !=
          static_cast<size_t>(context->width) * n * sample_bytes) {
    CommonFreeDecodePNG(context);
    return false;
  }
  return true;
}

// data must have room for height rows of width * channels samples at the final sample size. When
// widening, each row needs twice the bytes libpng writes into it.
bool CommonFinishDecodePNG(unsigned char* data, int row_stride,
                           PNGDecodeContext* context) {
  CHECK(data != nullptr);
  // The setjmp in CommonInitDecodePNG ended with its frame, so errors while reading rows need this
  // one.
  if (setjmp(png_jmpbuf(context->png_ptr))) {
    CommonFreeDecodePNG(context);
    return false;
  }
  // For an interlaced file each pass reads every row again into the same buffer, and libpng fills
  // in only that pass's pixels. The buffer must therefore keep its contents between passes.
  for (int pass = 0; pass < context->num_passes; ++pass) {
    for (png_uint_32 y = 0; y < context->height; ++y) {
      png_read_row(context->png_ptr,
                   data + static_cast<std::ptrdiff_t>(y) * row_stride, nullptr);
    }
  }
  // Reads the chunks after the image data. Errors there also return false through the setjmp
  // above.
  png_read_end(context->png_ptr, nullptr);
  // error_condition is read before the structures are released. width, height and channels stay in
  // the context for the widening below.
  const bool failed = context->error_condition;
  CommonFreeDecodePNG(context);
  // Widening runs from the last sample backwards, so each 8-bit sample is read before its 16-bit
  // slot (bytes 2i and 2i + 1) overwrites it. Multiplying by 257 copies the byte into both halves:
  // 0x80 becomes 0x8080 and 255 becomes 65535.
  if (context->need_to_widen) {
    const int64_t samples = static_cast<int64_t>(context->width) * context->channels;
    for (int64_t y = static_cast<int64_t>(context->height) - 1; y >= 0; --y) {
      unsigned char* row = data + y * row_stride;
      uint16_t* wide = reinterpret_cast<uint16_t*>(row);
      for (int64_t i = samples - 1; i >= 0; --i) {
        wide[i] = static_cast<uint16_t>(row[i] * 257);
      }
    }
  }
  return !failed;
}

// Opens a decode only to read the header. 1 channel and 16 bits are accepted arguments, and the
// transformations they register go unused because no row is read.
bool DecodePNGHeader(absl::string_view png_string, int* width, int* height,
                     int* channels, int* bit_depth, PNGMetadata* metadata) {
  PNGDecodeContext context;
  if (!CommonInitDecodePNG(png_string, 1, 16, &context)) return false;
  CHECK(width != nullptr);
  CHECK(height != nullptr);
  *width = static_cast<int>(context.width);
  *height = static_cast<int>(context.height);
  // The channel count describes the file, not a decode: palette files count 3, or 4 when a tRNS
  // chunk gives their entries alpha.
  if (channels != nullptr) {
    switch (context.color_type) {
      case PNG_COLOR_TYPE_GRAY:
        *channels = 1;
        break;
      case PNG_COLOR_TYPE_RGB:
        *channels = 3;
        break;
      case PNG_COLOR_TYPE_PALETTE:
        *channels = png_get_valid(context.png_ptr, context.info_ptr,
                                  PNG_INFO_tRNS) != 0
                        ? 4
                        : 3;
        break;
      case PNG_COLOR_TYPE_GRAY_ALPHA:
        *channels = 2;
        break;
      case PNG_COLOR_TYPE_RGB_ALPHA:
        *channels = 4;
        break;
      default:
        *channels = 0;
    }
  }
  if (bit_depth != nullptr) *bit_depth = context.bit_depth;
  // Earlier entries are cleared. png_read_info stops at the image data, so only text chunks before
  // it are returned. A null key or text becomes an empty string.
  if (metadata != nullptr) {
    metadata->clear();
    png_textp texts = nullptr;
    const int count = png_get_text(context.png_ptr, context.info_ptr, &texts, nullptr);
    for (int i = 0; i < count; ++i) {
      metadata->emplace_back(texts[i].key != nullptr ? texts[i].key : "",
                             texts[i].text != nullptr ? texts[i].text : "");
    }
  }
  CommonFreeDecodePNG(&context);
  return true;
}

// Arguments are checked before png_string is cleared, so a refused image leaves it as it was.
// Failures inside libpng, such as an invalid bit depth, happen after the clear.
bool WriteImageToPNGBuffer(const void* image, int width, int height,
                           int row_stride, int channels, int bit_depth,
                           std::string* png_string, const PNGMetadata* metadata,
                           int level) {
  CHECK(image != nullptr);
  CHECK(png_string != nullptr);
  if (width <= 0 || height <= 0 || channels < 1 || channels > 4) return false;
  // The text entries point into the strings of metadata without copying them, so metadata must
  // outlive the write.
  std::vector<png_text> texts;
  if (metadata != nullptr) {
    for (const auto& [key, text] : *metadata) {
      png_text chunk = {};
      chunk.compression = PNG_TEXT_COMPRESSION_NONE;
      chunk.key = const_cast<char*>(key.c_str());
      chunk.text = const_cast<char*>(text.c_str());
      chunk.text_length = text.size();
      texts.push_back(chunk);
    }
  }
  png_string->clear();
  WriteState state;
  // No error pointer is given, so ErrorHandler finds no context and only jumps.
  state.png_ptr = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr,
                                          &ErrorHandler, &WarningHandler);
  if (state.png_ptr == nullptr) return false;
  const bool ok = WritePNG(&state, static_cast<const unsigned char*>(image),
                           width, height, row_stride, channels, bit_depth,
                           &texts, png_string, level);
  // Destroyed here, outside WritePNG, whether the write succeeded or jumped. info_ptr is null when
  // png_create_info_struct was not reached or failed.
  png_destroy_write_struct(&state.png_ptr,
                           state.info_ptr != nullptr ? &state.info_ptr : nullptr);
  return ok;
}

// Level 2 means zlib level 9 with no row filters.
bool WriteImageToPNGBuffer(const void* image, int width, int height,
                           int row_stride, int channels, int bit_depth,
                           std::string* png_string, const PNGMetadata* metadata) {
  return WriteImageToPNGBuffer(image, width, height, row_stride, channels,
                               bit_depth, png_string, metadata, 2);
}

}  // namespace image_wimage
