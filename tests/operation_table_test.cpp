// The one table of operations as its readers see it, and the saved selection's
// one reader and writer.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "api/operation_id.h"
#include "api/operation_table.h"
#include "api/run_operations.h"
#include "api/settings_file.h"
#include "framework/module_instance.h"
#include "page_test_images.h"
#include "ui/resource.h"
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

// Every help text is its own: a dialog operation's at id + 100, no other
// operation's among the controls' help texts (205 to 212).
TEST(OperationTable, EachOperationsHelpTextIsItsOwn) {
    std::set<int> controls;
    for (int id = IDS_HELP_ORIGINAL; id <= IDS_HELP_REMOVE; ++id)
        controls.insert(id);
    std::set<int> seen;
    for (int i = 0; i < kOperationCount; ++i) {
        const OperationEntry& entry = OperationTable[i];
        if (entry.use == OperationUse::Dialog) {
            EXPECT_EQ(entry.helpId, entry.operationId + 100) << entry.cliName;
            char text[256] = {0};
            EXPECT_GT(LoadStringA(ModuleInstanceHandle(), static_cast<UINT>(entry.helpId), text,
                                  sizeof text),
                      0)
                << entry.cliName;
        }
        if (entry.helpId == 0)
            continue;
        EXPECT_EQ(controls.count(entry.helpId), 0u) << entry.cliName;
        EXPECT_TRUE(seen.insert(entry.helpId).second) << entry.cliName;
    }
}

TEST(OperationTable, OnlySavedOperationsAreReplayedAndNamesAreUnique) {
    for (int id : {OP_AUTO_DENSITY, OP_CROP, OP_DESKEW, OP_DESCREEN}) {
        const OperationEntry* entry = FindReplayedOperation(id);
        ASSERT_NE(entry, nullptr) << id;
        EXPECT_EQ(FindOperationByName(entry->cliName), entry);
    }
    // Unsharp mask has a row for the CLI, but a saved 105 runs nothing.
    EXPECT_EQ(FindReplayedOperation(OP_UNSHARP_MASK), nullptr);
    EXPECT_NE(FindOperationByName("unsharp"), nullptr);
    EXPECT_EQ(FindReplayedOperation(0), nullptr);
    EXPECT_EQ(FindOperationByName("sharpen"), nullptr);
    // Trim Edges runs in a host's list, never from the saved selection.
    EXPECT_EQ(FindReplayedOperation(OP_TRIM_EDGES), nullptr);
    ASSERT_NE(FindListedOperation(OP_TRIM_EDGES), nullptr);
    EXPECT_EQ(FindListedOperation(OP_TRIM_EDGES), FindOperationByName("trim"));
    EXPECT_EQ(FindListedOperation(OP_UNSHARP_MASK), nullptr);

    std::set<std::string> names;
    for (int i = 0; i < kOperationCount; ++i)
        EXPECT_TRUE(names.insert(OperationTable[i].cliName).second) << OperationTable[i].cliName;
}

// A scan on a dark surround, which Trim Edges cuts to the paper.
TEST(OperationTable, TrimCutsInAHostsListAndASaved106RunsNothing) {
    PageLayout layout = TextScanLayout(300, 360, 0, 1.0, 8, 40, 0.0);
    layout.pageWidth = 240;
    layout.pageHeight = 300;
    const int trim[] = {OP_TRIM_EDGES};
    DibImage* listed = MakePageImage(layout);
    EXPECT_TRUE(RunOperationList(&listed, trim, 1));
    EXPECT_LE(listed->Width(), 240);
    delete listed;

    SettingsFile settings;
    settings.Select({OP_TRIM_EDGES});
    DibImage* replayed = MakePageImage(layout);
    EXPECT_TRUE(RunOperations(&replayed, FALSE, FALSE));
    EXPECT_EQ(replayed->Width(), 300);
    EXPECT_EQ(replayed->Height(), 360);
    delete replayed;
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
