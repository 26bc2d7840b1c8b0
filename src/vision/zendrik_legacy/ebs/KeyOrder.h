// The key order of entries that a reader appends as its data gives them.
//
// The sorted containers of the legacy library (keyed sets, id sets,
// associations) keep every entry at its place by a unique key. Inserting
// each entry read at its place moves all entries behind it, which costs the
// square of the count when the data comes in the reverse order. Their
// readers instead append the entries where the data leaves them, find them
// again by key (a hash lookup, or none while the keys come sorted either
// way) and, once the data ends, sort the keys and move each entry once to
// its place: O(n log n) for n entries in any order, and with unique keys
// exactly what the inserts would have given.
//
// The hash is keyed with a number drawn once per process, so that no data
// can be made to collide: what a read gives never depends on it, only how
// long the lookups take.
#ifndef VISION_ZENDRIK_LEGACY_EBS_KEY_ORDER_H_
#define VISION_ZENDRIK_LEGACY_EBS_KEY_ORDER_H_

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "vision/zendrik_legacy/ebs/String.h"
#include "vision/zendrik_legacy/ert/Types.h"

// Moves the entries 0 .. countA - 1 so that position i holds what was at
// orderA[i], through swapA(i, j), which exchanges the entries at positions i
// and j; every entry moves at most once. orderA must be a permutation of
// 0 .. countA - 1; it is used up (it ends as the identity).
template <class Swap>
void ebs_permute(int32* orderA, int32 countA, Swap swapA) noexcept {
  for (int32 start = 0; start < countA; ++start) {
    int32 at = start;
    while (orderA[at] != start) {
      int32 from = orderA[at];
      swapA(at, from);
      orderA[at] = at;
      at = from;
    }
    orderA[at] = at;
  }
}

// The keys the orders take: integers in their numeric order and strings in
// the string order (ebs_String::operator<).

// A bijection of 64-bit words that spreads every input bit over the output.
inline uint64 ebs_mixBits(uint64 xA) {
  xA ^= xA >> 30;
  xA *= 0xBF58476D1CE4E5B9ull;
  xA ^= xA >> 27;
  xA *= 0x94D049BB133111EBull;
  return xA ^ (xA >> 31);
}

// The key of the process's key hashes: the random device's bits, else (where
// it cannot be read) the clock's and an address's.
uint64 ebs_keyHashSeed();

inline uint64 ebs_keyHash(int64 keyA, uint64 seedA) {
  return ebs_mixBits(static_cast<uint64>(keyA) ^ seedA);
}

inline uint64 ebs_keyHash(const ebs_String& keyA, uint64 seedA) {
  uint64 hash = seedA;
  const char* text = keyA.cStr();
  int32 length = keyA.length();
  for (int32 at = 0; at < length; at += 8) {
    uint64 word = 0;
    memcpy(&word, text + at, static_cast<size_t>(length - at < 8 ? length - at : 8));
    hash = ebs_mixBits(hash ^ word);
  }
  return ebs_mixBits(hash ^ static_cast<uint64>(length));
}

// A number whose order is the keys' wherever two ranks differ: the integer
// with its sign bit flipped; a string's first eight characters, each with
// its sign bit flipped (the string order compares signed characters), padded
// with zeros.
inline uint64 ebs_keyRank(int64 keyA) {
  return static_cast<uint64>(keyA) ^ 0x8000000000000000ull;
}

inline uint64 ebs_keyRank(const ebs_String& keyA) {
  uint64 rank = 0;
  for (int32 i = 0; i < 8; ++i) {
    uint64 c = i < keyA.length() ? static_cast<uint8>(keyA[i] ^ 0x80) : 0;
    rank = rank << 8 | c;
  }
  return rank;
}

// Room for values of a trivially copyable type, uninitialised, that grows in
// place where it can: a large block grows by moving its pages rather than by
// copying them into a new block. Every page a new block touches costs a page
// fault, which costs more than copying the page: growing by doubling into
// new blocks touches twice the memory it ends with.
template <class T>
class ebs_TmplGrowingRoom {
  static_assert(std::is_trivially_copyable<T>::value, "values are moved as bytes");

