/*
 * Keeps one Budget per thread, which the static functions of ert_ReadBudget open, count, charge
 * and close, and whose limits ert_ScopedReadLimits replaces for its lifetime. countObject only
 * counts; charge and check compare the counters plus the pending amount against the limits through
 * enforce, which throws through refuse. chargeInput does the same for bytes taken from sources and
 * also records file names for limitNote. Outside an open read nothing is counted or refused, and
 * no refusal is thrown while an exception is propagating.
 */
#include "vision/zendrik_legacy/ert/ReadBudget.h"

#include <exception>
#include <set>
#include <vector>

#include "vision/zendrik_legacy/ert/Error.h"

namespace {

// Files a refusal names; the others it counts.
constexpr size_t kNamedFiles = 4;

// open and close reset the counters but not the three limits, so lowered limits hold for every
// read until they are restored.
struct Budget {
  bool open = false;
  int64 objects = 0;
  int64 bytes = 0;
  int64 inputBytes = 0;
  int64 maxObjects = ert_MAX_READ_OBJECTS;
  int64 maxBytes = ert_MAX_READ_BYTES;
  int64 maxInputBytes = ert_MAX_READ_INPUT_BYTES;
  // For refusals: what the read covers, the files it took data from and the
  // first of them in the order read.
  std::string what;
  std::set<std::string> files;
  std::vector<std::string> firstFiles;
};

thread_local Budget budgetG;

// The note may be empty; a non-null name adds the "(loading ...)" part.
[[noreturn]] void refuse(const char* functionA, int64 limitA, const char* whatA,
                         const char* nameA) {
  const std::string note = ert_ReadBudget::limitNote();
  if (nameA != nullptr) {
    throw ert_Error("%s: the data builds more than %lli %s (loading '%s')%s", functionA, limitA,
                    whatA, nameA, note.c_str());
  }
  throw ert_Error("%s: the data builds more than %lli %s%s", functionA, limitA, whatA,
                  note.c_str());
}

// Raises when objectsA and bytesA more would take the open read past a
// limit, unless an exception is on its way already.
void enforce(const Budget& budgetA, int64 objectsA, int64 bytesA, const char* functionA,
             const char* nameA) {
  // Throwing during unwinding would end the process, so a refusal is skipped while an exception is
  // in flight.
  if (!budgetA.open || std::uncaught_exceptions() > 0) return;
  // The comparison is strict, so reaching a limit exactly is allowed: with 100 bytes built and a
  // maximum of 128, a charge of 28 passes and one of 29 raises.
  if (budgetA.objects + objectsA > budgetA.maxObjects) {
    refuse(functionA, budgetA.maxObjects, "objects", nameA);
  }
  if (budgetA.bytes + bytesA > budgetA.maxBytes) {
    refuse(functionA, budgetA.maxBytes, "bytes of objects", nameA);
  }
}

}  // namespace

void ert_ReadBudget::open(const char* whatA) {
  Budget& budget = budgetG;
  budget.open = true;
  budget.objects = 0;
  budget.bytes = 0;
  budget.inputBytes = 0;
  // A null description becomes empty, so the note then appears only once two or more files have
  // been read.
  budget.what = whatA != nullptr ? whatA : "";
  budget.files.clear();
  budget.firstFiles.clear();
}

void ert_ReadBudget::close() {
  Budget& budget = budgetG;
  budget.open = false;
  budget.objects = 0;
  budget.bytes = 0;
  budget.inputBytes = 0;
  budget.what.clear();
  budget.files.clear();
  budget.firstFiles.clear();
}

int64 ert_ReadBudget::objects() { return budgetG.objects; }

int64 ert_ReadBudget::bytes() { return budgetG.bytes; }

int64 ert_ReadBudget::inputBytes() { return budgetG.inputBytes; }

void ert_ReadBudget::countObject() {
  Budget& budget = budgetG;
  if (budget.open) ++budget.objects;
}

void ert_ReadBudget::charge(int64 bytesA, const char* functionA) {
  Budget& budget = budgetG;
  if (!budget.open) return;
  // Checking before adding means a refused charge leaves the byte count unchanged; with 0 objects
  // pending, the object check raises only when countObject has already gone past the limit.
  enforce(budget, 0, bytesA, functionA, nullptr);
  budget.bytes += bytesA;
}

void ert_ReadBudget::check(int64 objectsA, int64 bytesA, const char* functionA, const char* nameA) {
  // A null name becomes "", so a refusal from check always takes the "(loading '...')" form.
  enforce(budgetG, objectsA, bytesA, functionA, nameA != nullptr ? nameA : "");
}

void ert_ReadBudget::chargeInput(int64 bytesA, const char* functionA, const char* nameA) {
  Budget& budget = budgetG;
  if (!budget.open) return;
  // The file counts as read from its first window on, a refused one too.
  if (nameA != nullptr && budget.files.insert(nameA).second &&
      budget.firstFiles.size() < kNamedFiles) {
    budget.firstFiles.push_back(nameA);
  }
  if (budget.inputBytes + bytesA > budget.maxInputBytes && std::uncaught_exceptions() == 0) {
    const std::string note = limitNote();
    if (nameA != nullptr) {
      throw ert_Error("%s: the read takes more than %lli bytes of data (reading '%s')%s",
                      functionA, budget.maxInputBytes, nameA, note.c_str());
    }
    throw ert_Error("%s: the read takes more than %lli bytes of data%s", functionA,
                    budget.maxInputBytes, note.c_str());
  }
  budget.inputBytes += bytesA;
}

std::string ert_ReadBudget::limitNote() {
  const Budget& budget = budgetG;
  // No note when no read is open, or when the opener gave no description and at most one file has
  // been read.
  if (!budget.open || (budget.what.empty() && budget.files.size() < 2)) return "";
  std::string note = ", a limit for ";
  note += budget.what.empty() ? "all the data of one read" : budget.what;
  note += " together";
  if (budget.files.empty()) return note;
  const size_t count = budget.files.size();
  note += " (" + std::to_string(count) + (count == 1 ? " file" : " files") + " read so far: ";
  const size_t named = budget.firstFiles.size();
  for (size_t i = 0; i < named; ++i) {
    // " and " goes before the last name only when every file is named; otherwise the names are
    // joined by commas and " and N more" follows, so six files give four names and " and 2 more".
    if (i > 0) note += i + 1 == named && count == named ? " and " : ", ";
    note += "'" + budget.firstFiles[i] + "'";
  }
  if (count > named) note += " and " + std::to_string(count - named) + " more";
  return note + ")";
}

ert_ScopedReadLimits::ert_ScopedReadLimits(int64 objectsA, int64 bytesA, int64 inputBytesA)
    : objectsE(budgetG.maxObjects), bytesE(budgetG.maxBytes), inputBytesE(budgetG.maxInputBytes) {
  budgetG.maxObjects = objectsA;
  budgetG.maxBytes = bytesA;
  budgetG.maxInputBytes = inputBytesA;
}

ert_ScopedReadLimits::~ert_ScopedReadLimits() {
  budgetG.maxObjects = objectsE;
  budgetG.maxBytes = bytesE;
  budgetG.maxInputBytes = inputBytesE;
}
