// The platform layer's message sink: native build only.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <string>

#include "platform/message_sink.h"
#include "platform/win32.h"

namespace {
// A sink is handed nothing but the two texts, so Receive has to leave its result at file level.
std::string received;
void Receive(const char* text, const char* caption) {
    received = std::string(caption) + "|" + text;
}
} // namespace

TEST(MessageSink, TakesMessageBoxesInPlaceOfStandardError) {
    testing::internal::CaptureStderr();
    MessageSink previous = SetMessageSink(Receive);
    EXPECT_EQ(MessageBoxA(nullptr, "Create poDstImg error", "DESKEW", MB_OK), IDOK);
    EXPECT_EQ(received, "DESKEW|Create poDstImg error");
    // Null text and caption must arrive as empty strings, because Receive builds a std::string
    // from each; the bar alone is left.
    EXPECT_EQ(MessageBoxA(nullptr, nullptr, nullptr, MB_OK), IDOK);
    EXPECT_EQ(SetMessageSink(previous), Receive);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(received, "|");

    testing::internal::CaptureStderr();
    received.clear();
    // With the former sink back, the box goes to standard error and Receive is no longer called.
    MessageBoxA(nullptr, "Cannot support this image type", "Lumivo", MB_OK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Lumivo: Cannot support this image type\n");
    EXPECT_EQ(received, "");
}

#endif
