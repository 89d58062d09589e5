// The tables that stand in for lcms2's transforms to sRGB give lcms2's bytes: for the kinds of
// profile pictures carry (a PNG's gAMA with sRGB's primaries, wide-gamut ones with parametric
// curves, a near-sRGB one with a tabulated curve, as a file would hold it; gray), on millions of
// colours, and none are made where they would disagree. A picture's conversion, row by row,
// takes to them part way through and gives lcms2's bytes all the same.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/cli/colour_profile.h"
#include "host/cli/colour_tables.h"

namespace {

struct ProfileClose {
  void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileClose>;

struct TransformDelete {
  void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using Transform = std::unique_ptr<void, TransformDelete>;

// An RGB profile of the white and primaries (x, y each) with one curve for all three channels,
// in memory, as the PNG reader makes one of a gAMA and a cHRM.
Profile memoryProfile(const double (&xy)[8], cmsToneCurve* curve) {
  const cmsCIExyY white{xy[0], xy[1], 1.0};
  const cmsCIExyYTRIPLE primaries{{xy[2], xy[3], 1.0}, {xy[4], xy[5], 1.0}, {xy[6], xy[7], 1.0}};
  cmsToneCurve* curves[3] = {curve, curve, curve};
  Profile made(cmsCreateRGBProfile(&white, &primaries, curves));
  cmsFreeToneCurve(curve);
  return made;
}

// The same saved and read back, as a picture's embedded profile is (its numbers rounded to the
// file's).
Profile rgbProfile(const double (&xy)[8], cmsToneCurve* curve) {
  const Profile made = memoryProfile(xy, curve);
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(made.get(), nullptr, &size);
  std::vector<uint8_t> bytes(size);
  cmsSaveProfileToMem(made.get(), bytes.data(), &size);
  return Profile(cmsOpenProfileFromMem(bytes.data(), size));
}

// sRGB's curve as a parametric one, and as a table of 1024 entries.
cmsToneCurve* srgbCurve() {
  const double parameters[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  return cmsBuildParametricToneCurve(nullptr, 4, parameters);
}
cmsToneCurve* tabulatedSrgbCurve() {
  cmsToneCurve* parametric = srgbCurve();
  std::vector<cmsUInt16Number> table(1024);
  for (size_t i = 0; i < table.size(); ++i) {
    table[i] = cmsUInt16Number(cmsEvalToneCurveFloat(parametric, float(i) / 1023.0f) * 65535.0f + 0.5f);
  }
  cmsFreeToneCurve(parametric);
  return cmsBuildTabulatedToneCurve16(nullptr, cmsUInt32Number(table.size()), table.data());
}

constexpr double kSrgb[8] = {0.3127, 0.3290, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
constexpr double kWide[8] = {0.3127, 0.3290, 0.680, 0.320, 0.265, 0.690, 0.150, 0.060};
constexpr double kAdobe[8] = {0.3127, 0.3290, 0.64, 0.33, 0.21, 0.71, 0.15, 0.06};
// Primaries a little off sRGB's, as some cameras' sRGB profiles have them.
constexpr double kNearSrgb[8] = {0.3127, 0.3290, 0.6400, 0.3301, 0.3000, 0.6001, 0.1500, 0.0600};

Transform rgbTransform(void* from, void* srgb) {
  return Transform(cmsCreateTransform(from, TYPE_RGBA_8, srgb, TYPE_RGBA_8, INTENT_PERCEPTUAL,
                                      cmsFLAGS_COPY_ALPHA | cmsFLAGS_NOCACHE));
}

// A third of all colours, each with an alpha of its own, less one: the vector form's leftover
// pixels are converted too.
std::vector<uint8_t> manyColours() {
  std::vector<uint8_t> rgba;
  rgba.reserve((size_t(1) << 24) / 3 * 4 + 4);
  for (uint32_t c = 0; c < (1u << 24) - 3; c += 3)
    rgba.insert(rgba.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), uint8_t(c * 7)});
  return rgba;
}

TEST(ColourTables, GiveLcmsBytesForTheProfilesPicturesCarry) {
  const Profile srgb(cmsCreate_sRGBProfile());
  struct Case {
    const char* name;
    Profile profile;
  };
  std::vector<Case> cases;
  // A PNG's gAMA and cHRM as ImageMagick writes them, and gammas further off: one table a
  // channel; as a file's profile, the rounded primaries make it a matrix a little off the identity.
  for (const double gamma : {1 / 0.45455, 1.0, 1.8}) {
    cases.push_back({"sRGB primaries, power curve", memoryProfile(kSrgb, cmsBuildGamma(nullptr, gamma))});
  }
  // sRGB itself: the joined curves are the straight line, and lcms2 changes nothing.
  cases.push_back({"sRGB", memoryProfile(kSrgb, srgbCurve())});
  cases.push_back({"sRGB primaries, power curve, from a file", rgbProfile(kSrgb, cmsBuildGamma(nullptr, 2.2))});
  cases.push_back({"wide gamut, sRGB's curve", rgbProfile(kWide, srgbCurve())});
  cases.push_back({"Adobe's primaries, gamma 2.2", rgbProfile(kAdobe, cmsBuildGamma(nullptr, 563.0 / 256))});
  cases.push_back({"near sRGB, tabulated curve", rgbProfile(kNearSrgb, tabulatedSrgbCurve())});
  const std::vector<uint8_t> colours = manyColours();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.profile);
    const Transform transform = rgbTransform(c.profile.get(), srgb.get());
    std::vector<uint8_t> theirs = colours;
    cmsDoTransform(transform.get(), theirs.data(), theirs.data(), cmsUInt32Number(theirs.size() / 4));
    // Checked against the transform, and, with the lcms2 they follow, made unprobed.
    std::vector<std::unique_ptr<cli::ColourTables>> made;
    made.push_back(cli::ColourTables::forRgb(c.profile.get(), srgb.get(), transform.get()));
    ASSERT_TRUE(made.back()) << "no tables made";
    made.push_back(cli::ColourTables::forRgb(c.profile.get(), srgb.get(), nullptr));
    if (cmsGetEncodedCMMversion() == 2140) {
      EXPECT_TRUE(made.back()) << "unprobed";
    }
    if (!made.back()) made.pop_back();
    for (const std::unique_ptr<cli::ColourTables>& tables : made) {
      using Vectors = cli::ColourTables::Vectors;
      for (const Vectors vectors : {Vectors::best, Vectors::sse2, Vectors::none}) {
        SCOPED_TRACE(int(vectors));
        std::vector<uint8_t> ours = colours;
        tables->apply(ours.data(), ours.size() / 4, vectors);
        size_t different = 0;
        for (size_t i = 0; i < ours.size(); ++i) different += ours[i] != theirs[i];
        EXPECT_EQ(different, 0u);
      }
    }
  }
}

TEST(ColourTables, GrayGivesEachLevelsColour) {
  cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
  const Profile gray(cmsCreateGrayProfile(cmsD50_xyY(), linear));
  cmsFreeToneCurve(linear);
  const Profile srgb(cmsCreate_sRGBProfile());
  const Transform transform(cmsCreateTransform(gray.get(), TYPE_GRAY_8 | EXTRA_SH(3), srgb.get(), TYPE_RGBA_8,
                                               INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE));
  const std::unique_ptr<cli::ColourTables> tables = cli::ColourTables::forGray(transform.get());
  std::vector<uint8_t> in, ours;
  for (uint32_t level = 0; level < 256; ++level)
    in.insert(in.end(), {uint8_t(level), uint8_t(level), uint8_t(level), 9});
  std::vector<uint8_t> theirs(in.size());
  cmsDoTransform(transform.get(), in.data(), theirs.data(), 256);
  ours = in;
  tables->apply(ours.data(), 256);
  for (uint32_t level = 0; level < 256; ++level) {
    for (int k = 0; k < 3; ++k) ASSERT_EQ(ours[4 * level + k], theirs[4 * level + k]) << level;
    ASSERT_EQ(ours[4 * level + 3], 9) << "alpha kept";
  }
  EXPECT_EQ(ours[4 * 128], 188) << "half the light";
}

TEST(ColourTables, NoneForATransformTheyWouldNotMatch) {
  const Profile srgb(cmsCreate_sRGBProfile());
  const Profile wide = rgbProfile(kWide, srgbCurve());
  const Profile adobe = rgbProfile(kAdobe, cmsBuildGamma(nullptr, 2.2));
  // Tables for the wide profile asked to stand in for a transform of another one are found out
  // by the probe.
  const Transform ofAdobe = rgbTransform(adobe.get(), srgb.get());
  EXPECT_FALSE(cli::ColourTables::forRgb(wide.get(), srgb.get(), ofAdobe.get()));
}

TEST(ColourTables, NoneForColorantsOrCurvesNoFixedPointHolds) {
  // A damaged cHRM as a file held it: primaries far outside the diagram make matrix entries of
  // ~10^20; a curve whose straight part falls by 10^20 puts every level above black far below
  // zero light; either is lcms2's to convert.
  const Profile srgb(cmsCreate_sRGBProfile());
  constexpr double kAbsurd[8] = {0.3127,      0.329,       593.34495,   16000.85855,
                                 16000.85855, 16000.85855, 32778.07455, 16000.85855};
  const Profile absurdPrimaries = memoryProfile(kAbsurd, cmsBuildGamma(nullptr, 2.2));
  const double belowBlack[7] = {2.4, 1.0, 0.0, -1e20, 0.5, 0.0, 0.0};
  const Profile absurdCurve = memoryProfile(kWide, cmsBuildParametricToneCurve(nullptr, 5, belowBlack));
  for (void* profile : {absurdCurve.get(), absurdPrimaries.get()}) {
    ASSERT_NE(profile, nullptr);
    EXPECT_FALSE(cli::ColourTables::forRgb(profile, srgb.get(), nullptr));
  }
}

TEST(ColourTables, ARowByRowConversionTakesToThemAndStaysLcms) {
  // 1024 rows of 256 pixels: the first rows through lcms2, the rest through the tables.
  std::vector<uint8_t> picture(size_t(256) * 1024 * 4);
  uint32_t state = 7;
  for (uint8_t& byte : picture) {
    state = state * 1664525u + 1013904223u;
    byte = uint8_t(state >> 24);
  }
  const Profile srgb(cmsCreate_sRGBProfile());
  const Profile wide = rgbProfile(kWide, srgbCurve());
  std::vector<uint8_t> wideBytes;
  {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(wide.get(), nullptr, &size);
    wideBytes.resize(size);
    cmsSaveProfileToMem(wide.get(), wideBytes.data(), &size);
  }
  const Profile png = memoryProfile(kSrgb, cmsBuildGamma(nullptr, 1 / 0.45455));
  struct Case {
    const char* name;
    cli::ColourConversion conversion;
    void* profile;
  };
  Case cases[] = {{"ICC profile", cli::ColourConversion::toSrgb(wideBytes), wide.get()},
                  {"gAMA and cHRM", cli::ColourConversion::fromChromaticities(0.45455, kSrgb), png.get()}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> ours = picture, theirs = picture;
    for (size_t row = 0; row < 1024; ++row) c.conversion.apply(ours.data() + row * 256 * 4, 256);
    const Transform transform = rgbTransform(c.profile, srgb.get());
    cmsDoTransform(transform.get(), theirs.data(), theirs.data(), cmsUInt32Number(theirs.size() / 4));
    EXPECT_TRUE(ours == theirs);
  }
}

}  // namespace
