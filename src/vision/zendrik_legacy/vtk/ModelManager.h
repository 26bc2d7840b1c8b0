// The toolkit's handle of a model manager: a vcv_ModelManager read from a
// file or a memory block that decides how recognition templates enter and
// leave person models (vtk_Model) and how templates and models compare.
//
// The handle checks its own state and the models handed to it, wraps
// templates given as raw blocks (external template form, not copied and not
// checked by the handle) for the duration of the call, creates missing
// models of the manager's model class, forwards to the manager and turns
// internal errors into vtk_Error ("<signature>:\n<internal message>\n").
// Every operation but read first requires a loaded manager ("model manager
// was not loaded"). Models given to accept and reject may change, and an
// empty model handle given to them comes back holding a new model even when
// the manager refuses the template.
#ifndef VISION_ZENDRIK_LEGACY_VTK_MODEL_MANAGER_H_
#define VISION_ZENDRIK_LEGACY_VTK_MODEL_MANAGER_H_

#include "vision/zendrik_legacy/vtk/Error.h"
#include "vision/zendrik_legacy/vtk/Model.h"

class ebs_ObjectRef;
class vcv_ModelManager;
class vtk_Relator;

class vtk_ModelManager {
 public:
  // Empty.
  vtk_ModelManager();
  // A clone of the other's manager.
  vtk_ModelManager(const vtk_ModelManager& managerA);
  virtual ~vtk_ModelManager();

  virtual vtk_ModelManager& operator=(const vtk_ModelManager& managerA);

  // Replaces the held object by the one read from the file (no search path)
  // or the block, text or binary; an object that is not a model manager
  // raises vtk_Error and stays held.
  void read(const char* fileA);
  void read(const void* bufferPtrA, unsigned int bufferSizeA);

  // Gives the manager the relator in force in the handle ("relator was not
  // loaded" without one).
  void setRelator(const vtk_Relator& relatorA);
  void setMaxModelSize(int sizeA);
  int getMaxModelSize() const;

  // Similarity of a template (two models) to a model; 0 for an empty model
  // (either model empty), without asking the manager.
  float compare(const void* templatePtrA, const vtk_Model& modelA) const;
  float compare(const vtk_Model& model1A, const vtk_Model& model2A) const;
  // Whether the manager took the template into the model under the key.
  bool accept(const char* keyA, const void* templatePtrA, vtk_Model& modelA) const;
  // The key (new in the model) under which the manager took the template,
  // or null; the text belongs to the model and stays valid until it changes.
  const char* accept(const void* templatePtrA, vtk_Model& modelA) const;
  // Whether the manager took any template of inModelA into outModelA; false
  // for an empty inModelA.
  bool accept(const vtk_Model& inModelA, vtk_Model& outModelA) const;
  // The manager's answer to rejecting the template (every template of
  // inModelA; false for an empty inModelA) from the model.
  bool reject(const void* templatePtrA, vtk_Model& modelA) const;
  bool reject(const vtk_Model& inModelA, vtk_Model& outModelA) const;
  // The manager's answer to shrinking the model to sizeA templates; false
  // for an empty model.
  bool shrink(int sizeA, vtk_Model& modelA) const;

 private:
  // The loaded manager, or vtk_Error.
  vcv_ModelManager& manager(const char* signatureA) const;
  // The model the handle holds, null when empty; vtk_Error "<invalidA> (%s)\n"
  // for another object.
  static vcv_Model* held(const vtk_Model& modelA, const char* signatureA, const char* invalidA);
  // The model of the handle, created of the manager's model class when the
  // handle is empty; vtk_Error "<invalidA> (%s)" for another object.
  static vcv_Model& prepared(const vcv_ModelManager& managerA, vtk_Model& modelA,
                             const char* signatureA, const char* invalidA);
  // accept or reject of every template of inModelA into outModelA.
  bool modelToModel(const vtk_Model& inModelA, vtk_Model& outModelA, const char* signatureA,
                    bool acceptA) const;
  // Takes the reference read, then raises the refusals.
  void take(ebs_ObjectRef& loadedA, const char* signatureA, const char* fileA);

  ebs_ObjectRef* refPtrE;
};

#endif  // VISION_ZENDRIK_LEGACY_VTK_MODEL_MANAGER_H_
