// Validating and lower-casing 1 MB of mixed-script UTF-8 (mostly ASCII,
// with Latin, Greek, Cyrillic and CJK words), beside ICU: validation
// against u_strFromUTF8 into a UTF-16 buffer, lower-casing against
// ucasemap_utf8ToLower.
#include <random>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "unicode/ucasemap.h"
#include "unicode/ustring.h"
#include "util/utf8/internal/unilib.h"

namespace {

// 1,048,576 bytes.
constexpr size_t kTextSize = 1 << 20;

const std::string& Text() {
  static const std::string* const text = [] {
    const char* const words[] = {
        "The ", "Quick ", "brown ", "FOX ", "jumps ", "over ", "the ",
        "lazy ", "dog. ", "Stra\xC3\x9F" "e ", "\xC3\x89" "T\xC3\x89 ",
        "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1 ",
        "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0 ",
        "\xE6\x9D\xB1\xE4\xBA\xAC ", "Numbers 12345, ", "and MORE text. "};
    // A fixed seed makes the text identical on every run; adjacent literals join, so pick chooses
    // uniformly among 16 words.
    std::mt19937 rng(105);
    std::uniform_int_distribution<size_t> pick(0, sizeof(words) / sizeof(words[0]) - 1);
    auto* s = new std::string;
    while (s->size() < kTextSize) *s += words[pick(rng)];
    // The loop overshoots, then the text is cut to 1,048,560 bytes; the cut can split a multibyte
    // sequence, so the next line replaces invalid bytes with spaces in the string's own bytes.
    s->resize(kTextSize - 16);
    UniLib::CoerceToStructurallyValid(*s, ' ', absl::MakeSpan(*s));
    return s;
  }();
  return *text;
}

void BM_UniLibIsStructurallyValid(benchmark::State& state) {
  const std::string& text = Text();
  for (auto _ : state) {
    benchmark::DoNotOptimize(UniLib::IsStructurallyValid(text));
  }
  // Throughput counts input bytes for every variant, so the four rates compare.
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_UniLibIsStructurallyValid);

void BM_IcuStrFromUTF8(benchmark::State& state) {
  const std::string& text = Text();
  // Each UTF-8 byte yields at most one UTF-16 unit, so text.size() units always fit, plus one for
  // the terminator.
  std::vector<UChar> out(text.size() + 1);
  for (auto _ : state) {
    // Reset on every pass because ICU calls do nothing when handed an error code that already
    // signals failure.
    UErrorCode code = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(out.data(), static_cast<int32_t>(out.size()), &length,
                  text.data(), static_cast<int32_t>(text.size()), &code);
    benchmark::DoNotOptimize(code);
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_IcuStrFromUTF8);

void BM_UniLibToLower(benchmark::State& state) {
  const std::string& text = Text();
  for (auto _ : state) {
    benchmark::DoNotOptimize(UniLib::ToLower(text));
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_UniLibToLower);

void BM_IcuUtf8ToLower(benchmark::State& state) {
  const std::string& text = Text();
  UErrorCode code = U_ZERO_ERROR;
  // The root locale and no options; opened once, outside the timed loop, and closed after it.
  UCaseMap* map = ucasemap_open("", 0, &code);
  for (auto _ : state) {
    // Sized like the kit's own result, filled like it.
    std::string out(text.size() + 32, '\0');
    code = U_ZERO_ERROR;
    const int32_t n = ucasemap_utf8ToLower(map, &out[0],
                                           static_cast<int32_t>(out.size()),
                                           text.data(),
                                           static_cast<int32_t>(text.size()),
                                           &code);
    // Trims the buffer to the length ICU reports for the lower-cased text.
    out.resize(n);
    benchmark::DoNotOptimize(out);
  }
  ucasemap_close(map);
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_IcuUtf8ToLower);

}  // namespace
