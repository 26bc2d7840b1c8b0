// DrovelGemmContext: the matrix-multiplication working state that stage
// networks keep in a detector context, a gemmlowp context with its worker
// pool. The gemmlowp context is made on first use; with the default of one
// thread its pool starts no thread.
#ifndef VISION_HUMAN_SENSING_TSN_DROVEL_GEMM_CONTEXT_H_
#define VISION_HUMAN_SENSING_TSN_DROVEL_GEMM_CONTEXT_H_

#include <memory>

namespace gemmlowp {
class GemmContext;
}  // namespace gemmlowp

namespace human_sensing {
namespace tsn {

class DrovelGemmContext {
 public:
  DrovelGemmContext();
  DrovelGemmContext(const DrovelGemmContext&) = delete;
  DrovelGemmContext& operator=(const DrovelGemmContext&) = delete;
  ~DrovelGemmContext();

  // The gemmlowp context, created on the first call.
  gemmlowp::GemmContext* gemm_context();

  // Most threads a product may use (values below 1 count as 1).
  void SetMaxNumThreads(int threads);
  int max_num_threads() const { return max_num_threads_; }

 private:
  std::unique_ptr<gemmlowp::GemmContext> context_;
  int max_num_threads_ = 1;
};

}  // namespace tsn
}  // namespace human_sensing

#endif  // VISION_HUMAN_SENSING_TSN_DROVEL_GEMM_CONTEXT_H_
