// The program's arguments as UTF-8 text on every platform. On Windows the
// narrow arguments that main receives are in the ANSI code page, which loses
// folder names outside it, so they are taken again from the wide command
// line; elsewhere they are used as they are.
#pragma once

#include <string>
#include <vector>

namespace kelvane {

struct utf8_arguments {
    std::vector<std::string> texts;
    std::vector<char*> pointers;

    int count() const { return static_cast<int>(texts.size()); }
    // An argv over texts, null-terminated; valid until texts changes.
    char** values() {
        pointers.clear();
        for (std::string& text : texts) pointers.push_back(text.data());
        pointers.push_back(nullptr);
        return pointers.data();
    }
};

// main's own arguments, read again from the wide command line on Windows.
utf8_arguments get_utf8_arguments(int argc, char** argv);

}  // namespace kelvane
