// The RIFF layout this writer produces:
//
//   RIFF 'AVI '
//     LIST 'hdrl'
//       'avih'                       main header (totals patched by finish)
//       LIST 'strl'
//         'strh'                     stream header
//         'strf'                     the bitmap format
//         'JUNK' -> 'indx'           room for the OpenDML super index (only with OpenDML on)
//       'JUNK' -> LIST 'odml' 'dmlh' room for the OpenDML total (only with OpenDML on)
//     LIST 'movi'
//       '00db' ...                   one chunk per stream position (empty for a skipped one)
//       ['ix00']                     standard index, only once the file has gone OpenDML
//     'idx1'                         AVI 1.0 index of the first RIFF
//   RIFF 'AVIX'                      further RIFFs, OpenDML only
//     LIST 'movi' '00db' ... 'ix00'
//
// The reserved room stays JUNK while the file fits one RIFF, so such a file is plain AVI 1.0.
// Every write goes at a known offset (pwrite), so a failed one is cut off again and the file
// keeps ending after its last good chunk.
#include "sdk/avi/aviWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t fourCC(const char (&s)[5]) {
   return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
          uint32_t(uint8_t(s[3])) << 24;
}

constexpr uint32_t AvihSize = 56;
constexpr uint32_t StrhSize = 56;
constexpr uint32_t BitmapHeaderSize = 40;
constexpr uint32_t SuperIndexHeader = 24;   // payload ahead of the entries
constexpr uint32_t SuperIndexEntry = 16;
constexpr uint32_t StdIndexHeader = 24;
constexpr uint32_t StdIndexEntry = 8;
constexpr uint32_t Idx1Entry = 16;
constexpr uint32_t DmlhSize = 248;
constexpr uint32_t OdmlListSize = 4 + 8 + DmlhSize;   // 'odml' + the dmlh chunk

constexpr uint32_t AvifHasIndex = 0x10;
constexpr uint32_t AviifKeyFrame = 0x10;
constexpr uint32_t NotKeyFrameBit = 0x80000000u;   // in standard index sizes
constexpr uint8_t IndexOfIndexes = 0x00;
constexpr uint8_t IndexOfChunks = 0x01;
// rcFrame is stored in 16 bits.
constexpr int32_t MaxDimension = 32767;

// Little-endian building of header bytes.
class Bytes {
public:
   void u8(uint8_t v) { mData.push_back(v); }
   void u16(uint16_t v) { u8(uint8_t(v)), u8(uint8_t(v >> 8)); }
   void u32(uint32_t v) { u16(uint16_t(v)), u16(uint16_t(v >> 16)); }
   void u64(uint64_t v) { u32(uint32_t(v)), u32(uint32_t(v >> 32)); }
   void s16(int16_t v) { u16(uint16_t(v)); }
   void fcc(const char (&s)[5]) { u32(fourCC(s)); }
   void raw(const void* p, size_t n) {
      const uint8_t* b = static_cast<const uint8_t*>(p);
      mData.insert(mData.end(), b, b + n);
   }
   void zeros(size_t n) { mData.insert(mData.end(), n, 0); }
   size_t size() const { return mData.size(); }
   const uint8_t* data() const { return mData.data(); }
   void patch32(size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i)
         mData[at + i] = uint8_t(v >> (8 * i));
   }

private:
   std::vector<uint8_t> mData;
};

uint32_t readU32(const uint8_t* p) {
   return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t readU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

struct IndexEntry {
   uint64_t offset;   // of the chunk header, in the file
   uint32_t size;     // of the chunk's data
   bool key;
};

struct SuperEntry {
   uint64_t offset;   // of the ix00 chunk header
   uint32_t size;     // of the whole ix00 chunk
   uint32_t duration; // stream positions it covers
};

std::string errnoText(int err) { return std::strerror(err); }

} // namespace

struct AviWriter::State {
   AviWriterLimits limits;
   int fd = -1;
   std::string path;
   std::string error;
   Status finishStatus = Ok;
   bool finished = false;

