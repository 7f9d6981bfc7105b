// Fuzz target: text files read from arbitrary bytes, as string lists one line per element and as the
// debug-mask descriptions of an ini file.
#include <baselib/TCString.h>
#include <baselib/TCStringList.h>
#include <baselib/journal.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {

// The readers take file names, so each input is written to one file of this process first.
const std::string& inputFile()
{
    static const std::string name = "/tmp/fuzz_text_files_" + std::to_string(::getpid()) + ".txt";
    return name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16)) {
        return 0;
    }
    const std::string& name = inputFile();
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (f == nullptr) {
        return 0;
    }
    const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
    if (std::fclose(f) != 0 || !written) {
        return 0;
    }

    TCStringList lines;
    const int n = lines.loadFromFile(name.c_str());
    // A NUL inside a long line may cut it in two, so elements need not match the file's line ends;
    // still no element holds a line end, and together they are no longer than the file.
    if (n < 0 || n != lines.count() || static_cast<size_t>(n) > size) {
        std::abort();
    }
    size_t total = 0;
    for (int i = 0; i < n; ++i) {
        const TCString* line = lines.at(i);
        total += line->length();
        if (line->pos("\n") >= 0 || total > size) {
            std::abort();
        }
    }

    // At most one description per bit, each within the reader's 255 characters.
    loadDbgDescriptors(name.c_str());
    const TCStringList* descriptions = getDbgMaskDesctiptors();
    if (descriptions->count() > 32) {
        std::abort();
    }
    for (int i = 0; i < descriptions->count(); ++i) {
        if (descriptions->at(i)->length() > 255) {
            std::abort();
        }
    }
    std::remove(name.c_str());
    return 0;
}
