// What the AVI tests check files with: ffprobe and ffmpeg run as real readers, a walk over the
// file's RIFF chunks, and frame patterns to write and compare. Header only, so the video
// capture tests use it too.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace aviTest {

// The 40-byte bitmap information header, as the files hold it.
struct BitmapHeader {
   uint32_t biSize = 40;
   int32_t biWidth = 0;
   int32_t biHeight = 0;
   uint16_t biPlanes = 1;
   uint16_t biBitCount = 32;
   uint32_t biCompression = 0;
   uint32_t biSizeImage = 0;
   int32_t biXPelsPerMeter = 0;
   int32_t biYPelsPerMeter = 0;
   uint32_t biClrUsed = 0;
   uint32_t biClrImportant = 0;
};
static_assert(sizeof(BitmapHeader) == 40);

inline BitmapHeader header(int32_t width, int32_t height, uint16_t bits) {
   BitmapHeader h;
   h.biWidth = width;
   h.biHeight = height;
   h.biBitCount = bits;
   uint32_t stride = ((uint32_t(width) * bits + 31) / 32) * 4;
   h.biSizeImage = stride * uint32_t(height < 0 ? -height : height);
   return h;
}

// Runs a shell command and returns its standard output (standard error goes to the test log).
inline std::string run(const std::string& command, int* exitStatus = nullptr) {
   std::string out;
   FILE* p = ::popen(command.c_str(), "r");
   if (!p) {
      ADD_FAILURE() << "cannot run " << command;
      return out;
   }
   char buf[65536];
   size_t n;
   while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
      out.append(buf, n);
   int status = ::pclose(p);
   if (exitStatus)
      *exitStatus = status;
   return out;
}

inline std::string quoted(const std::string& path) {
   std::string q = "'";
   for (char c : path)
      q += c == '\'' ? std::string("'\\''") : std::string(1, c);
   return q + "'";
}

// ffprobe's view of the first video stream, counting the frames it can actually read.
struct Probe {
   bool ok = false;
   std::map<std::string, std::string> fields;
   std::string get(const std::string& k) const {
      auto it = fields.find(k);
      return it == fields.end() ? "" : it->second;
   }
   double duration() const { return std::atof(get("duration").c_str()); }
   long readFrames() const { return std::atol(get("nb_read_frames").c_str()); }
};

inline Probe probe(const std::string& path) {
   int status = 0;
   std::string text = run("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                          "stream=codec_name,width,height,pix_fmt,r_frame_rate,duration,nb_frames,nb_read_frames "
                          "-of default=noprint_wrappers=1 " +
                             quoted(path),
                          &status);
   Probe p;
   p.ok = status == 0 && !text.empty();
   std::istringstream in(text);
   std::string line;
   while (std::getline(in, line)) {
      size_t eq = line.find('=');
      if (eq != std::string::npos)
         p.fields[line.substr(0, eq)] = line.substr(eq + 1);
   }
   return p;
}

// The presentation times (in stream positions) of the frames ffmpeg reads.
inline std::vector<long> framePositions(const std::string& path) {
   std::string text = run("ffprobe -v error -select_streams v:0 -show_entries frame=pts -of csv=p=0 " + quoted(path));
   std::vector<long> out;
   std::istringstream in(text);
   std::string line;
   while (std::getline(in, line))
      if (!line.empty())
         out.push_back(std::atol(line.c_str()));
   return out;
}

