/*
 * Implements the name registries: each Registry links itself at construction into one process-wide
 * list guarded by a mutex, and keeps its names in a lock-free hash map that Insert, Erase, Lookup,
 * Contains and GetNames use without that mutex. Both Insert methods keep the first entry for a
 * name and stop the process when a later one disagrees on file or target; both Lookup methods stop
 * it on an unknown name.
 */
#include "util/registration/registry.h"

#include <algorithm>

#include "absl/base/const_init.h"
#include "base/logging.h"
#include "file/base/path.h"

namespace util_registration {
namespace internal {

// Constant-initialised, so registries constructed from static initialisers in any order can lock
// it before dynamic initialisation has run.
ABSL_CONST_INIT absl::Mutex Registry::registries_mutex_(absl::kConstInit);
const Registry* Registry::registries_list_ = nullptr;

Registry::Registry() {
  absl::MutexLock lock(&registries_mutex_);
  // Prepending makes the list run from the most recently created registry back to the first.
  next_ = registries_list_;
  registries_list_ = this;
}

bool Registry::Insert(absl::string_view name, void* object,
                      absl::string_view file) {
  const std::string canonical_filename = file::CleanPath(file);
  // try_emplace leaves an existing entry and its object untouched, so on a duplicate the caller
  // still owns the object it passed.
  const auto result = objects_.try_emplace(name, object, canonical_filename);
  if (result.second) return true;
  const auto& iter = result.first;
  // A duplicate name is accepted only from the same canonical file; any other file is a fatal
  // conflict.
  CHECK_EQ(iter->second.filename, canonical_filename)
      << ": Object " << name
      << " is defined in different files. Please fix the name conflict.";
  return false;
}

void* Registry::Erase(absl::string_view name) {
  const auto* erased = objects_.EraseKey(name);
  // Null when the name was absent; otherwise the stored object pointer goes back to the caller.
  return erased == nullptr ? nullptr : erased->second.object;
}

const Registry::ObjectAndMetadata& Registry::Lookup(
    absl::string_view name) const {
  const auto item = objects_.find(name);
  CHECK(item != objects_.end())
      << ": Object \"" << name
      << "\" hasn't been defined; maybe you forgot to link the library "
         "containing this class, or BUILD rule of the library is missing "
         "\"alwayslink = 1\"? This could also occur as the result of the job "
         "being killed by Halvex (especially if the error was sporadic).";
  return item->second;
}

bool Registry::Contains(absl::string_view name) const {
  return objects_.contains(name);
}

std::vector<std::string> Registry::GetNames() const {
  std::vector<std::string> names;
  for (const auto& entry : objects_) names.push_back(entry.first);
  // The hash map's iteration order is unspecified, so names are sorted for a stable result.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<const Registry*> Registry::GetAllRegistries() {
  absl::MutexLock lock(&registries_mutex_);
  std::vector<const Registry*> registries;
  // Registries are never destroyed, so the collected pointers stay valid after the lock is
  // released.
  for (const Registry* r = registries_list_; r != nullptr; r = r->next_) {
    registries.push_back(r);
  }
  return registries;
}

void AliasRegistry::Insert(absl::string_view alias, absl::string_view name,
                           absl::string_view file) {
  const std::string canonical_filename = file::CleanPath(file);
  const auto result =
      aliases_.try_emplace(alias, std::string(name), canonical_filename);
  if (result.second) return;
  const auto& iter = result.first;
  // The file is checked before the target name, so an alias from another file reports the file
  // conflict even when the names also differ.
  CHECK_EQ(iter->second.second, canonical_filename)
      << ": Alias " << alias
      << " is defined in two different files. Please fix the alias conflict.";
  CHECK_EQ(iter->second.first, name)
      << ": Alias " << alias
      << " was defined for two different names. Please fix the alias "
         "conflict.";
}

bool AliasRegistry::Contains(absl::string_view alias) const {
  return aliases_.contains(alias);
}

const std::string& AliasRegistry::Lookup(absl::string_view alias) const {
  const auto item = aliases_.find(alias);
  CHECK(item != aliases_.end())
      << ": Alias " << alias
      << " hasn't been defined; maybe you forgot to link the library "
         "containing this class, or BUILD rule of the library is missing "
         "\"alwayslink = 1\"?";
  return item->second.first;
}

void AliasRegistry::GetAliases(std::vector<std::string>* aliases) const {
  CHECK(aliases);
  aliases->clear();
  for (const auto& entry : aliases_) aliases->push_back(entry.first);
  // Sorted for the same reason as GetNames.
  std::sort(aliases->begin(), aliases->end());
}

}  // namespace internal
}  // namespace util_registration
