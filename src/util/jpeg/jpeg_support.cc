/*
 * Joins two JPEG files side by side without decoding to pixels, by copying their DCT coefficient
 * blocks into one wider image. MergeJPEGs reads both headers and uses Mergeable to check that
 * height, components, colour space, precision, sampling and quantisation tables agree. It then
 * reads each file's coefficient arrays, sizes output arrays to hold both padded widths, and copies
 * the left file's parameters to the encoder with the summed width before writing and filling the
 * coefficients band by band. The three libjpeg objects share one MergeJob, whose single jump
 * buffer catches the errors of all of them. The path overloads open and close the files, and the
 * mergeability check reads headers only.
 */
#include "util/jpeg/jpeg_support.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <memory>

#include "util/jpeg/jpeg_mem_internal.h"

namespace jpeg_merge_internal {
namespace {

using jpeg_mem_internal::CatchErrors;

// Given to each libjpeg object of a merge as its memory bound.
constexpr long kMemoryLimit = 2147483647;

// The libjpeg objects of one merge; errors of any of them jump to `jump`.
struct MergeJob {
  // Zeroed so that the destructor can destroy all three objects even when a jump leaves some
  // uncreated; libjpeg's destroy does nothing for an object whose memory manager pointer is null.
  MergeJob() {
    std::memset(&left, 0, sizeof(left));
    std::memset(&right, 0, sizeof(right));
    std::memset(&out, 0, sizeof(out));
  }
  // Runs on every return of a merge or check, the error path included, because the job is owned by
  // a unique_ptr.
  ~MergeJob() {
    jpeg_destroy_compress(&out);
    jpeg_destroy_decompress(&right);
    jpeg_destroy_decompress(&left);
  }
  // Not copyable, because each object's err pointer points at an error manager inside this job.
  MergeJob(const MergeJob&) = delete;
  MergeJob& operator=(const MergeJob&) = delete;

  jpeg_decompress_struct left;
  jpeg_decompress_struct right;
  jpeg_compress_struct out;
  jpeg_error_mgr left_errors;
  jpeg_error_mgr right_errors;
  jpeg_error_mgr out_errors;
  std::jmp_buf jump;
};

void StartReading(jpeg_decompress_struct* cinfo, jpeg_error_mgr* errors,
                  std::jmp_buf* jump, FILE* file) {
  // The error handler must be set before jpeg_create_decompress, which can itself fail. The memory
  // bound is set after it, because the memory manager exists only once the object is created.
  CatchErrors(reinterpret_cast<j_common_ptr>(cinfo), errors, jump);
  jpeg_create_decompress(cinfo);
  cinfo->mem->max_memory_to_use = kMemoryLimit;
  jpeg_stdio_src(cinfo, file);
}

// The quantisation table of a component; null when the header names none
// that was defined (libjpeg checks the number only when decoding starts).
const JQUANT_TBL* TableOf(const jpeg_decompress_struct& cinfo,
                          const jpeg_component_info& comp) {
  if (comp.quant_tbl_no < 0 || comp.quant_tbl_no >= NUM_QUANT_TBLS) return nullptr;
  return cinfo.quant_tbl_ptrs[comp.quant_tbl_no];
}

// Two null tables do not match, so a component without a defined table blocks the merge; otherwise
// all quantval entries are compared bytewise.
bool SameTable(const JQUANT_TBL* a, const JQUANT_TBL* b) {
  return a != nullptr && b != nullptr &&
         std::memcmp(a->quantval, b->quantval, sizeof(a->quantval)) == 0;
}

// Whether the two read headers can be merged. Blocks quantised with other
// tables would decode wrongly under the left image's, so the tables must
// agree too.
bool Mergeable(const jpeg_decompress_struct& left,
               const jpeg_decompress_struct& right, bool luma_only) {
  // Widths may differ, since the right image's blocks are placed after the left's; everything that
  // decides how a block decodes must match.
  if (left.image_height != right.image_height ||
      left.num_components != right.num_components ||
      left.jpeg_color_space != right.jpeg_color_space ||
      left.data_precision != right.data_precision) {
    return false;
  }
  // A luma-only merge takes the first of exactly three components.
  if (luma_only && left.num_components != 3) return false;
  for (int ci = 0; ci < left.num_components; ++ci) {
    const jpeg_component_info& a = left.comp_info[ci];
    const jpeg_component_info& b = right.comp_info[ci];
    if (a.h_samp_factor != b.h_samp_factor ||
        a.v_samp_factor != b.v_samp_factor ||
        !SameTable(TableOf(left, a), TableOf(right, b))) {
      return false;
    }
  }
  return true;
}

// Rounds a component's width in blocks up to whole MCUs, the width libjpeg gives its coefficient
// array. For example, 5 blocks with horizontal factor 2 give (5 + 1) / 2 * 2 = 6, and 5 blocks
// with factor 1 stay 5.
JDIMENSION PaddedWidth(const jpeg_component_info& comp) {
  const JDIMENSION h = static_cast<JDIMENSION>(comp.h_samp_factor);
  return (comp.width_in_blocks + h - 1) / h * h;
}

}  // namespace
}  // namespace jpeg_merge_internal

