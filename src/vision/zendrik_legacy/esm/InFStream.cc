/*
 * An input stream over a named file or a caller's descriptor that reads through a window buffer.
 * windowE holds bytes read with pread at file offset windowOffsetE, and positionE indexes into it;
 * it may lie outside the window after a seek or put-back. The byte and block readers serve bytes
 * from the window while positionE is inside it, and otherwise call setBuffer to load a new window
 * at the current position. Named files open through file::RegularFile, which holds the descriptor,
 * applies the size limit and reports refusals. Those refusals are mapped onto the esm error
 * classes.
 */
#include "vision/zendrik_legacy/esm/InFStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "file/base/regular_file.h"

#include "vision/zendrik_legacy/ert/ReadBudget.h"
#include "vision/zendrik_legacy/esm/Error.h"
#include "vision/zendrik_legacy/esm/FileName.h"

// A handleE of -1 means no descriptor, and measuredLength then reports 0.
esm_InFStream::esm_InFStream()
    : windowOffsetE(0),
      positionE(0),
      fileLengthE(0),
      handleE(-1),
      regularFileE(nullptr) {}

// Delegates to the default constructor first, so open starts from a clean state.
esm_InFStream::esm_InFStream(const ert_TmplString<char>& fileA, esm_IOType ioTypeA)
    : esm_InFStream() {
  open(fileA, ioTypeA);
}

esm_InFStream::esm_InFStream(const ert_TmplString<wchar_t>& fileA, esm_IOType ioTypeA)
    : esm_InFStream() {
  open(fileA, ioTypeA);
}

// The stream only borrows this descriptor. close never closes handleE itself.
esm_InFStream::esm_InFStream(long handleA, esm_IOType ioTypeA) : esm_InFStream() {
  open(handleA, ioTypeA);
}

esm_InFStream::~esm_InFStream() { close(); }

void esm_InFStream::open(const ert_TmplString<char>& fileA, esm_IOType ioTypeA,
                         int64 maxBytesA) {
  // Reopening first releases the previous file, window and names.
  if (open()) close();
  // The stored names use slashes, but the error messages below quote the name exactly as the
  // caller gave it.
  fileE = esm_slashPath(fileA.cStr());
  dirE = esm_directory(fileE.cStr());
  const char* function = "void esm_InFStream::open( const ert_String& fileA, esm_IOType ioTypeA )";
  regularFileE = new file::RegularFile();
  std::string refusal;
  if (!regularFileE->Open(fileE.cStr(), maxBytesA, &refusal, " for legacy files")) {
    int error = regularFileE->error_number();
    mode_t type = regularFileE->refused_type();
    // error and type are read before close, because close deletes the object that holds them.
    close();
    // Refused for what it is: a directory keeps its own error, anything else
    // that is not a regular file is refused as not accessible, a file above
    // the limit as an error.
    if (S_ISDIR(type)) error = EISDIR;
    if (type != 0 && !S_ISDIR(type)) {
      if (!S_ISREG(type)) throw esm_AccessError("%s: %s", function, refusal.c_str());
      throw esm_Error("%s: %s", function, refusal.c_str());
    }
    // Example: a missing path gives ENOENT, which becomes esm_NotFoundError "…: (File 'a') File
    // not found".
    switch (error) {
      case ENOENT:
        throw esm_NotFoundError("%s: (File '%s') File not found", function, fileA.cStr());
      case EACCES:
      case EISDIR:
        throw esm_AccessError("%s: (File '%s') Read permission denied or given path is directory",
                              function, fileA.cStr());
      case EMFILE:
      case ENFILE:
        throw esm_HandleError(
            "%s: (File '%s') No more file handles available (too many open files)", function,
            fileA.cStr());
      default:
        throw esm_Error("%s: could not open file '%s'", function, fileA.cStr());
    }
  }
  handleE = regularFileE->descriptor();
  // An empty window at offset 0 makes the first read load its bytes.
  windowE.size(0, false);
  windowOffsetE = 0;
  positionE = 0;
  // A named file's length is taken once here and cached.
  fileLengthE = regularFileE->size();
  // The base open comes last, after the window and length are ready.
  esm_InStream::open(ioTypeA);
}

void esm_InFStream::open(const ert_TmplString<wchar_t>& fileA, esm_IOType ioTypeA) {
  ert_TmplString<char> name;
  ert_convert(fileA, name, ert_MBCS_LOCALE);
  open(name, ioTypeA);
}

