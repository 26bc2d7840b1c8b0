/*
 * Buffers bytes in memory and hands them to POSIX write() on a descriptor: either one it opened
 * from a path, which it closes, or one the caller passed in, which it leaves open. open() resets
 * the base stream and sizes the 16 KB buffer, _put and _write fill it, and flushBuffer() empties
 * it when it is full, on sync(), on close() and before a seek. Three counters track position:
 * bufferOffsetE is the file offset where the buffer's first byte will land, bufferFillE is how
 * many bytes the buffer holds, and fileLengthE is the largest known end of the file, so tell()
 * needs no system call.
 */
#include "vision/zendrik_legacy/esm/OutFStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "vision/zendrik_legacy/esm/Error.h"
#include "vision/zendrik_legacy/esm/FileName.h"

esm_OutFStream::esm_OutFStream()
    : fileLengthE(0), bufferOffsetE(0), bufferFillE(0), handleE(-1), ownsHandleE(false) {}

esm_OutFStream::esm_OutFStream(const ert_TmplString<char>& fileA, esm_IOType ioTypeA)
    : esm_OutFStream() {
  // The path constructors always truncate; call open() with truncateA false to keep existing
  // content.
  open(fileA, ioTypeA, true);
}

esm_OutFStream::esm_OutFStream(const ert_TmplString<wchar_t>& fileA, esm_IOType ioTypeA)
    : esm_OutFStream() {
  open(fileA, ioTypeA, true);
}

esm_OutFStream::esm_OutFStream(long handleA, esm_IOType ioTypeA) : esm_OutFStream() {
  open(handleA, ioTypeA);
}

// close() can throw while flushing the last bytes and a destructor must not, so errors of type
// ert_Error become a warning.
esm_OutFStream::~esm_OutFStream() {
  try {
    close();
  } catch (const ert_Error& error) {
    ert_warning("%s\n", error.msg());
  }
}

void esm_OutFStream::open(const ert_TmplString<char>& fileA, esm_IOType ioTypeA,
                          bool truncateA) {
  // Closing flushes the previous file first, so a failed flush throws here before the new path is
  // touched.
  if (open()) close();
  fileE = esm_slashPath(fileA.cStr());
  dirE = esm_directory(fileE.cStr());
  // O_CLOEXEC keeps the descriptor out of programs started by exec; without O_TRUNC the writes
  // overwrite from offset 0 and bytes past the written range remain.
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (truncateA ? O_TRUNC : 0);
  int handle = ::open(fileE.cStr(), flags, 0600);
  if (handle == -1) {
    const char* function = "void esm_OutFStream::open( const char* fileA, esm_IOType ioTypeA )";
    // errno from the failed open selects the exception class; any errno not listed falls to the
    // generic esm_Error.
    switch (errno) {
      case ENOENT:
        throw esm_NotFoundError("%s: (File '%s') Path not found", function, fileA.cStr());
      case EMFILE:
      case ENFILE:
        throw esm_HandleError(
            "%s: (File '%s') No more file handles available (too many open files)", function,
            fileA.cStr());
      case EACCES:
      case EISDIR:
        throw esm_AccessError(
            "%s: (File '%s') Write permission denied or given path is directory", function,
            fileA.cStr());
      default:
        throw esm_Error("%s: could not open file '%s'", function, fileA.cStr());
    }
  }
  handleE = handle;
  // Only descriptors opened here are owned, so close() calls ::close on them alone.
  ownsHandleE = true;
  esm_OutStream::open(ioTypeA);
  struct stat info;
  // The existing size seeds fileLengthE so seek() can reach content already on disk; if fstat
  // fails the length starts at 0. Example: reopening a 500-byte file without truncation gives
  // length() 500 and tell() 0.
  openBuffer(fstat(handle, &info) == 0 ? static_cast<int64>(info.st_size) : 0);
}

void esm_OutFStream::open(const ert_TmplString<wchar_t>& fileA, esm_IOType ioTypeA,
                          bool truncateA) {
  ert_TmplString<char> name;
  ert_convert(fileA, name, ert_MBCS_LOCALE);
  open(name, ioTypeA, truncateA);
}

void esm_OutFStream::open(long handleA, esm_IOType ioTypeA) {
  if (open()) close();
  // An empty name makes file() and fileDir() return null, and flush errors name "<descriptor>"
  // instead.
  fileE = "";
  dirE = "";
  handleE = handleA;
  ownsHandleE = false;
  esm_OutStream::open(ioTypeA);
  // The descriptor's current size is not queried, so seek() can only reach bytes written through
  // this stream.
  openBuffer(0);
}

void esm_OutFStream::openBuffer(int64 knownLengthA) {
  // close() frees the buffer, so it is sized again on every open.
  bufferE.size(BUFFER_SIZE, false);
  fileLengthE = knownLengthA;
  bufferOffsetE = 0;
  bufferFillE = 0;
}

void esm_OutFStream::close() {
  if (!open()) return;
  // Reset the stream even when the last bytes cannot be written.
  struct Reset {
    esm_OutFStream* stream;
    ~Reset() {
      if (stream->ownsHandleE) ::close(static_cast<int>(stream->handleE));
      stream->handleE = -1;
      stream->ownsHandleE = false;
      stream->bufferE.free();
      stream->fileLengthE = 0;
      stream->bufferOffsetE = 0;
      stream->bufferFillE = 0;
    }
  } reset{this};
  flushBuffer();
}

void esm_OutFStream::sync() { flushBuffer(); }

