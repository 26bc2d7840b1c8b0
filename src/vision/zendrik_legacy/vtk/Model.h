// The toolkit's handle of a person model: recognition templates stored
// under text keys (a vcv_Model of the legacy library).
//
// An application reads a model from a file or a memory block, or lets the
// model manager (ModelManager.h) build one by accepting templates; it lists
// the keys, looks templates up, replaces or removes them and writes the
// model back. Templates cross the handle in the external template form: a
// block of 32-bit words whose first word is the block's length in bytes.
//
// A handle is empty, holds a vcv_Model (or derived), or holds an object of
// another class after reading a file that holds something else; every
// operation checks that first. Copies clone the model: two handles never
// share one. Errors are vtk_Error whose text begins with the operation's
// signature; internal errors are wrapped as "<signature>:\n<internal
// message>" except in size, key, contains and index.
#ifndef VISION_ZENDRIK_LEGACY_VTK_MODEL_H_
#define VISION_ZENDRIK_LEGACY_VTK_MODEL_H_

#include "vision/zendrik_legacy/vtk/Error.h"

class ebs_ObjectRef;
class vcv_Model;
class vtk_ModelManager;

class vtk_Model {
 public:
  // Empty.
  vtk_Model();
  // A clone of the other's model.
  vtk_Model(const vtk_Model& modelA);
  virtual ~vtk_Model();

  // A clone of the other's model (an empty handle empties this one).
  virtual vtk_Model& operator=(const vtk_Model& modelA);

  // The number of templates; 0 when empty.
  int size() const;
  // The key at the index (0 <= indexA < size()); valid until the model
  // changes or the handle is destroyed, assigned or read.
  const char* key(int indexA) const;
  // Whether a template is stored under the key; false when empty.
  bool contains(const char* keyA) const;
  // The index of the key; -1 when empty or unknown.
  int index(const char* keyA) const;
  // Removes the template under the key; nothing when empty.
  void remove(const char* keyA);
  // Drops the model: the handle becomes empty.
  void removeAll();

  // Writes the reference (the model, or the empty mark) as text to the file.
  void write(const char* fileA) const;
  // Writes it in binary form into the caller's block; returns the bytes
  // written (a block too small raises vtk_Error).
  int write(unsigned char* bufferPtrA, int bufferSizeA) const;
  // Returns the binary size; when bufferPtrPtrA is not null, stores there a
  // new block from vtk_malloc holding the binary form (freed by the caller
  // with vtk_free).
  int write(unsigned char** bufferPtrPtrA) const;
  // Replaces the held object by the one read from the file (no search path)
  // or the block, text or binary. A file or block holding no object, or one
  // that is not a model, raises vtk_Error; the object read stays held. A
  // read that fails keeps the object held before.
  void read(const char* fileA);
  void read(const void* bufferPtrA, int bufferSizeA);

  // Copies the template under the key into the caller's block of
  // bufferSizeA bytes; returns its size in bytes.
  int getTemplate(const char* keyA, void* bufferPtrA, int bufferSizeA) const;
  // Returns the template's size in bytes; when bufferPtrPtrA is not null,
  // stores there a new block from vtk_malloc holding the template.
  int getTemplate(const char* keyA, unsigned int** bufferPtrPtrA) const;
  // Replaces the template under an existing key by a copy of newTemplateA.
  // Returns 0.
  int replaceTemplate(const char* keyA, const void* newTemplateA);

 private:
  friend class vtk_ModelManager;

  // The held model; vtk_Error "invalid model (%s)" (with the closing newline
  // where newlineA) when the handle holds another object. Null when empty.
  vcv_Model* model(const char* signatureA, bool newlineA = false) const;
  // Takes the reference read, then raises the refusals.
  void take(ebs_ObjectRef& loadedA, const char* signatureA, const char* fileA);

  ebs_ObjectRef* refPtrE;
};

#endif  // VISION_ZENDRIK_LEGACY_VTK_MODEL_H_
