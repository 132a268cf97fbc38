#pragma once
// Texts on their way to a page's JavaScript. Main thread only (the context is the page's).
//
// page_string(js, text)  the UTF-8 text as a JS string of `js`, made straight from its bytes: an
//                        all-ASCII text (as JSON answers mostly are) is taken in one copy, with no
//                        decoding and no search for its end. Invalid UTF-8, which the engine would
//                        turn into an empty string (the page would read null), has each bad byte
//                        replaced by U+FFFD first; a NUL byte stays in the string.
// valid_page_text(text)  the same replacement on its own (the text itself when it is valid).

#include <string>

#include <jsc/jsc.h>

namespace wisps::shell {

JSCValue* page_string(JSCContext* js, std::string text);
std::string valid_page_text(std::string text);

}  // namespace wisps::shell
