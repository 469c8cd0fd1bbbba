#pragma once

// Text tests that mean the same in every locale: only ASCII letters fold, so
// a file name compares alike whatever setlocale the GUI made.

#include <cstddef>
#include <cstring>
#include <string>

// True when text ends with suffix, ignoring the case of ASCII letters in
// text; suffix is given in lower case (".png").
inline bool endsWithNoCase(const std::string &text, const char *suffix)
{
    const std::size_t n = std::strlen(suffix);
    if (text.size() < n)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        char c = text[text.size() - n + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i])
            return false;
    }
    return true;
}
