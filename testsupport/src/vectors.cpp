// Reader of the tests' known-answer vector files.
#include "testsupport/vectors.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

namespace testsupport {
namespace {

// Parses text files of name = value lines into cases and converts hex both ways. readVectors
// gathers one case at a time and closes it at a blank line, a [group] header or the end of the
// file, stamping it with the group then in force. Cases look their fields up by name, and byte
// values go through fromHex. Missing fields, non-hex fields and malformed lines are reported as
// non-fatal test failures, so the caller still gets a value back.
std::string trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) {
        return {};
    }
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

const std::string& VectorCase::text(const std::string& name) const
{
    // Static, so the reference returned for a missing field stays valid after the call.
    static const std::string empty;
    const auto it = fields.find(name);
    if (it == fields.end()) {
        ADD_FAILURE() << "vector field missing: " << name;
        return empty;
    }
    return it->second;
}

Bytes VectorCase::bytes(const std::string& name) const
{
    try {
        return fromHex(text(name));
    } catch (const std::invalid_argument&) {
        ADD_FAILURE() << "vector field is not hex: " << name;
        return {};
    }
}

Bytes fromHex(std::string_view hex)
{
    Bytes out;
    int hi = -1;
    for (const char c : hex) {
        if (c == ' ' || c == ':' || c == '\t' || c == '\r' || c == '\n') {
            continue;
        }
        const int d = hexDigit(c);
        if (d < 0) {
            throw std::invalid_argument("bad hex digit");
        }
        // hi holds a pending high digit, or -1 between bytes: for "4F", 4 waits in hi, then 4 << 4
        // | 15 gives 79.
        if (hi < 0) {
            hi = d;
        } else {
            out.push_back(static_cast<std::uint8_t>(hi << 4 | d));
            hi = -1;
        }
    }
    if (hi >= 0) {
        throw std::invalid_argument("odd number of hex digits");
    }
    return out;
}

std::string toHex(const std::uint8_t* p, std::size_t n)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        s.push_back(digits[p[i] >> 4]);
        s.push_back(digits[p[i] & 15]);
    }
    return s;
}

std::vector<VectorCase> readVectors(const std::string& path)
{
    std::vector<VectorCase> cases;
    std::ifstream in(path);
    if (!in) {
        ADD_FAILURE() << "cannot open vector file " << path;
        return cases;
    }
    std::string group;
    VectorCase current;
    auto flush = [&] {
        if (!current.fields.empty()) {
            current.group = group;
            cases.push_back(std::move(current));
        }
        // A moved-from map has unspecified contents, so the next case starts from a fresh one.
        current = VectorCase{};
    };
    std::string line;
    while (std::getline(in, line)) {
        const std::string t = trim(line);
        if (t.empty()) {
            flush();
            continue;
        }
        if (t[0] == '#') {
            continue;
        }
        if (t.front() == '[' && t.back() == ']') {
            // The pending case must be closed before group changes, or it would be stamped with
            // the new group's name.
            flush();
            group = t.substr(1, t.size() - 2);
            continue;
        }
        const auto eq = t.find('=');
        if (eq == std::string::npos) {
            ADD_FAILURE() << "bad vector line in " << path << ": " << t;
            continue;
        }
        // The split is at the first '=', so a value may contain more of them; a name repeated
        // within a case replaces the earlier value.
        current.fields[trim(t.substr(0, eq))] = trim(t.substr(eq + 1));
    }
    flush();
    return cases;
}

std::vector<VectorCase> readVectors(const std::string& path, const std::string& group)
{
    std::vector<VectorCase> all = readVectors(path);
    std::vector<VectorCase> out;
    for (auto& c : all) {
        if (c.group == group) {
            out.push_back(std::move(c));
        }
    }
    return out;
}

} // namespace testsupport
