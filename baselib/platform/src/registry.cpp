// The per-user registry store. The file is UTF-8 text, one key a section and one value a line:
//   [Software\Velmar\keyshell]
//   "GUIStyle"="Light Ex"
//   "Count"=dword:00000003
//   @=hex:0a0bff
// Quoted texts escape '\', '"' and the bytes with no printable character as \xHH. Every line is read
// on its own: a line that does not parse is dropped, and a value line under a header that does not
// parse goes with it, so a damaged file yields its sound part and the next save writes it clean.
// A key exists when it has a section or a key below it has one: a section's path alone makes the
// keys above it, without a section of their own in memory, so a long path costs its own length
// once. A key this store makes gets a section of its own, as it always has.
// Readers take the file as it is (saves replace it by rename, so it is always whole); writers hold
// an exclusive lock on a file beside it from reading the store to the rename of the new one. A file
// is read once and kept, and read again only when it is another file or has changed. A file past
// the size the reader takes is refused whole, and a save that would make one is refused: nothing
// of a store is dropped unseen, and nothing is saved over a store that could not be read.
#include "platform/registry.h"

#include "platform/file_saves.h"
#include "platform/files.h"

#include <codepages/codepage_tables.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvo::platform {
namespace {

constexpr const char* kStoreName = "kvo.registry";
constexpr const char* kLockSuffix = ".lock";
// The longest store file read or written: a longer file is refused, and so is a save that would
// write one.
constexpr std::size_t kMaxStoreFile = 64u << 20;
// The byte code page 1251 leaves unassigned: it has no character to be written as.
constexpr unsigned char kUnassigned = 0x98;
// How long a writer waits for the others before it gives up.
constexpr int kLockWaitMs = 5000;

struct StoredValue
{
    std::string name;
    RegType type = RegType::None;
    std::string data;
};

struct StoredKey
{
    std::string path;
    std::map<std::string, StoredValue> values; // by folded name
};

// Keys by folded path; "" is the root, always present.
using Store = std::map<std::string, StoredKey>;

std::string fold(std::string_view s)
{
    std::string out(s);
    for (char& c : out) {
        c = static_cast<char>(kvo::text::kCp1251Lower[static_cast<unsigned char>(c)]);
    }
    return out;
}

bool nameByteAllowed(unsigned char b)
{
    return b >= 0x20 && b != 0x7F && b != kUnassigned;
}

bool validValueName(std::string_view name)
{
    return name.size() <= kRegMaxValueName && std::all_of(name.begin(), name.end(), [](char c) {
               return nameByteAllowed(static_cast<unsigned char>(c));
           });
}

// The path in its stored form: the steps between "\" separators, empty steps dropped (a leading or
// trailing "\" among them). False when a step is not a valid key name or the path is too deep.
bool normalizePath(std::string_view path, std::string* out)
{
    std::string result;
    std::size_t depth = 0;
    std::size_t pos = 0;
    while (pos <= path.size()) {
        std::size_t end = path.find('\\', pos);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        const std::string_view step = path.substr(pos, end - pos);
        if (!step.empty()) {
            if (step.size() > kRegMaxKeyName || !validValueName(step) || ++depth > kRegMaxDepth) {
                return false;
            }
            if (!result.empty()) {
                result += '\\';
            }
            result.append(step);
        }
        pos = end + 1;
    }
    *out = std::move(result);
    return true;
}

std::string joinPath(const std::string& parent, const std::string& sub)
{
    if (parent.empty()) {
        return sub;
    }
    if (sub.empty()) {
        return parent;
    }
    return parent + '\\' + sub;
}

// ---- UTF-8 form of the system's bytes ----------------------------------------------------------

void putUtf8(std::string& out, unsigned char b)
{
    if (b < 0x80) {
        out += static_cast<char>(b);
        return;
    }
    const unsigned u = kvo::text::kCp1251High[b - 0x80];
    if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
    } else {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (u & 0x3F));
}

