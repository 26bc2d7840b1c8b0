/*
 * Implements the model handle over one owned ebs_ObjectRef. Queries and edits first go through
 * model(), which gives null for an empty reference and raises for an object of another class; each
 * operation then turns the empty case into its own result (0, false, -1, nothing, or an error).
 * Library calls run inside vtk_convertErrors, so their failures come out as vtk_Error prefixed
 * with the operation's signature. Reading loads into a local reference, swaps it in only after the
 * read succeeded, and then checks its class. Templates leave as exported 32-bit words and are
 * counted in bytes, four per word.
 */
#include "vision/zendrik_legacy/vtk/Model.h"

#include <cstring>
#include <vector>

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/vcv/ClassRegistry.h"
#include "vision/zendrik_legacy/vcv/Model.h"
#include "vision/zendrik_legacy/vcv/SdkCue.h"
#include "vision/zendrik_legacy/vtk/JobBuffer.h"
#include "vision/zendrik_legacy/vtk/LoadedObject.h"

namespace {

// The registry row a held object must match to count as a model; ModelManager.cc checks managed
// models against the same row.
const ebs_ClassId& modelRow() { return vcv_classIdArrG[7]; }

// A key as the messages show it.
const char* shownKey(const char* keyA) { return keyA == nullptr ? "" : keyA; }

// Each message of these methods begins with one of these signatures, and model() receives the same
// text, so its class error names the calling method.
const char kSizeSignature[] = "int vtk_Model::size() const";
const char kKeySignature[] = "const char* vtk_Model::key( int indexA ) const";
const char kContainsSignature[] = "bool vtk_Model::contains( const char* keyA ) const";
const char kIndexSignature[] = "int vtk_Model::index( const char* keyA ) const";
const char kRemoveSignature[] = "void vtk_Model::remove( const char* keyA )";
const char kGetTemplateSignature[] =
    "int vtk_Model::getTemplate( const char* keyA, void* bufferPtrA, int "
    "bufferSizeA ) const";
const char kGetNewTemplateSignature[] =
    "int vtk_Model::getTemplate( const char* keyA, unsigned int** "
    "bufferPtrPtrA ) const";

}  // namespace

// The reference is allocated here and deleted only by the destructor, so refPtrE is never null
// while the handle lives.
vtk_Model::vtk_Model() : refPtrE(new ebs_ObjectRef()) {}

// Starts with its own empty reference so that operator= has something to swap into.
vtk_Model::vtk_Model(const vtk_Model& modelA) : refPtrE(new ebs_ObjectRef()) { *this = modelA; }

vtk_Model::~vtk_Model() { delete refPtrE; }

vtk_Model& vtk_Model::operator=(const vtk_Model& modelA) {
  if (this == &modelA) return *this;
  // Copies into a local reference and swaps only once the copy succeeded, so a failing copy leaves
  // this handle holding what it held before.
  ebs_ObjectRef copy;
  vtk_convertErrors(vtk_PLAIN, "vtk_Model& vtk_Model::operator=( const vtk_Model& modelA )",
                    [&] { copy = *modelA.refPtrE; });
  refPtrE->swap(copy);
  return *this;
}

// The message gets its closing newline only when newlineA is set, which size() and
// replaceTemplate() do; every other caller raises it without.
vcv_Model* vtk_Model::model(const char* signatureA, bool newlineA) const {
  ebs_Object* held = refPtrE->ptr();
  if (held == nullptr) return nullptr;
  vcv_Model* model = ebs_objectAs<vcv_Model>(*held, modelRow());
  if (model == nullptr) {
    throw vtk_Error(newlineA ? "%s:\ninvalid model (%s)\n" : "%s:\ninvalid model (%s)", signatureA,
                    held->pid().name());
  }
  return model;
}

// An empty handle counts 0, but a handle holding another class still raises through model().
int vtk_Model::size() const {
  const vcv_Model* held = model(kSizeSignature, true);
  return held == nullptr ? 0 : held->size();
}

