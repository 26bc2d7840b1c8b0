/*
 * Keeps one process-wide map from plugin name to creator, guarded by a mutex. Register adds a name
 * only once. CreateByName copies the creator out under the lock and calls it after the lock is
 * released. Registerer stops the process through CHECK when a static registration is refused.
 */
#include "tflite/acceleration/configuration/delegate_registry.h"

#include <map>
#include <utility>

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "base/logging.h"

namespace tflite {
namespace delegates {
namespace {

class Plugins {
 public:
  static Plugins& Get() {
    // Created on first use and never destroyed. Registrations from static initialisers and lookups
    // late in shutdown therefore do not depend on construction or destruction order.
    static Plugins* const plugins = new Plugins();
    return *plugins;
  }

  bool Register(const std::string& name,
                DelegatePluginRegistry::CreatorFunction creator) {
    absl::MutexLock lock(&mutex_);
    // emplace leaves an existing entry untouched, and .second is false for a duplicate name.
    return creators_.emplace(name, std::move(creator)).second;
  }

  DelegatePluginRegistry::CreatorFunction Find(const std::string& name) {
    absl::MutexLock lock(&mutex_);
    const auto it = creators_.find(name);
    // Returns a copy of the creator, so it can be called after the lock is released.
    return it == creators_.end() ? nullptr : it->second;
  }

 private:
  absl::Mutex mutex_;
  std::map<std::string, DelegatePluginRegistry::CreatorFunction> creators_
      ABSL_GUARDED_BY(mutex_);
};

}  // namespace

std::unique_ptr<DelegatePluginInterface> DelegatePluginRegistry::CreateByName(
    const std::string& name, const TFLiteSettings& settings) {
  // The creator runs outside the lock, so that it may itself look up plugins.
  const CreatorFunction creator = Plugins::Get().Find(name);
  if (creator == nullptr) return nullptr;
  return creator(settings);
}

bool DelegatePluginRegistry::Register(const std::string& name,
                                      CreatorFunction creator) {
  // Empty names and missing creators are refused before the shared table is touched.
  if (name.empty() || creator == nullptr) return false;
  return Plugins::Get().Register(name, std::move(creator));
}

DelegatePluginRegistry::Registerer::Registerer(const std::string& name,
                                               CreatorFunction creator) {
  CHECK(Register(name, std::move(creator)))
      << "The delegate plugin \"" << name
      << "\" could not be registered: the name is empty or taken.";
}

}  // namespace delegates
}  // namespace tflite