// The code page 1251 byte of a character above 0x7F; 0 when the code page has none.
unsigned char byteOfChar(unsigned u)
{
    static const auto table = [] {
        std::array<std::pair<unsigned, unsigned char>, 128> t{};
        for (unsigned i = 0; i < 128; ++i) {
            t[i] = {kvo::text::kCp1251High[i], static_cast<unsigned char>(0x80 + i)};
        }
        std::sort(t.begin(), t.end());
        return t;
    }();
    const auto it =
        std::lower_bound(table.begin(), table.end(), std::make_pair(u, static_cast<unsigned char>(0)));
    return it != table.end() && it->first == u && u != 0 ? it->second : 0;
}

// Reads one character at *pos of the UTF-8 text into *b; false for malformed UTF-8 or a character
// code page 1251 lacks.
bool takeUtf8(std::string_view s, std::size_t* pos, unsigned char* b)
{
    const auto c0 = static_cast<unsigned char>(s[*pos]);
    if (c0 < 0x80) {
        *b = c0;
        ++*pos;
        return true;
    }
    std::size_t n = 0;
    unsigned u = 0;
    if ((c0 & 0xE0) == 0xC0) {
        n = 1;
        u = c0 & 0x1F;
    } else if ((c0 & 0xF0) == 0xE0) {
        n = 2;
        u = c0 & 0x0F;
    } else {
        return false;
    }
    if (*pos + n >= s.size()) {
        return false;
    }
    for (std::size_t i = 1; i <= n; ++i) {
        const auto c = static_cast<unsigned char>(s[*pos + i]);
        if ((c & 0xC0) != 0x80) {
            return false;
        }
        u = (u << 6) | (c & 0x3F);
    }
    // Over-long forms are refused: each character has one spelling.
    if ((n == 1 && u < 0x80) || (n == 2 && u < 0x800)) {
        return false;
    }
    const unsigned char out = byteOfChar(u);
    if (out == 0) {
        return false;
    }
    *b = out;
    *pos += n + 1;
    return true;
}

bool decodeUtf8(std::string_view s, std::string* out)
{
    std::string result;
    for (std::size_t pos = 0; pos < s.size();) {
        unsigned char b = 0;
        if (!takeUtf8(s, &pos, &b) || b < 0x20 || b == 0x7F) {
            return false;
        }
        result += static_cast<char>(b);
    }
    *out = std::move(result);
    return true;
}

void putQuoted(std::string& out, std::string_view text)
{
    out += '"';
    for (const char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        if (b == '\\' || b == '"') {
            out += '\\';
            out += ch;
        } else if (b < 0x20 || b == 0x7F || b == kUnassigned) {
            char esc[5];
            std::snprintf(esc, sizeof esc, "\\x%02X", b);
            out += esc;
        } else {
            putUtf8(out, b);
        }
    }
    out += '"';
}

int hexValue(char c)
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

// Reads a quoted text starting at *pos (on its opening quote) and moves *pos past the closing one.
bool takeQuoted(std::string_view s, std::size_t* pos, std::string* out)
{
    std::size_t p = *pos;
    if (p >= s.size() || s[p] != '"') {
        return false;
    }
    ++p;
    std::string result;
    while (p < s.size() && s[p] != '"') {
        if (s[p] == '\\') {
            if (p + 1 >= s.size()) {
                return false;
            }
            const char e = s[p + 1];
            if (e == '\\' || e == '"') {
                result += e;
                p += 2;
                continue;
            }
            if (e != 'x' || p + 3 >= s.size() || hexValue(s[p + 2]) < 0 || hexValue(s[p + 3]) < 0) {
                return false;
            }
            result += static_cast<char>(hexValue(s[p + 2]) * 16 + hexValue(s[p + 3]));
            p += 4;
            continue;
        }
        unsigned char b = 0;
        if (!takeUtf8(s, &p, &b) || b < 0x20 || b == 0x7F) {
            return false;
        }
        result += static_cast<char>(b);
        if (result.size() > kRegMaxValueSize) {
            return false;
        }
    }
    if (p >= s.size()) {
        return false;
    }
    *pos = p + 1;
    *out = std::move(result);
    return true;
}

// ---- the store in memory ------------------------------------------------------------------------

