/*
 * Keeps a registry, under one global mutex, that maps each type string to its TypeData and each
 * name to its InitializerData. Static constructors fill it with initialiser objects and dependency
 * edges in any order. RunAll and Require first take the type's turn, which belongs to one thread
 * at a time and may nest. They then call RunIfNecessary, which runs dependencies depth first and
 * releases the mutex around the function itself. While a "module" function executes, its name sits
 * in module_running, which QuorvaneInitializerGetModuleRunning copies out.
 */
#include "base/initializer.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <thread>

#include "absl/base/const_init.h"
#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "base/logging.h"

namespace {

// Guards the whole registry. Constructed constantly, so that registrations
// from static constructors of any unit find it ready; never destroyed.
ABSL_CONST_INIT absl::Mutex table_lock(absl::kConstInit);

// The names of the "module" initialisers whose functions are executing.
std::set<absl::string_view>* module_running ABSL_GUARDED_BY(table_lock) =
    nullptr;

}  // namespace

// An entry may exist before its object is constructed: a dependency declaration creates it and
// binds the object's address. initializer_obj_constructed tells these cases apart.
struct QuorvaneInitializer::InitializerData {
  QuorvaneInitializer* initializer_obj = nullptr;
  std::set<absl::string_view> dependencies;
  bool initializer_obj_constructed = false;
};

class QuorvaneInitializer::TypeData {
 public:
  explicit TypeData(const char* type) : type_(type) {}

  // The entry of `name`, made when missing, bound to `init`.
  InitializerData* GetInitializerData(const char* name,
                                      QuorvaneInitializer* init)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(table_lock);
  // Takes the turn of this type, waiting while another thread holds it.
  void BeginRun() ABSL_EXCLUSIVE_LOCKS_REQUIRED(table_lock);
  void EndRun() ABSL_EXCLUSIVE_LOCKS_REQUIRED(table_lock) { --run_depth_; }
  void RunAll() ABSL_EXCLUSIVE_LOCKS_REQUIRED(table_lock);
  // Runs `init`, registered as `name`, with its dependencies unless it ran.
  void RunIfNecessary(absl::string_view name, QuorvaneInitializer* init)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(table_lock);

 private:
  // The condition for Await: the turn is free, or the calling thread already holds it. This lets a
  // function Require other initialisers of its own type on the same thread.
  struct State {
    const TypeData* data;
    std::thread::id self;
    static bool CanRun(State* state) {
      return state->data->run_depth_ == 0 ||
             state->data->running_thread_ == state->self;
    }
  };

  const char* const type_;
  std::map<absl::string_view, InitializerData> initializer_by_name_;
  // Counts the nested turns of one thread. running_thread_ means something only while it is above
  // zero.
  int32_t run_depth_ = 0;
  std::thread::id running_thread_;
};

QuorvaneInitializer::TypeData* QuorvaneInitializer::InitializerTypeData(
    const char* type) {
  table_lock.AssertHeld();
  // A pointer built on first use, under the lock, is ready whatever the order of static
  // construction and is never destroyed. Keys compare by text, so equal literals from different
  // units share one entry.
  static std::map<absl::string_view, TypeData*>* type_table = nullptr;
  if (type_table == nullptr) {
    type_table = new std::map<absl::string_view, TypeData*>;
  }
  TypeData*& data = (*type_table)[type];
  if (data == nullptr) data = new TypeData(type);
  return data;
}

QuorvaneInitializer::InitializerData*
QuorvaneInitializer::TypeData::GetInitializerData(const char* name,
                                                  QuorvaneInitializer* init) {
  // operator[] creates an empty entry for a new name. The first object given binds to it, and any
  // other object under that name fails the check.
  InitializerData* idata = &initializer_by_name_[name];
  if (idata->initializer_obj == nullptr) idata->initializer_obj = init;
  CHECK_EQ(idata->initializer_obj, init)
      << "There is more than one initializer with name '" << name << "'";
  return idata;
}

void QuorvaneInitializer::TypeData::BeginRun() {
  State state{this, std::this_thread::get_id()};
  // Await releases table_lock while the condition is false and holds it again on return.
  table_lock.Await(absl::Condition(&State::CanRun, &state));
  // Only the outermost turn records the owner.
  if (run_depth_ == 0) running_thread_ = state.self;
  ++run_depth_;
}

