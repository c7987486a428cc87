// UTF-8 text to the UTF-16 text of the Windows API and back. The program
// keeps every path and argument as UTF-8 in std::string; only the calls into
// the Windows API see wide text.
#pragma once

#ifdef _WIN32

#include <string>
#include <string_view>

namespace kelvane {

// Invalid sequences become U+FFFD, as the Windows conversion functions make them.
std::wstring widen_utf8(std::string_view text);
std::string narrow_to_utf8(std::wstring_view text);

}  // namespace kelvane

#endif