// The key of the path, made with every missing key above it (spelled as in this path).
StoredKey& ensureKey(Store& store, const std::string& path, bool* created = nullptr)
{
    if (created != nullptr) {
        *created = false;
    }
    std::size_t pos = 0;
    while (true) {
        const std::size_t end = path.find('\\', pos);
        const std::string prefix = path.substr(0, end);
        auto [it, inserted] = store.try_emplace(fold(prefix));
        if (inserted) {
            it->second.path = prefix;
            if (created != nullptr) {
                *created = true;
            }
        }
        if (end == std::string::npos) {
            return it->second;
        }
        pos = end + 1;
    }
}

// The entry of the key, or of the first key below it, under the folded path; end() when the key
// does not exist. The root always exists.
Store::const_iterator findKey(const Store& store, const std::string& folded)
{
    const auto it = store.find(folded);
    if (it != store.end() || folded.empty()) {
        return it;
    }
    const auto below = store.lower_bound(folded + '\\');
    if (below != store.end() && below->first.size() > folded.size() &&
        below->first.compare(0, folded.size(), folded) == 0 && below->first[folded.size()] == '\\') {
        return below;
    }
    return store.end();
}

bool keyExists(const Store& store, const std::string& folded)
{
    return folded.empty() || findKey(store, folded) != store.end();
}

// The spelling of an existing key's path: its own, or the first part of the path below it.
std::string spellingOf(const Store& store, const std::string& folded)
{
    const auto it = findKey(store, folded);
    if (it == store.end()) {
        return std::string();
    }
    return it->second.path.substr(0, folded.size());
}

Store emptyStore()
{
    Store store;
    store[""];
    return store;
}

// A value line after its header: name, '=', and the typed data. False when it does not parse.
bool parseValueLine(std::string_view line, StoredValue* out)
{
    std::size_t pos = 0;
    std::string name;
    if (!line.empty() && line[0] == '@') {
        pos = 1;
    } else if (!takeQuoted(line, &pos, &name) || !validValueName(name)) {
        return false;
    }
    if (pos >= line.size() || line[pos] != '=') {
        return false;
    }
    ++pos;
    const std::string_view rest = line.substr(pos);
    StoredValue v;
    v.name = std::move(name);
    if (!rest.empty() && rest[0] == '"') {
        std::size_t q = 0;
        if (!takeQuoted(rest, &q, &v.data) || q != rest.size()) {
            return false;
        }
        v.type = RegType::String;
    } else if (rest.substr(0, 6) == "dword:") {
        const std::string_view digits = rest.substr(6);
        if (digits.size() != 8) {
            return false;
        }
        std::uint32_t value = 0;
        for (const char c : digits) {
            const int d = hexValue(c);
            if (d < 0) {
                return false;
            }
            value = (value << 4) | static_cast<std::uint32_t>(d);
        }
        v.type = RegType::Dword;
        for (int i = 0; i < 4; ++i) {
            v.data += static_cast<char>((value >> (8 * i)) & 0xFF);
        }
    } else if (rest.substr(0, 4) == "hex:") {
        const std::string_view digits = rest.substr(4);
        if (digits.size() % 2 != 0 || digits.size() / 2 > kRegMaxValueSize) {
            return false;
        }
        for (std::size_t i = 0; i < digits.size(); i += 2) {
            const int hi = hexValue(digits[i]);
            const int lo = hexValue(digits[i + 1]);
            if (hi < 0 || lo < 0) {
                return false;
            }
            v.data += static_cast<char>(hi * 16 + lo);
        }
        v.type = RegType::Binary;
    } else {
        return false;
    }
    *out = std::move(v);
    return true;
}

Store parseStore(std::string_view text)
{
    Store store = emptyStore();
    StoredKey* current = nullptr;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
            line.remove_suffix(1);
        }
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            line.remove_prefix(1);
        }
        if (line.empty() || line[0] == ';') {
            continue;
        }
        if (line[0] == '[') {
            current = nullptr;
            std::string raw;
            std::string path;
            if (line.back() == ']' && line.size() >= 2 && decodeUtf8(line.substr(1, line.size() - 2), &raw) &&
                normalizePath(raw, &path)) {
                // The keys above exist through this one; they get no entry of their own here.
                auto [it, inserted] = store.try_emplace(fold(path));
                if (inserted) {
                    it->second.path = std::move(path);
                }
                current = &it->second;
            }
            continue;
        }
        StoredValue v;
        if (current != nullptr && parseValueLine(line, &v)) {
            current->values[fold(v.name)] = std::move(v);
        }
    }
    return store;
}

