// Helpers of the swapping tests: a scratch current directory for the
// temporary files, the files found there, a fixture that clears injected
// faults and checks that no temporary file is left, and (native build) a
// memory budget that holds for one scope.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/file_faults.h"
#include "memory/buffer_registry.h"
#ifndef _WIN32
#include "platform/memory_budget.h"
#endif

// A fresh directory that is the current directory for the object's life.
class ScratchDirectory {
public:
    ScratchDirectory() {
        namespace fs = std::filesystem;
        previous_ = fs::current_path();
        fs::path base = fs::temp_directory_path();
        for (unsigned n = 0;; ++n) {
            path_ =
                base / ("lumivo-swap-" + std::to_string(GetTickCount()) + "-" + std::to_string(n));
            if (fs::create_directory(path_))
                break;
        }
        fs::current_path(path_);
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};

// Whether name is one of the temporary swap files' names: "~plb", at least
// four lower-case hexadecimal digits, ".tmp".
inline bool IsTempFileName(const std::string& name) {
    const size_t digits = name.size() >= 8 ? name.size() - 8 : 0;
    if (digits < 4 || name.compare(0, 4, "~plb") != 0 ||
        name.compare(name.size() - 4, 4, ".tmp") != 0)
        return false;
    return name.find_first_not_of("0123456789abcdef", 4) == 4 + digits;
}

// Names of the temporary swap files in the current directory, sorted.
inline std::vector<std::string> TempFileNames() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        std::string name = entry.path().filename().string();
        if (IsTempFileName(name))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The candidate name of this process for a counter value.
inline std::string TempNameOf(unsigned counter) {
    char name[MAX_PATH];
    wsprintfA(name, "~plb%x%04x.tmp", static_cast<unsigned>(GetCurrentProcessId()),
              counter & 0xFFFFu);
    return name;
}

// The counter of the name that MakeTempFileName offers next (in a directory
// where that name is free). Asking uses up one name.
inline unsigned NextTempCounter() {
    char name[MAX_PATH];
    if (!MakeTempFileName(name))
        return 0;
    const std::string text(name);
    return (std::stoul(text.substr(text.size() - 8, 4), nullptr, 16) + 1u) & 0xFFFFu;
}

// Creates a plain file holding text.
inline void WriteTextFile(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
}

inline std::string ReadTextFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every swapping test runs in its own current directory, leaves no temporary
// file behind and no fault injected.
class SwapTest : public ::testing::Test {
protected:
    void TearDown() override {
        InjectedFileFaults() = FileFaults();
        EXPECT_EQ(TempFileNames(), std::vector<std::string>());
        EXPECT_EQ(Registry().pendingBytes, 0u);
    }
    ScratchDirectory scratch_;
};

// A content of n bytes that differs at every position of a small period.
inline std::vector<BYTE> Pattern(DWORD n, unsigned seed = 1) {
    std::vector<BYTE> bytes(n);
    for (DWORD i = 0; i < n; ++i)
        bytes[i] = static_cast<BYTE>((i * 7u + (i >> 8) * 13u + seed * 101u) & 0xFF);
    return bytes;
}

// A buffer holding bytes, in memory (or a file when memory is short).
inline bool FillBuffer(SwapBuffer& buffer, const std::vector<BYTE>& bytes) {
    DWORD n = static_cast<DWORD>(bytes.size());
    return buffer.Allocate(n, 3) && buffer.WriteBytes(0, n, bytes.data());
}

inline std::vector<BYTE> BufferBytes(SwapBuffer& buffer) {
    std::vector<BYTE> bytes(buffer.Size());
    if (buffer.Size() != 0)
        buffer.ReadBytes(0, buffer.Size(), bytes.data());
    return bytes;
}

#ifndef _WIN32
// A memory budget for one scope: available bytes on top of what is held now.
class BudgetScope {
public:
    explicit BudgetScope(unsigned long long available) { Set(available); }
    ~BudgetScope() { SetGlobalMemoryBudget(0); }
    void Set(unsigned long long available) {
        unsigned long long budget = GlobalMemoryInUse() + available;
        // A budget of 0 would mean none at all.
        SetGlobalMemoryBudget(budget != 0 ? budget : 1);
    }
    BudgetScope(const BudgetScope&) = delete;
    BudgetScope& operator=(const BudgetScope&) = delete;
};
#endif
