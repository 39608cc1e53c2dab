// Text made safe for the files that other tools read: valid UTF-8 first (a name cut inside a
// character by a fixed-width field must not spoil a picture, a page or a table), then escaped for XML
// (pictures and pages); and file names made safe as the targets of links. A CSV field is quoted by
// records/csv.h.
#pragma once

#include <string>
#include <string_view>

namespace rec::markup {

// text with every byte that does not belong to a well-formed UTF-8 character (a cut or overlong
// sequence, a surrogate, a value above U+10FFFF) replaced by U+FFFD.
std::string valid_utf8(std::string_view text);

// The number of characters of valid UTF-8 text (for estimating its width in a picture).
std::size_t characters(std::string_view text);

// valid_utf8(text) with &, <, >, " and ' replaced by their entities, a line end by "&#10;", the
// other control characters that XML does not allow by blanks, and U+FFFE and U+FFFF (which XML does
// not allow either) by U+FFFD: fit for XML text and attribute values alike.
std::string escape(std::string_view text);
// The same, added to the end of out (a page of thousands of elements builds each in one string).
void escape_to(std::string& out, std::string_view text);

// A relative file name as the target of a link (an href): every byte but the letters and digits of
// ASCII, '-', '.', '_', '~' and the '/' between folders written as %XX, so that a name holding '#',
// '?', '%', blanks or characters beyond ASCII still names its file (byte for byte as the disk holds
// it). The result is ASCII without markup characters: fit for an attribute value as it is.
std::string link(std::string_view path);

}  // namespace rec::markup