using jpeg_merge_internal::MergeJob;
using jpeg_merge_internal::kMemoryLimit;
using jpeg_merge_internal::PaddedWidth;
using jpeg_merge_internal::Mergeable;
using jpeg_merge_internal::StartReading;

// Requests one coefficient array per component in the encoder's image pool, accessed v block rows
// at a time. Each is the left padded width plus the right padded width wide, so left 6 and right 4
// give 10 blocks a row, and as high as the left height rounded up to whole MCU rows. The requests
// must come before jpeg_write_coefficients, which realises the arrays; their contents are set only
// by MergeDCTBlockRows.
jvirt_barray_ptr* JPEGSupport::AllocMergeTarget(j_decompress_ptr left,
                                                j_decompress_ptr right,
                                                j_compress_ptr out,
                                                int num_components) {
  jvirt_barray_ptr* arrays = static_cast<jvirt_barray_ptr*>(
      (*out->mem->alloc_small)(reinterpret_cast<j_common_ptr>(out), JPOOL_IMAGE,
                               sizeof(jvirt_barray_ptr) * num_components));
  for (int ci = 0; ci < num_components; ++ci) {
    const jpeg_component_info& comp = left->comp_info[ci];
    const JDIMENSION v = static_cast<JDIMENSION>(comp.v_samp_factor);
    arrays[ci] = (*out->mem->request_virt_barray)(
        reinterpret_cast<j_common_ptr>(out), JPOOL_IMAGE, FALSE,
        PaddedWidth(comp) + PaddedWidth(right->comp_info[ci]),
        (comp.height_in_blocks + v - 1) / v * v, v);
  }
  return arrays;
}

// Copies each component in bands of v block rows, taking the output band writable and the inputs
// read-only. Each output row gets the left row's padded blocks and then the right's from offset
// left_cols; with widths 6 and 4, blocks 0 to 5 come from the left and 6 to 9 from the right.
void JPEGSupport::MergeDCTBlockRows(j_decompress_ptr left,
                                    jvirt_barray_ptr* left_coefs,
                                    j_decompress_ptr right,
                                    jvirt_barray_ptr* right_coefs,
                                    j_compress_ptr out,
                                    jvirt_barray_ptr* out_coefs,
                                    int num_components) {
  for (int ci = 0; ci < num_components; ++ci) {
    const jpeg_component_info& comp = left->comp_info[ci];
    const JDIMENSION v = static_cast<JDIMENSION>(comp.v_samp_factor);
    // Mergeable requires equal heights and sampling, so the left's rounded height serves all three
    // arrays.
    const JDIMENSION rows = (comp.height_in_blocks + v - 1) / v * v;
    const JDIMENSION left_cols = PaddedWidth(comp);
    const JDIMENSION right_cols = PaddedWidth(right->comp_info[ci]);
    for (JDIMENSION row = 0; row < rows; row += v) {
      JBLOCKARRAY dst = (*out->mem->access_virt_barray)(
          reinterpret_cast<j_common_ptr>(out), out_coefs[ci], row, v, TRUE);
      JBLOCKARRAY a = (*left->mem->access_virt_barray)(
          reinterpret_cast<j_common_ptr>(left), left_coefs[ci], row, v, FALSE);
      JBLOCKARRAY b = (*right->mem->access_virt_barray)(
          reinterpret_cast<j_common_ptr>(right), right_coefs[ci], row, v, FALSE);
      for (JDIMENSION k = 0; k < v; ++k) {
        std::memcpy(dst[k], a[k], left_cols * sizeof(JBLOCK));
        std::memcpy(dst[k] + left_cols, b[k], right_cols * sizeof(JBLOCK));
      }
    }
  }
}

