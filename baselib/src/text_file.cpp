// Whole-file text save. The path is a code page 1251 text; the file system takes its UTF-8 form.
#include <baselib/text_file.h>

#include "files_impl.h"

#include <cstdio>
#include <string>

bool saveStr(const TCString& text, const TCString& path)
{
    const std::string osPath = baselib_files::osName(path.c_str());
    if (osPath.empty()) {
        return false;
    }
    std::FILE* f = std::fopen(osPath.c_str(), "we");
    if (!f) {
        return false;
    }
    const bool written = std::fwrite(text.c_str(), 1, text.length(), f) == text.length();
    const bool closed = std::fclose(f) == 0;
    return written && closed;
}
