// Finding every occurrence of a pattern in 1 MB of text (the skip-table
// matcher against repeated glibc memmem), and a case-insensitive search
// through 1 MB that finds nothing (gstrcasestr against glibc strcasestr).
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "strings/faststringmatcher.h"
#include "strings/util.h"

namespace {

constexpr size_t kTextSize = 1 << 20;
constexpr char kPattern[] = "Needle-In-HayStack";

// Random letters of both cases with the pattern planted every 64 KiB.
const std::string& Text() {
  static const std::string* const text = [] {
    std::mt19937 rng(104);
    std::uniform_int_distribution<int> letter(0, 51);
    auto* s = new std::string(kTextSize, ' ');
    for (char& c : *s) {
      const int v = letter(rng);
      c = static_cast<char>(v < 26 ? 'a' + v : 'A' + v - 26);
    }
    for (size_t at = 1000; at + sizeof(kPattern) < kTextSize; at += 1 << 16) {
      s->replace(at, sizeof(kPattern) - 1, kPattern);
    }
    return s;
  }();
  return *text;
}

void BM_FastStringMatcherMatchAll(benchmark::State& state) {
  const std::string& text = Text();
  const TESSELOx_strings::FastStringMatcher matcher(kPattern);
  for (auto _ : state) {
    std::vector<const char*> hits = matcher.MatchAll(text);
    benchmark::DoNotOptimize(hits.data());
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_FastStringMatcherMatchAll);

void BM_GlibcMemmemAll(benchmark::State& state) {
  const std::string& text = Text();
  const size_t m = sizeof(kPattern) - 1;
  for (auto _ : state) {
    std::vector<const char*> hits;
    const char* p = text.data();
    const char* const end = text.data() + text.size();
    while (const void* hit = memmem(p, end - p, kPattern, m)) {
      hits.push_back(static_cast<const char*>(hit));
      p = static_cast<const char*>(hit) + 1;
    }
    benchmark::DoNotOptimize(hits.data());
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_GlibcMemmemAll);

// Digits never occur in the text, so the search runs to its end.
constexpr char kAbsent[] = "needle7";

void BM_Gstrcasestr(benchmark::State& state) {
  const std::string& text = Text();
  for (auto _ : state) {
    benchmark::DoNotOptimize(gstrcasestr(text.c_str(), kAbsent));
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_Gstrcasestr);

void BM_GlibcStrcasestr(benchmark::State& state) {
  const std::string& text = Text();
  for (auto _ : state) {
    benchmark::DoNotOptimize(strcasestr(text.c_str(), kAbsent));
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_GlibcStrcasestr);

}  // namespace
