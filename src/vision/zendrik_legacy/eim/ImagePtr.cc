/*
 * Implements the image pointers, the common base of the typed image arrays and the feature-map
 * interface. Images are created through two helpers: a type code is mapped to a class row, stereo
 * codes build an eim_StereoImage directly, and any other row is created from its class id and
 * checked to be an image. Typed pointer assignments delegate to eim_shareObject with the image
 * row, and loading peeks the class header before reading through an untyped pointer.
 */
#include "vision/zendrik_legacy/eim/ImagePtr.h"

#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/StereoImage.h"

namespace {

// Row 0x0C is the image row that every class check here uses; row 0x1E is the feature-map row.
const ebs_ClassId& imageRow() { return eim_classIdArrG[0x0C]; }
const ebs_ClassId& vecMapRow() { return eim_classIdArrG[0x1E]; }

// The class row of the images a type code creates, or null.
const ebs_ClassId* rowOfType(eim_ImageType imageTypeA) {
  // Codes 5, 7, 8 and the sequence codes return null. Group bits add to the pixel code: 257 = 256
  // + 1 is a pyramid of byte images and gets the pyramid row, while 769 = 512 + 256 + 1 is a
  // stereo pair of such pyramids.
  switch (static_cast<int32>(imageTypeA)) {
    case 1:
      return &eim_classIdArrG[0x05];
    case 2:
      return &eim_classIdArrG[0x09];
    case 3:
      return &eim_classIdArrG[0x08];
    case 4:
      return &eim_classIdArrG[0x01];
    case 6:
      return &eim_classIdArrG[0x13];
    case 9:
      return &eim_classIdArrG[0x15];
    case 10:
      return &eim_classIdArrG[0x10];
    case 11:
      return &eim_classIdArrG[0x16];
    case 256:
    case 257:
      return &eim_classIdArrG[0x12];
    case 512:
    case 513:
    case 518:
    case 520:
    case 521:
    case 769:
      return &eim_classIdArrG[0x17];
    default:
      return nullptr;
  }
}

// A new image of the class (count 1), or ert_Error naming functionA.
eim_Image* newImage(const ebs_ClassId& classIdA, const char* functionA) {
  // The row is checked before anything is created; the cast then catches a created object that is
  // still not an image, which is deleted before the error is raised.
  if (!classIdA.is(imageRow())) {
    throw ert_Error("%s: request to create a class '%s' that is not derived from eim_Image",
                    functionA, classIdA.name());
  }
  ebs_Object* object = classIdA.create();
  eim_Image* image = dynamic_cast<eim_Image*>(object);
  if (image == nullptr) {
    delete object;
    throw ert_Error("%s: request to create a class '%s' that is not derived from eim_Image",
                    functionA, classIdA.name());
  }
  return image;
}

eim_Image* newImage(eim_ImageType imageTypeA, const char* functionA) {
  // The name serves only the message for an unhandled code.
  ebs_String name = ebs_string(imageTypeA);
  const ebs_ClassId* row = rowOfType(imageTypeA);
  if (row == nullptr) throw ert_Error("%s: unhandled type '%s'", functionA, name.cStr());
  // A pair takes its images' type from the code.
  if (row == &eim_classIdArrG[0x17]) return new eim_StereoImage(imageTypeA);
  return newImage(*row, functionA);
}

}  // namespace

// ---------------------------------------------------------------------------
// eim_ImagePtr

eim_ImagePtr& eim_ImagePtr::operator=(const ebs_ObjectPtr& ptrA) {
  eim_shareObject(*this, ptrA, imageRow(),
                  "eim_ImagePtr& eim_ImagePtr::operator=( const ebs_ObjectPtr& objectPtrA )");
  return *this;
}

eim_ImagePtr& eim_ImagePtr::operator=(const ebs_ObjectFRPtr& ptrA) {
  eim_shareObject(*this, ptrA, imageRow(),
                  "eim_ImagePtr& eim_ImagePtr::operator=( const ebs_ObjectFRPtr& objectFRPtrA )");
  return *this;
}

eim_ImagePtr& eim_ImagePtr::create(eim_ImageType imageTypeA) {
  // adopt runs only once newImage has returned, so a refused code raises before the held image is
  // replaced.
  adopt(newImage(imageTypeA, "eim_ImagePtr& eim_ImagePtr::create( eim_ImageType typeA )"));
  return *this;
}

eim_ImagePtr& eim_ImagePtr::create(const ebs_ClassId& classIdA) {
  adopt(newImage(classIdA, "eim_ImagePtr::create( const ebs_ClassId& classIdA )"));
  return *this;
}

