#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "swap_test_support.h"

namespace {

// Plain files at the candidate names from first on, removed again at the end.
class OccupiedNames {
public:
    OccupiedNames(unsigned first, unsigned count) {
        for (unsigned k = 0; k < count; ++k) {
            names.push_back(TempNameOf(first + k));
            WriteTextFile(names.back(), "someone else's " + names.back());
        }
    }
    ~OccupiedNames() {
        for (const std::string& name : names)
            std::filesystem::remove(name);
    }
    // Every occupied file still holds what it was created with.
    void ExpectUntouched() const {
        for (const std::string& name : names)
            EXPECT_EQ(ReadTextFile(name), "someone else's " + name);
    }
    std::vector<std::string> names;
};

std::string takenName;
bool takeWithLink = false;

// Another process takes the name between the existence test and the creation:
// with a file of its own, or with a link to someone else's file.
void TakeNameFirstTime(const char* name) {
    if (!takenName.empty())
        return;
    takenName = name;
    if (takeWithLink)
        std::filesystem::create_symlink("victim.txt", takenName);
    else
        WriteTextFile(takenName, "taken");
}

// Allocates a file while the first free name is taken away; the buffer must
// have moved on to another name.
void AllocateWhileNameIsTaken(SwapBuffer& buffer, bool link) {
    takenName.clear();
    takeWithLink = link;
    InjectedFileFaults().beforeCreateNew = TakeNameFirstTime;
    ASSERT_TRUE(buffer.Allocate(4096, SwapBuffer::allowFile));
    ASSERT_FALSE(takenName.empty());
    EXPECT_NE(buffer.FileName(), takenName);
    EXPECT_EQ(std::filesystem::file_size(buffer.FileName()), 4096u);
}

} // namespace

using TempFile = SwapTest;

TEST_F(TempFile, NamesAdvancePastExistingFiles) {
    // Five taken names from the next counter on: the first free name is the
    // sixth, and the next allocation takes the one after it.
    const unsigned counter = NextTempCounter();
    OccupiedNames taken(counter, 5);
    char name[MAX_PATH];
    ASSERT_TRUE(MakeTempFileName(name));
    EXPECT_EQ(std::string(name), TempNameOf(counter + 5));

    SwapBuffer buffer;
    ASSERT_TRUE(buffer.Allocate(4096, SwapBuffer::allowFile));
    EXPECT_EQ(buffer.State(), SwapBuffer::inFile);
    EXPECT_EQ(buffer.FileName(), TempNameOf(counter + 6));
    EXPECT_EQ(std::filesystem::file_size(buffer.FileName()), 4096u);
    taken.ExpectUntouched();
    buffer.Release();
    EXPECT_EQ(TempFileNames(), taken.names);
}

// A name is the process id, then the counter: processes never meet on a name,
// and one process offers a name again only when its counter has gone round.
TEST_F(TempFile, NamesCarryTheProcessAndDoNotRepeat) {
    char process[16];
    wsprintfA(process, "%x", static_cast<unsigned>(GetCurrentProcessId()));
    std::vector<std::string> seen;
    for (int k = 0; k < 3; ++k) {
        SwapBuffer buffer;
        ASSERT_TRUE(buffer.Allocate(100, SwapBuffer::allowFile));
        const std::string name = buffer.FileName();
        EXPECT_TRUE(IsTempFileName(name)) << name;
        EXPECT_EQ(name.substr(4, name.size() - 12), process);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), name), 0) << name << " again";
        seen.push_back(name);
    }
}

#ifndef _WIN32
// Only when all 65536 names of the process exist does creation fail; a content
// in memory then stays there, readable.
TEST_F(TempFile, EveryNameOfTheProcessTakenFailsTheAllocation) {
    const unsigned counter = NextTempCounter();
    std::vector<std::string> taken;
    for (unsigned k = 0; k < 0x10000; ++k) {
        taken.push_back(TempNameOf(counter + k));
        std::ofstream(taken.back(), std::ios::binary).put('t');
    }
    char name[MAX_PATH];
    EXPECT_FALSE(MakeTempFileName(name));
    {
        SwapBuffer buffer;
        EXPECT_FALSE(buffer.Allocate(4096, SwapBuffer::allowFile));
        EXPECT_EQ(buffer.Size(), 0u);
        EXPECT_EQ(buffer.State(), SwapBuffer::inMemory);
        EXPECT_TRUE(buffer.FileName().empty());
        SwapBuffer held;
        ASSERT_TRUE(FillBuffer(held, Pattern(4096)));
        EXPECT_FALSE(SwapOut(&held));
        EXPECT_EQ(held.State(), SwapBuffer::inMemory);
        EXPECT_EQ(BufferBytes(held), Pattern(4096));
    }
    EXPECT_EQ(TempFileNames().size(), taken.size());
    // One name set free is found, wherever the counter stands.
    std::filesystem::remove(taken[0x8000]);
    {
        SwapBuffer buffer;
        ASSERT_TRUE(buffer.Allocate(4096, SwapBuffer::allowFile));
        EXPECT_EQ(buffer.FileName(), taken[0x8000]);
    }
    EXPECT_TRUE(std::filesystem::exists(taken[1]));
    for (const std::string& name : taken)
        std::filesystem::remove(name);
}
#endif

