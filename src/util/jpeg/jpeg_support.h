// Joins two JPEG files side by side without decoding them: the right
// image's DCT blocks are placed after the left image's in every block row.
// The two files must agree in height, components, colour space, precision,
// sampling and quantisation tables.
#ifndef UTIL_JPEG_JPEG_SUPPORT_H_
#define UTIL_JPEG_JPEG_SUPPORT_H_

#include <cstdio>
#include <string>

// libjpeg's header needs FILE and size_t declared first.
#include <jpeglib.h>

class JPEGSupport {
 public:
  // Writes `left` and `right` side by side into `out`: the output is as
  // wide as both together and takes the left file's tables and sampling.
  // When the left width is not a multiple of its iMCU width, the left
  // image's edge blocks stand between the two (and the right image's last
  // columns fall outside the declared width). With `luma_only` both files
  // must have 3 components and the output is the gray image of their first.
  // False (nothing usable in `out`) when the files cannot be merged or
  // libjpeg fails.
  static bool MergeJPEGs(FILE* left, FILE* right, FILE* out, bool luma_only);
  static bool MergeJPEGs(FILE* left, FILE* right, FILE* out);
  // As above on files opened by path; false when one does not open.
  static bool MergeJPEGs(const std::string& left_path,
                         const std::string& right_path,
                         const std::string& out_path, bool luma_only);
  static bool MergeJPEGs(const std::string& left_path,
                         const std::string& right_path,
                         const std::string& out_path);

  // Whether MergeJPEGs (without luma_only) would accept the two files, by
  // their headers; false when a header does not read.
  static bool CheckThatJPEGsAreMergeable(FILE* left, FILE* right);
  static bool CheckThatJPEGsAreMergeable(const std::string& left_path,
                                         const std::string& right_path);

  // The two steps of a merge. AllocMergeTarget requests, in `out`'s memory,
  // the coefficient arrays of the first `num_components` components: as
  // wide as both images' blocks (each padded to whole MCUs) and as high as
  // the left image's. MergeDCTBlockRows copies every block row of the left
  // image and then of the right one into them.
  static jvirt_barray_ptr* AllocMergeTarget(j_decompress_ptr left,
                                            j_decompress_ptr right,
                                            j_compress_ptr out,
                                            int num_components);
  static void MergeDCTBlockRows(j_decompress_ptr left,
                                jvirt_barray_ptr* left_coefs,
                                j_decompress_ptr right,
                                jvirt_barray_ptr* right_coefs,
                                j_compress_ptr out,
                                jvirt_barray_ptr* out_coefs,
                                int num_components);
};

#endif  // UTIL_JPEG_JPEG_SUPPORT_H_
