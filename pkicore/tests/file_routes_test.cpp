// The core's own files: what it reads whole (an XML document and the files it includes, a key file,
// an ASN.1 value, a name, a certificate, a CRL) is read as a regular file only, so a FIFO or a folder
// in its place is refused at once instead of holding the caller; and a value or a name written over an
// existing file replaces it whole or not at all.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <baselib/status_codes.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/keys/TCPrivateKey.h>
#include <pkicore/objects/asn1/TCASN1Integer.h>
#include <pkicore/objects/asn1/TCASN1OctetString.h>
#include <pkicore/objects/crl/TKvoCrl.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/objects/x509/TKvo509Name.h>
#include <pkicore/objects/xml/TCXMLParser.h>
#include <testsupport/fork_children.h>
#include <testsupport/temp_dir.h>

#include "object_writers.h"

namespace fs = std::filesystem;

namespace {

// Runs `child` in a forked process given a few seconds: true when it ended in time and answered
// true. A reader that waits on a FIFO is killed and fails the test instead of hanging it.
bool inChild(const std::function<bool()>& child)
{
    const testsupport::ForkTally tally = testsupport::forkChildren(1, child);
    return tally.hung == 0 && tally.failed == 0;
}

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An INTEGER with a PEM file form of its own, as the PKI objects have.
} // namespace

// Every reader of a whole file opened a FIFO in its place and waited there for a writer for good.
TEST(FileRoutes, WholeFileReadersRefuseAllButRegularFilesAtOnce)
{
    struct Reader
    {
        const char* name;
        // In the child: true when the reader refused the file.
        std::function<bool(const std::string& path, const testsupport::TempDir& dir)> refused;
    };
    const Reader readers[] = {
        {"XML document",
         [](const std::string& path, const testsupport::TempDir&) {
             TCXMLNodeParser parser(true);
             return static_cast<KvoStatus>(parser.load(path.c_str())) == KVO_E_READ;
         }},
        {"XML document's include",
         [](const std::string& path, const testsupport::TempDir& dir) {
             const std::string main = dir.file("main.xml");
             std::ofstream(main) << "<root><__include href=\"" << fs::path(path).filename().string()
                                 << "\"/></root>";
             TCXMLNodeParser parser(true);
             return bxl::isFailure(static_cast<KvoStatus>(parser.load(main.c_str())));
         }},
        {"key file",
         [](const std::string& path, const testsupport::TempDir&) {
             TCPrivateKey key;
             return key.loadFromFile(path.c_str()) == KVO_E_FILE_OPEN;
         }},
        {"ASN.1 value",
         [](const std::string& path, const testsupport::TempDir&) {
             TCASN1Integer value(5L);
             return !value.read(TCString(path.c_str())) && value.getLong() == 5;
         }},
        {"name",
         [](const std::string& path, const testsupport::TempDir&) {
             TKvo509Name name;
             return !name.read(TCString(path.c_str()));
         }},
        {"certificate",
         [](const std::string& path, const testsupport::TempDir&) {
             TKvo509 cert;
             return !cert.read(TCString(path.c_str()));
         }},
        {"CRL",
         [](const std::string& path, const testsupport::TempDir&) {
             TKvoCrl crl;
             return !crl.read(TCString(path.c_str()));
         }},
    };
    enum class Stand { Fifo, LinkToFifo, Folder };
    const struct
    {
        const char* name;
        Stand stand;
    } stands[] = {{"FIFO", Stand::Fifo}, {"link to a FIFO", Stand::LinkToFifo}, {"folder", Stand::Folder}};
    for (const Reader& reader : readers) {
        for (const auto& s : stands) {
            SCOPED_TRACE(std::string(reader.name) + ", " + s.name);
            testsupport::TempDir dir;
            const std::string path = dir.file("in.dat");
            switch (s.stand) {
            case Stand::Fifo:
                ASSERT_EQ(0, ::mkfifo(path.c_str(), 0600));
                break;
            case Stand::LinkToFifo:
                ASSERT_EQ(0, ::mkfifo(dir.file("real.fifo").c_str(), 0600));
                fs::create_symlink(dir.file("real.fifo"), path);
                break;
            case Stand::Folder:
                fs::create_directory(path);
                break;
            }
            EXPECT_TRUE(inChild([&] { return reader.refused(path, dir); }));
        }
    }
}

// A value or a name written over an existing file opened the file for writing in place: a write that
// failed part-way (here a file-size limit on a child process; a full disk does the same) left the old
// file emptied, and then deleted. The new content goes beside the file and replaces it only when
// complete: a failed write leaves the old file whole and nothing beside it.
TEST(FileRoutes, FailedWriteLeavesTheOldFileWhole)
{
    constexpr rlim_t kLimit = 16; // bytes: less than any of the new contents, more than the old one
    for (const object_writers::Writer& w : object_writers::valueAndNameWriters()) {
        SCOPED_TRACE(w.name);
        testsupport::TempDir dir;
        const std::string path = dir.file("old.der");
        std::ofstream(path, std::ios::binary) << "old content";
        EXPECT_TRUE(inChild([&] {
            const struct rlimit limit = {kLimit, kLimit};
            // Past the limit the write fails instead of ending the process.
            std::signal(SIGXFSZ, SIG_IGN);
            return ::setrlimit(RLIMIT_FSIZE, &limit) == 0 && !w.write(path);
        })) << "the write must report its failure";
        EXPECT_EQ("old content", slurp(path));
        EXPECT_EQ(1u, dir.entries()) << "nothing is left beside the file";

        // Without the limit the same write replaces the file.
        EXPECT_TRUE(w.write(path));
        EXPECT_NE("old content", slurp(path));
        EXPECT_EQ(1u, dir.entries());
    }
}