   // Stream.
   uint32_t scale = 1;
   uint32_t rate = 30;
   int32_t frameWidth = 0;
   int32_t frameHeight = 0;
   std::vector<uint8_t> format;
   uint32_t imageSize = 0;
   bool headerWritten = false;

   // Layout.
   uint32_t headerSize = 0;         // bytes from the file start to the first movi chunk
   uint32_t strhPos = 0;            // header of the strh chunk
   uint32_t indxPos = 0;            // header of the super index room
   uint32_t odmlPos = 0;            // header of the odml room
   uint64_t end = 0;                // where the next byte goes; the file ends here
   uint64_t riffStart = 0;          // current RIFF
   uint64_t moviList = 0;           // 'LIST' of its movi list
   bool riffOpen = false;
   uint32_t riffCount = 0;
   std::vector<IndexEntry> entries; // of the current RIFF
   std::vector<SuperEntry> superIndex;
   uint32_t firstRiffLength = 0;    // positions in the first RIFF, once it is closed
   uint32_t firstRiffSize = 0;      // its RIFF and movi sizes, once closed
   uint32_t firstMoviSize = 4;
   bool firstRiffClosed = false;
   bool hasIndex = true;

   // Totals.
   uint32_t length = 0;             // stream positions
   uint32_t frames = 0;             // real frames
   uint32_t maxChunk = 0;

   Status fail(Status s, std::string text) {
      error = std::move(text);
      return s;
   }

   bool goneOpenDml() const { return riffCount > 1 || !superIndex.empty(); }

   // ---- file access: whole writes at fixed offsets; a failed one is cut off again ----
   bool writeAt(uint64_t offset, const iovec* parts, int count, int& err) {
      size_t total = 0;
      for (int i = 0; i < count; ++i)
         total += parts[i].iov_len;
      std::vector<iovec> v(parts, parts + count);
      size_t done = 0;
      size_t first = 0;
      while (done < total) {
         ssize_t n = ::pwritev(fd, v.data() + first, int(v.size() - first), off_t(offset + done));
         if (n < 0) {
            if (errno == EINTR)
               continue;
            err = errno;
            return false;
         }
         if (n == 0) {
            err = ENOSPC;
            return false;
         }
         done += size_t(n);
         // Skip what was written of the parts (a short write stops anywhere).
         size_t left = size_t(n);
         while (first < v.size() && left >= v[first].iov_len) {
            left -= v[first].iov_len;
            ++first;
         }
         if (first < v.size()) {
            v[first].iov_base = static_cast<uint8_t*>(v[first].iov_base) + left;
            v[first].iov_len -= left;
         }
      }
      return true;
   }

   bool writeAt(uint64_t offset, const void* data, size_t size, int& err) {
      iovec part{const_cast<void*>(data), size};
      return writeAt(offset, &part, 1, err);
   }

   bool patch32(uint64_t offset, uint32_t value, int& err) {
      uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
      return writeAt(offset, b, 4, err);
   }

   // Drops whatever a failed write left past `to`. Not possible on every file (a device); the
   // bytes past the end are then simply never referred to.
   void cutTo(uint64_t to) {
      end = to;
      if (::ftruncate(fd, off_t(to)) != 0)
         return;
   }

   // Appends at the end; on failure the file is cut back to where it ended.
   bool append(const iovec* parts, int count, int& err) {
      size_t total = 0;
      for (int i = 0; i < count; ++i)
         total += parts[i].iov_len;
      if (!writeAt(end, parts, count, err)) {
         cutTo(end);
         return false;
      }
      end += total;
      return true;
   }

   bool append(const Bytes& b, int& err) {
      iovec part{const_cast<uint8_t*>(b.data()), b.size()};
      return append(&part, 1, err);
   }

   // ---- headers ----
   uint32_t strfSize() const { return uint32_t(format.size() + (format.size() & 1)); }

