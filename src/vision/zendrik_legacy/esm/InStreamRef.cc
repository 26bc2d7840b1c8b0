/*
 * Forwards every byte operation of a reference stream to a target file stream that autoInit builds
 * on first use, on the descriptor set with handle() or, for a standard stream such as the
 * per-thread ein, on its standard descriptor once esm_stdStreamsReady() holds. Copies take the
 * other's target pointer and descriptors. Queries that should not attach anything (_eof, open,
 * file, fileDir, bytesLeft) answer from the state at hand, with null, false or -1 before a target
 * exists. esm_inStreamOpen builds standalone file streams by name.
 */
#include "vision/zendrik_legacy/esm/InStreamRef.h"

#include "vision/zendrik_legacy/esm/Error.h"
#include "vision/zendrik_legacy/esm/InFStream.h"
#include "vision/zendrik_legacy/esm/OutStream.h"

// One per thread on descriptor 0, so each thread attaches its own target stream.
thread_local esm_InStreamRef ein(0, true);

esm_InStreamRef::esm_InStreamRef() : handleE(NO_HANDLE), standardHandleE(NO_HANDLE) {}

esm_InStreamRef::esm_InStreamRef(long standardHandleA, bool)
    : handleE(NO_HANDLE), standardHandleE(standardHandleA) {
  mbcsType(ert_MBCS_LOCALE);
}

esm_InStreamRef::esm_InStreamRef(const esm_InStreamRef& refA)
    : esm_InStream(refA), targetE(refA.targetE), handleE(refA.handleE),
      standardHandleE(refA.standardHandleE) {}

esm_InStreamRef& esm_InStreamRef::operator=(const esm_InStreamRef& refA) {
  esm_InStream::operator=(refA);
  targetE = refA.targetE;
  handleE = refA.handleE;
  standardHandleE = refA.standardHandleE;
  return *this;
}

esm_InStreamRef::~esm_InStreamRef() {}

// Returns at once when a target exists. An explicitly set descriptor wins over the standard one.
// Before the standard streams are ready a standard reference has no descriptor and throws. The
// target is a text stream, and both it and this reference convert under the locale.
void esm_InStreamRef::autoInit(const char* whereA) {
  if (!targetE.null()) return;
  if (handleE == NO_HANDLE && standardHandleE != NO_HANDLE && esm_stdStreamsReady()) {
    handleE = standardHandleE;
  }
  if (handleE == NO_HANDLE) {
    throw esm_Error("%s: no output stream attached (forgot to initialize library ?)", whereA);
  }
  esm_InFStream* target = new esm_InFStream(handleE, esm_IO_ASCII);
  targetE.adopt(target);
  target->mbcsType(ert_MBCS_LOCALE);
  mbcsType(ert_MBCS_LOCALE);
}

// Answers false before the first use instead of attaching.
bool esm_InStreamRef::_eof() const { return !targetE.null() && targetE->_eof(); }

uint8 esm_InStreamRef::_get() {
  autoInit("uint8 esm_InStreamRef::_get()");
  return targetE->get();
}

uint8 esm_InStreamRef::_peek() {
  autoInit("uint8 esm_InStreamRef::_peek()");
  return targetE->_peek();
}

void esm_InStreamRef::_putBack(uint8 byteA) {
  autoInit("void esm_InStreamRef::_putBack( uint8 byteA )");
  targetE->putBack(byteA);
}

int64 esm_InStreamRef::_read(void* bufA, int64 sizeA) {
  autoInit("int64 esm_InStreamRef::_read( void* bufA, int64 sizeA )");
  return targetE->_read(bufA, sizeA);
}

int64 esm_InStreamRef::_peek(void* bufA, int64 sizeA) {
  autoInit("int64 esm_InStreamRef::_peek( void* bufA, int64 sizeA )");
  return targetE->_peek(bufA, sizeA);
}

// True when a target could be created, without creating one.
bool esm_InStreamRef::open() const {
  if (handleE != NO_HANDLE) return true;
  if (standardHandleE != NO_HANDLE && esm_stdStreamsReady()) return true;
  return !targetE.null() && targetE->open();
}

// Only the conversion mode is taken; the target and descriptors stay.
esm_InStream& esm_InStreamRef::operator=(const esm_InStream& streamA) {
  esm_InStream::operator=(streamA);
  return *this;
}

const char* esm_InStreamRef::file() const { return targetE.null() ? nullptr : targetE->file(); }

const char* esm_InStreamRef::fileDir() const {
  return targetE.null() ? nullptr : targetE->fileDir();
}

int64 esm_InStreamRef::seekg(int64 offsetA, int32 whenceA) {
  autoInit("int64 esm_InStreamRef::seekg( int64 indexA, int32 seekTypeA )");
  return targetE->seekg(offsetA, whenceA);
}

int64 esm_InStreamRef::tellg() {
  autoInit("int64 esm_InStreamRef::tellg()");
  return targetE->tellg();
}

// -1 before attaching, so counts are not trusted against a stream that cannot tell.
int64 esm_InStreamRef::bytesLeft() { return targetE.null() ? -1 : targetE->bytesLeft(); }

ert_TmplPtr<esm_InStream> esm_inStreamOpen(const ert_TmplString<char>& fileA,
                                           esm_IOType ioTypeA) {
  esm_InFStream* stream = new esm_InFStream();
  // Until open succeeds the stream is owned here and deleted on failure; the pointer adopts it
  // only afterwards.
  try {
    stream->open(fileA, ioTypeA);
  } catch (...) {
    delete stream;
    throw;
  }
  ert_TmplPtr<esm_InStream> ptr;
  ptr.adopt(stream);
  return ptr;
}

ert_TmplPtr<esm_InStream> esm_inStreamOpen(const ert_TmplString<wchar_t>& fileA,
                                           esm_IOType ioTypeA) {
  ert_TmplString<char> name;
  // The wide name becomes a multibyte name under the locale.
  ert_convert(fileA, name, ert_MBCS_LOCALE);
  return esm_inStreamOpen(name, ioTypeA);
}
