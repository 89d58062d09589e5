// The whole-picture steps of lorq convert against their straightforward pixel-by-pixel forms, on
// random pictures whose sizes fall around the steps' blocks of pixels: the blocks they pass over
// (all opaque, or every pixel exactly a colour already seen) must change no answer.
#include <gtest/gtest.h>

#include <cstdlib>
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

bool referenceSameColour(Rgba a, Rgba b) {
  return std::abs(a.r - b.r) <= 8 && std::abs(a.g - b.g) <= 8 && std::abs(a.b - b.b) <= 8 && std::abs(a.a - b.a) <= 8;
}

bool referenceMoreThanTwo(const Picture& picture) {
  Rgba seen[2];
  int count = 0;
  for (size_t i = 0; i < picture.pixelCount(); ++i) {
    const Rgba c = picture.pixel(i);
    bool known = false;
    for (int k = 0; k < count && !known; ++k) known = referenceSameColour(c, seen[k]);
    if (known) continue;
    if (count == 2) return true;
    seen[count++] = c;
  }
  return false;
}

uint8_t referenceOverWhite(uint8_t value, uint8_t alpha) {
  return uint8_t((value * alpha + 255 * (255 - alpha) + 127) / 255);
}

uint8_t nudged(uint8_t value, int by) { return uint8_t(std::min(255, std::max(0, value + by))); }

// Mostly two base colours, some of their pixels moved by up to `spread` in each byte, and now and
// then (one pixel in `rareEvery`) a colour far from both.
Picture twoColoursWithStrays(uint32_t width, uint32_t height, std::mt19937& random, int spread, uint32_t rareEvery) {
  Picture picture(width, height);
  const Rgba base[2] = {{uint8_t(random()), uint8_t(random()), uint8_t(random()), 255},
                        {uint8_t(random()), uint8_t(random()), uint8_t(random()), uint8_t(random() % 2 ? 255 : 0)}};
  for (size_t i = 0; i < picture.pixelCount(); ++i) {
    Rgba c = base[random() % 2];
    if (spread > 0 && random() % 4 == 0) {
      const auto by = [&] { return int(random() % (2 * spread + 1)) - spread; };
      c = {nudged(c.r, by()), nudged(c.g, by()), nudged(c.b, by()), nudged(c.a, by())};
    }
    if (rareEvery != 0 && random() % rareEvery == 0) c = {uint8_t(c.r ^ 0x80), c.g, uint8_t(c.b ^ 0x40), c.a};
    picture.setPixel(i, c);
  }
  return picture;
}

TEST(PictureSteps, ColourCountMatchesThePixelByPixelTally) {
  std::mt19937 random(20240611u);
  int decided[2] = {0, 0};
  for (const auto& size : kSizes) {
    for (int spread : {0, 3, 8, 9, 20}) {
      for (uint32_t rareEvery : {0u, 7u, 200u, 5000u}) {
        for (int round = 0; round < 6; ++round) {
          const Picture picture = twoColoursWithStrays(size.first, size.second, random, spread, rareEvery);
          const bool want = referenceMoreThanTwo(picture);
          ASSERT_EQ(cli::hasMoreThanTwoColours(picture), want)
              << size.first << " x " << size.second << ", spread " << spread << ", rare 1 in " << rareEvery;
          ++decided[want];
        }
      }
    }
  }
  // Both answers came up often, so neither side of the comparison went untried.
  EXPECT_GT(decided[0], 100);
  EXPECT_GT(decided[1], 100);
}

TEST(PictureSteps, AThirdColourAfterLongRunsOfTheFirstTwoIsFound) {
  // Whole blocks of exactly the two colours go by before the stray in the last pixel.
  for (uint32_t width : {64u, 65u, 191u, 192u, 1000u}) {
    Picture picture(width, 1);
    for (uint32_t x = 0; x < width; ++x) picture.setPixel(x, x % 3 ? Rgba{0, 0, 0, 255} : Rgba{255, 255, 255, 255});
    EXPECT_FALSE(cli::hasMoreThanTwoColours(picture)) << width;
    picture.setPixel(width - 1, {4, 4, 4, 255});  // within the tolerance of black
    EXPECT_FALSE(cli::hasMoreThanTwoColours(picture)) << width;
    picture.setPixel(width - 1, {0, 0, 9, 255});  // just beyond it
    EXPECT_TRUE(cli::hasMoreThanTwoColours(picture)) << width;
  }
}

TEST(PictureSteps, CompositeOverWhiteMatchesThePixelByPixelForm) {
  std::mt19937 random(19700101u);
  for (const auto& size : kSizes) {
    for (uint32_t translucentEvery : {1u, 2u, 50u, 300u, 0u}) {
      Picture picture(size.first, size.second);
      for (size_t i = 0; i < picture.pixelCount(); ++i) {
        const bool translucent = translucentEvery != 0 && random() % translucentEvery == 0;
        picture.setPixel(i, {uint8_t(random()), uint8_t(random()), uint8_t(random()),
                             translucent ? uint8_t(random() % 255) : uint8_t(255)});
      }
      std::vector<Rgba> want;
      for (size_t i = 0; i < picture.pixelCount(); ++i) {
        const Rgba c = picture.pixel(i);
        want.push_back({referenceOverWhite(c.r, c.a), referenceOverWhite(c.g, c.a), referenceOverWhite(c.b, c.a), 255});
      }
      cli::compositeOverWhite(picture);
      for (size_t i = 0; i < picture.pixelCount(); ++i) {
        ASSERT_EQ(picture.pixel(i), want[i]) << size.first << " x " << size.second << ", pixel " << i;
      }
    }
  }
}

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
