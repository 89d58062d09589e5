// The costs that filter_bench's figures hold whatever the module does: the blocks that the calls
// must hand to the host or take from the system, made and given back the way the benchmarks make
// them, and nothing else. Run on Linux and, built by the cross compiler, under Wine, it shows how
// much of each figure of lorq.dll is the platform's: under Wine a fresh 4 KB page costs a fault of
// its own and each heap block a call into Wine's heap, where lorq.so's page blocks take the
// system's large pages and glibc's heap answers in nanoseconds.
//
// Prints one line a cost: the time in microseconds (median of 5 rounds), then what was timed.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "interface/image_frame.h"
#include "platform/pages.h"
#include "stream/vmem_stream.h"

namespace {

// Keeps the compiler from dropping a block that is written and released unread.
void keep(void* block) { asm volatile("" : : "r"(block) : "memory"); }

template <typename Work>
double medianMicroseconds(int iterations, Work work) {
  using Clock = std::chrono::steady_clock;
  std::vector<double> rounds;
  for (int round = 0; round < 5; ++round) {
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < iterations; ++i) work();
    rounds.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() / iterations);
  }
  std::sort(rounds.begin(), rounds.end());
  return rounds[rounds.size() / 2];
}

void print(const char* what, double microseconds) { std::printf("%10.3f us  %s\n", microseconds, what); }

// The output of a memory save into the C heap: one block of the size the save asks for up front
// (header and one-bit rows, and a growth step of 64 KB), every byte of the file written, freed
// by the host.
void outputBlock(const char* what, size_t fileBytes, int iterations) {
  print(what, medianMicroseconds(iterations, [fileBytes] {
          auto* block = static_cast<uint8_t*>(std::malloc(fileBytes + 16 + 0xFFFF));
          if (block == nullptr) std::exit(1);
          std::memset(block, 0x5A, fileBytes);
          keep(block);
          std::free(block);
        }));
}

// The index pixels a save reduces a frame to: committed pages that become the frame's, every
// byte written, given back when the host drops the frame.
void indexPixels(const char* what, size_t bytes, int iterations) {
  print(what, medianMicroseconds(iterations, [bytes] {
          void* block = platform::allocatePages(bytes);
          if (block == nullptr) std::exit(1);
          std::memset(block, 1, bytes);
          keep(block);
          platform::releasePages(block);
        }));
}

}  // namespace

int main() {
  outputBlock("BM_SavePhoto/Wbmp1Bit: the 1.5 MB output block of the C heap, written and freed", 500 * 3000, 50);
  indexPixels("BM_SavePhoto (other than 1-bit): 12 MB of index pages, written and released", 4000 * 3000, 10);
  indexPixels("BM_SaveStrip/20000x1: 20 KB of index pages, written and released", 20000, 2000);
  indexPixels("BM_SaveLogo: 2 KB of index pages, written and released", 72 * 28, 2000);
  // A load's records: the frame and its arrays, which the host deletes, and the memory stream the
  // call reads through.
  static const uint8_t file[16] = {};
  print("BM_LoadWbmp/72x28: a frame record with its arrays and a stream object, made and deleted",
        medianMicroseconds(200000, [] {
          auto* frame = new ImageFrame(nullptr, 0, 0, false);
          auto* stream = new VMemStream(const_cast<uint8_t*>(file), sizeof file);
          keep(frame);
          keep(stream);
          delete stream;
          delete frame;
        }));
  return 0;
}
