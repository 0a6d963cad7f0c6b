// AviWriter: one uncompressed video stream into a RIFF AVI file. Frames go at their stream
// positions (skipped positions become empty chunks, which players show as the frame before);
// finish() writes the index and the final headers. A file that outgrows one RIFF continues in
// OpenDML 'AVIX' RIFFs with standard and super indexes, or, with OpenDML off or its index full,
// refuses further frames and still finishes into a playable file.
//
//   AviWriter w;                                   // or AviWriter w(limits) for small tests
//   if (w.open("a.avi") == AviWriter::Ok && w.setStream(1, 30, 640, 480) == AviWriter::Ok &&
//       w.setFormat(&header, sizeof header) == AviWriter::Ok)
//      w.writeFrame(0, pixels, bytes);
//   w.finish();                                    // also done by the destructor
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct AviWriterLimits {
   // The largest one RIFF may grow; 1 GiB is what AVI 1.0 readers take, and OpenDML keeps every
   // RIFF under it too so its 32-bit index offsets hold.
   uint64_t riffLimit = uint64_t(1) << 30;
   // Continue past riffLimit in 'AVIX' RIFFs (else the file stops growing at the limit).
   bool openDml = true;
   // Entries reserved in the super index, so the most RIFFs one file can have.
   uint32_t maxRiffs = 256;
};

class AviWriter {
public:
   enum Status {
      Ok,
      BadParam,      // a call out of order or an argument that makes no sense
      BadFormat,     // not an uncompressed bitmap format this writer can store
      BadSize,       // a frame whose size is not the format's image size
      FileOpen,      // the file could not be created
      FileWrite,     // a write failed (disk full, I/O error); the frame is not in the file
      Full,          // the size limit is reached; no more frames fit
   };

   explicit AviWriter(const AviWriterLimits& limits = AviWriterLimits());
   ~AviWriter();
   AviWriter(const AviWriter&) = delete;
   AviWriter& operator=(const AviWriter&) = delete;

   // Creates (or empties) the file. Nothing is written until the first frame or finish().
   Status open(const char* path);
   bool isOpen() const;

   // Frame rate rate/scale frames per second and the picture's frame rectangle.
   Status setStream(uint32_t scale, uint32_t rate, int32_t width, int32_t height);
   // The frame format: a 40-byte bitmap information header (uncompressed, 1 to 32 bits per
   // pixel), followed by its colour table when it has one. Fixed once a frame is written (the
   // same bytes again are accepted).
   Status setFormat(const void* format, size_t size);
   // Writes one frame at `position` (-1: right after the last one). Positions only go forward;
   // a gap of more than MaxGap positions is refused.
   Status writeFrame(int64_t position, const void* data, size_t size, bool keyFrame = true);
   // Writes the index and the final headers and closes the file. Ok when the file is complete
   // with its index; otherwise the reason is in lastError() and the file still holds every frame
   // written, readable without an index. Safe to call twice.
   Status finish();

   // Why the last call that did not return Ok failed.
   const std::string& lastError() const;
   // Stream positions written so far (frames and the empty positions between them).
   uint32_t getLength() const;
   uint32_t getFramesWritten() const;
   uint32_t getRiffCount() const;
   // Bytes of the file so far.
   uint64_t getFileSize() const;

   // Positions further ahead of the stream's end than this are refused: each skipped position
   // costs an empty chunk and two index entries.
   static constexpr int64_t MaxGap = 65536;

private:
   struct State;
   std::unique_ptr<State> mState;
};
