/*
 * Checks when a CPalette deletes the GDI handle it holds, by asking GDI whether real palettes
 * still exist. Attaching another handle deletes the old one, while Detach hands the handle back to
 * the caller, who must then delete it.
 */
#include <gtest/gtest.h>

#include "framework/cgdi_object.h"

namespace {

HPALETTE OneEntryPalette(BYTE red) {
    LOGPALETTE entries{};
    entries.palVersion = 0x300;
    entries.palNumEntries = 1;
    entries.palPalEntry[0].peRed = red;
    return CreatePalette(&entries);
}

// A palette handle that GDI still knows.
bool IsLive(HPALETTE palette) {
    // For a palette GetObjectA writes its entry count, a WORD; it returns 0 for a handle that no
    // longer exists.
    WORD count = 0;
    return GetObjectA(palette, sizeof count, &count) != 0;
}

} // namespace

TEST(CGdiObject, AttachDeletesADifferentHeldHandleAndKeepsTheSameOne) {
    HPALETTE first = OneEntryPalette(1);
    HPALETTE second = OneEntryPalette(2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    {
        CPalette palette;
        EXPECT_TRUE(palette.Attach(first));
        EXPECT_TRUE(palette.Attach(first)); // the handle it holds: kept, not deleted
        EXPECT_TRUE(IsLive(first));
        // A null handle is refused and leaves the held one in place.
        EXPECT_FALSE(palette.Attach(nullptr));
        EXPECT_EQ(palette.Handle(), first);
        EXPECT_TRUE(palette.Attach(second));
        EXPECT_FALSE(IsLive(first));
        EXPECT_EQ(palette.Handle(), second);
        EXPECT_EQ(palette.Detach(), second);
    }
    EXPECT_TRUE(IsLive(second)); // detached, so not deleted with the object
    EXPECT_TRUE(DeleteObject(second));
}
