#ifndef TFLITE_TESTING_MODEL_MUTATION_H_
#define TFLITE_TESTING_MODEL_MUTATION_H_

// Seeded damage to a model file, for checking that every reader of models
// refuses what it cannot run in words and never crashes on it.

#include <cstdint>
#include <string>

namespace tflite {
namespace testing {

// `model` with one byte changed, chosen by `seed` alone: a byte of the
// model's structure (its tables, vectors and strings: shapes, types,
// quantisation, operators and their options, inputs and outputs), never of a
// buffer's data, since changed weights only change the results. The byte
// gets another value. `model` must be a valid model of at least one byte of
// structure; the same seed always changes the same byte in the same way.
std::string MutateModelStructure(const std::string& model, uint32_t seed);

}  // namespace testing
}  // namespace tflite

#endif  // TFLITE_TESTING_MODEL_MUTATION_H_