   void computeLayout() {
      uint32_t pos = 12 + 12;              // RIFF 'AVI ' + LIST 'hdrl'
      pos += 8 + AvihSize;
      pos += 12;                           // LIST 'strl'
      strhPos = pos;
      pos += 8 + StrhSize;
      pos += 8 + strfSize();
      if (limits.openDml) {
         indxPos = pos;
         pos += 8 + SuperIndexHeader + SuperIndexEntry * limits.maxRiffs;
         odmlPos = pos;
         pos += 8 + OdmlListSize;
      }
      pos += 12;                           // LIST 'movi'
      headerSize = pos;
   }

   Bytes buildHeader() const {
      uint32_t width = uint32_t(frameWidth);
      uint32_t height = uint32_t(frameHeight);
      uint32_t suggested = std::max(maxChunk, imageSize);
      bool odml = goneOpenDml();
      uint32_t avihTotal = odml ? firstRiffLength : length;
      // An open first RIFF reaches to the file's end (its index may be missing); a closed one
      // keeps the sizes it was closed with.
      uint64_t fileEnd = std::max<uint64_t>(end, headerSize);
      uint32_t riffSize = firstRiffClosed ? firstRiffSize : uint32_t(fileEnd - 8);
      uint32_t moviSize = firstRiffClosed ? firstMoviSize : uint32_t(fileEnd - (headerSize - 12) - 8);

      Bytes b;
      b.fcc("RIFF");
      b.u32(riffSize);
      b.fcc("AVI ");
      b.fcc("LIST");
      size_t hdrlSizeAt = b.size();
      b.u32(0);
      b.fcc("hdrl");

      b.fcc("avih");
      b.u32(AvihSize);
      b.u32(uint32_t((1000000ull * scale + rate / 2) / rate));   // microseconds per frame
      b.u32(uint32_t(std::min<uint64_t>(uint64_t(suggested) * rate / scale, 0xFFFFFFFFu)));
      b.u32(0);                                                 // padding granularity
      b.u32(hasIndex ? AvifHasIndex : 0);
      b.u32(avihTotal);
      b.u32(0);                                                 // initial frames
      b.u32(1);                                                 // streams
      b.u32(suggested);
      b.u32(width);
      b.u32(height);
      b.zeros(16);

      b.fcc("LIST");
      size_t strlSizeAt = b.size();
      b.u32(0);
      b.fcc("strl");

      b.fcc("strh");
      b.u32(StrhSize);
      b.fcc("vids");
      b.u32(0);                 // handler: none, the frames are stored as they are
      b.u32(0);                 // flags
      b.u16(0);                 // priority
      b.u16(0);                 // language
      b.u32(0);                 // initial frames
      b.u32(scale);
      b.u32(rate);
      b.u32(0);                 // start
      b.u32(length);
      b.u32(suggested);
      b.u32(0xFFFFFFFFu);       // quality: the default
      b.u32(0);                 // sample size: varies (frames and empty positions)
      b.s16(0);
      b.s16(0);
      b.s16(int16_t(width));
      b.s16(int16_t(height));

      b.fcc("strf");
      b.u32(uint32_t(format.size()));
      b.raw(format.data(), format.size());
      b.zeros(strfSize() - format.size());

      if (limits.openDml) {
         uint32_t indxPayload = SuperIndexHeader + SuperIndexEntry * limits.maxRiffs;
         if (odml) {
            b.fcc("indx");
            b.u32(indxPayload);
            b.u16(4);                           // longs per entry
            b.u8(0);                            // sub type
            b.u8(IndexOfIndexes);
            b.u32(uint32_t(superIndex.size()));
            b.fcc("00db");
            b.zeros(12);
            for (const SuperEntry& e : superIndex) {
               b.u64(e.offset);
               b.u32(e.size);
               b.u32(e.duration);
            }
            b.zeros(SuperIndexEntry * (limits.maxRiffs - superIndex.size()));
         } else {
            b.fcc("JUNK");
            b.u32(indxPayload);
            b.zeros(indxPayload);
         }
      }
      b.patch32(strlSizeAt, uint32_t(b.size() - strlSizeAt - 4));

      if (limits.openDml) {
         if (odml) {
            b.fcc("LIST");
            b.u32(OdmlListSize);
            b.fcc("odml");
            b.fcc("dmlh");
            b.u32(DmlhSize);
            b.u32(length);
            b.zeros(DmlhSize - 4);
         } else {
            b.fcc("JUNK");
            b.u32(OdmlListSize);
            b.zeros(OdmlListSize);
         }
      }
      b.patch32(hdrlSizeAt, uint32_t(b.size() - hdrlSizeAt - 4));

      b.fcc("LIST");
      b.u32(moviSize);
      b.fcc("movi");
      return b;
   }

