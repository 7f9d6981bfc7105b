// Fuzz target: bytes as an ini file read by the private-profile reader, the configuration-file
// class and the device list reader. Every section and key the file names is read with a short and
// a long buffer (the short text is the long one cut), as a structure and as a string list; a value
// written into a copy of the file reads back as written and leaves every other value as it was.
#include <pkiapi/TCIniFile.h>

#include <baselib/TCStringList.h>
#include <platform/profile_ini.h>

#include "devices/device_list_impl.h"

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <testsupport/fuzz_folder.h>

namespace {

using testsupport::fuzz::check;

struct Folder : testsupport::fuzz::ScratchFolder
{
    Folder() : ScratchFolder("fuzz_ini_") {}

    std::string write(const char* name, const uint8_t* data, std::size_t size) const
    {
        const std::string file = path(name);
        std::ofstream f(file, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        return file;
    }
};

Folder& folder()
{
    static Folder f;
    return f;
}

std::string trimmed(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// Section and key names the file itself holds (as C texts), and names every reader asks for.
void namesOf(const uint8_t* data, std::size_t size, std::vector<std::string>& sections,
             std::vector<std::string>& keys)
{
    sections = {"devices", "modules", ""};
    keys = {"count", "symbol", "3", "list"};
    std::string text(reinterpret_cast<const char*>(data), size);
    std::size_t pos = 0;
    while (pos < text.size() && sections.size() < 6 && keys.size() < 10) {
        const auto nl = text.find('\n', pos);
        const std::string line =
            trimmed(text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos));
        pos = nl == std::string::npos ? text.size() : nl + 1;
        if (!line.empty() && line[0] == '[') {
            const auto close = line.find(']');
            if (close != std::string::npos) {
                sections.push_back(trimmed(line.substr(1, close - 1)).c_str());
            }
        } else if (const auto eq = line.find('='); eq != std::string::npos && eq > 0) {
            keys.push_back(trimmed(line.substr(0, eq)).c_str());
        }
    }
}

// A value the reader gives back as it was written: one line, no blanks around it, not quoted.
bool survives(const std::string& v)
{
    if (v.find_first_of("\r\n") != std::string::npos || trimmed(v) != v) {
        return false;
    }
    return !(v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front());
}

// A name a key line can hold.
bool keyFits(const std::string& k)
{
    return !k.empty() && survives(k) && k.find('=') == std::string::npos && k[0] != ';' && k[0] != '[';
}

bool sectionFits(const std::string& s)
{
    return survives(s) && s.find(']') == std::string::npos;
}

std::string read(const std::string& section, const std::string& key, const std::string& path)
{
    char buf[4096];
    kvo::platform::readProfileString(section.c_str(), key.c_str(), "\x01", buf, sizeof buf, path.c_str());
    return buf;
}

void readAll(const std::string& path, const std::vector<std::string>& sections,
             const std::vector<std::string>& keys)
{
    for (const std::string& s : sections) {
        kvo::platform::profileSectionHasKeys(s.c_str(), path.c_str());
        TCIniFile ini(path.c_str(), s.c_str());
        ini.hasKeys();
        for (const std::string& k : keys) {
            char small[8];
            const std::size_t n =
                kvo::platform::readProfileString(s.c_str(), k.c_str(), "", small, sizeof small, path.c_str());
            const std::string whole = read(s, k, path);
            check(n < sizeof small && std::strlen(small) == n);
            check(whole.compare(0, n, small) == 0);
            unsigned char st[16];
            kvo::platform::readProfileStruct(s.c_str(), k.c_str(), st, sizeof st, path.c_str());
            unsigned u = 0;
            ini.readUInt(k.c_str(), &u, 7);
            ini.readStruct(k.c_str(), st, 4);
            char text[260];
            ini.readString(k.c_str(), text, sizeof text, nullptr);
            check(std::strlen(text) < sizeof text);
            TCStringList list;
            ini.readStringList(k.c_str(), list);
        }
    }
}

void devices(const std::string& path)
{
    const std::vector<TKvoStorageDescriptor> found = kvo::pkiapi::readDeviceSections(path.c_str());
    check(found.size() <= 256);
    for (const TKvoStorageDescriptor& d : found) {
        check(d.symbol != 0 && !d.caption.isEmpty() && !d.module.isEmpty());
        check(d.caption.length() < 128 && d.module.length() < 128 && d.password.length() < 34);
    }
}

// The value written into a copy reads back; the other names keep their values.
void writeBack(const uint8_t* data, std::size_t size, const std::string& input,
               const std::vector<std::string>& sections, const std::vector<std::string>& keys)
{
    const std::string section = sections[size % sections.size()];
    const std::string key = keys[(size / 3) % keys.size()];
    // A value of the file itself (a name's when it has none), so that odd bytes are written too.
    std::string value = read(sections.back(), keys.back(), input);
    if (value == "\x01") {
        value = keys.back() + "v";
    }
    if (!sectionFits(section) || !keyFits(key) || !survives(value)) {
        return;
    }
    const std::string path = folder().write("copy.ini", data, size);
    std::vector<std::pair<std::string, std::string>> before;
    for (const std::string& s : sections) {
        for (const std::string& k : keys) {
            if (::strcasecmp(s.c_str(), section.c_str()) != 0 || ::strcasecmp(k.c_str(), key.c_str()) != 0) {
                before.emplace_back(s + "\n" + k, read(s, k, path));
            }
        }
    }
    check(kvo::platform::writeProfileString(section.c_str(), key.c_str(), value.c_str(), path.c_str()));
    check(read(section, key, path) == value);
    std::size_t i = 0;
    for (const std::string& s : sections) {
        for (const std::string& k : keys) {
            if (::strcasecmp(s.c_str(), section.c_str()) != 0 || ::strcasecmp(k.c_str(), key.c_str()) != 0) {
                check(before[i++].second == read(s, k, path));
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 8192) {
        return 0;
    }
    std::vector<std::string> sections;
    std::vector<std::string> keys;
    namesOf(data, size, sections, keys);
    const std::string path = folder().write("input.ini", data, size);
    readAll(path, sections, keys);
    devices(path);
    writeBack(data, size, path, sections, keys);
    return 0;
}
