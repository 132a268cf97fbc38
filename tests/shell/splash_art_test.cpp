// The natively drawn splash must match the splash page's first frame, or the page's take-over
// shows as a jump: the same caption text, the banner where the page puts it, the chain row
// still empty, and a black background.
#include "shell/splash_art.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "shell/owned.hpp"

namespace wisps::shell {
namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct Pixels {
  const Owned<cairo_surface_t, cairo_surface_destroy> owned;
  cairo_surface_t* const surface = owned.get();
  explicit Pixels(const SplashArt& art, int w = 700, int h = 520, double fade = 1)
      : owned(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h)) {
    art.paint(Owned<cairo_t, cairo_destroy>(cairo_create(surface)).get(), w, h, fade);
    cairo_surface_flush(surface);
  }
  // The first row of [y0, y1) with a pixel that is not black; y1 when none is.
  int first_lit_row(int y0, int y1) const {
    for (int y = y0; y < y1; ++y)
      if (band(y, y + 1).first > 0) return y;
    return y1;
  }
  // The summed brightness of the band of rows [y0, y1).
  long brightness(int y0, int y1) const {
    long sum = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < cairo_image_surface_get_width(surface); ++x) {
        auto [r, g, b] = at(x, y);
        sum += r + g + b;
      }
    return sum;
  }
  // Red, green, blue of one pixel.
  std::array<int, 3> at(int x, int y) const {
    const auto* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    const uint32_t px = reinterpret_cast<const uint32_t*>(row)[x];
    return {static_cast<int>((px >> 16) & 0xff), static_cast<int>((px >> 8) & 0xff), static_cast<int>(px & 0xff)};
  }
  // How many pixels of the band of rows [y0, y1) are not black, and how many of them are violet.
  std::pair<int, int> band(int y0, int y1) const {
    int lit = 0, violet = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = 0; x < cairo_image_surface_get_width(surface); ++x) {
        auto [r, g, b] = at(x, y);
        if (r + g + b > 30) ++lit;
        if (b > 60 && b > r && r > g) ++violet;
      }
    }
    return {lit, violet};
  }
};

TEST(SplashArt, CaptionIsThePagesCaption) {
  const std::string page = read_file(WISPS_SOURCE_DIR "/ui/public/splashscreen.html");
  const std::string open = "<p class=\"caption\">";
  const auto start = page.find(open);
  ASSERT_NE(start, std::string::npos) << "the splash page has no caption paragraph";
  const auto end = page.find("</p>", start);
  EXPECT_EQ(page.substr(start + open.size(), end - start - open.size()), kSplashCaption);
}

TEST(SplashArt, FirstFrameLaysOutAsThePageDoes) {
  const SplashArt art(read_file(WISPS_SOURCE_DIR "/ui/public/wisps_banner.png"));
  ASSERT_TRUE(art.has_banner());
  const Pixels p(art);
  // The page's column in a 700 x 520 window: banner 420 x 260 from y 75, chain row 367-399,
  // caption from 431 (one 12 px line).
  struct Band {
    const char* what;
    int y0, y1;
    bool lit, violet;
  } bands[] = {
      {"above the banner", 0, 70, false, false},
      {"banner", 80, 330, true, false},
      {"chain row, empty in the first frame", 340, 425, false, false},
      {"caption", 431, 447, true, true},
      {"below the caption", 452, 520, false, false},
  };
  for (const auto& b : bands) {
    auto [lit, violet] = p.band(b.y0, b.y1);
    EXPECT_EQ(lit > 0, b.lit) << b.what << ": " << lit << " lit pixels";
    if (b.violet) {
      EXPECT_GT(violet, 50) << b.what;
    }
  }
  EXPECT_EQ(p.at(0, 0), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(p.at(699, 519), (std::array<int, 3>{0, 0, 0}));
}

TEST(SplashArt, UnreadableBannerLeavesTheCaptionCentred) {
  for (const std::string& bytes : {std::string(), std::string("not a png"), std::string("\x89PNG\r\n\x1a\n", 8)}) {
    const SplashArt art(bytes);
    EXPECT_FALSE(art.has_banner());
    const Pixels p(art);
    // Without the banner the column is the chain row and the caption: the caption sits near
    // the middle of the window.
    EXPECT_EQ(p.band(0, 250).first, 0);
    EXPECT_GT(p.band(270, 300).second, 50);
    EXPECT_EQ(p.band(310, 520).first, 0);
  }
}

TEST(SplashArt, BannerFadesInFromAboveWhileTheCaptionStaysPut) {
  const std::string banner = read_file(WISPS_SOURCE_DIR "/ui/public/wisps_banner.png");
  SplashArt art(banner);
  art.prepare(700, 520);  // the settled frame is prepared; the fading ones are drawn
  const Pixels start(art, 700, 520, 0), early(art, 700, 520, 0.2), settled(art, 700, 520, 1);
  // The first frame: black where the banner will be, the caption already in place.
  EXPECT_EQ(start.band(60, 340).first, 0);
  EXPECT_EQ(start.band(431, 447), settled.band(431, 447));
  // On its way: fainter than when settled, and higher.
  EXPECT_GT(early.brightness(60, 340), 0);
  EXPECT_LT(early.brightness(60, 340), settled.brightness(60, 340));
  EXPECT_LT(early.first_lit_row(60, 340), settled.first_lit_row(60, 340));
}

// A frame prepared ahead of time is what a direct paint draws, and only at the size it was made
// for: a window of another size (a window manager that did not honour the size) is drawn afresh.
TEST(SplashArt, PreparedFrameMatchesADirectPaintOfItsSize) {
  const std::string banner = read_file(WISPS_SOURCE_DIR "/ui/public/wisps_banner.png");
  const SplashArt direct(banner);
  SplashArt prepared(banner);
  prepared.prepare(700, 520);
  for (auto [w, h] : {std::pair{700, 520}, std::pair{900, 640}, std::pair{300, 200}}) {
    const Pixels a(direct, w, h), b(prepared, w, h);
    const int bytes = cairo_image_surface_get_stride(a.surface) * h;
    EXPECT_EQ(0, std::memcmp(cairo_image_surface_get_data(a.surface), cairo_image_surface_get_data(b.surface), bytes))
        << w << " x " << h;
  }
}

}  // namespace
}  // namespace wisps::shell
