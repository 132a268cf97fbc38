/*
 * Paints the splash screen with cairo and Pango: a background, a banner that fades in while
 * sliding down, and a caption. The constructor decodes the banner once; draw() lays out and
 * renders a frame at any size and fade. prepare() runs draw() ahead of time at full fade into an
 * image, which paint() copies when the size matches and the fade is complete. In other cases
 * paint() draws live, so calling prepare() is optional.
 */
#include "shell/splash_art.hpp"

#include <algorithm>
#include <string>

namespace wisps::shell {

namespace {

// The page's layout (splashscreen.html): a centred column with 32 px between the banner
// (at most 420 x 260), the chain (32 px high) and the caption.
constexpr double kGap = 32, kChainHeight = 32, kBannerMaxWidth = 420, kBannerMaxHeight = 260;
// The caption: 12 px, weight 500, 0.2 em between letters, #a78bfa at 85 %.
constexpr double kCaptionPx = 12, kCaptionSpacingEm = 0.2, kCaptionOpacity = 0.85;
constexpr double kCaptionRgb[3] = {0xa7 / 255.0, 0x8b / 255.0, 0xfa / 255.0};
// Where the banner starts its fade-in, above its place.
constexpr double kBannerRise = 10;

// Fast at first, settling at the end, as the page's "ease-out" does.
double eased(double t) {
  // Halfway, t = 0.5 gives 1 - 0.125 = 0.875; the clamp holds values outside 0 to 1 at the end
  // points.
  t = std::clamp(t, 0.0, 1.0);
  return 1 - (1 - t) * (1 - t) * (1 - t);
}

struct PngSource {
  std::string_view bytes;
  size_t offset = 0;
};

cairo_status_t read_png(void* closure, unsigned char* data, unsigned int length) {
  auto* src = static_cast<PngSource*>(closure);
  // The offset never passes the size, so this unsigned subtraction cannot wrap; a short read fails
  // without copying anything.
  if (src->bytes.size() - src->offset < length) return CAIRO_STATUS_READ_ERROR;
  std::copy_n(src->bytes.data() + src->offset, length, data);
  src->offset += length;
  return CAIRO_STATUS_SUCCESS;
}

// The caller owns the returned layout. It keeps its own copy of the font and its own reference to
// the attributes, so both locals can be released here.
PangoLayout* caption_layout(cairo_t* cr) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  std::string text(kSplashCaption);
  // ASCII-only upper-casing leaves the bytes of multi-byte UTF-8 characters untouched.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return g_ascii_toupper(c); });
  pango_layout_set_text(layout, text.c_str(), -1);
  // The page asks for the system's interface face; "sans" is that face through fontconfig.
  g_autoptr(PangoFontDescription) font = pango_font_description_from_string("sans");
  pango_font_description_set_absolute_size(font, kCaptionPx * PANGO_SCALE);
  pango_font_description_set_weight(font, PANGO_WEIGHT_MEDIUM);
  pango_layout_set_font_description(layout, font);
  g_autoptr(PangoAttrList) attrs = pango_attr_list_new();
  pango_attr_list_insert(attrs, pango_attr_letter_spacing_new(static_cast<int>(kCaptionSpacingEm * kCaptionPx * PANGO_SCALE)));
  pango_layout_set_attributes(layout, attrs);
  return layout;
}

}  // namespace

SplashArt::SplashArt(std::string_view banner_png) {
  // Without a banner, draw() leaves out both the picture and the gap below it.
  if (banner_png.empty()) return;
  PngSource source{banner_png};
  Surface surface(cairo_image_surface_create_from_png_stream(read_png, &source));
  // cairo reports a decoding failure through the surface's status, not a null pointer. The size
  // checks keep draw() from dividing by zero.
  if (cairo_surface_status(surface.get()) == CAIRO_STATUS_SUCCESS && cairo_image_surface_get_width(surface.get()) > 0 &&
      cairo_image_surface_get_height(surface.get()) > 0)
    banner_ = std::move(surface);
}

void SplashArt::prepare(int width, int height) {
  if (width <= 0 || height <= 0) return;
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
  {
    // The inner scope destroys the context before the surface is flushed and moved.
    const Owned<cairo_t, cairo_destroy> cr(cairo_create(surface.get()));
    draw(cr.get(), width, height, 1);
  }
  cairo_surface_flush(surface.get());
  // On failure an earlier prepared frame stays in place.
  if (cairo_surface_status(surface.get()) == CAIRO_STATUS_SUCCESS) prepared_ = std::move(surface);
}

void SplashArt::paint(cairo_t* cr, int width, int height, double fade) const {
  if (fade >= 1 && prepared_ && cairo_image_surface_get_width(prepared_.get()) == width &&
      cairo_image_surface_get_height(prepared_.get()) == height) {
    cairo_save(cr);
    cairo_set_source_surface(cr, prepared_.get(), 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    return;
  }
  draw(cr, width, height, fade);
}

void SplashArt::draw(cairo_t* cr, int width, int height, double fade) const {
  cairo_save(cr);
  gdk_cairo_set_source_rgba(cr, &kSplashBackground);
  cairo_paint(cr);

  double banner_w = 0, banner_h = 0, scale = 1;
  if (banner_) {
    const double w = cairo_image_surface_get_width(banner_.get()), h = cairo_image_surface_get_height(banner_.get());
    // Shrinks to fit both limits but never enlarges: an 840 x 400 banner gets min(1, 0.5, 0.65) =
    // 0.5, so 420 x 200.
    scale = std::min({1.0, kBannerMaxWidth / w, kBannerMaxHeight / h});
    banner_w = w * scale;
    banner_h = h * scale;
  }
  g_autoptr(PangoLayout) caption = caption_layout(cr);
  PangoRectangle ink, logical;
  pango_layout_get_pixel_extents(caption, &ink, &logical);

  // The column: banner, gap, chain (empty in the first frame), gap, caption; centred as a whole.
  const double column = (banner_ ? banner_h + kGap : 0) + kChainHeight + kGap + logical.height;
  double y = (height - column) / 2;
  if (banner_) {
    const double shown = eased(fade);
    cairo_save(cr);
    // At fade 0.5 the banner sits 10 * 0.125 = 1.25 px above its final place.
    cairo_translate(cr, (width - banner_w) / 2, y - kBannerRise * (1 - shown));
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, banner_.get(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint_with_alpha(cr, shown);
    cairo_restore(cr);
    y += banner_h + kGap;
  }
  y += kChainHeight + kGap;
  cairo_set_source_rgba(cr, kCaptionRgb[0], kCaptionRgb[1], kCaptionRgb[2], kCaptionOpacity);
  cairo_move_to(cr, (width - logical.width) / 2.0, y);
  pango_cairo_show_layout(cr, caption);
  cairo_restore(cr);
}

}  // namespace wisps::shell
