// Whole-file text save. The path is a code page 1251 text; the file system takes its UTF-8 form.
#include <baselib/text_file.h>

#include <baselib/file_ops.h>

#include <climits>

bool saveStr(const TCString& text, const TCString& path)
{
    if (path.isEmpty() || text.length() > static_cast<unsigned>(INT_MAX)) {
        return false;
    }
    // Replaced whole or not at all: a failure part-way leaves the old file as it was.
    return writeBuff(path.c_str(), text.c_str(), static_cast<int>(text.length())) == 0;
}