// The store in its file form; false, with nothing more added, once the text passes `limit` bytes.
bool formatStore(const Store& store, std::size_t limit, std::string& out)
{
    out = "; Registry of the key-container system: one key a section, one value a line.\n";
    for (const auto& [folded, key] : store) {
        if (folded.empty() && key.values.empty()) {
            continue;
        }
        if (out.size() > limit) {
            return false;
        }
        out += "\n[";
        for (const char c : key.path) {
            putUtf8(out, static_cast<unsigned char>(c));
        }
        out += "]\n";
        for (const auto& [fname, v] : key.values) {
            if (v.name.empty()) {
                out += '@';
            } else {
                putQuoted(out, v.name);
            }
            out += '=';
            if (v.type == RegType::String) {
                putQuoted(out, v.data);
            } else if (v.type == RegType::Dword) {
                std::uint32_t value = 0;
                for (int i = 3; i >= 0; --i) {
                    value = (value << 8) | static_cast<unsigned char>(v.data[static_cast<std::size_t>(i)]);
                }
                char digits[16];
                std::snprintf(digits, sizeof digits, "dword:%08x", value);
                out += digits;
            } else {
                static const char kHex[] = "0123456789abcdef";
                out += "hex:";
                for (const char c : v.data) {
                    out += kHex[static_cast<unsigned char>(c) >> 4];
                    out += kHex[static_cast<unsigned char>(c) & 0x0F];
                }
            }
            out += '\n';
        }
    }
    return out.size() <= limit;
}

// ---- the file -----------------------------------------------------------------------------------

std::string configDir()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        return xdg;
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        const passwd* pw = ::getpwuid(::getuid());
        home = pw != nullptr ? pw->pw_dir : nullptr;
    }
    return home != nullptr ? std::string(home) + "/.config" : std::string();
}

int makeDirs(const std::string& path)
{
    for (std::size_t pos = 1;; ++pos) {
        pos = path.find('/', pos);
        const std::string part = path.substr(0, pos);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            return errno;
        }
        if (pos == std::string::npos) {
            return 0;
        }
    }
}

using StorePtr = std::shared_ptr<const Store>;

// The store last read or saved by this process, with the stamp of its file.
struct StoreCache
{
    std::mutex lock;
    std::string file;
    FileStamp stamp;
    bool missing = false; // the file did not exist
    StorePtr store;
};

StoreCache& cache()
{
    static auto* c = new StoreCache;
    return *c;
}

void remember(const std::string& file, const FileStamp& stamp, bool missing, StorePtr store)
{
    StoreCache& c = cache();
    const std::lock_guard<std::mutex> guard(c.lock);
    c.file = file;
    c.stamp = stamp;
    c.missing = missing;
    c.store = std::move(store);
}

// The store in the file: the one kept when the file is unchanged since it was read, else the file
// read anew. A missing file is an empty store. 0, or the error that refuses the whole file: EFBIG
// for a file longer than the reader takes, EISDIR or ENOTSUP for a folder or anything else that is
// not a regular file, or the error of reading it.
int loadStore(const std::string& file, StorePtr* out)
{
    FileStamp now;
    const int statErr = fileStampOf(file.c_str(), &now);
    if (statErr != 0 && statErr != ENOENT) {
        return statErr;
    }
    {
        StoreCache& c = cache();
        const std::lock_guard<std::mutex> guard(c.lock);
        if (c.store != nullptr && c.file == file &&
            (statErr == ENOENT ? c.missing : (!c.missing && c.stamp == now))) {
            *out = c.store;
            return 0;
        }
    }
    std::string text;
    FileStamp stamp;
    const int err = readRegularFile(file.c_str(), kMaxStoreFile, &text, &stamp);
    if (err == ENOENT) {
        auto empty = std::make_shared<const Store>(emptyStore());
        remember(file, FileStamp{}, true, empty);
        *out = std::move(empty);
        return 0;
    }
    if (err != 0) {
        return err;
    }
    auto store = std::make_shared<const Store>(parseStore(text));
    remember(file, stamp, false, store);
    *out = std::move(store);
    return 0;
}

