/*
 * Keeps two ordered maps of its own registration copies, builtins keyed by (code, version) and
 * custom operators by (name, version), and answers lookups only on an exact key. Each custom
 * copy's custom_name points into the key string held by its map node. Every path that copies map
 * contents from another resolver (copy construction, copy assignment, AddAll) therefore ends with
 * StampCustomNames, so the pointers are redirected from the source's keys to this resolver's keys.
 */
#include "tflite/mutable_op_resolver.h"

#include "tflite/c/builtin_ops.h"

namespace tflite {

// Copying the maps copies each custom_name pointer as it is, still aimed at other's keys; the
// restamp below redirects them to this object's own keys.
MutableOpResolver::MutableOpResolver(const MutableOpResolver& other)
    : builtins_(other.builtins_), customs_(other.customs_) {
  StampCustomNames();
}

MutableOpResolver& MutableOpResolver::operator=(
    const MutableOpResolver& other) {
  // Self-assignment is skipped, since the names already point at this resolver's keys.
  if (this != &other) {
    builtins_ = other.builtins_;
    customs_ = other.customs_;
    StampCustomNames();
  }
  return *this;
}

void MutableOpResolver::StampCustomNames() {
  // std::map nodes do not move when other entries are inserted, so key.first.c_str() stays valid
  // until that entry is erased or the map is destroyed.
  for (auto& [key, registration] : customs_) {
    registration.custom_name = key.first.c_str();
  }
}

const TfLiteRegistration* MutableOpResolver::FindOp(BuiltinOperator op,
                                                    int version) const {
  // Lookup is exact, with no fallback to a nearby version: a builtin added for versions 2 to 3
  // gives null for version 1 or 4.
  const auto it = builtins_.find({static_cast<int32_t>(op), version});
  return it == builtins_.end() ? nullptr : &it->second;
}

const TfLiteRegistration* MutableOpResolver::FindOp(const char* op,
                                                    int version) const {
  // A null name matches nothing instead of building a std::string from null.
  if (op == nullptr) return nullptr;
  const auto it = customs_.find({std::string(op), version});
  return it == customs_.end() ? nullptr : &it->second;
}

void MutableOpResolver::AddBuiltin(BuiltinOperator op,
                                   const TfLiteRegistration* registration,
                                   int version) {
  if (registration == nullptr) return;
  // The copy's code, name and version are overwritten, so one kernel reused for several operators
  // or versions keeps one identity per key: kernel data with code 99 and name "other", added for
  // CONV_2D at version 3, reads back with CONV_2D's code, a null name and version 3.
  TfLiteRegistration copy = *registration;
  copy.builtin_code = static_cast<int32_t>(op);
  copy.custom_name = nullptr;
  copy.version = version;
  // operator[] replaces any earlier registration under the same key.
  builtins_[{static_cast<int32_t>(op), version}] = copy;
}

void MutableOpResolver::AddBuiltin(BuiltinOperator op,
                                   const TfLiteRegistration* registration,
                                   int min_version, int max_version) {
  // The range is inclusive; when min_version > max_version nothing is added.
  for (int version = min_version; version <= max_version; ++version) {
    AddBuiltin(op, registration, version);
  }
}

void MutableOpResolver::AddCustom(const char* name,
                                  const TfLiteRegistration* registration,
                                  int version) {
  if (name == nullptr || registration == nullptr) return;
  TfLiteRegistration copy = *registration;
  copy.builtin_code = kTfLiteBuiltinCustom;
  copy.version = version;
  // insert_or_assign replaces an existing entry, and its iterator gives the node that holds the
  // key, so the name is taken from the map's own string and not from the caller's pointer, which
  // may change or be freed after the call.
  const auto it =
      customs_.insert_or_assign({std::string(name), version}, copy).first;
  it->second.custom_name = it->first.first.c_str();
}

void MutableOpResolver::AddCustom(const char* name,
                                  const TfLiteRegistration* registration,
                                  int min_version, int max_version) {
  for (int version = min_version; version <= max_version; ++version) {
    AddCustom(name, registration, version);
  }
}

void MutableOpResolver::AddAll(const MutableOpResolver& other) {
  for (const auto& [key, registration] : other.builtins_) {
    // Entries of other replace entries of the same key; until the restamp below, the copied custom
    // names still point into other's keys.
    builtins_[key] = registration;
  }
  for (const auto& [key, registration] : other.customs_) {
    customs_[key] = registration;
  }
  StampCustomNames();
}

}  // namespace tflite
