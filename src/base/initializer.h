// Module initialisers: named functions, grouped by a type string, that run
// at most once per process, each after the initialisers it depends on.
//
// Each initialiser is a static object whose constructor registers it; a
// static dependency object declares that one initialiser needs another.
// Process start-up (InitQuorvane) runs every initialiser of the type
// "module" after the command line is parsed; any code may run one earlier,
// its dependencies first, with Require:
//
//   REGISTER_MODULE_INITIALIZER(tables, BuildTables());
//   REGISTER_MODULE_INITIALIZER(cache, FillCache());
//   REGISTER_MODULE_INITIALIZER_SEQUENCE(tables, cache);  // cache needs tables
//   ...
//   REQUIRE_MODULE_INITIALIZED(cache);  // runs tables, then cache, once
//
// Initialisers without dependencies run in byte order of their names. A
// dependency cycle, two initialisers of one name, or a run that reaches a
// name whose object was never constructed (its unit not linked, or static
// construction not finished) ends the process with a fatal check.
//
// The registry keeps pointers: type and name must be string literals and
// the objects must have static storage. One thread at a time runs the
// initialisers of a type (it may nest Require calls); another thread that
// asks for the same type waits until it is done. The functions run without
// any lock of the registry held.
#ifndef BASE_INITIALIZER_H_
#define BASE_INITIALIZER_H_

#include <set>

#include "absl/strings/string_view.h"

namespace base {
namespace internal {
// Marks the parameters that must be string literals.
struct LiteralTag {};
}  // namespace internal
}  // namespace base

class QuorvaneInitializer {
 public:
  // One initialiser that another needs: its name and its object (the
  // address of a static object, known before the object is constructed).
  struct Dependency {
    const char* name;
    QuorvaneInitializer* initializer;
  };

  // Declares that initialiser `name` of `type` (object `initializer`)
  // needs `dependency`. Objects and declarations may be constructed in any
  // order.
  class DependencyRegisterer {
   public:
    DependencyRegisterer(base::internal::LiteralTag, const char* type,
                         const char* name, QuorvaneInitializer* initializer,
                         const Dependency& dependency);
  };

  // Registers `function` as initialiser `name` of `type`.
  QuorvaneInitializer(base::internal::LiteralTag, const char* type,
                      const char* name, void (*function)());
  QuorvaneInitializer(const QuorvaneInitializer&) = delete;
  QuorvaneInitializer& operator=(const QuorvaneInitializer&) = delete;

  // Runs every initialiser of `type` that has not run; a type nobody
  // registered is a no-op.
  static void RunInitializers(base::internal::LiteralTag, const char* type);

  // Runs this initialiser, its dependencies first, unless it has run.
  void Require();

 private:
  struct InitializerData;
  class TypeData;
  friend class TypeData;

  // The data of `type`, made on first use. The registry lock must be held.
  static TypeData* InitializerTypeData(const char* type);

  const char* type_;
  const char* name_;
  void (*function_)();
  bool done_;       // the function has run to its end
  bool is_active_;  // its dependencies or its function are under way
};

// Replaces `*running` by the names of the "module" initialisers whose
// functions are executing now (several when they nest).
void QuorvaneInitializerGetModuleRunning(std::set<absl::string_view>* running);

// Defines initialiser `name` of `type` that runs the statements that
// follow, as the object quorvane_initializer_<type>_<name>.
#define REGISTER_INITIALIZER(type, name, ...)                              \
  static void quorvane_init_##type##_##name() { __VA_ARGS__; }             \
  QuorvaneInitializer quorvane_initializer_##type##_##name(                \
      ::base::internal::LiteralTag(), #type, #name,                        \
      quorvane_init_##type##_##name)

// Names an initialiser defined in another unit.
#define DECLARE_INITIALIZER(type, name) \
  extern QuorvaneInitializer quorvane_initializer_##type##_##name

// Initialiser `after` of `type` needs `before`; both are declared.
#define REGISTER_INITIALIZER_SEQUENCE(type, before, after)                 \
  static QuorvaneInitializer::DependencyRegisterer                        \
      quorvane_initializer_dependency_##type##_##before##_##after(         \
          ::base::internal::LiteralTag(), #type, #after,                   \
          &quorvane_initializer_##type##_##after,                          \
          QuorvaneInitializer::Dependency{                                 \
              #before, &quorvane_initializer_##type##_##before})

#define REQUIRE_INITIALIZED(type, name) \
  quorvane_initializer_##type##_##name.Require()

#define REGISTER_MODULE_INITIALIZER(name, ...) \
  REGISTER_INITIALIZER(module, name, __VA_ARGS__)
#define DECLARE_MODULE_INITIALIZER(name) DECLARE_INITIALIZER(module, name)
#define REGISTER_MODULE_INITIALIZER_SEQUENCE(before, after) \
  REGISTER_INITIALIZER_SEQUENCE(module, before, after)
#define REQUIRE_MODULE_INITIALIZED(name) REQUIRE_INITIALIZED(module, name)

#endif  // BASE_INITIALIZER_H_
