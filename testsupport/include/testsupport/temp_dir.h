// A temporary folder that lives for one test and is removed with everything in it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace testsupport {

class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    /// A path inside the folder.
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    /// How many entries the folder holds now.
    std::size_t entries() const;

private:
    std::filesystem::path path_;
};

/// A symbolic link's place in one temporary folder and a file's in another, for saves through a link.
struct LinkedFile
{
    LinkedFile(const std::string& linkName, const std::string& fileName)
        : link(linkDir.file(linkName)), file(fileDir.file(fileName))
    {
    }

    TempDir linkDir;
    TempDir fileDir;
    std::string link;
    std::string file;
};

} // namespace testsupport
