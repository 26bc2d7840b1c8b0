// Reading the legacy containers that a stream fills entry by entry, in the
// order that cost each the most when every entry was inserted at its place:
// keyed sets in descending key order (with a fill merge size of 1, the
// default 1024 and one that never merges), id sets from the middle outwards
// (each id at the other end from the one before), associations in descending
// order of both names and keys (text and binary), and a spatial graph's text
// edges. Each read takes n entries; the time per entry shows whether it grows
// with n. String keys stop at 2^18, where the keys reach the read's limit of
// bytes built.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "benchmark/benchmark.h"
#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/IntAssoc.h"
#include "vision/zendrik_legacy/ebs/KeyedSet.h"
#include "vision/zendrik_legacy/ebs/ObjectSet.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/esm/InMemStream.h"
#include "vision/zendrik_legacy/esm/OutMemStream.h"

namespace {

std::string number(int64 valueA) { return std::to_string(valueA); }

// "k0000042" for 42: names whose text order is their number's order.
std::string name(int64 valueA) {
  char text[32];
  snprintf(text, sizeof(text), "k%07lld", static_cast<long long>(valueA));
  return text;
}

// 1 .. countA shuffled (Fisher-Yates with a fixed linear congruential
// generator).
std::vector<int64> scrambled(int64 countA) {
  std::vector<int64> keys;
  for (int64 key = 1; key <= countA; ++key) keys.push_back(key);
  uint64 state = 12345;
  for (size_t i = keys.size(); i > 1; --i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    std::swap(keys[i - 1], keys[(state >> 33) % i]);
  }
  return keys;
}

std::vector<int64> descending(int64 countA) {
  std::vector<int64> keys;
  for (int64 key = countA; key > 0; --key) keys.push_back(key);
  return keys;
}

std::string isetText(const std::vector<int64>& keysA, int64 fillMergeSizeA) {
  std::string text = "ebs_ObjectISet 1.00\nfill merge size = " + number(fillMergeSizeA) + "\n{\n";
  for (int64 key : keysA) text += number(key) + " = NULL\n";
  return text + "}\n";
}

std::string ssetText(int64 countA) {
  std::string text = "ebs_ObjectSSet 1.00\nfill merge size = 1\n{\n";
  for (int64 key = countA; key > 0; --key) text += "\"" + name(key) + "\" = NULL\n";
  return text + "}\n";
}

std::string setText(int64 countA) {
  std::string text = "ebs_ObjectSet\n";
  for (int64 step = 0; step < countA; ++step) {
    int64 id = countA / 2 + (step % 2 == 0 ? step / 2 : -(step + 1) / 2);
    text += "id = " + number(id) + "\nNULL\n";
  }
  return text + "end_of_list\n";
}

std::string assocText(const std::vector<int64>& keysA) {
  std::string text = "ebs_IntAssoc\n";
  for (int64 key : keysA) text += number(key) + " = \"" + name(key) + "\"\n";
  return text + "end_of_list\n";
}

// The binary record typed by the format: the class header, the count, and
// per association the name, a line feed and the int32 key.
std::string assocBinary(int64 countA) {
  esm_OutMemStream out(esm_IO_BINARY);
  ebs_IntAssoc().ebs_Object::write(out);
  out.write(static_cast<int32>(countA));
  for (int64 key = countA; key > 0; --key) {
    ebs_String(name(key).c_str()).write(out);
    out.write('\n');
    out.write(static_cast<int32>(key));
  }
  return std::string(static_cast<const char*>(out.memPtr()), static_cast<size_t>(out.size()));
}

// A chain of countA + 1 nodes whose countA edges come in text, each a node
// pair not joined before.
std::string graphText(int64 countA) {
  egp_SpatialGraph graph;
  for (int64 id = 0; id <= countA; ++id) graph.addNode().id(static_cast<int32>(id));
  esm_OutMemStream out(esm_IO_ASCII);
  graph.write(out);
  std::string text(static_cast<const char*>(out.memPtr()), static_cast<size_t>(out.size()));
  text += "edges:\n";
  for (int64 node = countA; node > 0; --node) {
    text += "connection " + number(node - 1) + ", " + number(node) + "\n";
  }
  return text + "end_of_edges\n";
}

// 1024 nodes whose countA distinct node pairs come in text in a scrambled
// order.
std::string scrambledGraphText(int64 countA) {
  egp_SpatialGraph graph;
  for (int32 id = 0; id < 1024; ++id) graph.addNode().id(id);
  esm_OutMemStream out(esm_IO_ASCII);
  graph.write(out);
  std::string text(static_cast<const char*>(out.memPtr()), static_cast<size_t>(out.size()));
  text += "edges:\n";
  for (int64 pair : scrambled(countA)) {
    text += "connection " + number((pair - 1) % 1024) + ", " + number((pair - 1) / 1024) + "\n";
  }
  return text + "end_of_edges\n";
}

std::string isetMergedAtEachKey(int64 countA) { return isetText(descending(countA), 1); }
std::string isetMergedBy1024(int64 countA) { return isetText(descending(countA), 1024); }
std::string isetNeverMerged(int64 countA) { return isetText(descending(countA), 2147483647); }
// Scrambled keys: what costs the key order the most (a hash lookup each, and
// a sort).
std::string isetScrambled(int64 countA) { return isetText(scrambled(countA), 1); }
std::string assocDescending(int64 countA) { return assocText(descending(countA)); }
std::string assocScrambled(int64 countA) { return assocText(scrambled(countA)); }

// Reads the container from the record textA makes of range(0) entries.
template <class Container>
void read(benchmark::State& state, std::string (*textA)(int64), esm_IOType typeA) {
  egp_init();
  const std::string record = textA(state.range(0));
  for (auto _ : state) {
    Container container;
    esm_InMemStream in(record.data(), static_cast<int64>(record.size()), typeA);
    container.read(in);
    benchmark::DoNotOptimize(container);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

const auto BM_ObjectISet = read<ebs_ObjectISet>;
const auto BM_ObjectSSet = read<ebs_ObjectSSet>;
const auto BM_ObjectSet = read<ebs_ObjectSet>;
const auto BM_IntAssoc = read<ebs_IntAssoc>;
const auto BM_SpatialGraph = read<egp_SpatialGraph>;

#define CONTAINER_READ(benchmark_, name, text, type, largest) \
  BENCHMARK_CAPTURE(benchmark_, name, text, type)             \
      ->RangeMultiplier(4)                                    \
      ->Range(1 << 12, largest)                               \
      ->Unit(benchmark::kMillisecond)

CONTAINER_READ(BM_ObjectISet, fill_merge_1, isetMergedAtEachKey, esm_IO_ASCII, 1 << 20);
CONTAINER_READ(BM_ObjectISet, fill_merge_1024, isetMergedBy1024, esm_IO_ASCII, 1 << 20);
CONTAINER_READ(BM_ObjectISet, never_merged, isetNeverMerged, esm_IO_ASCII, 1 << 20);
CONTAINER_READ(BM_ObjectISet, scrambled, isetScrambled, esm_IO_ASCII, 1 << 20);
CONTAINER_READ(BM_ObjectSSet, fill_merge_1, ssetText, esm_IO_ASCII, 1 << 18);
CONTAINER_READ(BM_ObjectSet, middle_outwards, setText, esm_IO_ASCII, 1 << 20);
CONTAINER_READ(BM_IntAssoc, descending, assocDescending, esm_IO_ASCII, 1 << 20);
CONTAINER_READ(BM_IntAssoc, scrambled, assocScrambled, esm_IO_ASCII, 1 << 20);
CONTAINER_READ(BM_IntAssoc, binary_descending, assocBinary, esm_IO_BINARY, 1 << 20);
CONTAINER_READ(BM_SpatialGraph, chain_edges, graphText, esm_IO_ASCII, 1 << 20);
CONTAINER_READ(BM_SpatialGraph, scrambled_edges, scrambledGraphText, esm_IO_ASCII, 1 << 20);

#undef CONTAINER_READ

}  // namespace
