// AVI files through the file and stream calls of the AVIFile interface: initialise the library,
// open (create) a file, make a video stream, wrap it for compression, give it a format, write
// frames at their stream positions, release. Uncompressed video only: the compression wrapper
// takes no compressor ("no handler") and stores frames as they are. The file is written out
// completely (index, totals) when the file and its streams are all released.
//
//   AVIFileInit();
//   PAVIFILE file; PAVISTREAM raw, video;
//   AVIFileOpenA(&file, "a.avi", OF_WRITE | OF_CREATE, nullptr);
//   AVIFileCreateStreamW(file, &raw, &info);               // info.fccType = streamtypeVIDEO
//   AVIMakeCompressedStream(&video, raw, &options, nullptr);
//   AVIStreamSetFormat(video, 0, &header, sizeof header);
//   AVIStreamWrite(video, position, 1, pixels, bytes, AVIIF_KEYFRAME, nullptr, nullptr);
//   AVIStreamRelease(raw); AVIStreamRelease(video); AVIFileRelease(file);
//   AVIFileExit();
//
// Calls on one file come from one thread at a time. A released or unknown handle is refused
// with AVIERR_BADHANDLE. Failures (a file that cannot be made, a full disk, the size limit) are
// returned as results and also described to the message handler.
#pragma once

#include <cstdint>

struct AviFileObject;
struct AviStreamObject;
typedef AviFileObject* PAVIFILE;
typedef AviStreamObject* PAVISTREAM;

constexpr uint32_t mmioFOURCC(char a, char b, char c, char d) {
   return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}
constexpr uint32_t streamtypeVIDEO = mmioFOURCC('v', 'i', 'd', 's');
// The one "compressor" there is: frames stored as device-independent bitmaps.
constexpr uint32_t comptypeDIB = mmioFOURCC('D', 'I', 'B', ' ');

// ---- open modes ----
constexpr uint32_t OF_READ = 0x0000;
constexpr uint32_t OF_WRITE = 0x0001;
constexpr uint32_t OF_READWRITE = 0x0002;
constexpr uint32_t OF_CREATE = 0x1000;

// ---- sample flags ----
constexpr uint32_t AVIIF_KEYFRAME = 0x00000010;

// ---- results (0 is success; the rest have the customary numbers) ----
constexpr int32_t AVIERR_OK = 0;
constexpr int32_t aviError(int32_t code) { return int32_t(0x80044000u + uint32_t(code)); }
constexpr int32_t AVIERR_UNSUPPORTED = aviError(101);
constexpr int32_t AVIERR_BADFORMAT = aviError(102);
constexpr int32_t AVIERR_MEMORY = aviError(103);
constexpr int32_t AVIERR_INTERNAL = aviError(104);
constexpr int32_t AVIERR_BADFLAGS = aviError(105);
constexpr int32_t AVIERR_BADPARAM = aviError(106);
constexpr int32_t AVIERR_BADSIZE = aviError(107);
constexpr int32_t AVIERR_BADHANDLE = aviError(108);
constexpr int32_t AVIERR_FILEREAD = aviError(109);
constexpr int32_t AVIERR_FILEWRITE = aviError(110);
constexpr int32_t AVIERR_FILEOPEN = aviError(111);
constexpr int32_t AVIERR_COMPRESSOR = aviError(112);
constexpr int32_t AVIERR_NOCOMPRESSOR = aviError(113);
constexpr int32_t AVIERR_READONLY = aviError(114);
constexpr int32_t AVIERR_NODATA = aviError(115);
constexpr int32_t AVIERR_BUFFERTOOSMALL = aviError(116);
constexpr int32_t AVIERR_CANTCOMPRESS = aviError(117);
constexpr int32_t AVIERR_USERABORT = aviError(198);
constexpr int32_t AVIERR_ERROR = aviError(199);

struct AviRect {
   int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct AVISTREAMINFOW {
   uint32_t fccType = 0;
   uint32_t fccHandler = 0;
   uint32_t dwFlags = 0;
   uint32_t dwCaps = 0;
   uint16_t wPriority = 0;
   uint16_t wLanguage = 0;
   uint32_t dwScale = 0;               // frames per second = dwRate / dwScale
   uint32_t dwRate = 0;
   uint32_t dwStart = 0;
   uint32_t dwLength = 0;
   uint32_t dwInitialFrames = 0;
   uint32_t dwSuggestedBufferSize = 0;
   uint32_t dwQuality = 0;
   uint32_t dwSampleSize = 0;
   AviRect rcFrame;
   uint32_t dwEditCount = 0;
   uint32_t dwFormatChangeCount = 0;
   char16_t szName[64] = {};
};

struct AVICOMPRESSOPTIONS {
   uint32_t fccType = 0;
   uint32_t fccHandler = 0;            // 0 or comptypeDIB: stored as they are
   uint32_t dwKeyFrameEvery = 0;
   uint32_t dwQuality = 0;
   uint32_t dwBytesPerSecond = 0;
   uint32_t dwFlags = 0;
   void* lpFormat = nullptr;
   uint32_t cbFormat = 0;
   void* lpParms = nullptr;
   uint32_t cbParms = 0;
   uint32_t dwInterleaveEvery = 0;
};

// The library is usable between AVIFileInit and the matching AVIFileExit (calls nest).
void AVIFileInit();
void AVIFileExit();

// Creates the file (an existing one is emptied). Only new files are written: the mode must
// hold OF_CREATE and OF_WRITE or OF_READWRITE. `handler` is accepted and ignored.
int32_t AVIFileOpenA(PAVIFILE* file, const char* path, uint32_t mode, const void* handler);
// The file's video stream (one per file): fccType streamtypeVIDEO, a non-zero rate and scale;
// rcFrame gives the picture size written in the headers.
int32_t AVIFileCreateStreamW(PAVIFILE file, PAVISTREAM* stream, const AVISTREAMINFOW* info);
// A stream that hands frames on to `source`; it keeps `source` (and so its file) alive.
int32_t AVIMakeCompressedStream(PAVISTREAM* compressed, PAVISTREAM source, const AVICOMPRESSOPTIONS* options,
                                const void* handler);
// The frame format (a bitmap information header and any colour table), at position 0.
int32_t AVIStreamSetFormat(PAVISTREAM stream, int32_t position, const void* format, int32_t size);
// One frame (samples 1) at `start` (-1: after the last). Written and checked at once.
int32_t AVIStreamWrite(PAVISTREAM stream, int32_t start, int32_t samples, const void* buffer, int32_t bufferSize,
                       uint32_t flags, int32_t* samplesWritten, int32_t* bytesWritten);
// Give up a reference; the result is what is left. The file is finished when its last
// reference (the file's own and its streams') goes.
uint32_t AVIStreamRelease(PAVISTREAM stream);
uint32_t AVIFileRelease(PAVIFILE file);

// ---- beyond the interface: how the library reports what went wrong ----
// A short description of a result code.
const char* AVIErrorText(int32_t result);
// Every failure is described in one line to the handler (default: standard error). The handler
// may be called from whichever thread made the failing call. nullptr restores the default.
typedef void (*AVIMessageHandler)(const char* message);
void AVISetMessageHandler(AVIMessageHandler handler);
