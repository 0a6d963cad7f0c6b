// The AVIFile calls on top of AviWriter. Files and streams are reference counted as the
// interface has them: a stream holds its file, a compression wrapper holds its source stream,
// and the file is finished when the last of them is released. Every live handle is kept in one
// set, so a stale or foreign handle is refused instead of followed.
#include "sdk/avi/aviFile.h"

#include "sdk/avi/aviWriter.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <new>
#include <string>
#include <unordered_set>

// Turns handle-based calls into calls on one AviWriter per file. Opening makes a file object,
// creating a stream takes a reference on it, and wrapping takes a reference on the stream; format
// and frames then go through target() to the file's writer. Handles are looked up in the shared
// registry before use, and its mutex guards the reference counts. Releasing runs the chain
// backwards, and the last file reference makes the writer finish. A failure reported by the writer
// becomes an AVIERR result plus a line to the message handler.
struct AviFileObject {
   uint32_t refs = 1;   // guarded by the registry mutex
   std::string path;
   AviWriter writer;
   bool hasStream = false;
};

struct AviStreamObject {
   uint32_t refs = 1;                  // guarded by the registry mutex
   AviFileObject* file = nullptr;      // a reference of ours (raw streams)
   AviStreamObject* source = nullptr;  // a reference of ours (compression wrappers)

   // A wrapper has no file of its own, so it borrows its source's pointer; the reference it holds
   // on the source keeps that pointer valid.
   AviFileObject* target() const { return source ? source->file : file; }
};

namespace {

struct Registry {
   std::mutex mutex;
   std::unordered_set<const void*> live;
   // Read only by AVIFileOpenA; calls on handles already open do not look at it.
   int initCount = 0;
};

// Never destroyed: a release may come late in the process's exit.
Registry& registry() {
   static Registry* r = new Registry;
   return *r;
}

void defaultHandler(const char* message) {
   std::fprintf(stderr, "%s\n", message);
}

// Never holds null, because AVISetMessageHandler swaps null for the default; report can call it
// unchecked.
std::atomic<AVIMessageHandler> gHandler{&defaultHandler};

void report(const std::string& message) {
   // The text belongs to the caller's string, so a handler that keeps it must copy it before
   // returning.
   gHandler.load()(message.c_str());
}

void reportFile(const AviFileObject* file, const std::string& what) {
   report("AVI \"" + file->path + "\": " + what);
}

int32_t toResult(AviWriter::Status s) {
   switch (s) {
   case AviWriter::Ok: return AVIERR_OK;
   case AviWriter::BadParam: return AVIERR_BADPARAM;
   case AviWriter::BadFormat: return AVIERR_BADFORMAT;
   case AviWriter::BadSize: return AVIERR_BADSIZE;
   case AviWriter::FileOpen: return AVIERR_FILEOPEN;
   case AviWriter::FileWrite: return AVIERR_FILEWRITE;
   // A full file shares its code with a failed write; only the message tells the size limit from a
   // disk error.
   case AviWriter::Full: return AVIERR_FILEWRITE;
   }
   return AVIERR_INTERNAL;
}

// Compares the address only and never follows it, so a pointer to freed memory can be asked about.
// Null is never live.
bool isLive(const void* p) {
   Registry& r = registry();
   std::lock_guard<std::mutex> lock(r.mutex);
   return p && r.live.count(p);
}

// Drops one reference of `file`; finishes and frees it at the last. Called without the lock.
uint32_t releaseFile(AviFileObject* file) {
   Registry& r = registry();
   {
      std::lock_guard<std::mutex> lock(r.mutex);
      if (!file || !r.live.count(file))
         return 0;
      // With the stream still held, a file at 2 drops to 1 and stays open.
      if (--file->refs > 0)
         return file->refs;
      // Leaves the set under the lock, so later lookups refuse the handle while the slow closing
      // work runs unlocked.
      r.live.erase(file);
   }
   // The release result is 0 whether or not finishing worked, so this message is the only sign of
   // a failure here.
   if (file->writer.finish() != AviWriter::Ok)
      reportFile(file, file->writer.lastError());
   delete file;
   return 0;
}

uint32_t releaseStream(AviStreamObject* stream) {
   Registry& r = registry();
   {
      std::lock_guard<std::mutex> lock(r.mutex);
      if (!stream || !r.live.count(stream))
         return 0;
      if (--stream->refs > 0)
         return stream->refs;
      r.live.erase(stream);
   }
   // Passes on the one reference this stream held. For a raw stream at 1 with a wrapper at 1,
   // releasing the wrapper frees both and takes one off the file. The lock must be gone by now, as
   // the nested release takes the same non-recursive mutex.
   if (stream->source)
      releaseStream(stream->source);
   else
      releaseFile(stream->file);
   delete stream;
   return 0;
}

} // namespace

