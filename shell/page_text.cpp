#include "shell/page_text.hpp"

#include <glib.h>

#include "records/text_scan.hpp"

namespace wisps::shell {

namespace {

// The first index from `i` on of a byte that begins an invalid or cut-short sequence, or
// text.size(). ASCII is passed over a word at a time.
std::size_t next_invalid(std::string_view text, std::size_t i) {
  while (true) {
    i = records::scan::skip_words(text, i, records::scan::has_non_ascii);
    while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
    if (i >= text.size()) return text.size();
    const gunichar c = g_utf8_get_char_validated(text.data() + i, static_cast<gssize>(text.size() - i));
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) return i;
    i = static_cast<std::size_t>(g_utf8_next_char(text.data() + i) - text.data());
  }
}

// The common case at word speed: ASCII, then one validation of the rest. GLib counts a NUL byte
// as invalid; the careful pass keeps it.
bool plainly_valid(std::string_view text) {
  const std::size_t i = records::scan::skip_words(text, 0, records::scan::has_non_ascii);
  return g_utf8_validate_len(text.data() + i, text.size() - i, nullptr);
}

}  // namespace

std::string valid_page_text(std::string text) {
  if (plainly_valid(text)) return text;
  std::size_t bad = next_invalid(text, 0);
  if (bad == text.size()) return text;
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(text.size() + 16);
  std::size_t run = 0;
  while (bad < text.size()) {
    out.append(text, run, bad - run);
    out.append(kReplacement);
    run = bad + 1;
    bad = next_invalid(text, run);
  }
  out.append(text, run, std::string::npos);
  return out;
}

JSCValue* page_string(JSCContext* js, std::string text) {
  // The bytes stay ours until the engine has made its string; no copy of them on our side.
  auto* held = new std::string(valid_page_text(std::move(text)));
  g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(held->data(), held->size(),
                                                       +[](gpointer p) { delete static_cast<std::string*>(p); }, held);
  return jsc_value_new_string_from_bytes(js, bytes);
}

}  // namespace wisps::shell