   Status writeHeader() {
      computeLayout();
      end = headerSize;
      Bytes h = buildHeader();
      int err = 0;
      if (!writeAt(0, h.data(), h.size(), err)) {
         end = 0;
         return fail(FileWrite, "cannot write the headers: " + errnoText(err));
      }
      headerWritten = true;
      riffStart = 0;
      moviList = headerSize - 12;
      riffOpen = true;
      riffCount = 1;
      return Ok;
   }

   // ---- indexes ----
   uint64_t stdIndexBytes(size_t n) const { return 8 + StdIndexHeader + StdIndexEntry * uint64_t(n); }
   uint64_t idx1Bytes(size_t n) const { return 8 + Idx1Entry * uint64_t(n); }

   // What closing the current RIFF would add for `n` entries.
   uint64_t closingBytes(size_t n) const {
      uint64_t bytes = 0;
      if (riffCount == 1)
         bytes += idx1Bytes(n);
      if (limits.openDml)
         bytes += stdIndexBytes(n);
      return bytes;
   }

   Bytes buildStdIndex() const {
      uint64_t base = moviList + 8;   // the 'movi' fourcc
      Bytes b;
      b.fcc("ix00");
      b.u32(uint32_t(StdIndexHeader + StdIndexEntry * entries.size()));
      b.u16(2);
      b.u8(0);
      b.u8(IndexOfChunks);
      b.u32(uint32_t(entries.size()));
      b.fcc("00db");
      b.u64(base);
      b.u32(0);
      for (const IndexEntry& e : entries) {
         b.u32(uint32_t(e.offset + 8 - base));   // points at the chunk's data
         b.u32(e.size | (e.key ? 0 : NotKeyFrameBit));
      }
      return b;
   }

   Bytes buildIdx1() const {
      uint64_t base = moviList + 8;
      Bytes b;
      b.fcc("idx1");
      b.u32(uint32_t(Idx1Entry * entries.size()));
      for (const IndexEntry& e : entries) {
         b.fcc("00db");
         b.u32(e.key && e.size ? AviifKeyFrame : 0);
         b.u32(uint32_t(e.offset - base));
         b.u32(e.size);
      }
      return b;
   }

   // Ends the current RIFF with its indexes so another can follow (`final` false) or the file
   // ends (`final` true). On failure the file is as it was before the call.
   Status closeRiff(bool final) {
      uint64_t before = end;
      int err = 0;
      bool odmlIndex = !final || goneOpenDml();
      SuperEntry super{};
      if (odmlIndex) {
         Bytes ix = buildStdIndex();
         super = {end, uint32_t(ix.size()), uint32_t(entries.size())};
         if (!append(ix, err))
            return fail(FileWrite, "cannot write the OpenDML index: " + errnoText(err));
      }
      uint32_t moviSize = uint32_t(end - moviList - 8);
      if (riffCount == 1) {
         Bytes idx = buildIdx1();
         if (!append(idx, err)) {
            cutTo(before);
            return fail(FileWrite, "cannot write the index: " + errnoText(err));
         }
      }
      uint32_t riffSize = uint32_t(end - riffStart - 8);
      if (!patch32(riffStart + 4, riffSize, err) || !patch32(moviList + 4, moviSize, err)) {
         cutTo(before);
         return fail(FileWrite, "cannot complete the RIFF headers: " + errnoText(err));
      }
      if (odmlIndex)
         superIndex.push_back(super);
      if (riffCount == 1) {
         firstRiffLength = uint32_t(entries.size());
         firstRiffSize = riffSize;
         firstMoviSize = moviSize;
         firstRiffClosed = true;
      }
      entries.clear();
      riffOpen = false;
      return Ok;
   }

