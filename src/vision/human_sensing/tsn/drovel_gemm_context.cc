/*
 * Keeps one gemmlowp context that is created on the first gemm_context() call, together with a
 * thread limit. SetMaxNumThreads clamps that limit to at least 1 and passes it on only if the
 * context already exists.
 */
#include "vision/human_sensing/tsn/drovel_gemm_context.h"

#include <algorithm>

#include "gemmlowp/public/gemmlowp.h"

namespace human_sensing {
namespace tsn {

DrovelGemmContext::DrovelGemmContext() = default;
DrovelGemmContext::~DrovelGemmContext() = default;

gemmlowp::GemmContext* DrovelGemmContext::gemm_context() {
  if (context_ == nullptr) {
    context_ = std::make_unique<gemmlowp::GemmContext>();
    // A limit set before the first call takes effect here.
    context_->set_max_num_threads(max_num_threads_);
  }
  return context_.get();
}

void DrovelGemmContext::SetMaxNumThreads(int threads) {
  max_num_threads_ = std::max(threads, 1);
  if (context_ != nullptr) context_->set_max_num_threads(max_num_threads_);
}

}  // namespace tsn
}  // namespace human_sensing
