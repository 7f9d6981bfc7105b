// Freed-memory scans for the tests of secrets: while a scan is on, every heap block the process
// frees is searched, just before it goes back to the allocator, for the byte strings a test names,
// so a test can show that no freed block still holds a password or a key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace testsupport {

/// One scan at a time, over the blocks every thread frees (realloc's old blocks included) while the
/// object lives. Under AddressSanitizer the scan runs in its free hook; elsewhere the program's own
/// free and realloc look at the block before the C library's release it.
class FreedMemoryScan
{
public:
    /// The most needles, and the longest, a scan takes.
    static constexpr std::size_t kMaxNeedles = 16;
    static constexpr std::size_t kMaxNeedleLength = 256;

    /// Starts looking for each needle (each 1..kMaxNeedleLength bytes, copied). Fails the current
    /// test when another scan is on or a needle does not fit.
    explicit FreedMemoryScan(const std::vector<std::vector<std::uint8_t>>& needles);
    ~FreedMemoryScan();
    FreedMemoryScan(const FreedMemoryScan&) = delete;
    FreedMemoryScan& operator=(const FreedMemoryScan&) = delete;

    /// Freed blocks so far that held needle i (a block counts once however often it holds it).
    int hits(std::size_t i) const;
    /// Blocks freed so far, whatever they held (a scan that saw none proves nothing).
    long blocksSeen() const;
};

/// A byte string a scan looks for, with the name a failure gives it.
struct ScanNeedle
{
    const char* name;
    std::vector<std::uint8_t> bytes;
};

/// A step run under a scan of its own, with the name a failure is traced under.
struct ScanRow
{
    const char* name;
    std::function<void()> run;
};

/// Runs each row under a scan of its own for the needles. Fails the current test for a row that
/// freed no block (its scan proved nothing) and, naming the needle, for each needle a freed block
/// of the row still held.
void expectNoFreedBlockHolds(const std::vector<ScanNeedle>& needles, const std::vector<ScanRow>& rows);

} // namespace testsupport