   Status startRiff() {
      Bytes b;
      b.fcc("RIFF");
      b.u32(4 + 12);
      b.fcc("AVIX");
      b.fcc("LIST");
      b.u32(4);
      b.fcc("movi");
      uint64_t start = end;
      int err = 0;
      if (!append(b, err))
         return fail(FileWrite, "cannot start a new RIFF: " + errnoText(err));
      riffStart = start;
      moviList = start + 12;
      riffOpen = true;
      ++riffCount;
      return Ok;
   }

   // Makes room in the RIFFs for `chunkBytes` more bytes holding `chunks` chunks.
   Status reserve(uint64_t chunkBytes, size_t chunks) {
      for (int attempt = 0; attempt < 2; ++attempt) {
         if (!riffOpen) {
            if (riffCount >= limits.maxRiffs)
               return fail(Full, "the file has reached its size limit (" + std::to_string(limits.maxRiffs) +
                                    " RIFFs of " + std::to_string(limits.riffLimit) + " bytes)");
            if (Status s = startRiff(); s != Ok)
               return s;
         }
         uint64_t used = end - riffStart;
         if (used + chunkBytes + closingBytes(entries.size() + chunks) <= limits.riffLimit)
            return Ok;
         if (entries.empty())
            return fail(Full, "a frame of " + std::to_string(chunkBytes) + " bytes does not fit in a RIFF of " +
                                 std::to_string(limits.riffLimit) + " bytes");
         if (!limits.openDml)
            return fail(Full, "the file has reached the AVI size limit of " + std::to_string(limits.riffLimit) +
                                 " bytes");
         if (riffCount >= limits.maxRiffs)
            return fail(Full, "the file has reached its size limit (" + std::to_string(limits.maxRiffs) +
                                 " RIFFs of " + std::to_string(limits.riffLimit) + " bytes)");
         if (Status s = closeRiff(false); s != Ok)
            return s;
      }
      return fail(Full, "no room for the frame");
   }

   // ---- format ----
   Status checkFormat(const uint8_t* p, size_t size, uint32_t& image, std::string& why) const {
      if (size < BitmapHeaderSize) {
         why = "the format is " + std::to_string(size) + " bytes, a bitmap header needs 40";
         return BadFormat;
      }
      uint32_t biSize = readU32(p);
      int32_t width = int32_t(readU32(p + 4));
      int32_t height = int32_t(readU32(p + 8));
      uint16_t planes = readU16(p + 12);
      uint16_t bits = readU16(p + 14);
      uint32_t compression = readU32(p + 16);
      uint32_t sizeImage = readU32(p + 20);
      uint32_t clrUsed = readU32(p + 32);
      if (biSize < BitmapHeaderSize || biSize > size) {
         why = "bad bitmap header size " + std::to_string(biSize);
         return BadFormat;
      }
      if (width <= 0 || height == 0 || width > MaxDimension || height > MaxDimension || height < -MaxDimension) {
         why = "bad frame size " + std::to_string(width) + " x " + std::to_string(height);
         return BadFormat;
      }
      if (planes != 1 || (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)) {
         why = "unsupported pixel layout (" + std::to_string(planes) + " plane(s), " + std::to_string(bits) + " bits)";
         return BadFormat;
      }
      if (compression != 0) {
         why = "only uncompressed frames are stored";
         return BadFormat;
      }
      uint64_t colours = clrUsed ? clrUsed : (bits <= 8 ? (1u << bits) : 0);
      if (bits <= 8 && colours > (1u << bits)) {
         why = "the colour table is larger than the pixel depth allows";
         return BadFormat;
      }
      if (biSize + 4 * colours > size) {
         why = "the format is shorter than its colour table";
         return BadFormat;
      }
      uint64_t stride = ((uint64_t(width) * bits + 31) / 32) * 4;
      uint64_t bytes = stride * uint64_t(height < 0 ? -int64_t(height) : height);
      if (sizeImage != 0 && sizeImage != bytes) {
         why = "the image size " + std::to_string(sizeImage) + " does not match " + std::to_string(bytes);
         return BadFormat;
      }
      image = uint32_t(bytes);
      return Ok;
   }
};

