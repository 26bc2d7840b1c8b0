/*
 * Reads fixed records of little-endian int32 fields from a node's option bytes and checks them for
 * pooling and transposed-convolution kernels. It also allocates and frees the padding values that
 * a kernel keeps as its own data. ReadFields checks the byte count and decodes the fields. The two
 * readers validate the decoded record and write *options only once the checks pass, so on failure
 * the caller's options are untouched. FreePaddingValues takes what InitPaddingValues returned.
 */
#include "research/stelbrin/tflite/operations/builtin_record_options.h"

#include <new>

#include "research/stelbrin/tflite/operations/kernel_support.h"
#include "tflite/c/builtin_op_data.h"

namespace research {
namespace stelbrin {
namespace tflite_operations {
namespace builtin_record {

// The node's option bytes, when there are at least `count` int32 fields:
// the fields, little-endian, in `fields`.
TfLiteStatus ReadFields(TfLiteOpaqueContext* context,
                        const TfLiteOpaqueNode* node, const char* file,
                        int line, const char* op, int count, int32_t* fields) {
  const void* node_custom_init_data = nullptr;
  int node_custom_init_data_size = 0;
  // The accessor's status must be kTfLiteOk; file and line are passed through from the caller for
  // the check's report.
  STELBRIN_KERNEL_ENSURE_EQ(
      context, file, line, kTfLiteOk,
      TfLiteOpaqueNodeGetCustomInitialData(node, &node_custom_init_data,
                                           &node_custom_init_data_size));
  // Four bytes per field, so six pooling fields need 24 bytes. Longer option data is accepted, and
  // the bytes past the record are ignored.
  const int needed = count * 4;
  // With no option data or too few bytes, the function logs and fails without touching fields.
  if (node_custom_init_data == nullptr || node_custom_init_data_size < needed) {
    TF_LITE_OPAQUE_KERNEL_LOG(
        context,
        "%s: the options hold %d bytes, fewer than the %d of its "
        "parameter record.",
        op, node_custom_init_data_size, needed);
    return kTfLiteError;
  }
  const auto* bytes = static_cast<const uint8_t*>(node_custom_init_data);
  for (int i = 0; i < count; ++i) {
    const uint8_t* field = bytes + 4 * i;
    // Assembled byte by byte, so the result does not depend on host byte order: 01 00 00 00 gives
    // 1. Shifting as uint32_t keeps the top byte's shift within range, and ff ff ff ff ends as -1.
    fields[i] = static_cast<int32_t>(static_cast<uint32_t>(field[0]) |
                                     static_cast<uint32_t>(field[1]) << 8 |
                                     static_cast<uint32_t>(field[2]) << 16 |
                                     static_cast<uint32_t>(field[3]) << 24);
  }
  return kTfLiteOk;
}

}  // namespace builtin_record

TfLiteStatus ReadPoolingOptions(TfLiteOpaqueContext* context,
                                const TfLiteOpaqueNode* node, const char* file,
                                int line, const char* op,
                                PoolingOptions* options) {
  int32_t fields[6];
  TF_LITE_ENSURE_STATUS(
      builtin_record::ReadFields(context, node, file, line, op, 6, fields));
  // The fields fill PoolingOptions in its member order.
  const PoolingOptions read{fields[0], fields[1], fields[2],
                            fields[3], fields[4], fields[5]};
  // Zero or negative strides and filter sizes are refused. The other two fields are not checked
  // here.
  if (read.stride_width < 1 || read.stride_height < 1 ||
      read.filter_width < 1 || read.filter_height < 1) {
    TF_LITE_OPAQUE_KERNEL_LOG(
        context,
        "%s: strides and filter sizes must be at least 1 (stride %d "
        "x %d, filter %d x %d).",
        op, read.stride_width, read.stride_height, read.filter_width,
        read.filter_height);
    return kTfLiteError;
  }
  *options = read;
  return kTfLiteOk;
}

TfLiteStatus ReadTransposeConvOptions(TfLiteOpaqueContext* context,
                                      const TfLiteOpaqueNode* node,
                                      const char* file, int line,
                                      const char* op,
                                      TransposeConvOptions* options) {
  int32_t fields[3];
  TF_LITE_ENSURE_STATUS(
      builtin_record::ReadFields(context, node, file, line, op, 3, fields));
  // Only the two strides are checked; the third field is taken as read.
  const TransposeConvOptions read{fields[0], fields[1], fields[2]};
  if (read.stride_width < 1 || read.stride_height < 1) {
    TF_LITE_OPAQUE_KERNEL_LOG(
        context, "%s: strides must be at least 1 (stride %d x %d).", op,
        read.stride_width, read.stride_height);
    return kTfLiteError;
  }
  *options = read;
  return kTfLiteOk;
}

void* InitPaddingValues(TfLiteOpaqueContext*, const char*, size_t) {
  // nothrow makes a failed allocation return nullptr instead of throwing. The values start zeroed,
  // and the buffer arguments are ignored.
  return new (std::nothrow) TfLitePaddingValues();
}

void FreePaddingValues(TfLiteOpaqueContext*, void* data) {
  // Deletes what InitPaddingValues returned; deleting a null pointer does nothing.
  delete static_cast<TfLitePaddingValues*>(data);
}

}  // namespace tflite_operations
}  // namespace stelbrin
}  // namespace research
