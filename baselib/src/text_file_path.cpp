// Text-file access of the string lists.
#include "text_file_path_impl.h"

#include <baselib/TCString.h>

std::string osPath(const char* path)
{
    TCString utf8;
    utf8.toUtf8(path != nullptr ? path : "");
    return std::string(utf8.c_str(), utf8.length());
}