esm_InStream& eim_ImagePtr::load(esm_InStream& inA) {
  ebs_ClassId classId;
  // Peeking the class lets the refusal happen before the record is read; the record is then loaded
  // whole through an untyped pointer, and the assignment to this pointer repeats the class check.
  classId.peek(inA);
  if (!classId.is(imageRow())) {
    throw ert_Error("esm_InStream& eim_ImagePtr::load( esm_InStream& inA ): unsupported file format");
  }
  ebs_ObjectPtr object;
  object.load(inA);
  *this = object;
  return inA;
}

eim_ImagePtr& eim_ImagePtr::load(const char* fileA) {
  ert_TmplPtr<esm_InStream> in = esm_inStreamOpen(fileA, esm_IO_AUTO);
  load(*in);
  return *this;
}

// ---------------------------------------------------------------------------
// eim_ImageFRPtr

eim_ImageFRPtr::eim_ImageFRPtr(eim_Image& imageA, const char* fileA) {
  // A null name leaves the file name unset; the image itself is shared.
  if (fileA != nullptr) file(fileA);
  objectE = &imageA;
}

eim_ImageFRPtr::eim_ImageFRPtr(eim_Image* imageA, const char* fileA) {
  if (fileA != nullptr) file(fileA);
  objectE = imageA;
}

eim_ImageFRPtr& eim_ImageFRPtr::operator=(const ebs_ObjectFRPtr& ptrA) {
  eim_Image* image = nullptr;
  // An empty file pointer leaves this one empty but with the other's file name; a named, unloaded
  // one passes the class check and still stores no object.
  if (ptrA.loaded() || ptrA.named()) {
    ebs_ClassId classId = ptrA.pid();
    if (!classId.is(imageRow())) {
      throw ert_Error(
          "eim_ImageFRPtr& eim_ImageFRPtr::operator=( const ebs_ObjectFRPtr& objectFRPtrA ): "
          "pointer references wrong object '%s'",
          classId.name());
    }
    if (ptrA.loaded()) image = dynamic_cast<eim_Image*>(ptrA.ptr());
  }
  objectE = image;
  setFile(ptrA.file().cStr(), ptrA.dataName());
  return *this;
}

eim_ImageFRPtr& eim_ImageFRPtr::operator=(const ebs_ObjectPtr& ptrA) {
  eim_shareObject(objectE, ptrA, imageRow(),
                  "eim_ImageFRPtr& eim_ImageFRPtr::operator=( const ebs_ObjectPtr& objectPtrA )");
  return *this;
}

eim_ImageFRPtr::operator ebs_ObjectFRPtr() const {
  ebs_ObjectFRPtr result;
  // A data name is passed on through dataFile with an empty second argument, a plain name through
  // file.
  if (dataName()) {
    result.dataFile(fileE, "");
  } else {
    result.file(fileE);
  }
  if (loaded()) result.ptr(objectE.ptr());
  return result;
}

const eim_ImageFRPtr& eim_ImageFRPtr::create(eim_ImageType imageTypeA) const {
  // The held object changes inside a const method, and the file name stays.
  objectE.adopt(newImage(imageTypeA, "eim_ImagePtr& eim_ImagePtr::create( eim_ImageType typeA )"));
  return *this;
}

const eim_ImageFRPtr& eim_ImageFRPtr::create(const ebs_ClassId& classIdA) const {
  objectE.adopt(newImage(classIdA, "eim_ImagePtr::create( const ebs_ClassId& classIdA )"));
  return *this;
}

esm_InStream& eim_ImageFRPtr::load(esm_InStream& inA) const {
  eim_ImagePtr image;
  // Goes through eim_ImagePtr::load, so the same class check applies.
  image.load(inA);
  objectE = image.ptr();
  return inA;
}

void eim_ImageFRPtr::load(const char* fileA) {
  // load() always raises ert_NotImplementedError, so this stores the name and then raises.
  file(fileA);
  load();
}

void eim_ImageFRPtr::load() const {
  throw ert_NotImplementedError("void eim_ImageFRPtr::load() const: not implemented");
}

// ---------------------------------------------------------------------------
// eim_ImgPtrArr

eim_ImgPtrArr::eim_ImgPtrArr(int32 countA) {
  exactSize(true);
  ert_TmplArr<eim_ImagePtr>::size(countA, false);
}

eim_ImgPtrArr::eim_ImgPtrArr(const eim_ImgPtrArr& arrA) : ert_TmplArr<eim_ImagePtr>() {
  exactSize(true);
  ert_TmplArr<eim_ImagePtr>::size(arrA.size(), false);
  for (int32 i = 0; i < arrA.size(); ++i) {
    // Null source elements stay null; every other element gets a fresh image of that element's own
    // class and is then assigned from it.
    if (arrA[i].null()) continue;
    (*this)[i].create(arrA[i]->pid());
    *(*this)[i] = *arrA[i];
  }
}

