/*
 * Implements the manager handle, which owns one reference to a loaded vcv_ModelManager and applies
 * it to the models in vtk_Model handles, reaching into their references as a friend. Each
 * operation first fetches the manager through manager(), which raises when nothing or another
 * class is loaded. It then resolves the models: held() for models only read, prepared() for models
 * written, which first puts a new empty model into an empty handle. Caller templates are wrapped
 * by BorrowedTemplate for one call, and library errors are wrapped with vtk_TRAILING_NEWLINE.
 * Reading follows the same load, swap, check order as the model handle.
 */
#include "vision/zendrik_legacy/vtk/ModelManager.h"

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/vcv/ClassRegistry.h"
#include "vision/zendrik_legacy/vcv/Model.h"
#include "vision/zendrik_legacy/vcv/SdkCue.h"
#include "vision/zendrik_legacy/vtk/LoadedObject.h"
#include "vision/zendrik_legacy/vtk/Relator.h"

namespace {

// Registry rows: a loaded object must match the first to act as manager, and a managed model the
// second.
const ebs_ClassId& managerRow() { return vcv_classIdArrG[5]; }
const ebs_ClassId& managedModelRow() { return vcv_classIdArrG[7]; }

// The caller's template wrapped without copying for one call; a null
// template is refused before the manager sees it.
class BorrowedTemplate {
 public:
  // The null check comes before create(), so a null pointer is reported as templatePtrA instead of
  // as a library error; failures in create() are wrapped with the signature.
  BorrowedTemplate(const void* templatePtrA, const char* signatureA) {
    if (templatePtrA == nullptr) throw vtk_Error("%s:\ntemplatePtrA is NULL\n", signatureA);
    vtk_convertErrors(vtk_TRAILING_NEWLINE, signatureA, [&] { cueE.create(templatePtrA, false); });
  }
  const vcv_SdkCue& cue() const { return cueE; }

 private:
  // Holds the caller's template without copying it, so a wrapper must not outlive the call that
  // received the pointer.
  vcv_SdkCue cueE;
};

}  // namespace

// The reference is owned from here to the destructor and never null in between.
vtk_ModelManager::vtk_ModelManager() : refPtrE(new ebs_ObjectRef()) {}

vtk_ModelManager::vtk_ModelManager(const vtk_ModelManager& managerA)
    : refPtrE(new ebs_ObjectRef()) {
  *this = managerA;
}

vtk_ModelManager::~vtk_ModelManager() { delete refPtrE; }

vtk_ModelManager& vtk_ModelManager::operator=(const vtk_ModelManager& managerA) {
  if (this == &managerA) return *this;
  // Copies into a local reference and swaps only on success, so a failing copy leaves this manager
  // unchanged.
  ebs_ObjectRef copy;
  vtk_convertErrors(vtk_PLAIN,
                    "vtk_ModelManager& vtk_ModelManager::operator=( const "
                    "vtk_ModelManager& managerA )",
                    [&] { copy = *managerA.refPtrE; });
  refPtrE->swap(copy);
  return *this;
}

// Unlike vtk_Model::model(), an empty handle raises here, since no operation can run without a
// loaded manager.
vcv_ModelManager& vtk_ModelManager::manager(const char* signatureA) const {
  ebs_Object* object = refPtrE->ptr();
  if (object == nullptr) throw vtk_Error("%s:\nmodel manager was not loaded\n", signatureA);
  vcv_ModelManager* loaded = ebs_objectAs<vcv_ModelManager>(*object, managerRow());
  if (loaded == nullptr) {
    throw vtk_Error("%s:\ninvalid model manager (%s)\n", signatureA, object->pid().name());
  }
  return *loaded;
}

// An empty handle gives null, which callers turn into their neutral result (0.0f or false). A
// non-model raises with invalidA naming the argument, for example "invalid model 2 (<class>)".
vcv_Model* vtk_ModelManager::held(const vtk_Model& modelA, const char* signatureA,
                                  const char* invalidA) {
  ebs_Object* object = modelA.refPtrE->ptr();
  if (object == nullptr) return nullptr;
  vcv_Model* model = ebs_objectAs<vcv_Model>(*object, managedModelRow());
  if (model == nullptr) {
    throw vtk_Error("%s:\n%s (%s)\n", signatureA, invalidA, object->pid().name());
  }
  return model;
}

// Only an empty handle gets a fresh model, built from the manager's modelPid(). A handle holding a
// non-model is left as it is, and held() then raises. The result is never null, because by then
// the handle holds an object.
vcv_Model& vtk_ModelManager::prepared(const vcv_ModelManager& managerA, vtk_Model& modelA,
                                      const char* signatureA, const char* invalidA) {
  if (modelA.refPtrE->empty()) {
    vtk_convertErrors(vtk_TRAILING_NEWLINE, signatureA, [&] {
      ebs_ObjectRef created(managerA.modelPid());
      modelA.refPtrE->swap(created);
    });
  }
  return *held(modelA, signatureA, invalidA);
}

