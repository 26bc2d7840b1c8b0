// JPEG files written by libjpeg itself, for tests that need what the kit's
// encoders do not write (CMYK, Adobe markers, chosen sampling).
#ifndef UTIL_JPEG_TESTING_LIBJPEG_FILE_H_
#define UTIL_JPEG_TESTING_LIBJPEG_FILE_H_

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// libjpeg's header needs FILE and size_t declared first.
#include <jpeglib.h>

namespace jpeg_testing {

// `rows` rows, all equal to `row`, of `row.size() / components` pixels in
// `space`; `configure` (when given) runs after the defaults are set.
std::string LibjpegFile(const std::vector<unsigned char>& row, int components, int rows,
                        J_COLOR_SPACE space,
                        const std::function<void(jpeg_compress_struct*)>& configure = nullptr);

// `jpeg` with its last scan (with the Huffman tables right before it)
// written `times` more times before the end of the image, as a file that
// costs its decoder far more than its size: decoders take a repeated scan
// with a warning.
std::string RepeatLastScan(const std::string& jpeg, int times);

}  // namespace jpeg_testing

#endif  // UTIL_JPEG_TESTING_LIBJPEG_FILE_H_
