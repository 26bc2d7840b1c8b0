/*
 * Builds reference JPEG files with libjpeg itself and makes costly multi-scan variants of them.
 * LibjpegFile compresses one repeated row into memory after optional configuration. RepeatLastScan
 * copies the final scan, with any Huffman tables right before it, ahead of the end-of-image
 * marker.
 */
#include "util/jpeg/testing/libjpeg_file.h"

#include <cstdlib>

namespace jpeg_testing {

std::string LibjpegFile(const std::vector<unsigned char>& row, int components, int rows,
                        J_COLOR_SPACE space,
                        const std::function<void(jpeg_compress_struct*)>& configure) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  // Width is the row length divided by the components; 30 bytes of RGB give 10 pixels.
  cinfo.image_width = static_cast<JDIMENSION>(row.size() / components);
  cinfo.image_height = static_cast<JDIMENSION>(rows);
  cinfo.input_components = components;
  cinfo.in_color_space = space;
  jpeg_set_defaults(&cinfo);
  if (configure) configure(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  for (int y = 0; y < rows; ++y) {
    JSAMPROW pointer = const_cast<unsigned char*>(row.data());
    jpeg_write_scanlines(&cinfo, &pointer, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // jpeg_mem_dest allocated the buffer with malloc, so it is copied out and released with free.
  std::string file(reinterpret_cast<char*>(buffer), size);
  std::free(buffer);
  return file;
}

std::string RepeatLastScan(const std::string& jpeg, int times) {
  const size_t end = jpeg.size() - 2;  // the end-of-image marker
  size_t scan = jpeg.rfind("\xFF\xDA");
  // A DHT segment joins the copy only if its length field ends exactly at SOS; a DHT at 100 with
  // length 31 must have SOS at 133.
  const size_t tables = jpeg.rfind("\xFF\xC4", scan);
  if (tables != std::string::npos && tables + 4 <= scan &&
      tables + 2 + (static_cast<unsigned char>(jpeg[tables + 2]) << 8 |
                    static_cast<unsigned char>(jpeg[tables + 3])) == scan) {
    scan = tables;
  }
  std::string file = jpeg.substr(0, end);
  for (int i = 0; i < times; ++i) file.append(jpeg, scan, end - scan);
  return file + jpeg.substr(end);
}

}  // namespace jpeg_testing
