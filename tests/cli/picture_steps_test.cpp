// The PNG writer's looks at a picture against their straightforward pixel-by-pixel forms, on
// random pictures whose sizes fall around the blocks of pixels they pass over (all opaque, or
// every pixel exactly a colour already seen): those blocks must change no answer.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "host/cli/picture_ops.h"

namespace {

using cli::Picture;
using cli::Rgba;

// Sizes around the 64-pixel blocks, and widths that are no multiple of anything.
const std::vector<std::pair<uint32_t, uint32_t>> kSizes = {
    {1, 1}, {3, 1}, {63, 1}, {64, 1}, {65, 1}, {7, 9}, {8, 8}, {9, 15}, {127, 1}, {128, 2}, {129, 3}, {100, 41},
};

TEST(PictureSteps, OpacityAndExactColoursMatchAPlainCount) {
  std::mt19937 random(777u);
  for (const auto& size : kSizes) {
    for (int colours : {1, 2, 3}) {
      for (int round = 0; round < 8; ++round) {
        const Rgba palette[3] = {{10, 20, 30, 255}, {10, 20, 31, 255}, {10, 20, 30, uint8_t(round % 2 ? 254 : 255)}};
        Picture picture(size.first, size.second);
        for (size_t i = 0; i < picture.pixelCount(); ++i) picture.setPixel(i, palette[random() % colours]);
        // A stray of the last colour late in the picture, past whole blocks of the others.
        if (round >= 4) picture.setPixel(picture.pixelCount() - 1, palette[colours - 1]);

        std::vector<Rgba> distinct;
        bool opaque = true;
        for (size_t i = 0; i < picture.pixelCount(); ++i) {
          const Rgba c = picture.pixel(i);
          opaque = opaque && c.a == 255;
          bool known = false;
          for (const Rgba& d : distinct) known = known || d == c;
          if (!known) distinct.push_back(c);
        }
        EXPECT_EQ(cli::isOpaque(picture), opaque);
        const cli::FewColours few = cli::exactColours(picture);
        if (distinct.size() > 2) {
          EXPECT_EQ(few.count, 3);
          continue;
        }
        ASSERT_EQ(few.count, int(distinct.size()));
        for (size_t k = 0; k < distinct.size(); ++k) EXPECT_EQ(few.colours[k], distinct[k]);
      }
    }
  }
}

}  // namespace
