/*
 * Forwards output for the standard streams eout, eerr and elog. A reference starts without a
 * target, and the first sync, write, seek or tell calls autoInit(). Once esm_initStdStream() has
 * set the process-wide flag, autoInit() wraps the standard descriptor in a text esm_OutFStream
 * that does not own it; before that, any such call raises esm_Error. esm_outStreamOpen() builds
 * file streams separately and hands them out through ert_TmplPtr.
 */
#include "vision/zendrik_legacy/esm/OutStreamRef.h"

#include <atomic>
#include <mutex>

#include "vision/zendrik_legacy/esm/Error.h"
#include "vision/zendrik_legacy/esm/OutFStream.h"

// thread_local gives each thread its own reference, and so its own target and buffer; elog writes
// to descriptor 1 like eout.
thread_local esm_OutStreamRef eout(1, true);
thread_local esm_OutStreamRef eerr(2, true);
thread_local esm_OutStreamRef elog(1, true);

namespace {

std::atomic<bool> esm_stdStreamsReadyG{false};
std::once_flag esm_initFlagG;
std::once_flag esm_initStdStreamFlagG;

}  // namespace

void esm_init() {
  // call_once runs the body a single time across repeated and concurrent calls; esm_initStdStream
  // has its own once flag, so a direct call to it still runs its body only once.
  std::call_once(esm_initFlagG, [] {
    ert_init();
    esm_initStdStream();
  });
}

void esm_initStdStream() {
  std::call_once(esm_initStdStreamFlagG, [] { esm_stdStreamsReadyG.store(true); });
}

bool esm_stdStreamsReady() { return esm_stdStreamsReadyG.load(); }

esm_OutStreamRef::esm_OutStreamRef() : handleE(NO_HANDLE), standardHandleE(NO_HANDLE) {}

esm_OutStreamRef::esm_OutStreamRef(long standardHandleA, bool)
    : handleE(NO_HANDLE), standardHandleE(standardHandleA) {
  // The standard streams convert wide text under the current locale.
  mbcsType(ert_MBCS_LOCALE);
}

// A copy shares the target pointer, handle and standard handle, while the base copy resets type,
// indentation and line state.
esm_OutStreamRef::esm_OutStreamRef(const esm_OutStreamRef& refA)
    : esm_OutStream(refA), targetE(refA.targetE), handleE(refA.handleE),
      standardHandleE(refA.standardHandleE) {}

esm_OutStreamRef& esm_OutStreamRef::operator=(const esm_OutStreamRef& refA) {
  esm_OutStream::operator=(refA);
  targetE = refA.targetE;
  handleE = refA.handleE;
  standardHandleE = refA.standardHandleE;
  return *this;
}

esm_OutStreamRef::~esm_OutStreamRef() {}

void esm_OutStreamRef::autoInit(const char* whereA) {
  if (!targetE.null()) return;
  // An explicit handleE takes precedence, and the standard descriptor is used only after the
  // library is initialized.
  if (handleE == NO_HANDLE && standardHandleE != NO_HANDLE && esm_stdStreamsReady()) {
    handleE = standardHandleE;
  }
  if (handleE == NO_HANDLE) {
    throw esm_Error("%s: no output stream attached (forgot to initialize library ?)", whereA);
  }
  // The target is a text stream on a descriptor it does not own, so destroying it never closes
  // descriptor 1 or 2.
  esm_OutFStream* target = new esm_OutFStream(handleE, esm_IO_ASCII);
  targetE.adopt(target);
  target->mbcsType(ert_MBCS_LOCALE);
  mbcsType(ert_MBCS_LOCALE);
}

void esm_OutStreamRef::sync() {
  autoInit("void esm_OutStreamRef::sync()");
  targetE->sync();
}

bool esm_OutStreamRef::_put(uint8 byteA) {
  autoInit("bool esm_OutStreamRef::_put( uint8 byteA )");
  // Forwarding through the target's put() means the target's own indentation, 0 here, applies
  // after the reference's own indentation.
  return targetE->put(byteA);
}

int64 esm_OutStreamRef::_write(const void* bufA, int64 sizeA) {
  autoInit("int64 esm_OutStreamRef::_write( const void* bufA, int64 sizeA )");
  return targetE->_write(bufA, sizeA);
}

int64 esm_OutStreamRef::_write(const void* bufA, int64 typeSizeA, int64 sizeA) {
  autoInit("int64 esm_OutStreamRef::_write( const void* bufA, int64 typeSizeA, int64 sizeA )");
  return targetE->_write(bufA, typeSizeA, sizeA);
}

// Reports open as soon as a descriptor is known, before any target exists.
bool esm_OutStreamRef::open() const {
  if (handleE != NO_HANDLE) return true;
  if (standardHandleE != NO_HANDLE && esm_stdStreamsReady()) return true;
  return !targetE.null() && targetE->open();
}

esm_OutStream& esm_OutStreamRef::operator=(const esm_OutStream& streamA) {
  esm_OutStream::operator=(streamA);
  return *this;
}

const char* esm_OutStreamRef::file() const { return targetE.null() ? nullptr : targetE->file(); }

const char* esm_OutStreamRef::fileDir() const {
  return targetE.null() ? nullptr : targetE->fileDir();
}

// A target created by autoInit() is a text esm_OutFStream, so seekp and tellp then end in
// ert_NotImplementedError.
int64 esm_OutStreamRef::seekp(int64 indexA, int32 seekTypeA) {
  autoInit("int64 esm_OutStreamRef::seekp( int64 indexA, int32 seekTypeA )");
  return targetE->seekp(indexA, seekTypeA);
}

int64 esm_OutStreamRef::tellp() {
  autoInit("int64 esm_OutStreamRef::tellp()");
  return targetE->tellp();
}

ert_TmplPtr<esm_OutStream> esm_outStreamOpen(const ert_TmplString<char>& fileA,
                                             esm_IOType ioTypeA, bool truncateA) {
  // The stream is deleted if opening throws, and it is adopted into the returned pointer only on
  // success.
  esm_OutFStream* stream = new esm_OutFStream();
  try {
    stream->open(fileA, ioTypeA, truncateA);
  } catch (...) {
    delete stream;
    throw;
  }
  ert_TmplPtr<esm_OutStream> ptr;
  ptr.adopt(stream);
  return ptr;
}

ert_TmplPtr<esm_OutStream> esm_outStreamOpen(const ert_TmplString<wchar_t>& fileA,
                                             esm_IOType ioTypeA, bool truncateA) {
  // The wide name is converted under the current locale and then opened like a narrow name.
  ert_TmplString<char> name;
  ert_convert(fileA, name, ert_MBCS_LOCALE);
  return esm_outStreamOpen(name, ioTypeA, truncateA);
}
