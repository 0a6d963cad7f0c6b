// AVI files through the RIFF chunk walk that the AVI and video tests judge recorded files with:
// whatever a broken recording holds, the walk names its first structural fault and lists only
// chunks that lie inside the file and inside their parents.
#include "sdk/avi/aviTestSupport.h"

#include "fuzz/fuzzSupport.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
   const std::vector<uint8_t> bytes(data, data + size);
   std::string error;
   const std::vector<aviTest::Chunk> chunks = aviTest::walk(bytes, error);
   for (const aviTest::Chunk& c : chunks) {
      fuzz::check(c.offset + 8 <= size && c.data() + c.size <= size, "aviChunks", "a chunk outside the file");
      fuzz::check(!c.path.empty() && !c.id.empty(), "aviChunks", "a chunk without a name");
   }
   aviTest::chunksNamed(chunks, "00db");
   return 0;
}