const char* vtk_Model::key(int indexA) const {
  const vcv_Model* held = model(kKeySignature);
  if (held == nullptr) throw vtk_Error("%s:\nmodel is empty\n", kKeySignature);
  // For a model of 3 templates, indexA 3 raises with the range shown as [0, 2]; a held model of 0
  // templates shows [0, -1].
  if (indexA < 0 || indexA >= held->size()) {
    throw vtk_Error("%s:\nindexA (%i) is out of range [0, %i]", kKeySignature, indexA,
                    held->size() - 1);
  }
  return held->key(indexA).cStr();
}

// These lookups are not run in vtk_convertErrors, so library errors reach the caller without the
// signature prefix.
bool vtk_Model::contains(const char* keyA) const {
  const vcv_Model* held = model(kContainsSignature);
  return held != nullptr && held->contains(ebs_String(keyA));
}

int vtk_Model::index(const char* keyA) const {
  const vcv_Model* held = model(kIndexSignature);
  return held == nullptr ? -1 : held->index(ebs_String(keyA));
}

// An empty handle makes this a no-op; what happens for an unknown key is left to removeByKey, and
// its errors are wrapped with the signature.
void vtk_Model::remove(const char* keyA) {
  vcv_Model* held = model(kRemoveSignature);
  if (held == nullptr) return;
  vtk_convertErrors(vtk_PLAIN, kRemoveSignature, [&] { held->removeByKey(ebs_String(keyA)); });
}

// Frees whatever is held without consulting model(), so this also clears a handle left holding a
// non-model after a read.
void vtk_Model::removeAll() { refPtrE->free(); }

// Does not consult model(): an empty handle writes the reference's empty form instead of raising.
void vtk_Model::write(const char* fileA) const {
  vtk_convertErrors(vtk_PLAIN, "void vtk_Model::write( const char* fileA ) const",
                    [&] { refPtrE->write(fileA, esm_IO_ASCII); });
}

int vtk_Model::write(unsigned char* bufferPtrA, int bufferSizeA) const {
  return vtk_convertErrors(vtk_PLAIN,
                           "int vtk_Model::write( unsigned char* bufferPtrA, "
                           "int bufferSizeA ) const",
                           [&] {
                             // The stream is local, so its size is read inside the lambda, before
                             // the stream goes away.
                             esm_OutMemStream out(bufferPtrA, bufferSizeA, esm_IO_BINARY);
                             refPtrE->write(out);
                             return static_cast<int>(out.size());
                           });
}

int vtk_Model::write(unsigned char** bufferPtrPtrA) const {
  return vtk_writeToNewBuffer("int vtk_Model::write( unsigned char** bufferPtrPtrA ) const",
                              bufferPtrPtrA, [&](esm_OutStream& outA) { refPtrE->write(outA); });
}

// Swaps first, so the object read becomes held even when it is then refused; vtk_loadedAs is
// called only for its checks and its result is dropped.
void vtk_Model::take(ebs_ObjectRef& loadedA, const char* signatureA, const char* fileA) {
  refPtrE->swap(loadedA);
  vtk_loadedAs<ebs_Object>(*refPtrE, modelRow(), signatureA, fileA);
}

void vtk_Model::read(const char* fileA) {
  static const char kSignature[] = "void vtk_Model::read( const char* fileA )";
  // A null name becomes the empty name, both for the read and for the " in file" part of a
  // refusal.
  const char* file = shownKey(fileA);
  ebs_ObjectRef loaded;
  vtk_convertErrors(vtk_PLAIN, kSignature, [&] { loaded.read(file); });
  take(loaded, kSignature, file);
}

void vtk_Model::read(const void* bufferPtrA, int bufferSizeA) {
  static const char kSignature[] =
      "void vtk_Model::read( const void* bufferPtrA, int bufferSizeA )";
  ebs_ObjectRef loaded;
  // No file name reaches take(), so refusals leave out the " in file" part.
  vtk_convertErrors(vtk_PLAIN, kSignature, [&] { vtk_readBlock(loaded, bufferPtrA, bufferSizeA); });
  take(loaded, kSignature, nullptr);
}

