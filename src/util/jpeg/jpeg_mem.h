// In-memory JPEG compression and decompression on libjpeg(-turbo).
//
// Decompression turns libjpeg's errors into a null result, can recover
// truncated files (a premature end reads as an end-of-image marker), accepts
// partial decodes above a settable fraction of lines, limits the image size
// to `FLAGS_jpeg_max_size` pixels and the work of a decode as
// JPEGDecodeLimit says, and converts CMYK files to RGB. Compression writes gray, RGB, RGBA or ABGR
// pixels (alpha dropped) with optional XMP metadata in an APP1 segment.
// Lossless transforms rotate, flip, crop, tile and re-encode a file's
// coefficients.
//
// Invalid arguments that show a programming error (a stride below the row
// size, a components value other than 1, 3 or 4, null pointers in
// compression) stop the process with a fatal message.
#ifndef UTIL_JPEG_JPEG_MEM_H_
#define UTIL_JPEG_JPEG_MEM_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "absl/types/span.h"

// libjpeg's header needs FILE and size_t declared first.
#include <jpeglib.h>

// Process-wide tunables.
// On running out of data, warn and continue as if an end-of-image marker
// followed; lines the decoder cannot deliver repeat the last line.
extern bool FLAGS_try_recover_truncated_jpeg;  // false
// When positive, images of more pixels are refused.
extern int FLAGS_jpeg_max_size;  // 0
// libjpeg's smooth chroma upsampling when decoding.
extern bool FLAGS_fancy_upscaling;  // true
// Optimised Huffman tables for the compress calls that take no choice.
extern bool FLAGS_optimize_jpeg_size;  // false
// Print libjpeg's messages before failing.
extern bool FLAGS_jpeg_output_error_messages;  // true

class JPEGMem {
 public:
  // The low byte is the number of bytes per pixel.
  enum Format {
    FORMAT_GRAYSCALE = 1,
    FORMAT_RGB = 3,
    FORMAT_RGBA = 4,  // R, G, B, A; alpha dropped
    FORMAT_ABGR = 0x104,  // A, B, G, R in memory; alpha dropped
  };

  // Decodes `size` bytes of JPEG data at `data`, scaled down by `ratio` (1,
  // 2, 4 or 8), into `components` (1 gray, 3 RGB, 4 RGBA with alpha 255)
  // channels with rows `stride` bytes apart (0: packed). Writes into `dest`,
  // which must hold stride x height bytes, or into a new buffer the caller
  // frees with delete[]. Returns the pixels, or null; `width` and `height`
  // (not null) receive the output size, `nwarn` (may be null) libjpeg's
  // warning count.
  static unsigned char* Uncompress(const void* data, int size, int ratio,
                                   int components, int* width, int* height,
                                   int stride, int* nwarn, unsigned char* dest);
  static unsigned char* Uncompress(const void* data, int size, int ratio,
                                   int components, int* width, int* height,
                                   int* nwarn);
  static unsigned char* Uncompress(const void* data, int size, int ratio,
                                   int components, int* width, int* height,
                                   int* nwarn, unsigned char* dest);
  // As above into `dest` of `dest_size` bytes; null, with nothing written,
  // when the image does not fit.
  static unsigned char* UncompressInto(const void* data, int size, int ratio,
                                       int components, int* width, int* height,
                                       int stride, int* nwarn,
                                       unsigned char* dest,
                                       unsigned long dest_size);

  // The smallest fraction of decoded lines that Uncompress accepts, limited
  // to 0..1 (default 1); missing lines of an accepted image are zero.
  static void SetAcceptableFractionOfLines(float fraction);

  // Output width, height and components of the data's header for libjpeg's
  // default output colour space. False when an output pointer is null
  // (nothing written) or the header does not read (outputs 0).
  static bool GetImageSize(const void* data, int size, int* width,
                           int* height, int* components);

