// The private profile calls as the settings file uses them. The same tests run
// against the system's own calls on Windows and against ours elsewhere.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "api/settings_file.h"
#include "test_support.h"

namespace {

// Binary mode keeps each \r\n as two bytes on Windows, so the comparisons below see exactly what
// is in the file.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(ProfileFile, WritesReplacesAndReadsKeys) {
    SettingsFile file;
    const char* path = file.path.c_str();
    // No key has been written yet, so the call hands back its default, 7.
    EXPECT_EQ(GetPrivateProfileIntA("Selected Functions", "TotalOperations", 7, path), 7u);
    file.Set("TotalOperations", "2");
    file.Set("Operation0", "102");
    EXPECT_EQ(GetPrivateProfileIntA("Selected Functions", "TotalOperations", 0, path), 2u);
    // Section and key names are matched without regard to case.
    EXPECT_EQ(GetPrivateProfileIntA("selected functions", "operation0", 0, path), 102u);
    // The section exists here but the key does not, which also gives the default.
    EXPECT_EQ(GetPrivateProfileIntA("Selected Functions", "Operation1", 5, path), 5u);
    file.Set("Operation0", "103");
    EXPECT_EQ(GetPrivateProfileIntA("Selected Functions", "Operation0", 0, path), 103u);
    WritePrivateProfileStringA("Other", "Key", "1", path);
    // Another section now follows, so the new key has to go in at the end of its own section,
    // ahead of [Other], and not at the end of the file.
    file.Set("Operation1", "104");
    EXPECT_EQ(GetPrivateProfileIntA("Selected Functions", "Operation1", 0, path), 104u);
    EXPECT_EQ(GetPrivateProfileIntA("Other", "Key", 0, path), 1u);
    EXPECT_EQ(Read(file.path), "[Selected Functions]\r\nTotalOperations=2\r\nOperation0=103\r\n"
                               "Operation1=104\r\n[Other]\r\nKey=1\r\n");
}

TEST(SettingsFile, SelectionIsWrittenAsTheDialogsOkWritesIt) {
    SettingsFile file;
    const int ids[] = {102, 103};
    // Two ids fill Operation0 and Operation1, and the two slots left over are written as 0.
    WriteSelection(file.path.c_str(), ids, 2);
    EXPECT_EQ(Read(file.path), "[Selected Functions]\r\nTotalOperations=2\r\nOperation0=102\r\n"
                               "Operation1=103\r\nOperation2=0\r\nOperation3=0\r\n");
    // With a count of 0 the id array may be null. The reads below use 9 as default, so a result of
    // 0 proves that the keys are present and were overwritten.
    WriteSelection(file.path.c_str(), nullptr, 0);
    EXPECT_EQ(GetPrivateProfileIntA("Selected Functions", "TotalOperations", 9, file.path.c_str()),
              0u);
    EXPECT_EQ(GetPrivateProfileIntA("Selected Functions", "Operation0", 9, file.path.c_str()), 0u);
    EXPECT_NE(file.path.find("Lumivo.ini"), std::string::npos);
}
