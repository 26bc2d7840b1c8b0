// mutate_model IN OUT SEED: writes IN with one byte of its structure
// changed by SEED (MutateModelStructure) to OUT. For sweeps of damaged
// models through the programs that read them (scripts/model-mutations).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tflite/model.h"
#include "tflite/testing/model_mutation.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: mutate_model IN OUT SEED\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::string model = bytes.str();
  if (!in || tflite::FlatBufferModel::VerifyAndBuildFromBuffer(model.data(), model.size()) ==
                 nullptr) {
    std::fprintf(stderr, "mutate_model: %s is not a valid model\n", argv[1]);
    return 1;
  }
  char* end = nullptr;
  const unsigned long seed = std::strtoul(argv[3], &end, 10);
  if (*argv[3] == '\0' || *end != '\0') {
    std::fprintf(stderr, "mutate_model: the seed must be a number, not '%s'\n", argv[3]);
    return 2;
  }
  const std::string mutated =
      tflite::testing::MutateModelStructure(model, static_cast<uint32_t>(seed));
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(mutated.data(), static_cast<std::streamsize>(mutated.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "mutate_model: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