 public:
  ebs_TmplGrowingRoom() = default;
  ebs_TmplGrowingRoom(const ebs_TmplGrowingRoom&) = delete;
  ebs_TmplGrowingRoom& operator=(const ebs_TmplGrowingRoom&) = delete;
  ~ebs_TmplGrowingRoom() { std::free(valuesE); }

  size_t capacity() const { return capacityE; }
  // Room for at least capacityA values, the values held kept; raises
  // std::bad_alloc, with the room as it was, when memory runs out.
  void reserve(size_t capacityA) {
    if (capacityA <= capacityE) return;
    void* grown = std::realloc(valuesE, capacityA * sizeof(T));
    if (grown == nullptr) throw std::bad_alloc();
    valuesE = static_cast<T*>(grown);
    capacityE = capacityA;
  }
  T* data() { return valuesE; }
  T& operator[](size_t indexA) { return valuesE[indexA]; }
  const T& operator[](size_t indexA) const { return valuesE[indexA]; }

 private:
  T* valuesE = nullptr;
  size_t capacityE = 0;
};

// The positions 0, 1, 2, ... of entries in the order of their keys. Access
// gives the key at a position (`const Key& key(int32) const`) and orders
// keys (`static bool less(const Key&, const Key&)`: the order above, on
// unique keys). The order keeps a copy of a number key and the address of a
// string key, which must not move while the order holds it (the keyed sets
// and associations never move their strings).
template <class Access>
class ebs_TmplKeyOrder {
 public:
  typedef typename Access::Key Key;

  explicit ebs_TmplKeyOrder(const Access& accessA) : accessE(accessA), seedE(ebs_keyHashSeed()) {}

