// Forwarding output stream and the standard output streams.
//
// An `esm_OutStreamRef` forwards every byte operation to a target stream that
// it creates on first use: a file stream on its descriptor. Copies share the
// target.
//
// The standard streams `eout` (descriptor 1), `eerr` (2) and `elog` (a copy
// of eout) are kept per thread, so that detectors running legacy code on
// several threads never share a stream's buffer; each thread's stream
// attaches to its descriptor on first use once esm_init() has run, and is
// flushed when its thread ends.
#ifndef VISION_ZENDRIK_LEGACY_ESM_OUT_STREAM_REF_H_
#define VISION_ZENDRIK_LEGACY_ESM_OUT_STREAM_REF_H_

#include "vision/zendrik_legacy/ert/TmplPtr.h"
#include "vision/zendrik_legacy/ert/TmplString.h"
#include "vision/zendrik_legacy/esm/OutStream.h"

class esm_OutStreamRef : public esm_OutStream {
 public:
  static constexpr long NO_HANDLE = 3;

  // No target, no descriptor.
  esm_OutStreamRef();
  // Share the other's target (counted) and take its descriptor.
  esm_OutStreamRef(const esm_OutStreamRef& refA);
  esm_OutStreamRef& operator=(const esm_OutStreamRef& refA);
  ~esm_OutStreamRef() override;
  // A standard stream: attaches to standardHandleA on first use once the
  // library is started (esm_init), and converts wide text under the locale.
  esm_OutStreamRef(long standardHandleA, bool standardA);

  // The descriptor a target is created on at first use.
  void handle(long handleA) { handleE = handleA; }

  void sync() override;
  bool _put(uint8 byteA) override;
  int64 _write(const void* bufA, int64 sizeA) override;
  int64 _write(const void* bufA, int64 typeSizeA, int64 sizeA) override;
  bool open() const override;
  esm_OutStream& operator=(const esm_OutStream& streamA) override;
  const char* file() const override;
  const char* fileDir() const override;
  long handle() const override { return handleE; }
  int64 seekp(int64 indexA, int32 seekTypeA) override;
  int64 tellp() override;

 private:
  void autoInit(const char* whereA);

  ert_TmplPtr<esm_OutStream> targetE;
  long handleE;
  long standardHandleE;
};

extern thread_local esm_OutStreamRef eout;
extern thread_local esm_OutStreamRef eerr;
extern thread_local esm_OutStreamRef elog;

// A new file stream opened on the name (see esm_OutFStream::open), held by
// the returned pointer alone; an open failure propagates.
ert_TmplPtr<esm_OutStream> esm_outStreamOpen(const ert_TmplString<char>& fileA,
                                             esm_IOType ioTypeA, bool truncateA);
ert_TmplPtr<esm_OutStream> esm_outStreamOpen(const ert_TmplString<wchar_t>& fileA,
                                             esm_IOType ioTypeA, bool truncateA);

#endif  // VISION_ZENDRIK_LEGACY_ESM_OUT_STREAM_REF_H_
