// Process-wide name registries.
//
// A module makes a concrete class available under a name without any central
// list: it registers a factory from a static initialiser, and code that reads
// a class name from configuration creates the object by that name. There is
// one `Registry` per factory type and one `AliasRegistry` per registered type;
// an alias registry maps a second name (for example a model name) onto a
// registered name. Lookups take no lock, so creating objects by name never
// waits for a registration in progress.
//
// Registration, typically at namespace scope in the module's .cc:
//
//   using DetectorRegisterer =
//       util_registration::ClassRegisterer<Detector, const DetectorProto&,
//                                          absl::string_view>;
//   static const util_registration::internal::StaticRegistrationToken token =
//       util_registration::internal::RegisterStatically<DetectorRegisterer>(
//           "FssdDetector", __FILE__,
//           &DetectorRegisterer::Create<FssdDetector>);
//
// Creation by name (an unknown name stops the process, so code that may meet
// unregistered names asks `Contains` first):
//
//   Detector* d = DetectorRegisterer::CreateByNameOrDie("FssdDetector",
//                                                       proto, model_name);
//
// Registration failures are programming or packaging errors (a conflicting
// registration, a module that was not linked in) and stop the process with a
// fatal check; they never come from input of the public interface.
#ifndef UTIL_REGISTRATION_REGISTRY_H_
#define UTIL_REGISTRATION_REGISTRY_H_

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/hash/hash.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"
#include "util/hash/city.h"
#include "util/kvtl/lockfree_hashmap.h"

namespace util_registration {
namespace internal {

template <typename F>
class RegistryHolder;
template <typename T>
class AliasRegistryHolder;

// The names registered for one factory type. Created only by GetRegistry and
// never destroyed.
class Registry {
 public:
  // The entry of one name.
  struct ObjectAndMetadata {
    ObjectAndMetadata(void* object_in, std::string filename_in)
        : object(object_in), filename(std::move(filename_in)) {}
    // The registered object (for a factory registry, a heap-allocated
    // std::function of the factory signature), kept for the life of the
    // process.
    void* const object;
    // The registering source file, canonical.
    const std::string filename;
    // Set once an object has been created through this entry.
    mutable std::atomic<bool> used{false};
  };

  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // Adds `name` with `object`, registered by source file `file`. Returns true
  // when the name was new. The same name from the same file is accepted and
  // keeps the first object (false); from another file the process stops.
  // Files are compared in their canonical form (file::CleanPath), so that a
  // registration written in a header and compiled into several modules under
  // different spellings of its path counts once.
  bool Insert(absl::string_view name, void* object, absl::string_view file);

  // Removes `name` and returns its object, which the caller takes over; null
  // when the name is absent. The lookup and the removal run under the map's
  // writer lock.
  void* Erase(absl::string_view name);

  // The entry of `name`; an unregistered name stops the process.
  const ObjectAndMetadata& Lookup(absl::string_view name) const;

  bool Contains(absl::string_view name) const;

  // Every registered name, in ascending byte order.
  std::vector<std::string> GetNames() const;

  // Every registry ever created, the most recently created first.
  static std::vector<const Registry*> GetAllRegistries();

 private:
  template <typename F>
  friend class RegistryHolder;

  Registry();

  kvtl::LockFreeHashMap<std::string, ObjectAndMetadata,
                        absl::Hash<absl::string_view>,
                        TESSELOx_util_hash::StringEq>
      objects_{4};
  const Registry* next_ = nullptr;

  static absl::Mutex registries_mutex_;
  static const Registry* registries_list_
      ABSL_GUARDED_BY(registries_mutex_);
};

// Aliases of the names registered for one type. Created only by
// GetAliasRegistry and never destroyed.
class AliasRegistry {
 public:
  AliasRegistry(const AliasRegistry&) = delete;
  AliasRegistry& operator=(const AliasRegistry&) = delete;

  // Defines `alias` for the registered `name`, from source file `file`.
  // Defining it again with the same name and file is accepted silently; a
  // different file or a different name stops the process.
  void Insert(absl::string_view alias, absl::string_view name,
              absl::string_view file);

  bool Contains(absl::string_view alias) const;

  // The registered name of `alias`; an undefined alias stops the process.
  const std::string& Lookup(absl::string_view alias) const;

  // Replaces the contents of `aliases` with every defined alias, in ascending
  // byte order. A null `aliases` stops the process.
  void GetAliases(std::vector<std::string>* aliases) const;

