// What the in-memory codec and the lossless transforms share: the error
// exit set-up and the scan limit of libjpeg objects.
#ifndef UTIL_JPEG_JPEG_MEM_INTERNAL_H_
#define UTIL_JPEG_JPEG_MEM_INTERNAL_H_

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace jpeg_mem_internal {

// Errors of `cinfo` go through jpeg_catch_error and jump to `jump`; its
// messages go where this library puts them.
void CatchErrors(j_common_ptr cinfo, jpeg_error_mgr* errors,
                 std::jmp_buf* jump);

struct ScanLimit {
  jpeg_progress_mgr pub;
};

// A progress monitor that abandons a decompression reaching its 500th scan
// as a failure, as an error exit does, without a message of libjpeg's.
void StopAfterTooManyScans(j_common_ptr cinfo);

}  // namespace jpeg_mem_internal

#endif  // UTIL_JPEG_JPEG_MEM_INTERNAL_H_