void AVIFileInit() {
   Registry& r = registry();
   std::lock_guard<std::mutex> lock(r.mutex);
   ++r.initCount;
}

void AVIFileExit() {
   Registry& r = registry();
   std::lock_guard<std::mutex> lock(r.mutex);
   // Stops at zero, so a surplus exit cannot cancel a later init.
   if (r.initCount > 0)
      --r.initCount;
}

int32_t AVIFileOpenA(PAVIFILE* file, const char* path, uint32_t mode, const void* handler) {
   (void)handler;
   if (!file)
      return AVIERR_BADPARAM;
   *file = nullptr;
   {
      Registry& r = registry();
      std::lock_guard<std::mutex> lock(r.mutex);
      if (r.initCount == 0) {
         report("AVI: AVIFileOpen before AVIFileInit");
         return AVIERR_ERROR;
      }
   }
   if (!path || !*path) {
      report("AVI: no file name to open");
      return AVIERR_BADPARAM;
   }
   // OF_CREATE | OF_WRITE (0x1001) passes; OF_WRITE alone or OF_CREATE alone is refused. OF_READ
   // is 0, so it cannot be tested as a bit.
   if (!(mode & OF_CREATE) || !(mode & (OF_WRITE | OF_READWRITE))) {
      report("AVI \"" + std::string(path) + "\": only new files are written (open mode " + std::to_string(mode) + ")");
      return AVIERR_UNSUPPORTED;
   }
   AviFileObject* f = new (std::nothrow) AviFileObject;
   if (!f)
      return AVIERR_MEMORY;
   f->path = path;
   if (AviWriter::Status s = f->writer.open(path); s != AviWriter::Ok) {
      // The writer's text already names the path, so reportFile would repeat it.
      report("AVI: " + f->writer.lastError());
      delete f;
      return toResult(s);
   }
   {
      Registry& r = registry();
      std::lock_guard<std::mutex> lock(r.mutex);
      // Registered only once the writer has its file, so the failure paths above can simply delete
      // the object.
      r.live.insert(f);
   }
   *file = f;
   return AVIERR_OK;
}

int32_t AVIFileCreateStreamW(PAVIFILE file, PAVISTREAM* stream, const AVISTREAMINFOW* info) {
   if (!stream)
      return AVIERR_BADPARAM;
   *stream = nullptr;
   if (!isLive(file))
      return AVIERR_BADHANDLE;
   if (!info)
      return AVIERR_BADPARAM;
   if (info->fccType != streamtypeVIDEO) {
      reportFile(file, "only video streams are written");
      return AVIERR_UNSUPPORTED;
   }
   // The flag is never cleared, so releasing the stream does not make room for another.
   if (file->hasStream) {
      reportFile(file, "a file holds one video stream");
      return AVIERR_UNSUPPORTED;
   }
   const AviRect& rc = info->rcFrame;
   // The size is the rectangle's extent: left 10, right 650 gives 640. An empty rectangle (0 x 0)
   // is accepted, and the writer then takes the size from the format.
   if (AviWriter::Status s = file->writer.setStream(info->dwScale, info->dwRate, rc.right - rc.left, rc.bottom - rc.top);
       s != AviWriter::Ok) {
      reportFile(file, file->writer.lastError());
      return toResult(s);
   }
   AviStreamObject* st = new (std::nothrow) AviStreamObject;
   if (!st)
      return AVIERR_MEMORY;
   st->file = file;
   {
      Registry& r = registry();
      std::lock_guard<std::mutex> lock(r.mutex);
      // The stream's own reference lets the caller release the file handle first and go on
      // writing.
      ++file->refs;
      file->hasStream = true;
      r.live.insert(st);
   }
   *stream = st;
   return AVIERR_OK;
}

int32_t AVIMakeCompressedStream(PAVISTREAM* compressed, PAVISTREAM source, const AVICOMPRESSOPTIONS* options,
                                const void* handler) {
   (void)handler;
   if (!compressed)
      return AVIERR_BADPARAM;
   *compressed = nullptr;
   if (!isLive(source))
      return AVIERR_BADHANDLE;
   if (!options || options->fccType != streamtypeVIDEO)
      return AVIERR_BADPARAM;
   // Handler names are matched without case, as four-character codes are.
   uint32_t h = options->fccHandler;
   // Clearing bit 0x20 of each byte folds letter case: 'd' (0x64) becomes 'D' (0x44). The blank
   // becomes 0, so comptypeDIB needs the same mask to compare equal.
   uint32_t upper = h & ~0x20202020u;
   if (h != 0 && upper != (comptypeDIB & ~0x20202020u)) {
      reportFile(source->target(), "no compressor for the requested handler");
      return AVIERR_NOCOMPRESSOR;
   }
   AviStreamObject* st = new (std::nothrow) AviStreamObject;
   if (!st)
      return AVIERR_MEMORY;
   st->source = source;
   {
      Registry& r = registry();
      std::lock_guard<std::mutex> lock(r.mutex);
      // Lets the caller release the source right after wrapping it; the wrapper still reaches the
      // file through it.
      ++source->refs;
      r.live.insert(st);
   }
   *compressed = st;
   return AVIERR_OK;
}