int writeStore(const std::string& file, const Store& store)
{
    std::string text;
    if (!formatStore(store, kMaxStoreFile, text)) {
        return EFBIG; // the reader would refuse the file: the store stays as it is
    }
    // Through a link (a user who keeps his settings elsewhere) the file it leads to is replaced.
    AtomicSave save;
    int err = save.begin(file.c_str(), true);
    if (err == 0) {
        err = save.write(text.data(), text.size());
    }
    if (err == 0) {
        err = save.commit();
    }
    if (err != 0) {
        return err;
    }
    // The saved store is what the file now holds (the rename changed its stamp; writers still hold
    // the lock, so no other save came between).
    FileStamp stamp;
    if (fileStampOf(file.c_str(), &stamp) == 0) {
        remember(file, stamp, false, std::make_shared<const Store>(store));
    }
    return 0;
}

// Runs change on a copy of the store under the writers' lock and saves the copy when change
// answers 0 and *dirty. The answer is change's, or the error of locking, reading or saving. Copies
// of the store that saves killed part way left beside it go while the lock is held.
template <typename Change> int mutateStore(Change change)
{
    const std::string dir = configDir();
    if (dir.empty()) {
        return ENOENT;
    }
    if (const int err = makeDirs(dir); err != 0) {
        return err;
    }
    const std::string file = dir + '/' + kStoreName;
    const std::string lockName = file + kLockSuffix;
    const int lockFd = ::open(lockName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lockFd < 0) {
        return errno;
    }
    int err = fileLockInTurn(lockFd, kLockWaitMs);
    if (err == EWOULDBLOCK) {
        err = EBUSY;
    }
    if (err == 0) {
        try {
            removeTempsBeside(file.c_str());
            StorePtr current;
            err = loadStore(file, &current);
            if (err == 0) {
                Store store = *current;
                bool dirty = false;
                err = change(store, &dirty);
                if (err == 0 && dirty) {
                    err = writeStore(file, store);
                }
            }
        } catch (...) {
            err = ENOMEM;
        }
        ::flock(lockFd, LOCK_UN);
    }
    ::close(lockFd);
    return err;
}

// The current store for a reader; 0 or the error that refuses the file (as loadStore).
int currentStore(StorePtr* out)
{
    const std::string dir = configDir();
    if (dir.empty()) {
        *out = std::make_shared<const Store>(emptyStore());
        return 0;
    }
    return loadStore(dir + '/' + kStoreName, out);
}

// ---- handles ------------------------------------------------------------------------------------

struct OpenKey
{
    std::string path;
    bool writable = false;
};

struct HandleTable
{
    std::mutex lock;
    std::unordered_map<RegKey, OpenKey> open;
    RegKey counter = 0;
};

HandleTable& handles()
{
    static auto* table = new HandleTable;
    return *table;
}

// The path and access of a handle: the current user's root, or an open key.
int keyOf(RegKey key, OpenKey* out)
{
    if (key == kRegCurrentUser) {
        *out = OpenKey{std::string(), true};
        return 0;
    }
    if (key >= kRegClassesRoot && key <= kRegDynData) {
        return EACCES;
    }
    HandleTable& t = handles();
    const std::lock_guard<std::mutex> guard(t.lock);
    const auto it = t.open.find(key);
    if (it == t.open.end()) {
        return EBADF;
    }
    *out = it->second;
    return 0;
}

int resolve(RegKey parent, const char* subKey, OpenKey* out)
{
    OpenKey base;
    if (const int err = keyOf(parent, &base); err != 0) {
        return err;
    }
    std::string sub;
    if (subKey != nullptr && !normalizePath(subKey, &sub)) {
        return EINVAL;
    }
    out->path = joinPath(base.path, sub);
    out->writable = base.writable;
    return normalizePath(out->path, &out->path) ? 0 : EINVAL;
}

int addHandle(std::string path, bool writable, RegKey* out)
{
    HandleTable& t = handles();
    const std::lock_guard<std::mutex> guard(t.lock);
    if (t.counter >= kRegClassesRoot - 1) {
        return EMFILE;
    }
    *out = ++t.counter;
    t.open.emplace(*out, OpenKey{std::move(path), writable});
    return 0;
}

