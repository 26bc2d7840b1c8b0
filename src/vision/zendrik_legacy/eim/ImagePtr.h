// Counted pointers to images and arrays of them.
//
// - eim_ImagePtr: the counted pointer to any image; creates images from a
//   type code or a class id, loads them from object streams and accepts an
//   untyped object pointer only when it holds an image.
// - eim_ImageFRPtr: an image pointer that also names the file holding the
//   image (it never loads by name itself).
// - eim_ImgPtrArr: an array of image pointers whose elements all have the
//   array's image type, with element-wise arithmetic.
// - eim_ImageVecMap (class row 0x401E): the interface of maps from an image
//   to a feature vector.
#ifndef VISION_ZENDRIK_LEGACY_EIM_IMAGE_PTR_H_
#define VISION_ZENDRIK_LEGACY_EIM_IMAGE_PTR_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/eim/Image.h"
#include "vision/zendrik_legacy/ert/TmplArr.h"
#include "vision/zendrik_legacy/ert/TmplPtr.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"

// The assignments of the image module's typed pointers from untyped ones:
// targetA shares the object when it is a T of class rowA or derived from it
// (a file pointer's object is loaded first when it is only named); a pointer
// holding nothing empties targetA; another class raises ert_Error
// "<functionA>: pointer references wrong object '<class>'" and changes
// nothing.
template <class T>
void eim_shareObject(ert_TmplPtr<T>& targetA, const ebs_ObjectPtr& ptrA, const ebs_ClassId& rowA,
                     const char* functionA) {
  if (ptrA.null()) {
    targetA.free();
    return;
  }
  const T* object = ebs_objectAs<T>(*ptrA, rowA);
  if (object == nullptr) {
    throw ert_Error("%s: pointer references wrong object '%s'", functionA, ptrA->pid().name());
  }
  targetA.ptr(const_cast<T*>(object));
}

template <class T>
void eim_shareObject(ert_TmplPtr<T>& targetA, const ebs_ObjectFRPtr& ptrA, const ebs_ClassId& rowA,
                     const char* functionA) {
  if (!ptrA.loaded() && !ptrA.named()) {
    targetA.free();
    return;
  }
  ebs_ClassId classId = ptrA.pid();
  if (!classId.is(rowA)) {
    throw ert_Error("%s: pointer references wrong object '%s'", functionA, classId.name());
  }
  ebs_ObjectPtr object;
  object = ptrA.object();
  eim_shareObject(targetA, object, rowA, functionA);
}

class eim_ImagePtr : public ert_TmplPtr<eim_Image> {
 public:
  eim_ImagePtr() {}
  // Shares the image.
  explicit eim_ImagePtr(eim_Image& imageA) { ptr(&imageA); }
  eim_ImagePtr(const eim_ImagePtr& ptrA) : ert_TmplPtr<eim_Image>(ptrA) {}
  ~eim_ImagePtr() override {}
  using ert_TmplPtr<eim_Image>::operator=;
  eim_ImagePtr& operator=(const eim_ImagePtr& ptrA) {
    ert_TmplPtr<eim_Image>::operator=(ptrA);
    return *this;
  }
  // Shares the pointer's image; a null pointer empties this one; another
  // object raises ert_Error and changes nothing.
  eim_ImagePtr& operator=(const ebs_ObjectPtr& ptrA);
  // Shares the file pointer's image, loading it first when only named.
  eim_ImagePtr& operator=(const ebs_ObjectFRPtr& ptrA);

  // A new empty image of the type code's class; codes without a creatable
  // class raise ert_Error and keep the old image.
  eim_ImagePtr& create(eim_ImageType imageTypeA);
  // A new image of the class, which must derive from eim_Image.
  eim_ImagePtr& create(const ebs_ClassId& classIdA);
  // The image whose record follows (its class from its header); another
  // class raises "unsupported file format" before anything is read.
  esm_InStream& load(esm_InStream& inA);
  // From the named file (type detected, no search path).
  eim_ImagePtr& load(const char* fileA);
};