int32_t AVIStreamSetFormat(PAVISTREAM stream, int32_t position, const void* format, int32_t size) {
   if (!isLive(stream))
      return AVIERR_BADHANDLE;
   AviFileObject* file = stream->target();
   if (position != 0) {
      reportFile(file, "the format is set at position 0 only");
      return AVIERR_UNSUPPORTED;
   }
   // The size must be positive before the cast to size_t below, which would turn a negative one
   // into a huge length.
   if (!format || size <= 0)
      return AVIERR_BADPARAM;
   if (AviWriter::Status s = file->writer.setFormat(format, size_t(size)); s != AviWriter::Ok) {
      reportFile(file, file->writer.lastError());
      return toResult(s);
   }
   return AVIERR_OK;
}

int32_t AVIStreamWrite(PAVISTREAM stream, int32_t start, int32_t samples, const void* buffer, int32_t bufferSize,
                       uint32_t flags, int32_t* samplesWritten, int32_t* bytesWritten) {
   // Cleared ahead of every check, so a failed call leaves both counts at 0.
   if (samplesWritten)
      *samplesWritten = 0;
   if (bytesWritten)
      *bytesWritten = 0;
   if (!isLive(stream))
      return AVIERR_BADHANDLE;
   AviFileObject* file = stream->target();
   if (samples != 1 || bufferSize < 0 || start < -1) {
      reportFile(file, "a video write is one frame at a position (samples " + std::to_string(samples) +
                          ", position " + std::to_string(start) + ")");
      return AVIERR_BADPARAM;
   }
   // The writer demands exactly the image size of the format: 3 x 2 pixels at 24 bits have rows
   // padded to 12 bytes, so 24 in all. Starting at 5 in a stream of length 3 first stores empty
   // chunks for positions 3 and 4.
   AviWriter::Status s = file->writer.writeFrame(start, buffer, size_t(bufferSize), (flags & AVIIF_KEYFRAME) != 0);
   if (s != AviWriter::Ok) {
      reportFile(file, file->writer.lastError());
      return toResult(s);
   }
   // Counts the caller's frame alone, not the empty positions, chunk headers or padding stored
   // with it.
   if (samplesWritten)
      *samplesWritten = 1;
   if (bytesWritten)
      *bytesWritten = bufferSize;
   return AVIERR_OK;
}

uint32_t AVIStreamRelease(PAVISTREAM stream) { return releaseStream(stream); }

uint32_t AVIFileRelease(PAVIFILE file) { return releaseFile(file); }

// Returns string literals, so the caller never frees them and they stay valid.
const char* AVIErrorText(int32_t result) {
   switch (result) {
   case AVIERR_OK: return "no error";
   case AVIERR_UNSUPPORTED: return "not supported";
   case AVIERR_BADFORMAT: return "bad format";
   case AVIERR_MEMORY: return "out of memory";
   case AVIERR_INTERNAL: return "internal error";
   case AVIERR_BADFLAGS: return "bad flags";
   case AVIERR_BADPARAM: return "bad parameter";
   case AVIERR_BADSIZE: return "bad size";
   case AVIERR_BADHANDLE: return "bad handle";
   case AVIERR_FILEREAD: return "file read error";
   case AVIERR_FILEWRITE: return "file write error";
   case AVIERR_FILEOPEN: return "file open error";
   case AVIERR_COMPRESSOR: return "compressor error";
   case AVIERR_NOCOMPRESSOR: return "no compressor";
   case AVIERR_READONLY: return "read only";
   case AVIERR_NODATA: return "no data";
   case AVIERR_BUFFERTOOSMALL: return "buffer too small";
   case AVIERR_CANTCOMPRESS: return "cannot compress";
   case AVIERR_USERABORT: return "aborted";
   case AVIERR_ERROR: return "error";
   }
   return "unknown error";
}

void AVISetMessageHandler(AVIMessageHandler handler) {
   // An atomic swap: a report running on another thread uses either the old or the new handler, so
   // the old one may still be called just after this returns.
   gHandler.store(handler ? handler : &defaultHandler);
}
