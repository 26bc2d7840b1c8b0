// A string-keyed map readable from any thread without locks, for data that is
// read far more often than written (see lockfree_hashtable_internal.h for the
// guarantees). Elements are never modified in place and never replaced: an
// insertion of an existing key leaves the stored value as it was.
#ifndef UTIL_KVTL_LOCKFREE_HASHMAP_H_
#define UTIL_KVTL_LOCKFREE_HASHMAP_H_

#include <new>
#include <tuple>
#include <utility>

#include "absl/strings/string_view.h"
#include "util/kvtl/lockfree_hashtable_internal.h"

namespace kvtl {
namespace internal_lockfree_hashmap {

// Stores pairs of a const K (constructible from a pointer and a length and
// viewable as a string view) and a V.
template <typename K, typename V>
struct LockFreeHashMapPolicy {
  using key_type = K;
  using mapped_type = V;
  using value_type = std::pair<const K, V>;

  static absl::string_view Key(const value_type& v) { return v.first; }

  template <typename... Args>
  static void Construct(value_type* where, absl::string_view key,
                        Args&&... args) {
    new (where) value_type(std::piecewise_construct,
                           std::forward_as_tuple(key.data(), key.size()),
                           std::forward_as_tuple(std::forward<Args>(args)...));
  }
};

}  // namespace internal_lockfree_hashmap

template <typename Key, typename Value, typename Hash, typename Eq>
class LockFreeHashMap
    : public internal_lockfree_hashtable::LockFreeHashTable<
          internal_lockfree_hashmap::LockFreeHashMapPolicy<Key, Value>, Hash,
          Eq> {
  using Base = internal_lockfree_hashtable::LockFreeHashTable<
      internal_lockfree_hashmap::LockFreeHashMapPolicy<Key, Value>, Hash, Eq>;

 public:
  using typename Base::const_iterator;
  using typename Base::value_type;

  using Base::Base;

  const_iterator find(absl::string_view key) const {
    return this->FindInternal(key);
  }
  bool contains(absl::string_view key) const { return find(key) != this->end(); }

  // Constructs the value from args when the key is absent.
  template <typename... Args>
  std::pair<const_iterator, bool> try_emplace(absl::string_view key,
                                              Args&&... args) {
    return this->TryEmplaceInternal(key, std::forward<Args>(args)...);
  }
  std::pair<const_iterator, bool> insert(const value_type& v) {
    return this->InsertInternal(v.first, v.second);
  }
};

}  // namespace kvtl

#endif  // UTIL_KVTL_LOCKFREE_HASHMAP_H_