bool validValueArgs(const char* name)
{
    return name == nullptr || validValueName(name);
}

} // namespace

std::string regStorePath()
{
    const std::string dir = configDir();
    return dir.empty() ? std::string() : dir + '/' + kStoreName;
}

int regOpenKey(RegKey parent, const char* subKey, bool writable, RegKey* out) noexcept
{
    try {
        if (out == nullptr) {
            return EINVAL;
        }
        OpenKey k;
        if (const int err = resolve(parent, subKey, &k); err != 0) {
            return err;
        }
        StorePtr store;
        if (const int err = currentStore(&store); err != 0) {
            return err;
        }
        const std::string folded = fold(k.path);
        if (!keyExists(*store, folded)) {
            return ENOENT;
        }
        return addHandle(folded.empty() ? std::string() : spellingOf(*store, folded), writable, out);
    } catch (...) {
        return ENOMEM;
    }
}

int regCreateKey(RegKey parent, const char* subKey, bool writable, RegKey* out, bool* created) noexcept
{
    try {
        if (out == nullptr) {
            return EINVAL;
        }
        OpenKey k;
        if (const int err = resolve(parent, subKey, &k); err != 0) {
            return err;
        }
        bool made = false;
        std::string spelled;
        const int err = mutateStore([&](Store& store, bool* dirty) {
            const std::string folded = fold(k.path);
            if (keyExists(store, folded)) {
                spelled = folded.empty() ? std::string() : spellingOf(store, folded);
                return 0;
            }
            if (!k.writable) {
                return EACCES;
            }
            spelled = ensureKey(store, k.path, &made).path;
            *dirty = made;
            return 0;
        });
        if (err != 0) {
            return err;
        }
        if (created != nullptr) {
            *created = made;
        }
        return addHandle(spelled, writable, out);
    } catch (...) {
        return ENOMEM;
    }
}

int regCloseKey(RegKey key) noexcept
{
    if (key >= kRegClassesRoot && key <= kRegDynData) {
        return 0;
    }
    HandleTable& t = handles();
    const std::lock_guard<std::mutex> guard(t.lock);
    return t.open.erase(key) != 0 ? 0 : EBADF;
}

bool regKeyExists(RegKey parent, const char* subKey) noexcept
{
    try {
        OpenKey k;
        if (resolve(parent, subKey, &k) != 0) {
            return false;
        }
        StorePtr store;
        return currentStore(&store) == 0 && keyExists(*store, fold(k.path));
    } catch (...) {
        return false;
    }
}

int regQueryValue(RegKey key, const char* name, RegValue* out) noexcept
{
    try {
        OpenKey k;
        if (const int err = keyOf(key, &k); err != 0) {
            return err;
        }
        if (out == nullptr || !validValueArgs(name)) {
            return EINVAL;
        }
        StorePtr store;
        if (const int err = currentStore(&store); err != 0) {
            return err;
        }
        const auto it = store->find(fold(k.path));
        if (it == store->end()) {
            return ENOENT;
        }
        const auto v = it->second.values.find(fold(name != nullptr ? name : ""));
        if (v == it->second.values.end()) {
            return ENOENT;
        }
        out->type = v->second.type;
        out->data = v->second.data;
        return 0;
    } catch (...) {
        return ENOMEM;
    }
}

