// Runs a fuzz target's entry point over files and folders of inputs, without libFuzzer, so that
// the seed corpus replays as an ordinary test with any compiler and under Wine. Missing folders
// are skipped with a note; an input that breaks a promise traps, which fails the run.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void replayFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  size_t replayed = 0;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path place(argv[i]);
    std::error_code error;
    if (std::filesystem::is_regular_file(place, error)) {
      replayFile(place);
      ++replayed;
      continue;
    }
    if (!std::filesystem::is_directory(place, error)) {
      std::printf("replay: %s is missing, skipped\n", argv[i]);
      continue;
    }
    for (const auto& entry : std::filesystem::directory_iterator(place, error)) {
      if (!entry.is_regular_file()) continue;
      replayFile(entry.path());
      ++replayed;
    }
  }
  std::printf("replay: %zu inputs, no promise broken\n", replayed);
  return replayed == 0 ? 1 : 0;
}