TEST_F(TempFile, NameTakenAtCreationIsNeitherTruncatedNorUsed) {
    SwapBuffer buffer;
    AllocateWhileNameIsTaken(buffer, false);
    EXPECT_EQ(ReadTextFile(takenName), "taken");
    buffer.Release();
    std::filesystem::remove(takenName);
}

#ifndef _WIN32
TEST_F(TempFile, LinkPlantedAtCreationIsNotFollowed) {
    WriteTextFile("victim.txt", "precious");
    SwapBuffer buffer;
    AllocateWhileNameIsTaken(buffer, true);
    EXPECT_TRUE(std::filesystem::is_symlink(takenName));
    EXPECT_EQ(ReadTextFile("victim.txt"), "precious");
    buffer.Release();
    std::filesystem::remove(takenName);
}

TEST_F(TempFile, FreeSpaceIsHeldAtTheLargest32BitFigure) {
    if (std::filesystem::space(".").available < (5ull << 30))
        GTEST_SKIP() << "the current directory has less than 5 GiB free";
    EXPECT_EQ(QueryFreeSpace(2), 0xFFFFFFFFu);
    BudgetScope budget(6ull << 30);
    MEMORYSTATUS status;
    GlobalMemoryStatus(&status);
    unsigned long long available = status.dwAvailPageFile;
    EXPECT_EQ(QueryFreeSpace(1), available > 0xFFFFFFFFull ? 0xFFFFFFFFu : available);
}

TEST_F(TempFile, AvailableMemoryIsWhatTheBudgetLeaves) {
    BudgetScope budget(1000000);
    EXPECT_EQ(QueryFreeSpace(1), 1000000u);
    EXPECT_EQ(QueryFreeSpace(3), QueryFreeSpace(2) > 1000000u ? QueryFreeSpace(2) : 1000000u);
}
#endif

namespace {

// The bytes a file takes on its disk (less than its length while sparse).
unsigned long long OnDiskBytes(const std::string& name) {
#ifdef _WIN32
    HANDLE file = CreateFileA(name.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    FILE_STANDARD_INFO info = {};
    if (file != INVALID_HANDLE_VALUE) {
        GetFileInformationByHandleEx(file, FileStandardInfo, &info, sizeof info);
        CloseHandle(file);
    }
    return static_cast<unsigned long long>(info.AllocationSize.QuadPart);
#else
    struct stat info;
    return stat(name.c_str(), &info) == 0 ? static_cast<unsigned long long>(info.st_blocks) * 512u
                                          : 0u;
#endif
}

} // namespace

// A temporary file's space is taken when it is sized, so that a full disk
// refuses it then and not at a later write.
TEST_F(TempFile, ASizedFileTakesItsSpaceOnDisk) {
    const DWORD size = 3u << 20;
    SwapBuffer buffer;
    ASSERT_TRUE(buffer.Allocate(size, SwapBuffer::allowFile));
    ASSERT_EQ(TempFileNames().size(), 1u);
    EXPECT_GE(OnDiskBytes(TempFileNames()[0]), size);
}

TEST_F(TempFile, BuffersSwappedOutInTheSameSecondGetDifferentNames) {
    SwapBuffer first;
    SwapBuffer second;
    ASSERT_TRUE(FillBuffer(first, Pattern(3000, 1)));
    ASSERT_TRUE(FillBuffer(second, Pattern(3000, 2)));
    ASSERT_TRUE(SwapOut(&first));
    ASSERT_TRUE(SwapOut(&second));
    EXPECT_NE(first.FileName(), second.FileName());
    EXPECT_EQ(TempFileNames().size(), 2u);
    EXPECT_EQ(BufferBytes(first), Pattern(3000, 1));
    EXPECT_EQ(BufferBytes(second), Pattern(3000, 2));
}