  int32 size() const { return sizeE; }
  // The position of the entry with the key, -1 when there is none.
  int32 find(const Key& keyA) {
    if (runE) {
      if (sizeE == 0) return -1;
      int32 side = sideOfLast(keyA);
      if (side == 0) return size() - 1;
      if (side * directionE >= 0) return -1;  // beyond every key so far
      slotsE.reserve(2 * capacityE);
      hashAll();
    }
    uint32 hash = static_cast<uint32>(ebs_keyHash(keyA, seedE));
    size_t mask = slotCountE - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
      const Slot& slot = slotsE[at];
      if (slot.positionE < 0) return -1;
      if (slot.hashE != hash) continue;
      const Key& held = key(entriesE[static_cast<size_t>(slot.positionE)].heldE);
      if (!Access::less(keyA, held) && !Access::less(held, keyA)) return slot.positionE;
    }
  }
  // Takes in the entry at position size(), whose key no entry has yet.
  void add() {
    int32 position = size();
    const Key& added = accessE.key(position);
    Entry entry{ebs_keyRank(added), hold(added), static_cast<uint32>(ebs_keyHash(added, seedE)),
                position};
    int32 side = sizeE == 0 ? 0 : sideOfLast(added);
    bool leavesRun = runE && side * directionE < 0;
    // What may fail comes first (room for the entry, its place in the order
    // and, once the keys are hashed, its slot): an entry is in the lookups
    // whole or not at all.
    if (static_cast<size_t>(sizeE) == capacityE) grow();
    if (leavesRun) slotsE.reserve(2 * capacityE);
    entriesE[static_cast<size_t>(sizeE)] = entry;
    ++sizeE;
    if (leavesRun) {
      hashAll();
    } else if (!runE) {
      place(entry.hashE, position);
    } else if (side != 0) {
      directionE = side;
    }
  }
  // The positions in key order, in storage of the order's own that holds
  // size() entries; the lookups end.
  int32* order() noexcept {
    Entry* entries = entriesE.data();
    if (!runE) {
      std::sort(entries, entries + sizeE, [](const Entry& aA, const Entry& bA) {
        if (aA.rankE != bA.rankE) return aA.rankE < bA.rankE;
        return Access::less(key(aA.heldE), key(bA.heldE));
      });
    } else if (directionE < 0) {
      std::reverse(entries, entries + sizeE);
    }
    for (int32 k = 0; k < sizeE; ++k) orderE[static_cast<size_t>(k)] = entries[k].positionE;
    return orderE.data();
  }
  // Moves the entries into key order through swapA (as ebs_permute); the
  // order is empty again.
  template <class Swap>
  void sort(Swap swapA) noexcept {
    ebs_permute(order(), size(), swapA);
    sizeE = 0;
    runE = true;
    directionE = 0;
  }

 private:
  static constexpr bool kNumbers = std::is_arithmetic<Key>::value;
  typedef std::conditional_t<kNumbers, Key, const Key*> Held;
  static Held hold(const Key& keyA) {
    if constexpr (kNumbers) {
      return keyA;
    } else {
      return &keyA;
    }
  }
  static const Key& key(const Held& heldA) {
    if constexpr (kNumbers) {
      return heldA;
    } else {
      return *heldA;
    }
  }
  // What the sort compares, and what places an entry again (the slots of up
  // to 2^31 entries take the hash's low 32 bits).
  struct Entry {
    uint64 rankE;
    Held heldE;
    uint32 hashE;
    int32 positionE;
  };
  // A lookup reads an entry only when the hash matches.
  struct Slot {
    uint32 hashE;
    int32 positionE;
  };

  void place(uint32 hashA, int32 positionA) {
    size_t mask = slotCountE - 1;
    size_t at = hashA & mask;
    while (slotsE[at].positionE >= 0) at = (at + 1) & mask;
    slotsE[at] = Slot{hashA, positionA};
  }
  // Twice the room (8 entries at first) for entries, their order and, once
  // the keys are hashed, their slots.
  void grow() {
    size_t capacity = capacityE == 0 ? 8 : 2 * capacityE;
    entriesE.reserve(capacity);
    orderE.reserve(capacity);
    if (!runE) slotsE.reserve(2 * capacity);
    capacityE = capacity;
    if (!runE) hashAll();
  }
  // 1 when keyA comes after the last key taken in, -1 before it, 0 for the
  // same key.
  int32 sideOfLast(const Key& keyA) const {
    const Key& last = key(entriesE[static_cast<size_t>(sizeE) - 1].heldE);
    return Access::less(last, keyA) ? 1 : Access::less(keyA, last) ? -1 : 0;
  }
  // The lookups of keys that no longer come in order, or of more keys: every
  // entry hashed into empty slots, twice as many as the room for entries
  // (the caller made room for them).
  void hashAll() noexcept {
    runE = false;
    slotCountE = 2 * capacityE;
    std::fill(slotsE.data(), slotsE.data() + slotCountE, Slot{0, -1});
    for (int32 k = 0; k < sizeE; ++k) {
      const Entry& entry = entriesE[static_cast<size_t>(k)];
      place(entry.hashE, entry.positionE);
    }
  }

  Access accessE;
  uint64 seedE;
  // The entries by position, until order() sorts them.
  ebs_TmplGrowingRoom<Entry> entriesE;
  int32 sizeE = 0;
  // The room of entriesE and orderE.
  size_t capacityE = 0;
  // Open addressing, at most half full, made when the keys leave their
  // order: until then a key beyond the last one is new.
  ebs_TmplGrowingRoom<Slot> slotsE;
  size_t slotCountE = 0;
  // Room for the order, kept as large as the entries.
  ebs_TmplGrowingRoom<int32> orderE;
  // The keys came strictly ascending (direction 1), descending (-1) or are
  // too few to tell (0): data sorted either way needs no hashing.
  bool runE = true;
  int32 directionE = 0;
};

#endif  // VISION_ZENDRIK_LEGACY_EBS_KEY_ORDER_H_
