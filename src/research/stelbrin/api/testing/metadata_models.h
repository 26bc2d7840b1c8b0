// Test support: metadata documents of the selfie-mode detectors and model
// files that carry them.
#ifndef RESEARCH_STELBRIN_API_TESTING_METADATA_MODELS_H_
#define RESEARCH_STELBRIN_API_TESTING_METADATA_MODELS_H_

#include <string>

#include "flatbuffers/flatbuffers.h"
#include "tflite/schema/schema_generated.h"
#include "tflite/testing/model_builder.h"

namespace research {
namespace stelbrin {
namespace api {
namespace testing {

// The bytes of a document whose root is `table` (an object-API table).
template <typename TableT>
std::string PackMetadata(const TableT& table, const char* identifier) {
  flatbuffers::FlatBufferBuilder fbb;
  fbb.Finish(TableT::TableType::Pack(fbb, &table), identifier);
  return std::string(reinterpret_cast<const char*>(fbb.GetBufferPointer()), fbb.GetSize());
}

// A document packed from an object-API table, read back as its root table T.
template <typename T>
class MetadataDocument {
 public:
  MetadataDocument(const typename T::NativeTableType& table, const char* identifier)
      : bytes_(PackMetadata(table, identifier)) {}
  const T& get() const { return *flatbuffers::GetRoot<T>(bytes_.data()); }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// Makes `document` the model's metadata: a new buffer named by the first
// entry of the metadata_buffer list.
void AddMetadataDocument(tflite::testing::ModelBuilder* builder, const std::string& document);

// A model file that has passed verification (the process stops otherwise),
// kept alive with its bytes.
class VerifiedModel {
 public:
  explicit VerifiedModel(std::string bytes);
  const tflite::Model& get() const { return *tflite::GetModel(bytes_.data()); }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

}  // namespace testing
}  // namespace api
}  // namespace stelbrin
}  // namespace research

#endif  // RESEARCH_STELBRIN_API_TESTING_METADATA_MODELS_H_
