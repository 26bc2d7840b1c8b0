// The memory allocator's extension interface: what the runtime tells the
// allocator about its threads, and what it asks of it. The allocator of this
// kit (the C library's) keeps no per-thread state and has no properties, so
// the base operations do nothing; a program that links another allocator
// may register an extension of its own.
#ifndef BASE_MALLOC_EXTENSION_H_
#define BASE_MALLOC_EXTENSION_H_

#include <cstddef>

namespace TESSELOx_tcmalloc {

class MallocExtension {
 public:
  virtual ~MallocExtension() = default;

  // The registered extension, or one that does nothing.
  static MallocExtension* instance();
  // Makes `extension` the registered one (null: the one that does nothing)
  // and returns the one it replaces. The caller keeps it alive meanwhile.
  static MallocExtension* Register(MallocExtension* extension);

  // The calling thread is busy again after it was marked idle.
  virtual void MarkThreadBusy() {}

  // Stores the allocator's numeric property `name`; false when it has none.
  virtual bool GetNumericProperty(const char* /*name*/, size_t* /*value*/) {
    return false;
  }
};

}  // namespace TESSELOx_tcmalloc

#endif  // BASE_MALLOC_EXTENSION_H_