void QuorvaneInitializer::TypeData::RunAll() {
  BeginRun();
  // The lock is released around each function: entries added meanwhile
  // are visited when they sort after the current one.
  for (auto entry = initializer_by_name_.begin();
       entry != initializer_by_name_.end(); ++entry) {
    // std::map iterators stay valid when entries are inserted, which this loop relies on while the
    // lock is released.
    RunIfNecessary(entry->first, entry->second.initializer_obj);
  }
  EndRun();
}

void QuorvaneInitializer::TypeData::RunIfNecessary(absl::string_view name,
                                                   QuorvaneInitializer* init) {
  // An object that was never constructed cannot be active, so testing its
  // registration first changes no outcome and reads no unbuilt field.
  const auto it = initializer_by_name_.find(name);
  CHECK(it != initializer_by_name_.end() &&
        it->second.initializer_obj_constructed)
      << ": Wow! We've managed to attempt to run initializer '" << name
      << "' of type " << type_ << " before it has been registered via "
      << "its global QuorvaneInitializer object constructor execution.";
  // is_active_ stays set until the function returns. If a needs b and b needs a, running a reaches
  // b and then a while a is still active, which ends the process here.
  CHECK(!init->is_active_)
      << ": Cycle involving initializer '" << name << "'of type " << type_;
  if (init->done_) return;
  init->is_active_ = true;
  for (const absl::string_view dependency : it->second.dependencies) {
    const auto dep_init = initializer_by_name_.find(dependency);
    // Each dependency name got an entry when it was declared. Whether its object was constructed
    // is checked in the recursive call.
    CHECK(dep_init != initializer_by_name_.end());
    RunIfNecessary(dep_init->first, dep_init->second.initializer_obj);
  }
  // Compares text, not pointers, since equal literals may have different addresses.
  const bool is_module = std::strcmp(type_, "module") == 0;
  if (is_module) {
    if (module_running == nullptr) {
      module_running = new std::set<absl::string_view>;
    }
    module_running->insert(name);
  }
  // The function may call Require or construct initialisers, which both take the lock. Other
  // threads asking for this type still wait, because the turn stays held.
  table_lock.Unlock();
  init->function_();
  table_lock.Lock();
  if (is_module) module_running->erase(name);
  // done_ is set only after the function returns. A Require of this initialiser from inside its
  // own function therefore finds it active and fails as a cycle.
  init->done_ = true;
  init->is_active_ = false;
}

QuorvaneInitializer::QuorvaneInitializer(base::internal::LiteralTag,
                                         const char* type, const char* name,
                                         void (*function)())
    : type_(type),
      name_(name),
      function_(function),
      done_(false),
      is_active_(false) {
  absl::MutexLock lock(&table_lock);
  InitializerData* idata =
      InitializerTypeData(type)->GetInitializerData(name, this);
  // Catches one object whose constructor runs twice. Two different objects under one name are
  // caught in GetInitializerData.
  CHECK(!idata->initializer_obj_constructed)
      << ": Multiple occurrences of initializer '" << name << "'";
  idata->initializer_obj_constructed = true;
}

QuorvaneInitializer::DependencyRegisterer::DependencyRegisterer(
    base::internal::LiteralTag, const char* type, const char* name,
    QuorvaneInitializer* initializer, const Dependency& dependency) {
  absl::MutexLock lock(&table_lock);
  TypeData* data = InitializerTypeData(type);
  data->GetInitializerData(name, initializer)
      ->dependencies.insert(dependency.name);
  // Creates or binds the dependency's entry, so the lookup in RunIfNecessary always finds it.
  data->GetInitializerData(dependency.name, dependency.initializer);
}

void QuorvaneInitializer::RunInitializers(base::internal::LiteralTag,
                                          const char* type) {
  absl::MutexLock lock(&table_lock);
  // A type nobody registered gets an empty TypeData here, and the loop visits nothing.
  InitializerTypeData(type)->RunAll();
}

void QuorvaneInitializer::Require() {
  absl::MutexLock lock(&table_lock);
  TypeData* data = InitializerTypeData(type_);
  data->BeginRun();
  data->RunIfNecessary(name_, this);
  data->EndRun();
}

void QuorvaneInitializerGetModuleRunning(
    std::set<absl::string_view>* running) {
  absl::MutexLock lock(&table_lock);
  // The copy is taken under the lock, so the caller gets a consistent snapshot.
  if (module_running == nullptr) {
    running->clear();
  } else {
    *running = *module_running;
  }
}
