/*
 * Test fixtures for model files. AddMetadataDocument stores a document in a new buffer and lists
 * that buffer as the model's metadata. VerifiedModel verifies the whole model on construction and
 * stops the process if it fails.
 */
#include "research/stelbrin/api/testing/metadata_models.h"

#include <utility>

#include "base/logging.h"

namespace research {
namespace stelbrin {
namespace api {
namespace testing {

void AddMetadataDocument(tflite::testing::ModelBuilder* builder, const std::string& document) {
  builder->AddMetadataBufferIndex(builder->AddBuffer(document.data(), document.size()));
}

VerifiedModel::VerifiedModel(std::string bytes) : bytes_(std::move(bytes)) {
  flatbuffers::Verifier verifier(reinterpret_cast<const uint8_t*>(bytes_.data()), bytes_.size());
  CHECK(tflite::VerifyModelBuffer(verifier)) << "the test built a model that does not verify";
}

}  // namespace testing
}  // namespace api
}  // namespace stelbrin
}  // namespace research