// Swaps first, so a refused object stays held; vtk_loadedAs only checks.
void vtk_ModelManager::take(ebs_ObjectRef& loadedA, const char* signatureA, const char* fileA) {
  refPtrE->swap(loadedA);
  vtk_loadedAs<ebs_Object>(*refPtrE, managerRow(), signatureA, fileA);
}

void vtk_ModelManager::read(const char* fileA) {
  static const char kSignature[] = "void vtk_ModelManager::read( const char* fileA )";
  // A null name becomes the empty name, both for the read and for the " in file" part of a
  // refusal.
  const char* file = fileA == nullptr ? "" : fileA;
  ebs_ObjectRef loaded;
  vtk_convertErrors(vtk_PLAIN, kSignature, [&] { loaded.read(file); });
  take(loaded, kSignature, file);
}

void vtk_ModelManager::read(const void* bufferPtrA, unsigned int bufferSizeA) {
  static const char kSignature[] =
      "void vtk_ModelManager::read( const void* "
      "bufferPtrA, unsigned int bufferSizeA )";
  ebs_ObjectRef loaded;
  vtk_convertErrors(vtk_PLAIN, kSignature, [&] { vtk_readBlock(loaded, bufferPtrA, bufferSizeA); });
  // No file name reaches take(), so refusals leave out the " in file" part.
  take(loaded, kSignature, nullptr);
}

void vtk_ModelManager::setRelator(const vtk_Relator& relatorA) {
  static const char kSignature[] =
      "void vtk_ModelManager::setRelator( const vtk_Relator& relatorA )";
  // The manager is checked before the relator. The relator's internal object is converted for the
  // library, and the converted relator lives only within the lambda.
  vcv_ModelManager& loaded = manager(kSignature);
  const evc_Relator* inForce = relatorA.internalRelatorPtr();
  if (inForce == nullptr) throw vtk_Error("%s:\nrelator was not loaded\n", kSignature);
  vtk_convertErrors(vtk_TRAILING_NEWLINE, kSignature, [&] {
    const vcv_SdkCueRelator converted(*inForce);
    loaded.setRelator(converted);
  });
}

void vtk_ModelManager::setMaxModelSize(int sizeA) {
  static const char kSignature[] = "void vtk_ModelManager::setMaxModelSize( int sizeA )";
  vcv_ModelManager& loaded = manager(kSignature);
  // Any range check on sizeA is left to the library; its failures come back as vtk_Error with the
  // signature.
  vtk_convertErrors(vtk_TRAILING_NEWLINE, kSignature, [&] { loaded.setMaxModelSize(sizeA); });
}

int vtk_ModelManager::getMaxModelSize() const {
  static const char kSignature[] = "int vtk_ModelManager::getMaxModelSize() const";
  const vcv_ModelManager& loaded = manager(kSignature);
  return vtk_convertErrors(vtk_TRAILING_NEWLINE, kSignature,
                           [&] { return static_cast<int>(loaded.getMaxModelSize()); });
}

// An empty model returns 0.0f before the template is looked at, so a null templatePtrA with an
// empty model yields 0.0f instead of raising.
float vtk_ModelManager::compare(const void* templatePtrA, const vtk_Model& modelA) const {
  static const char kSignature[] =
      "float vtk_ModelManager::compare( const void* templatePtrA, const "
      "vtk_Model& modelA ) const";
  const vcv_ModelManager& loaded = manager(kSignature);
  const vcv_Model* model = held(modelA, kSignature, "invalid model");
  if (model == nullptr) return 0.0f;
  const BorrowedTemplate probe(templatePtrA, kSignature);
  return vtk_convertErrors(vtk_TRAILING_NEWLINE, kSignature,
                           [&] { return loaded.compare(probe.cue(), *model); });
}

float vtk_ModelManager::compare(const vtk_Model& model1A, const vtk_Model& model2A) const {
  static const char kSignature[] =
      "float vtk_ModelManager::compare( const vtk_Model& model1A, const "
      "vtk_Model& model2A ) const";
  const vcv_ModelManager& loaded = manager(kSignature);
  const vcv_Model* model1 = held(model1A, kSignature, "invalid model 1");
  // An empty model 1 returns 0.0f before model 2's class is checked.
  if (model1 == nullptr) return 0.0f;
  const vcv_Model* model2 = held(model2A, kSignature, "invalid model 2");
  if (model2 == nullptr) return 0.0f;
  return vtk_convertErrors(vtk_TRAILING_NEWLINE, kSignature,
                           [&] { return loaded.compare(*model1, *model2); });
}

