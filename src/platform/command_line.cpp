// CommandLineToArgvW splits the wide command line by the same rules as the C
// runtime splits the narrow one (quotes and backslashes), so both views of a
// command line agree on the number and bounds of the arguments.
#include "platform/command_line.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include "platform/wide_text.h"
#endif

namespace kelvane {

utf8_arguments get_utf8_arguments(int argc, char** argv) {
    utf8_arguments arguments;
#ifdef _WIN32
    int wide_count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &wide_count);
    if (wide != nullptr) {
        for (int i = 0; i < wide_count; ++i) arguments.texts.push_back(narrow_to_utf8(wide[i]));
        ::LocalFree(wide);
    } else {
        arguments.texts.assign(argv, argv + argc);
    }
#else
    arguments.texts.assign(argv, argv + argc);
#endif
    return arguments;
}

}  // namespace kelvane
