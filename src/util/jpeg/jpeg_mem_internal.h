// What the in-memory codec and the lossless transforms share: the error
// exit set-up and the bounds on the work of reading a file.
#ifndef UTIL_JPEG_JPEG_MEM_INTERNAL_H_
#define UTIL_JPEG_JPEG_MEM_INTERNAL_H_

#include <csetjmp>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

namespace jpeg_mem_internal {

// Errors of `cinfo` go through jpeg_catch_error and jump to `jump`; its
// messages go where this library puts them.
void CatchErrors(j_common_ptr cinfo, jpeg_error_mgr* errors,
                 std::jmp_buf* jump);

// Checks a decompressor whose header was read against the bounds that
// JPEGDecodeLimit describes for its `size` bytes of data: the coefficients
// it would hold when `keeps_coefficients` (a lossless transform, or a file
// of several scans), and its progressive or arithmetic-coded data. False,
// with the refusal reported, when it exceeds them.
bool WithinDecodeLimits(j_decompress_ptr cinfo, unsigned long size,
                        bool keeps_coefficients);

// A progress monitor that abandons a decompression reaching its 500th scan,
// or whose scans add up to more samples than JPEGDecodeLimit allows, as a
// failure (as an error exit does) with the refusal reported.
struct ScanLimit {
  jpeg_progress_mgr pub;
  int last_scan;
  int64_t samples;      // of the scans so far, each component counted
  int64_t max_samples;
};

// Installs `limit` as the progress monitor of `cinfo`.
void WatchScans(j_decompress_ptr cinfo, ScanLimit* limit);

}  // namespace jpeg_mem_internal

#endif  // UTIL_JPEG_JPEG_MEM_INTERNAL_H_
