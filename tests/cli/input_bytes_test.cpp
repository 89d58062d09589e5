// A mapped input that another program cuts short while lorq reads it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/cli/input_bytes.h"

namespace {

// The mapping must outlive the truncation, so the descriptor stays open, with write access for
// ftruncate, until the death test has finished.
TEST(InputBytesDeathTest, AFileCutShortWhileMappedEndsLorqAsADamagedFile) {
  const std::string path = testing::TempDir() + "input_bytes_cut_short.bin";
  const std::vector<uint8_t> bytes(256 * 1024, 0x5A);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
  std::fclose(file);
  const int descriptor = open(path.c_str(), O_RDWR);
  ASSERT_GE(descriptor, 0);
  std::optional<cli::InputBytes> input = cli::InputBytes::mapped(descriptor, bytes.size());
  ASSERT_TRUE(input.has_value());
  EXPECT_EQ(input->view()[bytes.size() - 1], 0x5A);
  // The block runs in a child process. Once the file has length zero, the mapped last page has
  // nothing behind it and touching it raises SIGBUS, which must surface as exit status 4. Statuses
  // 99 and 0 would mean that the truncation failed or that the read went through.
  EXPECT_EXIT(
      {
        if (ftruncate(descriptor, 0) != 0) std::_Exit(99);
        volatile uint8_t last = input->view()[bytes.size() - 1];
        (void)last;
        std::_Exit(0);
      },
      testing::ExitedWithCode(4), "lorq: an input file was cut short by another program while it was read");
  close(descriptor);
  std::remove(path.c_str());
}

}  // namespace