void esm_OutFStream::flushBuffer() {
  if (bufferFillE == 0) return;
  const uint8* bytes = bufferE.arrPtr();
  int64 written = 0;
  int error = 0;
  // write() may accept fewer bytes than asked, hence the loop; EINTR repeats the call, and a
  // return of 0 counts as EIO so the loop cannot spin forever.
  while (written < bufferFillE) {
    ssize_t result = ::write(static_cast<int>(handleE), bytes + written,
                             static_cast<size_t>(bufferFillE - written));
    if (result < 0 && errno == EINTR) continue;
    if (result <= 0) {
      error = result < 0 ? errno : EIO;
      break;
    }
    written += result;
  }
  // The offset advances by the bytes that did reach the descriptor, also on failure, so tell()
  // matches the file.
  bufferOffsetE += written;
  if (bufferOffsetE > fileLengthE) fileLengthE = bufferOffsetE;
  int64 lost = bufferFillE - written;
  // The buffer is emptied even when bytes were lost; the exception reports how many, and later
  // writes start from an empty buffer.
  bufferFillE = 0;
  if (lost > 0) {
    throw esm_Error("void esm_OutFStream::flushBuffer(): could not write %i bytes to file '%s' (%s)",
                    static_cast<int>(lost), fileE.length() > 0 ? fileE.cStr() : "<descriptor>",
                    strerror(error));
  }
}

bool esm_OutFStream::_put(uint8 byteA) {
  // After close() the buffer has size 0, so this test also catches a closed stream.
  if (bufferFillE >= bufferE.size()) {
    if (!open()) throw ert_Error("bool esm_OutFStream::_put( uint8 byteA ): file is closed");
    flushBuffer();
  }
  bufferE[static_cast<int32>(bufferFillE++)] = byteA;
  return true;
}

int64 esm_OutFStream::_write(const void* bufA, int64 sizeA) {
  if (sizeA <= 0) return 0;
  const uint8* bytes = static_cast<const uint8*>(bufA);
  // Data that fits is only copied, with no system call.
  if (bufferFillE + sizeA <= bufferE.size()) {
    memcpy(bufferE.arrPtr() + bufferFillE, bytes, static_cast<size_t>(sizeA));
    bufferFillE += sizeA;
    return sizeA;
  }
  if (!open()) {
    throw ert_Error("int64 esm_OutFStream::_write( const void* bufA, int64 sizeA ): file is closed");
  }
  // Fills and flushes in turns. Example: with 16000 of 16384 bytes buffered and sizeA 1000, 384
  // bytes fill the buffer, the next pass flushes it, and the last pass copies 616, leaving
  // bufferFillE 616.
  int64 taken = 0;
  while (taken < sizeA) {
    int64 room = bufferE.size() - bufferFillE;
    if (room == 0) {
      flushBuffer();
      continue;
    }
    int64 chunk = sizeA - taken < room ? sizeA - taken : room;
    memcpy(bufferE.arrPtr() + bufferFillE, bytes + taken, static_cast<size_t>(chunk));
    bufferFillE += chunk;
    taken += chunk;
  }
  return taken;
}

// Only the conversion mode held by the base is copied; descriptor, name and buffer stay as they
// are.
esm_OutStream& esm_OutFStream::operator=(const esm_OutStream& streamA) {
  esm_OutStream::operator=(streamA);
  return *this;
}

esm_OutFStream& esm_OutFStream::operator=(const esm_OutFStream& streamA) {
  esm_OutStream::operator=(streamA);
  return *this;
}

const char* esm_OutFStream::file() const { return fileE.length() > 0 ? fileE.cStr() : nullptr; }

const char* esm_OutFStream::fileDir() const {
  return fileE.length() > 0 ? dirE.cStr() : nullptr;
}

// The position includes bytes still waiting in the buffer.
int64 esm_OutFStream::tell() {
  if (ascii()) {
    throw ert_NotImplementedError("int64 esm_OutFStream::tell(): function is not available in ascii mode");
  }
  return bufferOffsetE + bufferFillE;
}

int64 esm_OutFStream::length() {
  if (ascii()) {
    throw ert_NotImplementedError(
        "int64 esm_OutFStream::length(): function is not available in ascii mode");
  }
  int64 end = tell();
  // The maximum covers bytes buffered past the last known end. Example: fileLengthE 100, offset 90
  // and 30 bytes buffered give 120.
  return end > fileLengthE ? end : fileLengthE;
}

int64 esm_OutFStream::seek(int64 offsetA, int32 whenceA) {
  if (ascii()) {
    throw ert_NotImplementedError(
        "int64 esm_OutFStream::seek( int64 indexA, int32 seekTypeA ): function is not available "
        "in ascii mode");
  }
  // Any other whence leaves the position unchanged and just returns tell().
  switch (whenceA) {
    case 0:
      setBuffer(offsetA);
      break;
    case 1:
      setBuffer(tell() + offsetA);
      break;
    case 2:
      setBuffer(length() + offsetA);
      break;
    default:
      break;
  }
  return tell();
}

void esm_OutFStream::setBuffer(int64 indexA) {
  // Flushing first brings fileLengthE up to date and empties the buffer for the new position. The
  // check then accepts 0 through fileLengthE inclusive: in a 100-byte file seek(-10, 2) moves to
  // 90, and seek(5, 2) raises esm_BoundsError.
  flushBuffer();
  if (indexA < 0 || indexA > fileLengthE) {
    throw esm_BoundsError(
        "void esm_OutFStream::setBuffer( int64 indexA ): attempt to set write index '%i' beyond "
        "file boundaries [0,%i]",
        static_cast<int>(indexA), static_cast<int>(fileLengthE));
  }
  if (lseek(static_cast<int>(handleE), indexA, SEEK_SET) == -1) {
    throw esm_Error("void esm_OutFStream::setBuffer( int64 indexA ): could not set write pointer");
  }
  // The buffer's target offset changes only after lseek succeeds.
  bufferOffsetE = indexA;
}