class eim_ImageFRPtr : public ebs_TmplFileRefPtr<eim_Image> {
 public:
  eim_ImageFRPtr() {}
  eim_ImageFRPtr(const eim_ImageFRPtr& ptrA) : ebs_TmplFileRefPtr<eim_Image>(ptrA) {}
  explicit eim_ImageFRPtr(const eim_ImagePtr& ptrA) { objectE = ptrA.ptr(); }
  explicit eim_ImageFRPtr(const ebs_ObjectFRPtr& ptrA) { *this = ptrA; }
  explicit eim_ImageFRPtr(const ebs_ObjectPtr& ptrA) { *this = ptrA; }
  explicit eim_ImageFRPtr(eim_ImageType imageTypeA) { create(imageTypeA); }
  eim_ImageFRPtr(eim_Image& imageA, const char* fileA);
  eim_ImageFRPtr(eim_Image* imageA, const char* fileA);
  explicit eim_ImageFRPtr(const ebs_String& fileA) { file(fileA); }
  explicit eim_ImageFRPtr(const char* fileA) { file(fileA); }
  ~eim_ImageFRPtr() override {}

  eim_ImageFRPtr& operator=(const eim_ImageFRPtr& ptrA) {
    ebs_TmplFileRefPtr<eim_Image>::operator=(ptrA);
    return *this;
  }
  // Takes the file name and shares the object (not loaded) when it is an
  // image; another class raises ert_Error.
  eim_ImageFRPtr& operator=(const ebs_ObjectFRPtr& ptrA);
  // Shares the pointer's image; the name stays.
  eim_ImageFRPtr& operator=(const ebs_ObjectPtr& ptrA);
  // A file pointer of the same name sharing the image.
  operator ebs_ObjectFRPtr() const;

  // A new image replaces the held one; the name stays.
  const eim_ImageFRPtr& create(eim_ImageType imageTypeA) const;
  const eim_ImageFRPtr& create(const ebs_ClassId& classIdA) const;
  esm_InStream& load(esm_InStream& inA) const override;
  void load(const char* fileA) override;
  // Loading by name is not available.
  void load() const override;
};

class eim_ImgPtrArr : public ert_TmplArr<eim_ImagePtr> {
 public:
  // Empty, with the exact-size flag set.
  eim_ImgPtrArr() { exactSize(true); }
  // countA null pointers: the typed arrays fill them with images of their
  // type in their own constructors.
  explicit eim_ImgPtrArr(int32 countA);
  // Each element a new image of the other's element class, assigned from it.
  eim_ImgPtrArr(const eim_ImgPtrArr& arrA);
  ~eim_ImgPtrArr() override {}

  virtual const ebs_ClassId& pid() const;
  virtual eim_ImageType imageType() const = 0;

  using ert_TmplArr<eim_ImagePtr>::size;
  // countA elements, each a new empty image of imageType().
  void size(int32 countA);
  // size(other's count), then the image assignment element by element.
  eim_ImgPtrArr& operator=(const eim_ImgPtrArr& arrA);
  // Element-wise image arithmetic over this array's count; an other array
  // that eim_checkOtherArr refuses changes nothing.
  eim_ImgPtrArr& operator+=(const eim_ImgPtrArr& arrA);
  eim_ImgPtrArr& operator-=(const eim_ImgPtrArr& arrA);
  eim_ImgPtrArr& operator*=(const eim_ImgPtrArr& arrA);
};

// Raises ert_RangeError (functionA, ": sizes do not fit") when otherA holds
// fewer images than arrA, and ert_Error when one of otherA's first
// arrA.size() pointers holds no image: the checks of every operator that
// combines arrA's images with otherA's of the same index.
void eim_checkOtherArr(const eim_ImgPtrArr& arrA, const eim_ImgPtrArr& otherA,
                       const char* functionA);

class eim_ImageVecMap : public ebs_Object {
 public:
  eim_ImageVecMap() {}
  eim_ImageVecMap(const eim_ImageVecMap& mapA) : ert_RefCounter(), ebs_Object(mapA) {}
  ~eim_ImageVecMap() override {}

  // Accepts any eim_ImageVecMap.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any eim_ImageVecMap.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;

  // Copies nothing in the interface.
  virtual eim_ImageVecMap& operator=(const eim_ImageVecMap& mapA);
  virtual ets_FloatVec operator()(const eim_Image& imageA) const;
  // The feature vector of the image.
  virtual void map(const eim_Image& imageA, ets_FloatVec& vecA) const = 0;
  virtual ets_FloatVec map(const eim_Image& imageA) const;
};

#endif  // VISION_ZENDRIK_LEGACY_EIM_IMAGE_PTR_H_