 private:
  template <typename T>
  friend class AliasRegistryHolder;

  AliasRegistry() = default;

  // Alias to (registered name, canonical registering file).
  kvtl::LockFreeHashMap<std::string, std::pair<std::string, std::string>,
                        TESSELOx_util_hash::StringHash,
                        TESSELOx_util_hash::StringEq>
      aliases_{4};
};

template <typename F>
class RegistryHolder {
 public:
  static Registry& Get() {
    static Registry* const registry = new Registry();
    return *registry;
  }
};

template <typename T>
class AliasRegistryHolder {
 public:
  static AliasRegistry& Get() {
    static AliasRegistry* const registry = new AliasRegistry();
    return *registry;
  }
};

// The one registry of factory type F, created on the first call (also when
// several threads make it at once, and whatever the order of static
// initialisation).
template <typename F>
Registry& GetRegistry() {
  return RegistryHolder<F>::Get();
}

// The one alias registry of registered type T, created on the first call.
template <typename T>
AliasRegistry& GetAliasRegistry() {
  return AliasRegistryHolder<T>::Get();
}

// What a registration from a static initialiser yields.
struct StaticRegistrationToken {};

// Registers `creator` under `name` from source file `file`, in the registry of
// R's factory type. A second registration of the same name from the same file
// is discarded.
template <typename R>
StaticRegistrationToken RegisterStatically(
    absl::string_view name, absl::string_view file,
    typename R::CreatorFunction creator) {
  using Factory = typename R::FactoryType;
  auto* factory = new Factory(std::move(creator));
  if (!GetRegistry<Factory>().Insert(name, factory, file)) delete factory;
  return StaticRegistrationToken();
}

}  // namespace internal

// Access to the registered objects of type F.
template <typename F>
class Registerer {
 public:
  using FactoryType = F;
  using CreatorFunction = F;

  // The object registered under `name`; an unregistered name stops the
  // process.
  static F* GetByNameOrDie(absl::string_view name) {
    return static_cast<F*>(internal::GetRegistry<F>().Lookup(name).object);
  }
};

// Factories of signature Result(Args...).
template <typename Result, typename... Args>
class FactoryRegisterer : public Registerer<std::function<Result(Args...)>> {
 public:
  using FactoryType = std::function<Result(Args...)>;
  using CreatorFunction = FactoryType;

  // Creates an object through the factory registered under `name` and marks
  // the entry used; the caller owns the result. An unregistered name stops
  // the process.
  static Result CreateByNameOrDie(absl::string_view name, Args... args) {
    const internal::Registry::ObjectAndMetadata& entry =
        internal::GetRegistry<FactoryType>().Lookup(name);
    entry.used.store(true, std::memory_order_relaxed);
    return (*static_cast<const FactoryType*>(entry.object))(
        std::forward<Args>(args)...);
  }
};

// Factories that construct a concrete class derived from Base.
template <typename Base, typename... Args>
class ClassRegisterer : public FactoryRegisterer<Base*, Args...> {
 public:
  // The creator of a concrete class: a new heap Derived from the arguments.
  template <typename Derived>
  static Base* Create(Args... args) {
    return new Derived(std::forward<Args>(args)...);
  }
};

// A process-wide ordered map from Key to Value, one per Tag, meant to be
// filled during static initialisation and read afterwards.
template <typename Tag, typename Key, typename Value>
class StaticMap {
 public:
  // The map of Tag, created empty on first use and never destroyed.
  static StaticMap& GetSingleton() {
    static StaticMap* const map = new StaticMap();
    return *map;
  }

  // The value stored for `key`, or the default value pointer (null unless
  // set) when the key is absent.
  const Value* GetValue(const Key& key) const {
    auto it = map_.find(key);
    return it == map_.end() ? default_value_ : &it->second;
  }

  // Stores `value` for `key` unless the key is present; returns whether it
  // stored.
  bool Insert(const Key& key, Value value) {
    return map_.emplace(key, std::move(value)).second;
  }

  // What GetValue returns for absent keys; the value must outlive the map.
  void SetDefaultValue(const Value* value) { default_value_ = value; }

 private:
  StaticMap() = default;

  std::map<Key, Value> map_;
  const Value* default_value_ = nullptr;
};

}  // namespace util_registration

#endif  // UTIL_REGISTRATION_REGISTRY_H_