// Checks run in order: empty handle, unknown key (raised by cueByKey), block too small, then null
// block. So with bufferPtrA null, bufferSizeA 0 and a 3-word template, the size error (12 bytes)
// is raised, not the null one.
int vtk_Model::getTemplate(const char* keyA, void* bufferPtrA, int bufferSizeA) const {
  const vcv_Model* held = model(kGetTemplateSignature);
  if (held == nullptr) {
    throw vtk_Error("%s:\nkey (%s) not in model\n", kGetTemplateSignature, shownKey(keyA));
  }
  const evc_Cue& cue = vtk_convertErrors(vtk_PLAIN, kGetTemplateSignature, [&]() -> const evc_Cue& {
    return held->cueByKey(ebs_String(keyA));
  });
  const int words = vtk_convertErrors(vtk_PLAIN, kGetTemplateSignature,
                                      [&] { return static_cast<int>(cue.exportArrSize()); });
  // 4LL widens the product so a large word count cannot overflow int before the comparison; 5
  // words need 20 bytes, so bufferSizeA 16 raises.
  if (4LL * words > bufferSizeA) {
    throw vtk_Error("%s:\nBuffer size is too small - %i bytes required.", kGetTemplateSignature,
                    4 * words);
  }
  if (bufferPtrA == nullptr) throw vtk_Error("%s:\nbufferPtrA is NULL\n", kGetTemplateSignature);
  // The caller's block need not be aligned for words.
  std::vector<uint32> exported(static_cast<size_t>(words) + 1);
  const int written = vtk_convertErrors(vtk_PLAIN, kGetTemplateSignature, [&] {
    return static_cast<int>(cue.exportArr(exported.data(), words));
  });
  // Only the words actually exported are copied; a result of 0 or less copies nothing and returns
  // 0.
  if (written > 0) memcpy(bufferPtrA, exported.data(), 4 * static_cast<size_t>(written));
  return 4 * (written > 0 ? written : 0);
}

// With bufferPtrPtrA null only the size is returned; a template of 0 words returns 0 and leaves
// *bufferPtrPtrA untouched.
int vtk_Model::getTemplate(const char* keyA, unsigned int** bufferPtrPtrA) const {
  const vcv_Model* held = model(kGetNewTemplateSignature);
  if (held == nullptr) {
    throw vtk_Error("%s:\nkey (%s) not in model\n", kGetNewTemplateSignature, shownKey(keyA));
  }
  return vtk_convertErrors(vtk_PLAIN, kGetNewTemplateSignature, [&] {
    const evc_Cue& cue = held->cueByKey(ebs_String(keyA));
    const int words = cue.exportArrSize();
    if (bufferPtrPtrA == nullptr) return 4 * words;
    if (words <= 0) return 0;
    // The block comes from vtk_blockAllocatorG, and the caller releases it with vtk_free. On a
    // short export it is freed before raising, so a failure hands the caller nothing to free.
    auto* block = static_cast<unsigned int*>(vtk_blockAllocatorG(4LL * words));
    if (block == nullptr) {
      throw vtk_Error("%s:\nvtk_malloc failed to allocate %i bytes\n", kGetNewTemplateSignature,
                      4 * words);
    }
    if (cue.exportArr(block, words) != words) {
      vtk_free(block);
      throw vtk_Error("%s:\nthe template could not be exported\n", kGetNewTemplateSignature);
    }
    *bufferPtrPtrA = block;
    return 4 * words;
  });
}

int vtk_Model::replaceTemplate(const char* keyA, const void* newTemplateA) {
  static const char kSignature[] =
      "int vtk_Model::replaceTemplate( const "
      "char* keyA, const void* newTemplateA )";
  // Every check (empty handle, unknown key, null template) runs before the model is touched, so a
  // refused call changes nothing.
  vcv_Model* held = model(kSignature, true);
  if (held == nullptr) throw vtk_Error("%s:\nmodel is empty\n", kSignature);
  const ebs_String key(keyA);
  if (!held->contains(key)) {
    throw vtk_Error("%s:\nkeyA (%s) not found in model\n", kSignature, shownKey(keyA));
  }
  if (newTemplateA == nullptr) throw vtk_Error("%s:\nnewTemplateA is NULL\n", kSignature);
  vtk_convertErrors(vtk_PLAIN, kSignature, [&] {
    // Wraps the caller's words without copying; the wrapper lives only for the replace call.
    const vcv_SdkCue borrowed(newTemplateA, false);
    held->replace(key, borrowed);
  });
  return 0;
}