void esm_InFStream::open(long handleA, esm_IOType ioTypeA) {
  if (open()) close();
  handleE = handleA;
  windowE.size(0, false);
  windowOffsetE = 0;
  positionE = 0;
  // -1 tells measuredLength to measure the descriptor with lseek on each call.
  fileLengthE = -1;
  fileE = "";
  dirE = "";
  // A descriptor of -1 leaves the stream unopened in the base.
  if (handleA != -1) esm_InStream::open(ioTypeA);
}

void esm_InFStream::close() {
  // The named file closes its own descriptor.
  delete regularFileE;
  regularFileE = nullptr;
  handleE = -1;
  windowE.free();
  windowOffsetE = 0;
  positionE = 0;
  fileLengthE = 0;
  fileE = "";
  dirE = "";
}

// Measures by seeking to the end and restoring the previous position. It gives -1 when the
// descriptor cannot seek, for example a pipe.
int64 esm_InFStream::measuredLength() const {
  if (handleE == -1) return 0;
  if (fileLengthE >= 0) return fileLengthE;
  int handle = static_cast<int>(handleE);
  off_t current = lseek(handle, 0, SEEK_CUR);
  off_t end = lseek(handle, 0, SEEK_END);
  if (current != -1) lseek(handle, current, SEEK_SET);
  return current == -1 || end == -1 ? -1 : static_cast<int64>(end);
}

// Clamps an unknown (-1) length to 0.
int64 esm_InFStream::length() const {
  int64 length = measuredLength();
  return length > 0 ? length : 0;
}

// Unlike length, this keeps -1 for an unmeasurable descriptor.
int64 esm_InFStream::bytesLeft() {
  int64 length = measuredLength();
  if (length < 0) return -1;
  int64 left = length - tellg();
  return left > 0 ? left : 0;
}

// Clamps the window into the file and re-expresses the requested position relative to it. Example:
// with a length of 100 and offsetA 90, indexA 0, sizeA 64, this gives size 64, offset min(90, 36)
// = 36 and position 54.
void esm_InFStream::setBuffer(int64 offsetA, int64 indexA, int64 sizeA) {
  static const char kSignature[] =
      "bool esm_InFStream::setBuffer( int64 bufOffsetA, int64 bufIndexA, int64 bufSizeA )";
  int64 length = this->length();
  int64 size = sizeA < length ? sizeA : length;
  if (size < 0) size = 0;
  int64 offset = offsetA < length - size ? offsetA : length - size;
  if (offset < 0) offset = 0;
  int64 position = offsetA + indexA - offset;
  // A window with the same offset and size is kept without rereading.
  if (offset != windowOffsetE || size != windowE.size()) {
    // Charged before it is read, so that a read refused has read no more
    // than its limit; a window loaded again is read again.
    ert_ReadBudget::chargeInput(size, kSignature, file());
    windowE.size(static_cast<int32>(size), false);
    int64 got = 0;
    while (got < size) {
      ssize_t result = pread(static_cast<int>(handleE), windowE.arrPtr() + got,
                             static_cast<size_t>(size - got), static_cast<off_t>(offset + got));
      // Reads interrupted by a signal are retried. A result of 0 means the file ended before the
      // window was full.
      if (result < 0 && errno == EINTR) continue;
      if (result <= 0) break;
      got += result;
    }
    if (got < size) {
      // Leave an empty window at the position, so that the stream stays usable.
      windowE.size(0, false);
      windowOffsetE = offsetA + indexA;
      positionE = 0;
      throw ert_Error("%s: file is inconsistent", kSignature);
    }
  }
  windowOffsetE = offset;
  positionE = position;
}

// _eof checks the window first; only outside it does it compare windowOffsetE plus positionE with
// the file's length.
bool esm_InFStream::_eof() const {
  // The window lies inside the file: a position inside it has a byte to read
  // without the file's length being looked up for every byte.
  if (positionE >= 0 && positionE < windowE.size()) return false;
  return windowOffsetE + positionE >= length();
}

uint8 esm_InFStream::_get() {
  uint8 byte = _peek();
  // The position only advances over a real byte, so reading at the end keeps returning 0 without
  // moving.
  if (positionE >= 0 && positionE < windowE.size()) ++positionE;
  return byte;
}

