// Text from the run's files made safe for the report's files: valid UTF-8 first (a run name cut
// inside a character by rnftest's 40 columns must not spoil a picture), then escaped for XML (the
// pictures and the page) or quoted for CSV.
#pragma once

#include <string>
#include <string_view>

namespace rpt::markup {

// text with every byte that does not belong to a well-formed UTF-8 character (a cut or overlong
// sequence, a surrogate, a value above U+10FFFF) replaced by U+FFFD.
std::string valid_utf8(std::string_view text);

// The number of characters of valid UTF-8 text (for estimating its width in a picture).
std::size_t characters(std::string_view text);

// valid_utf8(text) with &, <, >, " and ' replaced by their entities and the control characters that
// XML does not allow replaced by blanks: fit for XML text and attribute values alike.
std::string escape(std::string_view text);

// valid_utf8(text) as one CSV field: quoted with "" when it holds a comma, a quote or a line end.
std::string csv_field(std::string_view text);

}  // namespace rpt::markup
