#pragma once
// The splash's look drawn with cairo and Pango, so that the splash window shows it in its very
// first frame: a web page cannot paint before its web process has started (~0.7 s here). It is
// ui/public/splashscreen.html as that page looks when it first paints (black, the banner, the
// caption; the chain is still empty), so the page can take over without a visible change.
// Made and prepared on any one thread, then painted on the main thread; a banner that does not
// decode is left out, never an error.

#include <chrono>
#include <string_view>

#include <gtk/gtk.h>

#include "shell/owned.hpp"

namespace wisps::shell {

// The caption as the page writes it; the page shows it in capitals.
inline constexpr std::string_view kSplashCaption = "Building Memory Chain";
// The page's own background (not the interface theme's): black.
inline constexpr GdkRGBA kSplashBackground{0, 0, 0, 1};
// After the first frame the banner fades in, from transparent and 10 px higher, over this long.
inline constexpr std::chrono::milliseconds kBannerFadeIn{800};

class SplashArt {
 public:
  // `banner_png`: the bytes of /wisps_banner.png as the page shows it.
  explicit SplashArt(std::string_view banner_png);

  bool has_banner() const { return banner_ != nullptr; }
  // Draws the art for a window of `width` x `height` ahead of time (fonts loaded, banner scaled),
  // so that a paint of that size only copies it. Meant for a thread of its own while the
  // toolkit starts: the first frame then costs the window no more than a plain one.
  void prepare(int width, int height);
  // Paints the whole window area of `width` x `height` pixels, `fade` of the way (0 to 1, in
  // time) through the banner's fade-in.
  void paint(cairo_t* cr, int width, int height, double fade = 1) const;

 private:
  void draw(cairo_t* cr, int width, int height, double fade) const;

  using Surface = Owned<cairo_surface_t, cairo_surface_destroy>;
  Surface banner_;
  Surface prepared_;  // the art at one size, when prepared
};

}  // namespace wisps::shell