bool JPEGSupport::MergeJPEGs(FILE* left, FILE* right, FILE* out,
                             bool luma_only) {
  // The pointer is set before setjmp and never changed, so it is still valid when a jump returns
  // here, and the early return destroys the job.
  const std::unique_ptr<MergeJob> job(new MergeJob);
  if (setjmp(job->jump)) return false;
  // Handlers for all three objects are installed before the first header read, so any libjpeg
  // error from here on makes the call return false.
  StartReading(&job->left, &job->left_errors, &job->jump, left);
  StartReading(&job->right, &job->right_errors, &job->jump, right);
  CatchErrors(reinterpret_cast<j_common_ptr>(&job->out), &job->out_errors,
              &job->jump);
  jpeg_create_compress(&job->out);
  job->out.mem->max_memory_to_use = kMemoryLimit;
  if (jpeg_read_header(&job->left, TRUE) != JPEG_HEADER_OK ||
      jpeg_read_header(&job->right, TRUE) != JPEG_HEADER_OK ||
      !Mergeable(job->left, job->right, luma_only)) {
    return false;
  }
  jvirt_barray_ptr* left_coefs = jpeg_read_coefficients(&job->left);
  jvirt_barray_ptr* right_coefs = jpeg_read_coefficients(&job->right);
  if (left_coefs == nullptr || right_coefs == nullptr) return false;
  // Luma-only output carries only the blocks of component 0.
  const int components = luma_only ? 1 : job->left.num_components;
  jvirt_barray_ptr* out_coefs = AllocMergeTarget(&job->left, &job->right,
                                                 &job->out, components);
  jpeg_copy_critical_parameters(&job->left, &job->out);
  if (luma_only) {
    // jpeg_set_colorspace resets the component settings for gray, so the luma's table number and
    // sampling are put back after it.
    const int quant_table = job->out.comp_info[0].quant_tbl_no;
    jpeg_set_colorspace(&job->out, JCS_GRAYSCALE);
    job->out.comp_info[0].quant_tbl_no = quant_table;
    // The luma's sampling keeps its blocks where they were.
    job->out.comp_info[0].h_samp_factor = job->left.comp_info[0].h_samp_factor;
    job->out.comp_info[0].v_samp_factor = job->left.comp_info[0].v_samp_factor;
  }
  // Set after jpeg_copy_critical_parameters, which copies the left image's width.
  job->out.image_width = job->left.image_width + job->right.image_width;
  jpeg_stdio_dest(&job->out, out);
  // Only sets up compression from the arrays; encoding happens in jpeg_finish_compress, so filling
  // the arrays afterwards is still in time.
  jpeg_write_coefficients(&job->out, out_coefs);
  MergeDCTBlockRows(&job->left, left_coefs, &job->right, right_coefs,
                    &job->out, out_coefs, components);
  jpeg_finish_compress(&job->out);
  jpeg_finish_decompress(&job->left);
  jpeg_finish_decompress(&job->right);
  return true;
}

bool JPEGSupport::MergeJPEGs(FILE* left, FILE* right, FILE* out) {
  return MergeJPEGs(left, right, out, false);
}

namespace jpeg_merge_internal {

// The files of a merge by path, closed when it ends.
struct OpenFiles {
  ~OpenFiles() {
    for (FILE* file : files) {
      if (file != nullptr) std::fclose(file);
    }
  }
  FILE* files[3] = {nullptr, nullptr, nullptr};
};

}  // namespace jpeg_merge_internal

using jpeg_merge_internal::OpenFiles;

// All three files are opened before the merge starts, so the output file is created or emptied
// even when an input cannot be opened or the merge fails. OpenFiles closes whichever files did
// open.
bool JPEGSupport::MergeJPEGs(const std::string& left_path,
                             const std::string& right_path,
                             const std::string& out_path, bool luma_only) {
  OpenFiles open;
  open.files[0] = std::fopen(left_path.c_str(), "rb");
  open.files[1] = std::fopen(right_path.c_str(), "rb");
  open.files[2] = std::fopen(out_path.c_str(), "wb");
  if (open.files[0] == nullptr || open.files[1] == nullptr ||
      open.files[2] == nullptr) {
    return false;
  }
  return MergeJPEGs(open.files[0], open.files[1], open.files[2], luma_only);
}

bool JPEGSupport::MergeJPEGs(const std::string& left_path,
                             const std::string& right_path,
                             const std::string& out_path) {
  return MergeJPEGs(left_path, right_path, out_path, false);
}

// Reads only the two headers and checks them as a full merge without luma_only would. The encoder
// in the job is never created, so destroying it does nothing.
bool JPEGSupport::CheckThatJPEGsAreMergeable(FILE* left, FILE* right) {
  const std::unique_ptr<MergeJob> job(new MergeJob);
  if (setjmp(job->jump)) return false;
  StartReading(&job->left, &job->left_errors, &job->jump, left);
  StartReading(&job->right, &job->right_errors, &job->jump, right);
  return jpeg_read_header(&job->left, TRUE) == JPEG_HEADER_OK &&
         jpeg_read_header(&job->right, TRUE) == JPEG_HEADER_OK &&
         Mergeable(job->left, job->right, false);
}

bool JPEGSupport::CheckThatJPEGsAreMergeable(const std::string& left_path,
                                             const std::string& right_path) {
  // Both files are closed on every return.
  OpenFiles open;
  open.files[0] = std::fopen(left_path.c_str(), "rb");
  open.files[1] = std::fopen(right_path.c_str(), "rb");
  if (open.files[0] == nullptr || open.files[1] == nullptr) return false;
  return CheckThatJPEGsAreMergeable(open.files[0], open.files[1]);
}