// Returns 0 at the end of the file, which looks the same as a zero byte, so callers tell them
// apart with _eof.
uint8 esm_InFStream::_peek() {
  if (positionE >= 0 && positionE < windowE.size()) return windowE[static_cast<int32>(positionE)];
  int64 absolute = tellg();
  if (absolute >= length()) return 0;
  setBuffer(absolute, 0, BUFFER_SIZE);
  if (positionE >= 0 && positionE < windowE.size()) return windowE[static_cast<int32>(positionE)];
  return 0;
}

// The byte is ignored and the stream only steps back one. A step back from the window's first byte
// makes positionE -1, which the readers handle by reloading.
void esm_InFStream::_putBack(uint8) {
  if (tellg() > 0) {
    --positionE;
    return;
  }
  // At position 0 this does nothing when the file is open and non-empty; it throws only when the
  // file is closed or empty.
  if (!open()) throw ert_Error("void esm_InFStream::_putBack( uint8 /*byteA*/ ): file is closed");
  if (length() == 0) {
    throw ert_Error("void esm_InFStream::_putBack( uint8 /*byteA*/ ): file length is zero");
  }
}

// Copies from the window and refills it at the current position until sizeA bytes are copied, the
// file ends, or a refill yields nothing. The result can be short.
int64 esm_InFStream::_read(void* bufA, int64 sizeA) {
  if (sizeA <= 0) return 0;
  uint8* target = static_cast<uint8*>(bufA);
  // A negative position, after a put-back, is outside any window, so the window is reloaded first.
  if (positionE < 0) setBuffer(tellg(), 0, BUFFER_SIZE);
  int64 copied = 0;
  for (;;) {
    int64 available = windowE.size() - positionE;
    if (available > 0) {
      int64 chunk = sizeA - copied < available ? sizeA - copied : available;
      memcpy(target + copied, windowE.arrPtr() + positionE, static_cast<size_t>(chunk));
      positionE += chunk;
      copied += chunk;
    }
    if (copied == sizeA) break;
    int64 absolute = tellg();
    if (absolute >= length()) break;
    setBuffer(absolute, 0, BUFFER_SIZE);
    if (positionE < 0 || positionE >= windowE.size()) break;
  }
  return copied;
}

// Copies without advancing. The bytes must fit in one window, so at most BUFFER_SIZE can be
// peeked, and the count is clipped to the bytes left.
int64 esm_InFStream::_peek(void* bufA, int64 sizeA) {
  if (sizeA > BUFFER_SIZE) {
    throw ert_Error(
        "int64 esm_InFStream::_peek( void* bufA, int64 sizeA ): sizeA '%i' is larger than buffer "
        "size '%i'",
        static_cast<int>(sizeA), BUFFER_SIZE);
  }
  int64 left = length() - tellg();
  int64 size = sizeA < left ? sizeA : left;
  if (size <= 0) return 0;
  // Reloads when the requested bytes are not all inside the current window.
  if (positionE < 0 || positionE + size > windowE.size()) setBuffer(tellg(), 0, BUFFER_SIZE);
  memcpy(bufA, windowE.arrPtr() + positionE, static_cast<size_t>(size));
  return size;
}

// Seeking does no I/O: it only moves positionE relative to the window, and the next read reloads
// the window if the target lies outside it. Whence 2 measures from the file's length.
int64 esm_InFStream::seek(int64 offsetA, int32 whenceA) {
  int64 target = seekTarget(tellg(), whenceA == 2 ? length() : 0, offsetA, whenceA,
                            "int64 esm_InFStream::seek( int64 offsetA, int32 whenceA )");
  positionE = target - windowOffsetE;
  return target;
}

// Both assignments copy only the esm_InStream part. This stream's file, descriptor and window stay
// as they were.
esm_InStream& esm_InFStream::operator=(const esm_InStream& streamA) {
  esm_InStream::operator=(streamA);
  return *this;
}

esm_InFStream& esm_InFStream::operator=(const esm_InFStream& streamA) {
  esm_InStream::operator=(streamA);
  return *this;
}

// Null for a closed stream or one opened on a descriptor, whose names are empty.
const char* esm_InFStream::file() const { return fileE.length() > 0 ? fileE.cStr() : nullptr; }

const char* esm_InFStream::fileDir() const { return dirE.length() > 0 ? dirE.cStr() : nullptr; }