// Frame `index` (in reading order) decoded by ffmpeg to top-down RGB rows.
inline std::vector<uint8_t> decodeFrame(const std::string& path, int index) {
   std::string text = run("ffmpeg -v error -i " + quoted(path) + " -vf 'select=eq(n\\," + std::to_string(index) +
                          ")' -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
   return std::vector<uint8_t>(text.begin(), text.end());
}

// A colour per pixel that differs between frames, rows and columns: 0x00RRGGBB.
inline uint32_t patternPixel(int frame, int x, int y) {
   return uint32_t((frame * 37) & 0xFF) << 16 | uint32_t((x * 5) & 0xFF) << 8 | uint32_t((y * 7 + frame) & 0xFF);
}

// The rows of frame `frame` as a bitmap of `bits` 32 or 24, bottom-up when `bottomUp`.
inline std::vector<uint8_t> patternFrame(int frame, int width, int height, int bits, bool bottomUp = true) {
   size_t stride = ((size_t(width) * bits + 31) / 32) * 4;
   std::vector<uint8_t> rows(stride * height, 0);
   for (int y = 0; y < height; ++y) {
      uint8_t* row = &rows[(bottomUp ? height - 1 - y : y) * stride];
      for (int x = 0; x < width; ++x) {
         uint32_t p = patternPixel(frame, x, y);
         uint8_t* o = row + x * (bits / 8);
         o[0] = uint8_t(p), o[1] = uint8_t(p >> 8), o[2] = uint8_t(p >> 16);
      }
   }
   return rows;
}

// What ffmpeg should decode frame `frame` to (top-down RGB).
inline std::vector<uint8_t> patternRgb(int frame, int width, int height) {
   std::vector<uint8_t> rgb;
   rgb.reserve(size_t(width) * height * 3);
   for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
         uint32_t p = patternPixel(frame, x, y);
         rgb.push_back(uint8_t(p >> 16)), rgb.push_back(uint8_t(p >> 8)), rgb.push_back(uint8_t(p));
      }
   return rgb;
}

inline std::vector<uint8_t> readBytes(const std::string& path) {
   std::ifstream f(path, std::ios::binary);
   return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
   return at + 4 <= b.size() ? uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                                  uint32_t(b[at + 3]) << 24
                             : 0;
}
inline uint64_t u64(const std::vector<uint8_t>& b, size_t at) { return u32(b, at) | uint64_t(u32(b, at + 4)) << 32; }
inline std::string fcc(const std::vector<uint8_t>& b, size_t at) {
   return at + 4 <= b.size() ? std::string(reinterpret_cast<const char*>(&b[at]), 4) : "";
}

// One chunk of the file: "RIFF:AVI ", "LIST:movi", "avih", "00db", with where its data starts.
struct Chunk {
   std::string path;    // enclosing lists and this chunk, e.g. "RIFF:AVI /LIST:hdrl/avih"
   std::string id;      // "avih", or "LIST:movi" for a list
   size_t offset;       // of the chunk header
   uint32_t size;       // of the data (for lists including the list type)
   size_t data() const { return offset + 8; }
};

// Walks every chunk; `error` gets the first structural fault (a chunk running past its parent).
inline std::vector<Chunk> walk(const std::vector<uint8_t>& b, std::string& error) {
   std::vector<Chunk> out;
   struct Frame {
      size_t end;
      std::string path;
   };
   std::vector<Frame> stack{{b.size(), ""}};
   size_t pos = 0;
   while (pos < b.size()) {
      while (pos >= stack.back().end && stack.size() > 1)
         stack.pop_back();
      if (pos + 8 > b.size()) {
         error = "a truncated chunk header at " + std::to_string(pos);
         break;
      }
      std::string id = fcc(b, pos);
      uint32_t size = u32(b, pos + 4);
      size_t end = pos + 8 + size;
      if (end > stack.back().end) {
         error = "chunk " + id + " at " + std::to_string(pos) + " runs past its parent";
         break;
      }
      bool list = id == "RIFF" || id == "LIST";
      std::string name = list ? id + ":" + fcc(b, pos + 8) : id;
      std::string path = stack.back().path.empty() ? name : stack.back().path + "/" + name;
      out.push_back({path, name, pos, size});
      if (list) {
         stack.push_back({end, path});
         pos += 12;
      } else {
         pos = end + (size & 1);
      }
   }
   return out;
}

inline std::vector<Chunk> chunksNamed(const std::vector<Chunk>& all, const std::string& id) {
   std::vector<Chunk> out;
   for (const Chunk& c : all)
      if (c.id == id)
         out.push_back(c);
   return out;
}

} // namespace aviTest
