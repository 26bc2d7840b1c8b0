#ifndef TFLITE_MODEL_H_
#define TFLITE_MODEL_H_

// A loaded .tflite model. Model bytes are outside input: every way of loading
// from bytes checks that they are a complete, well-formed model flatbuffer
// with the "TFL3" identifier before anything reads them, and reports why not
// through the error reporter. The graph's indices and sizes are checked when
// an interpreter is built from the model (InterpreterBuilder).

#include <cstddef>
#include <memory>

#include "tflite/allocation.h"
#include "tflite/error_reporter.h"
#include "tflite/weights_cache.h"

namespace tflite {

struct Model;

// An additional check of model bytes, run after the structural verification.
class TfLiteVerifier {
 public:
  virtual ~TfLiteVerifier() = default;
  // Whether the `length` bytes at `data` are acceptable; reports why not.
  virtual bool Verify(const char* data, int length,
                      ErrorReporter* error_reporter) = 0;
};

class FlatBufferModel {
 public:
  // Reads the file into memory of the model's own and verifies that copy:
  // the file is not read again. Null, with the reason reported, when the
  // file cannot be read or is not a valid model.
  static std::unique_ptr<FlatBufferModel> BuildFromFile(
      const char* filename,
      ErrorReporter* error_reporter = DefaultErrorReporter());

  // Uses the caller's bytes in place (they must outlive the model and stay
  // unchanged) after verifying them; bytes not aligned to 16 are copied.
  // Null, with the reason reported, when they are not a valid model.
  static std::unique_ptr<FlatBufferModel> BuildFromBuffer(
      const char* caller_owned_buffer, size_t buffer_size,
      ErrorReporter* error_reporter = DefaultErrorReporter());

  // As BuildFromBuffer, running `extra_verifier` (when given) as well.
  static std::unique_ptr<FlatBufferModel> VerifyAndBuildFromBuffer(
      const char* caller_owned_buffer, size_t buffer_size,
      TfLiteVerifier* extra_verifier = nullptr,
      ErrorReporter* error_reporter = DefaultErrorReporter());

  // Wraps a model that the caller has already verified (for instance with
  // VerifyModelBuffer); its bytes must outlive the model. Its size is not
  // known here, so constant data stored outside the flatbuffer cannot be
  // reached. Null for a null model.
  static std::unique_ptr<FlatBufferModel> BuildFromModel(
      const Model* caller_owned_model,
      ErrorReporter* error_reporter = DefaultErrorReporter());

  ~FlatBufferModel();
  FlatBufferModel(const FlatBufferModel&) = delete;
  FlatBufferModel& operator=(const FlatBufferModel&) = delete;

  const Model* GetModel() const { return model_; }
  const Model* operator->() const { return model_; }
  bool initialized() const { return model_ != nullptr; }
  ErrorReporter* error_reporter() const { return error_reporter_; }
  // The model's bytes; null for a model built with BuildFromModel.
  const Allocation* allocation() const { return allocation_.get(); }
  // What kernels and delegates work out from the model's constants, shared
  // by every interpreter built from it; null for a model built with
  // BuildFromModel, whose bytes are not known.
  TfLiteWeightsCache* weights_cache() const { return weights_cache_.get(); }

 private:
  FlatBufferModel(std::unique_ptr<Allocation> allocation, const Model* model,
                  ErrorReporter* error_reporter);

  static std::unique_ptr<FlatBufferModel> BuildFromAllocation(
      std::unique_ptr<Allocation> allocation, TfLiteVerifier* extra_verifier,
      ErrorReporter* error_reporter);

  std::unique_ptr<Allocation> allocation_;
  const Model* model_;
  ErrorReporter* error_reporter_;
  std::unique_ptr<TfLiteWeightsCache> weights_cache_;
};

}  // namespace tflite

#endif  // TFLITE_MODEL_H_
