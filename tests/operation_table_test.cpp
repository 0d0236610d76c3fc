// The one table of operations as its readers see it, and the saved selection's
// one reader and writer.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "api/operation_id.h"
#include "api/operation_table.h"
#include "api/settings_file.h"
#include "test_support.h"

TEST(OperationTable, DialogRowsAreTheFourStockOperationsInOrder) {
    std::vector<int> stock;
    for (int i = 0; i < kOperationCount; ++i) {
        const OperationEntry& entry = OperationTable[i];
        if (entry.use != OperationUse::Dialog)
            continue;
        stock.push_back(entry.operationId);
        EXPECT_EQ(entry.iconId, entry.operationId);
        EXPECT_EQ(entry.stringId, entry.operationId);
    }
    // Comparing the whole list checks the order, the count and the absence of repeats at once.
    EXPECT_EQ(stock, (std::vector<int>{OP_AUTO_DENSITY, OP_CROP, OP_DESKEW, OP_DESCREEN}));
}

TEST(OperationTable, OnlySavedOperationsAreReplayedAndNamesAreUnique) {
    for (int id : {OP_AUTO_DENSITY, OP_CROP, OP_DESKEW, OP_DESCREEN}) {
        const OperationEntry* entry = FindReplayedOperation(id);
        ASSERT_NE(entry, nullptr) << id;
        // The pointers are compared, not the contents: both lookups must lead to the same row of
        // the one table.
        EXPECT_EQ(FindOperationByName(entry->cliName), entry);
    }
    // Unsharp mask has a row for the CLI, but a saved 105 runs nothing.
    EXPECT_EQ(FindReplayedOperation(OP_UNSHARP_MASK), nullptr);
    EXPECT_NE(FindOperationByName("unsharp"), nullptr);
    // A cleared slot in the settings file reads as 0, so 0 must not match a row.
    EXPECT_EQ(FindReplayedOperation(0), nullptr);
    EXPECT_EQ(FindOperationByName("sharpen"), nullptr);

    // The second member of insert's result is false for a name already in the set; a repeated name
    // would leave one of its rows out of reach of a lookup by name.
    std::set<std::string> names;
    for (int i = 0; i < kOperationCount; ++i)
        EXPECT_TRUE(names.insert(OperationTable[i].cliName).second) << OperationTable[i].cliName;
}

TEST(SettingsFile, WrittenSelectionReadsBackAndDamagedCountsAreBounded) {
    SettingsFile file;
    const int ids[] = {OP_DESKEW, OP_CROP};
    WriteSelection(file.path.c_str(), ids, 2);
    EXPECT_EQ(ReadSavedSelection(file.path.c_str()), (std::vector<int>{OP_DESKEW, OP_CROP}));
    // The slots past the count were cleared, not left out.
    EXPECT_EQ(GetPrivateProfileIntA(kSettingsSection, "Operation3", 7, file.path.c_str()), 0u);

    // One more than was written: the third slot is read as it stands, so callers can meet a 0 in
    // the list.
    file.Set("TotalOperations", "3");
    EXPECT_EQ(ReadSavedSelection(file.path.c_str()), (std::vector<int>{OP_DESKEW, OP_CROP, 0}));
    // The count in the file is held to kMaxReadOperations, and a negative one gives an empty list.
    file.Set("TotalOperations", "99999");
    EXPECT_EQ(ReadSavedSelection(file.path.c_str()).size(), size_t{kMaxReadOperations});
    file.Set("TotalOperations", "-2");
    EXPECT_TRUE(ReadSavedSelection(file.path.c_str()).empty());
}
