// The dialog tests run in one process with one host window and the library
// loaded once, so every test after the first opens the dialog again.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dialog_host.h"

int main(int argc, char** argv) {
    // The other program that some tests start: this program with a window.
    if (argc == 3 && std::strcmp(argv[1], "--title-window") == 0)
        return RunOtherProgram(argv[2]);
    testing::InitGoogleTest(&argc, argv);
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0') {
        std::fprintf(stderr, "the dialog tests need an X server: start one (Xvfb :NN -screen 0 "
                             "1024x768x24) and set DISPLAY=:NN\n");
        return 1;
    }
    if (!StartHost()) {
        std::fprintf(stderr, "cannot open the host window or load lumivo.dll\n");
        StopHost();
        return 1;
    }
    int result = RUN_ALL_TESTS();
    StopHost();
    return result;
}