int regSetValue(RegKey key, const char* name, RegType type, const void* data, std::size_t size) noexcept
{
    try {
        OpenKey k;
        if (const int err = keyOf(key, &k); err != 0) {
            return err;
        }
        if (!k.writable) {
            return EACCES;
        }
        const bool typeOk =
            type == RegType::String || type == RegType::Binary || (type == RegType::Dword && size == 4);
        if (!validValueArgs(name) || !typeOk || size > kRegMaxValueSize || (data == nullptr && size != 0)) {
            return EINVAL;
        }
        StoredValue v;
        v.name = name != nullptr ? name : "";
        v.type = type;
        if (size != 0) {
            v.data.assign(static_cast<const char*>(data), size);
        }
        return mutateStore([&](Store& store, bool* dirty) {
            const std::string path = fold(k.path);
            auto it = store.find(path);
            if (it == store.end()) {
                // A key that exists only through the keys below it gets its own entry now.
                if (!keyExists(store, path)) {
                    return ENOENT;
                }
                std::string spelled = spellingOf(store, path);
                it = store.try_emplace(path).first;
                it->second.path = std::move(spelled);
            }
            const std::string folded = fold(v.name);
            const auto old = it->second.values.find(folded);
            if (old != it->second.values.end()) {
                v.name = old->second.name;
            }
            it->second.values[folded] = std::move(v);
            *dirty = true;
            return 0;
        });
    } catch (...) {
        return ENOMEM;
    }
}

int regDeleteValue(RegKey key, const char* name) noexcept
{
    try {
        OpenKey k;
        if (const int err = keyOf(key, &k); err != 0) {
            return err;
        }
        if (!k.writable) {
            return EACCES;
        }
        if (!validValueArgs(name)) {
            return EINVAL;
        }
        return mutateStore([&](Store& store, bool* dirty) {
            const auto it = store.find(fold(k.path));
            if (it == store.end() || it->second.values.erase(fold(name != nullptr ? name : "")) == 0) {
                return ENOENT;
            }
            *dirty = true;
            return 0;
        });
    } catch (...) {
        return ENOMEM;
    }
}

int regDeleteKey(RegKey parent, const char* subKey) noexcept
{
    try {
        OpenKey k;
        if (const int err = resolve(parent, subKey, &k); err != 0) {
            return err;
        }
        if (!k.writable) {
            return EACCES;
        }
        if (k.path.empty()) {
            return EINVAL;
        }
        return mutateStore([&](Store& store, bool* dirty) {
            const std::string folded = fold(k.path);
            if (!keyExists(store, folded)) {
                return ENOENT;
            }
            store.erase(folded);
            const std::string below = folded + '\\';
            for (auto it = store.lower_bound(below); it != store.end() && it->first.starts_with(below);) {
                it = store.erase(it);
            }
            *dirty = true;
            return 0;
        });
    } catch (...) {
        return ENOMEM;
    }
}

int regEnumKeys(RegKey key, std::vector<std::string>* names) noexcept
{
    try {
        OpenKey k;
        if (const int err = keyOf(key, &k); err != 0) {
            return err;
        }
        if (names == nullptr) {
            return EINVAL;
        }
        StorePtr store;
        if (const int err = currentStore(&store); err != 0) {
            return err;
        }
        const std::string folded = fold(k.path);
        if (!keyExists(*store, folded)) {
            return ENOENT;
        }
        const std::string below = folded.empty() ? std::string() : folded + '\\';
        // A direct sub-key shows through its own entry or through the first key found below it.
        std::unordered_set<std::string_view> seen;
        std::vector<std::string> found;
        for (auto it = store->lower_bound(below); it != store->end() && it->first.starts_with(below); ++it) {
            std::string_view rest = std::string_view(it->first).substr(below.size());
            rest = rest.substr(0, rest.find('\\'));
            if (!rest.empty() && seen.insert(rest).second) {
                found.push_back(it->second.path.substr(below.size(), rest.size()));
            }
        }
        *names = std::move(found);
        return 0;
    } catch (...) {
        return ENOMEM;
    }
}

int regEnumValues(RegKey key, std::vector<std::string>* names) noexcept
{
    try {
        OpenKey k;
        if (const int err = keyOf(key, &k); err != 0) {
            return err;
        }
        if (names == nullptr) {
            return EINVAL;
        }
        StorePtr store;
        if (const int err = currentStore(&store); err != 0) {
            return err;
        }
        const std::string folded = fold(k.path);
        if (!keyExists(*store, folded)) {
            return ENOENT;
        }
        names->clear();
        const auto it = store->find(folded);
        if (it == store->end()) {
            return 0; // a key made only by the keys below it holds no values
        }
        for (const auto& [folded, v] : it->second.values) {
            names->push_back(v.name);
        }
        return 0;
    } catch (...) {
        return ENOMEM;
    }
}

} // namespace kvo::platform
