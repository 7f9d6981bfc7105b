// The abstract configuration file: empty answers, and the string lists kept as a count plus
// numbered keys on top of the other operations.
#include <pkiapi/TCBaseCFGFile.h>

#include <baselib/TCString.h>
#include <baselib/TCStringList.h>

#include <cstdio>
#include <string>

namespace {

// Key of the list's count: the name followed by "_count".
std::string countKey(const char* name)
{
    return std::string(name != nullptr ? name : "") + "_count";
}

// Key of item i: the name, '_' and at least two digits (name_00 ... name_99, name_100).
std::string itemKey(const char* name, unsigned i)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "_%02u", i);
    return std::string(name != nullptr ? name : "") + digits;
}

} // namespace

bool TCBaseCFGFile::writeInt(const char* /*key*/, int /*value*/)
{
    return false;
}

bool TCBaseCFGFile::readUInt(const char* /*key*/, unsigned* /*value*/, unsigned /*def*/)
{
    return false;
}

bool TCBaseCFGFile::readStruct(const char* /*key*/, void* /*buf*/, unsigned /*size*/)
{
    return false;
}

bool TCBaseCFGFile::writeStruct(const char* /*key*/, const void* /*buf*/, unsigned /*size*/)
{
    return false;
}

bool TCBaseCFGFile::readString(const char* /*key*/, char* /*buf*/, unsigned /*size*/, const char* /*def*/)
{
    return false;
}

bool TCBaseCFGFile::writeString(const char* /*key*/, const char* /*text*/)
{
    return false;
}

bool TCBaseCFGFile::readStringList(const char* name, TCStringList& list)
{
    unsigned count = 0;
    if (!readUInt(countKey(name).c_str(), &count, 0)) {
        return false;
    }
    for (unsigned i = 0; i < count; ++i) {
        char item[260] = {};
        if (!readString(itemKey(name, i).c_str(), item, sizeof item, "")) {
            return false;
        }
        list.add(item);
    }
    return true;
}

bool TCBaseCFGFile::writeStringList(const char* name, const TCStringList& list)
{
    const int count = list.count();
    if (!writeInt(countKey(name).c_str(), count)) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        if (!writeString(itemKey(name, static_cast<unsigned>(i)).c_str(), list.at(i)->c_str())) {
            return false;
        }
    }
    return true;
}

bool TCBaseCFGFile::hasKeys()
{
    return false;
}

bool TCBaseCFGFile::isOpen()
{
    return false;
}

void TCBaseCFGFile::close() {}

bool TCBaseCFGFile::setSection(const char* /*name*/)
{
    return true;
}

TCString TCBaseCFGFile::section()
{
    return TCString();
}
