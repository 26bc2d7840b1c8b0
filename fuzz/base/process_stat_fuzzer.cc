// Per-process stat lines are outside input. Every getter must answer with a
// value or a status and never read outside the line; a name handed out is
// parenthesised, and asking for the fields in another order gives the same
// answers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "base/auxiliary/parsed_process_stat.h"

namespace {

constexpr size_t kIndices = 54;  // every field and two past the last

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

// The answers for every index, asked in an order chosen by `order`.
std::vector<std::string> AskAll(const std::string& line, uint8_t order) {
  base::ParsedProcessStat stat(line);
  std::vector<std::string> answers(kIndices + 2);
  for (size_t i = 0; i < kIndices; ++i) {
    const size_t index =
        (order & 1) ? kIndices - 1 - i : (i + order) % kIndices;
    absl::StatusOr<int64_t> s = stat.GetSignedIntField(index);
    absl::StatusOr<uint64_t> u = stat.GetUnsignedIntField(index);
    Require(!(s.ok() && u.ok()));
    answers[index] = s.ok() ? std::to_string(*s) : std::string(s.status().message());
    answers[index] += u.ok() ? std::to_string(*u) : std::string(u.status().message());
    if (i == order % kIndices) {
      absl::StatusOr<absl::string_view> comm = stat.GetComm();
      if (comm.ok()) {
        Require(comm->size() >= 2 && comm->front() == '(' &&
                comm->back() == ')');
        answers[kIndices] = std::string(*comm);
      } else {
        answers[kIndices] = std::string(comm.status().message());
      }
      absl::StatusOr<char> state = stat.GetState();
      answers[kIndices + 1] =
          state.ok() ? std::string(1, *state) : std::string(state.status().message());
    }
  }
  return answers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size < 1) return 0;
  const std::string line(reinterpret_cast<const char*>(data) + 1, size - 1);
  Require(AskAll(line, 0) == AskAll(line, data[0]));
  return 0;
}
