/*
 * Implements the key handling of the abstract person model and the default behaviour of the model
 * manager. Assignment of a vcv_Model only checks the class. newKey folds every held key into a
 * hash and draws characters from a 62-character alphabet until the key is free; validateKey scans
 * a key byte by byte. The manager's keyed operations raise "Function is not available" unless a
 * derived class overrides them. Accepting under a new key, and accepting or rejecting a whole
 * model, call those keyed operations, so they fail the same way until the keyed operations are
 * overridden.
 */
#include "vision/zendrik_legacy/vcv/Model.h"

#include "vision/zendrik_legacy/ebs/Random.h"
#include "vision/zendrik_legacy/vcv/ClassRegistry.h"

namespace {

const ebs_ClassId& managerRow() { return vcv_classIdArrG[5]; }
const ebs_ClassId& modelRow() { return vcv_classIdArrG[7]; }

constexpr char kKeyAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

}  // namespace

// ---------------------------------------------------------------------------
// vcv_Model

ebs_Object& vcv_Model::operator=(const ebs_Object& objectA) {
  // Null for classes outside vcv_Model and its derived classes; the typed operator= copies
  // nothing.
  const vcv_Model* model = ebs_objectAs<vcv_Model>(objectA, modelRow());
  if (model == nullptr) {
    ebs_refuseConversion("ebs_Object& vcv_Model::operator=( const ebs_Object& objectA ) ",
                         objectA.pid(), pid());
  }
  return operator=(*model);
}

evc_Cue& vcv_Model::operator=(const evc_Cue& cueA) {
  operator=(static_cast<const ebs_Object&>(cueA));
  return *this;
}

vcv_Model& vcv_Model::operator=(const vcv_Model&) { return *this; }

const ebs_ClassId& vcv_Model::pid() const { return modelRow(); }

ebs_String vcv_Model::newKey() const {
  // The hash starts from a fixed seed and folds in each byte of every key in model order, each
  // byte sign-extended through signed char. Equal keys in equal order give the same hash and hence
  // the same new key.
  uint32 h = ebs_random32(1234u);
  for (int32 i = 0; i < size(); ++i) {
    const ebs_String& key = this->key(i);
    for (int32 k = 0; k < key.length(); ++k) {
      const int32 c = static_cast<signed char>(key[k]);
      h = ebs_random32(static_cast<uint32>(c) * h);
    }
  }
  char text[2] = {0, 0};
  ebs_String result;
  // A key has at least two characters. Each step rehashes and takes h % 62, an index into the 62
  // characters [0-9A-Za-z].
  for (int32 k = 0; k < 2; ++k) {
    h = ebs_random32(h);
    text[0] = kKeyAlphabet[h % 62];
    result += text;
  }
  // While the key is already taken, one more character is appended; a clash on two characters thus
  // yields three, and so on.
  while (contains(result)) {
    h = ebs_random32(h);
    text[0] = kKeyAlphabet[h % 62];
    result += text;
  }
  return result;
}

void vcv_Model::validateKey(const ebs_String& keyA) const {
  constexpr const char* kFunction = "void vcv_Model::validateKey( const ebs_String& keyA ) const";
  for (int32 k = 0; k < keyA.length(); ++k) {
    const uint8 c = static_cast<uint8>(keyA[k]);
    // Space is tested before the range, because 0x20 would also fail the range test; quote and
    // backslash lie inside the range and are tested after it. The first offending byte decides
    // which error is raised.
    if (c == ' ') throw ert_Error("%s:\nkey string contains space ' '\n", kFunction);
    if (c < 0x21 || c > 0x7E) {
      throw ert_Error("%s:\nkey string contains an invalid character (value %i)\n", kFunction,
                      static_cast<int>(c));
    }
    if (c == '"') throw ert_Error("%s:\nkey string contains quotes '\"'\n", kFunction);
    if (c == '\\') throw ert_Error("%s:\nkey string contains backslash '\\'\n", kFunction);
  }
}

// ---------------------------------------------------------------------------
// vcv_ModelManager

ebs_Object& vcv_ModelManager::operator=(const ebs_Object& objectA) {
  // Only the class is tested; a manager holds nothing to copy.
  if (!objectA.pid().is(managerRow())) {
    ebs_refuseConversion("ebs_Object& vcv_ModelManager::operator=( const ebs_Object& objectA ) ",
                         objectA.pid(), pid());
  }
  return *this;
}

bool vcv_ModelManager::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(managerRow());
}

const ebs_ClassId& vcv_ModelManager::pid() const { return managerRow(); }

vcv_ModelManager& vcv_ModelManager::operator=(const vcv_ModelManager&) { return *this; }

// Always throws, so the value-returning methods below never reach their end.
void vcv_ModelManager::unavailable(const char* functionA) const {
  throw ert_Error("%s:\nFunction is not available in %s.\n", functionA, pid().name());
}

void vcv_ModelManager::setRelator(const evc_Relator&) {
  unavailable("void vcv_ModelManager::setRelator( const evc_Relator& relatorA )");
}

void vcv_ModelManager::setMaxModelSize(int32) {
  unavailable("void vcv_ModelManager::setMaxModelSize( int32 sizeA )");
}

int32 vcv_ModelManager::getMaxModelSize() const {
  unavailable("int32 vcv_ModelManager::getMaxModelSize() const");
}

float vcv_ModelManager::compare(const evc_Cue&, const vcv_Model&) const {
  unavailable("float vcv_ModelManager::compare( const evc_Cue& cueA, const vcv_Model& modelA ) "
              "const");
}

float vcv_ModelManager::compare(const vcv_Model&, const vcv_Model&) const {
  unavailable("float vcv_ModelManager::compare( const vcv_Model& model1A, const vcv_Model& "
              "model2A ) const");
}

bool vcv_ModelManager::accept(const ebs_String&, const evc_Cue&, vcv_Model&) const {
  unavailable("bool vcv_ModelManager::accept( const ebs_String& keyA, const evc_Cue& cueA, "
              "vcv_Model& modelA ) const");
}

ebs_String vcv_ModelManager::accept(const evc_Cue& cueA, vcv_Model& modelA) const {
  // The key is drawn before the call; an empty return means the template was refused.
  const ebs_String key = modelA.newKey();
  return accept(key, cueA, modelA) ? key : ebs_String();
}

bool vcv_ModelManager::accept(const vcv_Model& sourceA, vcv_Model& modelA) const {
  bool any = false;
  for (int32 i = 0; i < sourceA.size(); ++i) {
    const ebs_String key = sourceA.key(i);
    // accept is called before || so that every template is offered, even after one has been
    // accepted.
    any = accept(key, sourceA.cueByKey(key), modelA) || any;
  }
  return any;
}

bool vcv_ModelManager::reject(const evc_Cue&, vcv_Model&) const {
  unavailable("bool vcv_ModelManager::reject( const evc_Cue& cueA, vcv_Model& modelA ) const");
}

bool vcv_ModelManager::reject(const vcv_Model& sourceA, vcv_Model& modelA) const {
  bool any = false;
  // Likewise, each template goes through the single-cue reject, which raises the unavailable error
  // here unless a derived class overrides it.
  for (int32 i = 0; i < sourceA.size(); ++i) any = reject(sourceA.cueByIndex(i), modelA) || any;
  return any;
}

bool vcv_ModelManager::shrink(int32, vcv_Model&) const {
  unavailable("bool vcv_ModelManager::shrink( int32 sizeA, vcv_Model& modelA ) const");
}
