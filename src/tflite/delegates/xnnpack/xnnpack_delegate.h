#ifndef TFLITE_DELEGATES_XNNPACK_XNNPACK_DELEGATE_H_
#define TFLITE_DELEGATES_XNNPACK_XNNPACK_DELEGATE_H_

// A delegate that runs float32 and int8 nodes with XNNPACK's optimised CPU
// operators. It claims the builtin operators that XNNPACK offers, on tensors
// of static shape with constant weights, and leaves every other node to the
// runtime's own kernels (convolutions with a NaN or infinite weight among
// them). Each partition of claimed nodes runs as a sequence of XNNPACK
// operators made for its shapes, the values they exchange in one workspace;
// a PAD of the height and width that only a convolution reads becomes that
// convolution's padding. Float results agree with the runtime's reference
// kernels within float rounding (XNNPACK may fuse multiply-adds and order
// sums differently), not to the bit; fused activations clamp as the CPU
// kernels do, no activation to the float range.
//
// int8 convolutions round each exact sum once to the nearest output step,
// where the runtime's kernels round in fixed point twice: where the exact
// value lies within 2^-(n + 1) steps of a half step (n the right shift of
// the channel's multiplier, so less than the channel's rescaling factor
// input scale * weight scale / output scale) the two give neighbouring
// steps. A node's results differ from the runtime's by one step at most,
// on about that fraction of them; through a deep network such differences
// add up to a few steps, about as far from the float network as the
// runtime's own results are. Nodes that XNNPACK cannot compute to one step
// (a sum that may leave 32 bits, a rescaling factor of 256 or more, a scale
// that is not a normal float, a clamp to one value) stay on the CPU. So do
// the int8 convolutions that the runtime's own AVX-512 VNNI kernels take,
// where the processor has them (optimized::SelectedInt8Isa): those give
// the reference kernels' results bit for bit, and faster than XNNPACK's
// operators; and the int8 PADs that no delegated convolution takes over as
// its padding, which the runtime copies faster than XNNPACK's pad operator.
//
// Weights are packed once for all the shapes of a node: the interpreters
// that one delegate runs on the same model, one per input size, share the
// operators of their convolutions and fully connected nodes, each use
// setting the operator up for its own shape. A convolution whose table of
// input addresses at a shape (one per filter tap and output pixel) would
// outweigh its weights gets an operator of its own at that shape instead.
// Shared operators are locked while they run, so that interpreters on other
// threads may use them too.
//
// Blocks of 2 MiB or more (packed weights, tables of input addresses,
// workspaces) start on a huge page and are advised as transparent huge
// pages: their first use takes far fewer page faults. The delegate gives
// XNNPACK an allocator that does so when it is the first in the process to
// initialise XNNPACK.
//
// Operators: ADD, SUB, MUL (up to four dimensions), CONV_2D,
// DEPTHWISE_CONV_2D, FULLY_CONNECTED, MAX_POOL_2D and AVERAGE_POOL_2D (windows
// larger than 1x1), RELU, RELU6, LOGISTIC, SOFTMAX (beta 1), PAD, PRELU (one
// slope per channel), RESIZE_BILINEAR and RESHAPE on float32, with fused
// activations that are a clamp; on int8, CONV_2D and DEPTHWISE_CONV_2D (a
// weight scale per output channel or one for all, fused activations that are
// a clamp), PAD, RESHAPE, DEQUANTIZE to float32 (one scale, bit for bit) and
// QUANTIZE to or from uint8 at the same scale, the zero point moved by 128
// (the delegate flips the top bits itself). This XNNPACK has no
// concatenation, strided slice or tanh, so CONCATENATION, STRIDED_SLICE and
// TANH stay on the CPU; TRANSPOSE_CONV, other QUANTIZE nodes (XNNPACK's
// conversion from float32 rounds halves to even) and the other quantised
// nodes stay there too, uint8 graphs as a whole.
//
// The delegate must outlive every interpreter it is applied to; after an
// input is resized the interpreter applies it again on the new shapes.

#include <stdint.h>

#include "tflite/c/common.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TfLiteXNNPackDelegateOptions {
  // Threads of the delegate's own thread pool; 0 or 1 runs on the calling
  // thread alone.
  int32_t num_threads;
  // The XNNPackFlags of the acceleration settings. They select quantised
  // and half-precision variants, which this delegate does not choose
  // between: it runs float32 and int8 graphs whatever the flags say.
  uint32_t flags;
} TfLiteXNNPackDelegateOptions;

// One thread, no flags.
TfLiteXNNPackDelegateOptions TfLiteXNNPackDelegateOptionsDefault(void);

// A new delegate (default options when `options` is null); null when
// XNNPACK does not support this processor, `num_threads` is negative, or
// the thread pool cannot be made. Release it with TfLiteXNNPackDelegateDelete.
TfLiteDelegate* TfLiteXNNPackDelegateCreate(
    const TfLiteXNNPackDelegateOptions* options);

// The delegate's thread pool (a pthreadpool_t), null when it runs on the
// calling thread.
void* TfLiteXNNPackDelegateGetThreadPool(TfLiteDelegate* delegate);

// Releases a delegate made by TfLiteXNNPackDelegateCreate; null is ignored.
void TfLiteXNNPackDelegateDelete(TfLiteDelegate* delegate);

// How many XNNPACK runtimes the delegates of this process have built so
// far: one each time a partition is prepared for its shapes, which makes
// its operators for those shapes. For tests and diagnostics of that cost.
int64_t TfLiteXNNPackDelegateRuntimesBuilt(void);

// How many times the delegates of this process have packed a node's
// weights into an operator of XNNPACK's, shared or not.
int64_t TfLiteXNNPackDelegateWeightsPacked(void);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // TFLITE_DELEGATES_XNNPACK_XNNPACK_DELEGATE_H_
