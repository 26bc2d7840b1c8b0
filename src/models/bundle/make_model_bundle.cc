// Writes the kit's default model bundle from the trained weights:
//
//   make_model_bundle MANIFEST RANGES OUTPUT_DIR
//
// MANIFEST is the SSD face detector's weights manifest (its shards beside
// it), RANGES the activation range table the 8-bit networks are quantised
// with (an empty argument: the float network under every name). The RGB
// and gray SSD models are written under the names the engine loads.
#include <cstdio>
#include <string>

#include "models/bundle/model_bundle.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s MANIFEST RANGES OUTPUT_DIR\n", argv[0]);
    return 2;
  }
  const util::Status status =
      models::WriteModelBundle(argv[1], argv[2], argv[3]);
  if (!status.ok()) {
    std::fprintf(stderr, "make_model_bundle: %s\n", status.ToString().c_str());
    return 1;
  }
  return 0;
}
