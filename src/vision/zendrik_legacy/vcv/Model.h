// The bases of person models and their managers.
//
// - vcv_Model (0x42E007, abstract): the templates enrolled for one person,
//   each under a string key; itself a cue. It generates keys not yet in use
//   (the same content always yields the same key) and validates keys.
// - vcv_ModelManager (0x42E005, abstract): decides which templates a model
//   accepts or rejects, compares templates and models, and keeps models
//   within a size limit. Operations a manager does not support raise
//   "Function is not available in <class>"; accepting a template under a
//   new key and accepting or rejecting all templates of another model are
//   built on the keyed operations.
#ifndef VISION_ZENDRIK_LEGACY_VCV_MODEL_H_
#define VISION_ZENDRIK_LEGACY_VCV_MODEL_H_

#include "vision/zendrik_legacy/ebs/String.h"
#include "vision/zendrik_legacy/evc/Cue.h"

class vcv_Model : public evc_Cue {
 public:
  vcv_Model() {}
  vcv_Model(const vcv_Model& modelA) : ert_RefCounter(), evc_Cue(modelA) {}
  ~vcv_Model() override {}

  // Accepts vcv_Model and its derived classes, then operator=(const
  // vcv_Model&).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  evc_Cue& operator=(const evc_Cue& cueA) override;

  // Nothing to copy here.
  virtual vcv_Model& operator=(const vcv_Model& modelA);
  virtual int32 size() const = 0;
  virtual const ebs_String& key(int32 indexA) const = 0;
  virtual const evc_Cue& cueByIndex(int32 indexA) const = 0;
  virtual bool contains(const ebs_String& keyA) const = 0;
  virtual int32 index(const ebs_String& keyA) const = 0;
  virtual const evc_Cue& cueByKey(const ebs_String& keyA) const = 0;
  // Removes the key and its template: the key's former position, -1 when
  // it was absent.
  virtual int32 removeByKey(const ebs_String& keyA) = 0;
  virtual void removeByIndex(int32 indexA) = 0;
  // Stores a copy of the cue under an existing key.
  virtual void replace(const ebs_String& keyA, const evc_Cue& cueA) = 0;
  // A key of at least two characters of [0-9A-Za-z] not yet in the model,
  // derived from the keys held.
  virtual ebs_String newKey() const;
  // Raises ert_Error at the first space, byte outside 0x21 ... 0x7E,
  // double quote or backslash; an empty key is valid.
  virtual void validateKey(const ebs_String& keyA) const;
};

class vcv_ModelManager : public ebs_Object {
 public:
  vcv_ModelManager() {}
  vcv_ModelManager(const vcv_ModelManager& managerA) : ert_RefCounter(), ebs_Object(managerA) {}
  ~vcv_ModelManager() override {}

  // Accepts vcv_ModelManager and its derived classes (nothing to copy).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vcv_ModelManager (or derived class).
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;

  virtual vcv_ModelManager& operator=(const vcv_ModelManager& managerA);
  // The class of the models it manages.
  virtual const ebs_ClassId& modelPid() const = 0;
  // Not available here.
  virtual void setRelator(const evc_Relator& relatorA);
  virtual void setMaxModelSize(int32 sizeA);
  virtual int32 getMaxModelSize() const;
  virtual float compare(const evc_Cue& cueA, const vcv_Model& modelA) const;
  virtual float compare(const vcv_Model& model1A, const vcv_Model& model2A) const;
  virtual bool accept(const ebs_String& keyA, const evc_Cue& cueA, vcv_Model& modelA) const;
  // The keyed accept under the model's newKey(): the key, or an empty
  // string when the template was not accepted.
  virtual ebs_String accept(const evc_Cue& cueA, vcv_Model& modelA) const;
  // Offers every template of the source under its key: whether any was
  // accepted.
  virtual bool accept(const vcv_Model& sourceA, vcv_Model& modelA) const;
  // Not available here.
  virtual bool reject(const evc_Cue& cueA, vcv_Model& modelA) const;
  // Rejects every template of the source: whether any call returned true.
  virtual bool reject(const vcv_Model& sourceA, vcv_Model& modelA) const;
  // Not available here.
  virtual bool shrink(int32 sizeA, vcv_Model& modelA) const;

 private:
  [[noreturn]] void unavailable(const char* functionA) const;
};

#endif  // VISION_ZENDRIK_LEGACY_VCV_MODEL_H_