  // Compression. Quality 0..100 (baseline tables); density 300 x 300 dots
  // per inch unless given; rows packed unless a stride is given; chroma
  // downsampled unless `chroma_downsampling` is false. An XMP packet, when
  // not empty, is written as an APP1 segment; packets above 65504 bytes do
  // not fit one and fail the call.
  //
  // Optimised Huffman coding when `optimize`; not progressive. Clears
  // `output` first.
  static bool Compress(const unsigned char* src, int width, int height,
                       Format format, int quality, bool optimize,
                       std::string* output);
  // The following take the optimisation choice from FLAGS_optimize_jpeg_size.
  // These return the file, or what was written before a failure.
  static std::string Compress(const void* src, int width, int height,
                              Format format, int quality, bool progressive,
                              absl::string_view xmp);
  static std::string Compress(const void* src, int width, int height,
                              int stride, Format format, int quality,
                              bool progressive, absl::string_view xmp);
  static bool Compress(const void* src, int width, int height, int stride,
                       Format format, int quality, bool progressive,
                       absl::string_view xmp, std::string* output);
  static bool Compress(const void* src, int width, int height, Format format,
                       int quality, bool progressive, absl::string_view xmp,
                       std::string* output);
  static bool Compress(const void* src, int width, int height, Format format,
                       int quality, bool progressive, bool chroma_downsampling,
                       absl::string_view xmp, std::string* output);
  static bool Compress(const void* src, int width, int height, int x_density,
                       int y_density, Format format, int quality,
                       bool progressive, bool chroma_downsampling,
                       absl::string_view xmp, std::string* output);

  // Lossless transforms: the file's quantised DCT coefficients are moved,
  // never decoded to pixels. Each returns false for an empty or unreadable
  // file or a libjpeg error, and then clears its output; `optimize` selects
  // optimised Huffman coding. Images are handled in iMCUs (8 or 16 pixels
  // square, by the largest sampling factors).

  // Turns the image clockwise by `angle` (90, 180 or 270; any other is a
  // fatal error) or flips it left-right (`vertical` false) or top-bottom.
  // Partial iMCUs that would have to move across the image are dropped, so
  // the output can be less than one iMCU narrower or lower. The file's
  // markers are kept.
  static bool Rotate(absl::string_view jpeg, int angle, bool optimize,
                     std::string* out);
  static bool Flip(absl::string_view jpeg, bool vertical, bool optimize,
                   std::string* out);

  // Cuts out the rectangle from (x, y) `width` x `height`, widened to start
  // at the iMCU corner at or before (x, y) and still reaching x + width and
  // y + height; parts past the image are mid-gray. `out` is set only on
  // success. False for negative corners or sizes.
  static bool Crop(absl::string_view jpeg, int x, int y, int width,
                   int height, bool optimize, std::string* out);
  // One output per rectangle (the four spans must be equally long, a fatal
  // error otherwise); any failure empties `out`.
  static bool CropMultiple(absl::string_view jpeg,
                           absl::Span<const int> xlefts,
                           absl::Span<const int> ytops,
                           absl::Span<const int> widths,
                           absl::Span<const int> heights, bool optimize,
                           std::vector<std::string>* out);
  // Cuts the image into `num_tiles_x` x `num_tiles_y` tiles of `tile_width`
  // x `tile_height`, stored row by row. Tiles start at multiples of the tile
  // size rounded up to the iMCU size; parts past the image are mid-gray.
  // Non-positive sizes or counts, and more tiles than fit in 65536 pixels in
  // either direction, are fatal errors.
  static bool Tile(absl::string_view jpeg, int tile_width, int tile_height,
                   int num_tiles_x, int num_tiles_y, bool optimize,
                   std::vector<std::string>* jpeg_out);
  // Cuts the image into full-width strips ending at the rows `ybottoms`
  // (rounded up to the iMCU height); boundaries that do not move past the
  // previous one give no strip.
  static bool VerticalTile(absl::string_view jpeg,
                           absl::Span<const int> ybottoms, bool optimize,
                           std::vector<std::string>* jpeg_out);
  // Writes the coefficients again, optionally progressive and with the
  // file's markers. False for a null `out`.
  static bool Reformat(absl::string_view jpeg, bool optimize,
                       bool copy_markers, bool progressive, std::string* out);

  static float min_acceptable_fraction_;
};

