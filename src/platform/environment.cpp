// Windows keeps the environment as wide text; its narrow copy is in the ANSI
// code page, which cannot hold every file name.
#include "platform/environment.h"

#include <cstdlib>

#ifdef _WIN32
#include "platform/wide_text.h"
#endif

namespace kelvane {

std::optional<std::string> get_environment_value(const char* name) {
#ifdef _WIN32
    const wchar_t* value = ::_wgetenv(widen_utf8(name).c_str());
    if (value == nullptr) return std::nullopt;
    return narrow_to_utf8(value);
#else
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
#endif
}

}  // namespace kelvane
