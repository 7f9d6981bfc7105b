// The core's own files: what it reads whole (an XML document and the files it includes, a key file,
// an ASN.1 value, a name, a certificate, a CRL) is read as a regular file only, so a FIFO or a folder
// in its place is refused at once instead of holding the caller.
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <baselib/status_codes.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/keys/TCPrivateKey.h>
#include <pkicore/objects/asn1/TCASN1Integer.h>
#include <pkicore/objects/crl/TKvoCrl.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/objects/x509/TKvo509Name.h>
#include <pkicore/objects/xml/TCXMLParser.h>
#include <testsupport/fork_children.h>
#include <testsupport/temp_dir.h>

namespace fs = std::filesystem;

namespace {

// Runs `child` in a forked process given a few seconds: true when it ended in time and answered
// true. A reader that waits on a FIFO is killed and fails the test instead of hanging it.
bool inChild(const std::function<bool()>& child)
{
    const testsupport::ForkTally tally = testsupport::forkChildren(1, child, std::chrono::seconds(5));
    return tally.hung == 0 && tally.failed == 0;
}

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
