// Saved Huffman codes are outside bytes: SafeRestore must refuse anything
// that is not a valid code, and what it accepts must make a working encoder.
// Besides the raw input, the input's bytes are tried as the lengths of a
// well-framed code (magic, count and checksum right), so that the length
// checks are reached past the checksum.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "util/coding/bitcoding.h"
#include "util/coding/huffcoding.h"
#include "util/hash/string_hash.h"

namespace {

void Check(const char* bytes, std::size_t size) {
  std::size_t consumed = 0;
  std::unique_ptr<HuffmanCode> code = HuffmanCode::SafeRestore(bytes, size, &consumed);
  if (code == nullptr) return;
  if (consumed > size) __builtin_trap();
  TableEncoder encoder;
  code->InitializeEncoder(&encoder);
  BitEncoder out;
  for (int s = 0; s < encoder.num_symbols(); ++s) encoder.Encode(s, &out);
  std::vector<char> saved;
  code->Save(&saved);
  if (saved.size() != consumed || std::memcmp(saved.data(), bytes, consumed) != 0) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Check(reinterpret_cast<const char*>(data), size);

  std::string framed("\xFB\x63\xF6\x7A", 4);
  const std::uint32_t n = static_cast<std::uint32_t>(size);
  for (int i = 0; i < 4; ++i) framed.push_back(static_cast<char>(n >> (8 * i)));
  framed.append(reinterpret_cast<const char*>(data), size);
  std::uint32_t sum = TESSELOx_Hash32StringWithSeed(framed, 314159265);
  if (sum == 0xFFFFFFFFu) sum = 0xFFFFFFFEu;
  for (int i = 0; i < 4; ++i) framed.push_back(static_cast<char>(sum >> (8 * i)));
  Check(framed.data(), framed.size());
  return 0;
}
