// Outside the fuzz build, each fuzz target is this program: it runs every input it is given
// (files, or folders of them, read in name order) through the target once, so the seed corpus
// and the inputs that once crashed are run by ctest in the plain and sanitizer builds.
//   fuzz_tuioDatagram tests/fuzz/tuioDatagram/corpus tests/fuzz/regressions/tuioDatagram
// A folder that does not exist is skipped (a target may have no regressions yet); no input at all
// is a failure, since it would test nothing.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

bool readFile(const std::filesystem::path& path, std::vector<uint8_t>& out) {
   std::ifstream in(path, std::ios::binary);
   if (!in)
      return false;
   out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
   return !in.bad();
}

} // namespace

int main(int argc, char** argv) {
   if (LLVMFuzzerInitialize)
      LLVMFuzzerInitialize(&argc, &argv);
   std::vector<std::filesystem::path> inputs;
   for (int i = 1; i < argc; ++i) {
      const std::filesystem::path p(argv[i]);
      std::error_code ec;
      if (std::filesystem::is_directory(p, ec)) {
         for (const auto& e : std::filesystem::recursive_directory_iterator(p))
            if (e.is_regular_file() && e.path().filename().string()[0] != '.')
               inputs.push_back(e.path());
      } else if (std::filesystem::is_regular_file(p, ec)) {
         inputs.push_back(p);
      }
   }
   std::sort(inputs.begin(), inputs.end());
   if (inputs.empty()) {
      std::fprintf(stderr, "fuzz replay: no inputs found\n");
      return 1;
   }
   std::vector<uint8_t> data;
   for (const auto& p : inputs) {
      if (!readFile(p, data)) {
         std::fprintf(stderr, "fuzz replay: cannot read %s\n", p.c_str());
         return 1;
      }
      std::fprintf(stderr, "fuzz replay: %s (%zu bytes)\n", p.c_str(), data.size());
      LLVMFuzzerTestOneInput(data.data(), data.size());
   }
   std::printf("fuzz replay: %zu inputs ran\n", inputs.size());
   return 0;
}