// The work of reading a JPEG file grows with its scans and its data, not
// only with its pixels: a small file can repeat a scan hundreds of times, and
// progressive and arithmetic-coded data cost several times more to decode
// than plain data. Every decode and lossless transform is bounded in terms
// of a number of pixels P, the largest image its caller accepts:
// - at most 500 scans;
// - the scans together decode at most 24 P samples (each component of a
//   scan counted; a progressive file of the usual kind decodes 5 to 15
//   samples a pixel);
// - a file of several scans (progressive, or its components in scans of
//   their own), which keeps all its coefficients until the last scan, and
//   every file a lossless transform reads hold at most 2 P coefficients
//   (8 bytes a pixel of P): every 4:2:0 colour image of P pixels fits, a
//   4:4:4 colour one up to 2/3 P pixels, a CMYK one up to P / 2;
// - progressive data take at most P / 2 bytes, arithmetic-coded data P / 8.
// P is 2^26 (the RGBA pixels of 256 MiB) unless a JPEGDecodeLimit on the
// calling thread sets it; the decodes these bounds let through take up to
// about 4 s of one core and 550 MiB with the file and the pixels (the worst
// files found: 256 MiB of plain CMYK noise, and progressive files at the
// scan and data bounds). A decode beyond a bound fails, with the reason kept by a
// JPEGMessageCollector (or printed as libjpeg's messages are).
class JPEGDecodeLimit {
 public:
  static constexpr int64_t kDefaultPixels = int64_t{1} << 26;

  // While it lives, decodes on the calling thread are bounded for images of
  // `pixels` pixels (1 to 2^58). Limits nest: the innermost one holds.
  explicit JPEGDecodeLimit(int64_t pixels);
  ~JPEGDecodeLimit();
  JPEGDecodeLimit(const JPEGDecodeLimit&) = delete;
  JPEGDecodeLimit& operator=(const JPEGDecodeLimit&) = delete;

  // P for decodes on the calling thread.
  static int64_t Pixels();

 private:
  JPEGDecodeLimit* outer_;
  int64_t pixels_;
};

// While one lives, libjpeg's messages on the calling thread (its errors, and
// the warnings it prints) are kept here instead of printed, whatever
// FLAGS_jpeg_output_error_messages says, so that a caller can put them into
// its own report. Collectors nest: the innermost one keeps the messages.
class JPEGMessageCollector {
 public:
  JPEGMessageCollector();
  ~JPEGMessageCollector();
  JPEGMessageCollector(const JPEGMessageCollector&) = delete;
  JPEGMessageCollector& operator=(const JPEGMessageCollector&) = delete;

  // The messages in the order they came, separated by "; "; empty when
  // there were none.
  const std::string& messages() const { return messages_; }
  // Why a bound of JPEGDecodeLimit stopped a decode, such as "it has more
  // than 500 scans"; empty when none did. Also among the messages.
  const std::string& refusal() const { return refusal_; }
  // Called by this library's message handler.
  void Add(absl::string_view message);
  void AddRefusal(absl::string_view refusal);

 private:
  JPEGMessageCollector* outer_;
  std::string messages_;
  std::string refusal_;
};

// Installs a source that reads `size` bytes at `data`.
void JPEGMemSrc(jpeg_decompress_struct* cinfo, const void* data,
                unsigned long size);
// Installs a destination that writes through `buffer` (`size` bytes) and
// appends each full chunk and the end to `output`. Without `output`, the
// buffer must hold the whole file: filling it is a libjpeg error.
void JPEGMemDest(jpeg_compress_struct* cinfo, void* buffer, int size,
                 std::string* output);
void JPEGMemDest(jpeg_compress_struct* cinfo, void* buffer, int size);

// The error exit of every libjpeg object of this library: prints libjpeg's
// message when FLAGS_jpeg_output_error_messages is set (or hands it to the
// thread's JPEGMessageCollector), destroys the object
// and jumps to the std::jmp_buf that `cinfo->client_data` points at.
[[noreturn]] void jpeg_catch_error(j_common_ptr cinfo);

#endif  // UTIL_JPEG_JPEG_MEM_H_