bool vtk_ModelManager::accept(const char* keyA, const void* templatePtrA, vtk_Model& modelA) const {
  static const char kSignature[] =
      "bool vtk_ModelManager::accept( const char* "
      "keyA, const void* templatePtrA, vtk_Model& "
      "modelA ) const";
  const vcv_ModelManager& loaded = manager(kSignature);
  // The model is prepared before the template is checked, so even when a null template is refused,
  // an empty handle is left holding a new empty model.
  vcv_Model& model = prepared(loaded, modelA, kSignature, "invalid model");
  const BorrowedTemplate offered(templatePtrA, kSignature);
  return vtk_convertErrors(vtk_TRAILING_NEWLINE, kSignature,
                           [&] { return loaded.accept(ebs_String(keyA), offered.cue(), model); });
}

const char* vtk_ModelManager::accept(const void* templatePtrA, vtk_Model& modelA) const {
  static const char kSignature[] =
      "const char* vtk_ModelManager::accept( const void* templatePtrA, "
      "vtk_Model& modelA ) const";
  const vcv_ModelManager& loaded = manager(kSignature);
  vcv_Model& model = prepared(loaded, modelA, kSignature, "invalid model");
  const BorrowedTemplate offered(templatePtrA, kSignature);
  // The model picks a new key, which is looked up again after acceptance to return the model's own
  // text for it. The result is null when the manager declines or the key is gone; the pointer
  // lives as long as that key stays in the model.
  return vtk_convertErrors(vtk_TRAILING_NEWLINE, kSignature, [&]() -> const char* {
    const ebs_String key = model.newKey();
    if (!loaded.accept(key, offered.cue(), model)) return nullptr;
    const int32 index = model.index(key);
    return index == -1 ? nullptr : model.key(index).cStr();
  });
}

bool vtk_ModelManager::modelToModel(const vtk_Model& inModelA, vtk_Model& outModelA,
                                    const char* signatureA, bool acceptA) const {
  const vcv_ModelManager& loaded = manager(signatureA);
  // An empty inModelA returns false before outModelA is touched, so no model is created in it.
  if (held(inModelA, signatureA, "invalid inModelA") == nullptr) return false;
  // The source must not change while its templates are offered: a model
  // offered to itself is offered as a copy.
  const vtk_Model copy = &inModelA == &outModelA ? inModelA : vtk_Model();
  // source names the copy only when a model is offered to itself; otherwise the copy stays empty
  // and is never read.
  const vtk_Model& source = &inModelA == &outModelA ? copy : inModelA;
  const vcv_Model& in = *held(source, signatureA, "invalid inModelA");
  // prepared() runs after the source is resolved, so for a self-offer the copy already exists
  // before outModelA can change.
  vcv_Model& out = prepared(loaded, outModelA, signatureA, "invalid outModelA");
  return vtk_convertErrors(vtk_TRAILING_NEWLINE, signatureA, [&] {
    return acceptA ? loaded.accept(in, out) : loaded.reject(in, out);
  });
}

bool vtk_ModelManager::accept(const vtk_Model& inModelA, vtk_Model& outModelA) const {
  return modelToModel(inModelA, outModelA,
                      "bool vtk_ModelManager::accept( const vtk_Model& "
                      "inModelA, vtk_Model& outModelA ) const",
                      true);
}

bool vtk_ModelManager::reject(const void* templatePtrA, vtk_Model& modelA) const {
  static const char kSignature[] =
      "bool vtk_ModelManager::reject( const void* "
      "templatePtrA, vtk_Model& modelA ) const";
  const vcv_ModelManager& loaded = manager(kSignature);
  // As in accept, the model is prepared before the template is checked.
  vcv_Model& model = prepared(loaded, modelA, kSignature, "invalid model");
  const BorrowedTemplate offered(templatePtrA, kSignature);
  return vtk_convertErrors(vtk_TRAILING_NEWLINE, kSignature,
                           [&] { return loaded.reject(offered.cue(), model); });
}

bool vtk_ModelManager::reject(const vtk_Model& inModelA, vtk_Model& outModelA) const {
  return modelToModel(inModelA, outModelA,
                      "bool vtk_ModelManager::reject( const vtk_Model& "
                      "inModelA, vtk_Model& outModelA ) const",
                      false);
}

// Creates no model: an empty handle returns false, and shrinking works on the held model in place.
bool vtk_ModelManager::shrink(int sizeA, vtk_Model& modelA) const {
  static const char kSignature[] =
      "bool vtk_ModelManager::shrink( int sizeA, vtk_Model& modelA ) const";
  const vcv_ModelManager& loaded = manager(kSignature);
  vcv_Model* model = held(modelA, kSignature, "invalid model");
  if (model == nullptr) return false;
  return vtk_convertErrors(vtk_TRAILING_NEWLINE, kSignature,
                           [&] { return loaded.shrink(sizeA, *model); });
}