AviWriter::AviWriter(const AviWriterLimits& limits) : mState(std::make_unique<State>()) {
   mState->limits = limits;
   if (mState->limits.maxRiffs == 0)
      mState->limits.maxRiffs = 1;
}

AviWriter::~AviWriter() {
   finish();
}

AviWriter::Status AviWriter::open(const char* path) {
   State& s = *mState;
   if (s.fd >= 0 || s.finished)
      return s.fail(BadParam, "the writer already has a file");
   if (!path || !*path)
      return s.fail(FileOpen, "no file name");
   // Non-blocking, so a FIFO without a reader fails instead of hanging the caller.
   int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
   if (fd < 0)
      return s.fail(FileOpen, "cannot create \"" + std::string(path) + "\": " + errnoText(errno));
   int flags = ::fcntl(fd, F_GETFL);
   if (flags >= 0)
      ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
   s.fd = fd;
   s.path = path;
   return Ok;
}

bool AviWriter::isOpen() const { return mState->fd >= 0; }

AviWriter::Status AviWriter::setStream(uint32_t scale, uint32_t rate, int32_t width, int32_t height) {
   State& s = *mState;
   if (s.headerWritten || s.finished)
      return s.fail(BadParam, "the stream is fixed once frames are written");
   if (scale == 0 || rate == 0)
      return s.fail(BadParam, "a frame rate of " + std::to_string(rate) + "/" + std::to_string(scale));
   if (width < 0 || height < 0 || width > MaxDimension || height > MaxDimension)
      return s.fail(BadParam, "bad frame rectangle " + std::to_string(width) + " x " + std::to_string(height));
   s.scale = scale;
   s.rate = rate;
   s.frameWidth = width;
   s.frameHeight = height;
   return Ok;
}

AviWriter::Status AviWriter::setFormat(const void* format, size_t size) {
   State& s = *mState;
   if (s.finished)
      return s.fail(BadParam, "the file is finished");
   if (!format)
      return s.fail(BadParam, "no format");
   const uint8_t* p = static_cast<const uint8_t*>(format);
   if (s.headerWritten) {
      if (size == s.format.size() && std::memcmp(p, s.format.data(), size) == 0)
         return Ok;
      return s.fail(BadParam, "the format cannot change once frames are written");
   }
   uint32_t image = 0;
   std::string why;
   if (Status st = s.checkFormat(p, size, image, why); st != Ok)
      return s.fail(st, why);
   s.format.assign(p, p + size);
   s.imageSize = image;
   if (s.frameWidth == 0 && s.frameHeight == 0) {
      int32_t h = int32_t(readU32(p + 8));
      s.frameWidth = int32_t(readU32(p + 4));
      s.frameHeight = h < 0 ? -h : h;
   }
   return Ok;
}