const ebs_ClassId& eim_ImgPtrArr::pid() const { return eim_classIdArrG[0x0F]; }

void eim_ImgPtrArr::size(int32 countA) {
  // Every element is recreated, old indices included: size(3) leaves three new empty images of
  // imageType() and drops the old ones.
  ert_TmplArr<eim_ImagePtr>::size(countA, false);
  for (int32 i = 0; i < countA; ++i) (*this)[i].create(imageType());
}

eim_ImgPtrArr& eim_ImgPtrArr::operator=(const eim_ImgPtrArr& arrA) {
  if (this == &arrA) return *this;
  // After size every element is a new image, so a null source element leaves an empty image rather
  // than null.
  size(arrA.size());
  for (int32 i = 0; i < arrA.size(); ++i) {
    if (!arrA[i].null()) *(*this)[i] = *arrA[i];
  }
  return *this;
}

void eim_checkOtherArr(const eim_ImgPtrArr& arrA, const eim_ImgPtrArr& otherA,
                       const char* functionA) {
  // A longer other array is accepted and its extra images are ignored; both checks finish before
  // elementWise touches any image.
  if (otherA.size() < arrA.size()) {
    throw ert_RangeError("%s: the other array has %i images, this one %i: sizes do not fit",
                         functionA, otherA.size(), arrA.size());
  }
  for (int32 i = 0; i < arrA.size(); ++i) {
    if (otherA[i].null()) {
      throw ert_Error("%s: image %i of the other array is missing", functionA, i);
    }
  }
}

namespace {

// Applies operationA to element i of the array and of the other, for every
// element of the array; the other must hold as many.
template <class Operation>
void elementWise(eim_ImgPtrArr& arrA, const eim_ImgPtrArr& otherA, const char* functionA,
                 Operation operationA) {
  eim_checkOtherArr(arrA, otherA, functionA);
  for (int32 i = 0; i < arrA.size(); ++i) operationA(*arrA[i], *otherA[i]);
}

}  // namespace

eim_ImgPtrArr& eim_ImgPtrArr::operator+=(const eim_ImgPtrArr& arrA) {
  elementWise(*this, arrA, "eim_ImgPtrArr& eim_ImgPtrArr::operator+=( const eim_ImgPtrArr& arrA )",
              [](eim_Image& aA, const eim_Image& bA) { aA += bA; });
  return *this;
}

eim_ImgPtrArr& eim_ImgPtrArr::operator-=(const eim_ImgPtrArr& arrA) {
  elementWise(*this, arrA, "eim_ImgPtrArr& eim_ImgPtrArr::operator-=( const eim_ImgPtrArr& arrA )",
              [](eim_Image& aA, const eim_Image& bA) { aA -= bA; });
  return *this;
}

eim_ImgPtrArr& eim_ImgPtrArr::operator*=(const eim_ImgPtrArr& arrA) {
  elementWise(*this, arrA, "eim_ImgPtrArr& eim_ImgPtrArr::operator*=( const eim_ImgPtrArr& arrA )",
              [](eim_Image& aA, const eim_Image& bA) { aA *= bA; });
  return *this;
}

// ---------------------------------------------------------------------------
// eim_ImageVecMap

ebs_Object& eim_ImageVecMap::operator=(const ebs_Object& objectA) {
  // A map of another class goes to ebs_refuseConversion; a vec map goes through the virtual typed
  // assignment, so a derived override does the copy.
  const eim_ImageVecMap* map = ebs_objectAs<eim_ImageVecMap>(objectA, vecMapRow());
  if (map == nullptr) {
    ebs_refuseConversion("ebs_Object& eim_ImageVecMap::operator=( const ebs_Object& objectA ) ",
                         objectA.pid(), vecMapRow());
  }
  return *this = *map;
}

bool eim_ImageVecMap::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(vecMapRow());
}

const ebs_ClassId& eim_ImageVecMap::pid() const { return vecMapRow(); }

eim_ImageVecMap& eim_ImageVecMap::operator=(const eim_ImageVecMap&) { return *this; }

ets_FloatVec eim_ImageVecMap::operator()(const eim_Image& imageA) const { return map(imageA); }

ets_FloatVec eim_ImageVecMap::map(const eim_Image& imageA) const {
  // Starts from an empty vector and lets the pure virtual map fill it; operator() calls this form.
  ets_FloatVec result;
  map(imageA, result);
  return result;
}