AviWriter::Status AviWriter::writeFrame(int64_t position, const void* data, size_t size, bool keyFrame) {
   State& s = *mState;
   if (s.fd < 0)
      return s.fail(BadParam, s.finished ? "the file is finished" : "no file is open");
   if (s.format.empty())
      return s.fail(BadParam, "no format was set");
   if (!data)
      return s.fail(BadParam, "no frame data");
   if (size != s.imageSize)
      return s.fail(BadSize, "a frame of " + std::to_string(size) + " bytes, the format's image is " +
                                std::to_string(s.imageSize));
   if (position == -1)
      position = s.length;
   if (position < int64_t(s.length))
      return s.fail(BadParam, "position " + std::to_string(position) + " is before the end of the stream (" +
                                 std::to_string(s.length) + ")");
   int64_t gap = position - int64_t(s.length);
   if (gap > MaxGap)
      return s.fail(BadParam, "position " + std::to_string(position) + " is too far past the end of the stream (" +
                                 std::to_string(s.length) + ")");
   if (position >= int64_t(0xFFFFFFFFu))
      return s.fail(Full, "the stream has reached its largest position");
   if (!s.headerWritten)
      if (Status st = s.writeHeader(); st != Ok)
         return st;

   size_t pad = size & 1;
   uint64_t chunkBytes = uint64_t(gap) * 8 + 8 + size + pad;
   if (Status st = s.reserve(chunkBytes, size_t(gap) + 1); st != Ok)
      return st;

   // Empty chunks for the skipped positions, then the frame, in one write.
   std::vector<uint8_t> head(size_t(gap) * 8 + 8);
   for (size_t i = 0; i <= size_t(gap); ++i) {
      uint32_t len = i == size_t(gap) ? uint32_t(size) : 0;
      uint8_t* h = &head[i * 8];
      std::memcpy(h, "00db", 4);
      h[4] = uint8_t(len), h[5] = uint8_t(len >> 8), h[6] = uint8_t(len >> 16), h[7] = uint8_t(len >> 24);
   }
   static uint8_t zero = 0;
   iovec parts[3] = {{head.data(), head.size()}, {const_cast<void*>(data), size}, {&zero, pad}};
   uint64_t at = s.end;
   int err = 0;
   if (!s.append(parts, pad ? 3 : 2, err))
      return s.fail(FileWrite, "frame " + std::to_string(position) + " not written: " + errnoText(err));
   for (int64_t i = 0; i < gap; ++i)
      s.entries.push_back({at + uint64_t(i) * 8, 0, false});
   s.entries.push_back({at + uint64_t(gap) * 8, uint32_t(size), keyFrame});
   s.length = uint32_t(position + 1);
   ++s.frames;
   s.maxChunk = std::max(s.maxChunk, uint32_t(size));
   return Ok;
}

AviWriter::Status AviWriter::finish() {
   State& s = *mState;
   if (s.finished)
      return s.finishStatus;
   if (s.fd < 0)
      return Ok;
   Status result = Ok;
   std::string why;
   if (s.format.empty()) {
      // Nothing can be stored without a format; an empty file would only look like a video.
      ::close(s.fd);
      s.fd = -1;
      ::unlink(s.path.c_str());
      s.finished = true;
      s.finishStatus = s.fail(BadFormat, "no video format was set, so \"" + s.path + "\" was removed");
      return s.finishStatus;
   }
   if (!s.headerWritten) {
      if (Status st = s.writeHeader(); st != Ok) {
         result = st;
         why = s.error;
      }
   }
   if (s.headerWritten && s.riffOpen) {
      if (Status st = s.closeRiff(true); st != Ok) {
         // The frames stay; the file is made consistent without the index that did not fit.
         result = st;
         why = s.error + "; the file has no index";
         s.hasIndex = false;
         int err = 0;
         uint32_t moviSize = uint32_t(s.end - s.moviList - 8);
         uint32_t riffSize = uint32_t(s.end - s.riffStart - 8);
         if (s.riffCount > 1) {
            s.patch32(s.riffStart + 4, riffSize, err);
            s.patch32(s.moviList + 4, moviSize, err);
         }
         s.riffOpen = false;
      }
   }
   if (s.headerWritten) {
      // A first RIFF still open (its index did not fit) takes its sizes from the file's end.
      Bytes h = s.buildHeader();
      int err = 0;
      if (!s.writeAt(0, h.data(), h.size(), err)) {
         result = FileWrite;
         why = "cannot complete the headers: " + errnoText(err);
      }
   }
   if (::close(s.fd) != 0 && result == Ok) {
      result = FileWrite;
      why = "closing the file failed: " + errnoText(errno);
   }
   s.fd = -1;
   s.finished = true;
   s.finishStatus = result;
   if (result != Ok)
      s.error = "\"" + s.path + "\": " + why;
   return result;
}

const std::string& AviWriter::lastError() const { return mState->error; }
uint32_t AviWriter::getLength() const { return mState->length; }
uint32_t AviWriter::getFramesWritten() const { return mState->frames; }
uint32_t AviWriter::getRiffCount() const { return mState->riffCount; }
uint64_t AviWriter::getFileSize() const { return mState->end; }
