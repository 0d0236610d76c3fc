/* Drives the sample host once as a user would: starts it on a page, opens the
 * correction dialog and cancels it, corrects the page again with the saved
 * selection (Crop, Deskew, Auto Density), sharpens it, saves it and exits;
 * then reads the saved file. Run beside lumivo.dll and sample_host.exe.
 * Arguments: the page (a BMP), the output file.
 */
#include <windows.h>
#include <stdio.h>
#include <string.h>

enum {
    IDM_SAVE = 101,
    IDM_EXIT = 102,
    IDM_CORRECT = 110,
    IDM_CORRECT_AGAIN = 111,
    IDM_SHARPEN = 112
};

static int passed, failed;

static void Check(int ok, const char* what) {
    if (ok) {
        ++passed;
    } else {
        ++failed;
        printf("FAIL %s\n", what);
    }
}

static HWND WaitForWindow(const char* className, const char* title) {
    int tries;
    for (tries = 0; tries < 400; ++tries) {
        HWND window = FindWindowA(className, title);
        if (window != NULL)
            return window;
        Sleep(50);
    }
    return NULL;
}

/* Sends a menu command and waits until the sample has carried it out. */
static int Command(HWND window, int id) {
    DWORD_PTR result;
    return SendMessageTimeoutA(window, WM_COMMAND, (WPARAM)id, 0, SMTO_NORMAL, 120000, &result) !=
           0;
}

static int ReadHeader(const char* name, BITMAPINFOHEADER* header) {
    FILE* file = fopen(name, "rb");
    BITMAPFILEHEADER fileHeader;
    int ok = file != NULL && fread(&fileHeader, sizeof fileHeader, 1, file) == 1 &&
             fileHeader.bfType == 0x4D42 && fread(header, sizeof *header, 1, file) == 1;
    if (file != NULL)
        fclose(file);
    return ok;
}

int main(int argc, char** argv) {
    char settings[MAX_PATH], commandLine[3 * MAX_PATH];
    char* cut;
    STARTUPINFOA startup;
    PROCESS_INFORMATION process;
    BITMAPINFOHEADER before, after;
    HWND window, dialog;
    if (argc != 3)
        return 2;
    DeleteFileA(argv[2]);
    GetFullPathNameA("lumivo.dll", sizeof settings, settings, NULL);
    cut = strrchr(settings, '\\');
    strcpy(cut + 1, "Lumivo.ini");
    WritePrivateProfileStringA("Selected Functions", "TotalOperations", "3", settings);
    WritePrivateProfileStringA("Selected Functions", "Operation0", "102", settings);
    WritePrivateProfileStringA("Selected Functions", "Operation1", "103", settings);
    WritePrivateProfileStringA("Selected Functions", "Operation2", "101", settings);

    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    snprintf(commandLine, sizeof commandLine, "sample_host.exe \"%s\" \"%s\"", argv[1], argv[2]);
    if (!CreateProcessA(NULL, commandLine, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
        printf("FAIL the sample host does not start (%lu)\n", GetLastError());
        return 1;
    }
    window = WaitForWindow("LumivoSampleHost", NULL);
    Check(window != NULL, "the sample's window shows");
    if (window != NULL) {
        PostMessageA(window, WM_COMMAND, IDM_CORRECT, 0);
        dialog = WaitForWindow("#32770", "Zephine");
        Check(dialog != NULL, "Correct... opens the dialog");
        if (dialog != NULL) {
            /* The dialog is owned by the sample, whose title holds the host's name. */
            Check(GetWindow(dialog, GW_OWNER) == window, "the dialog is owned by the sample");
            PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
            /* Until the call has returned, a command would be a call inside it. */
            for (int tries = 0; tries < 400 && IsWindow(dialog); ++tries)
                Sleep(50);
            Check(!IsWindow(dialog), "Cancel closes the dialog");
        }
        Check(Command(window, IDM_CORRECT_AGAIN), "Correct again");
        Check(Command(window, IDM_SHARPEN), "Sharpen");
        Check(Command(window, IDM_SAVE), "Save");
        PostMessageA(window, WM_COMMAND, IDM_EXIT, 0);
    }
    Check(WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0, "the sample exits");
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    DeleteFileA(settings);

    Check(ReadHeader(argv[1], &before), "the page reads");
    Check(ReadHeader(argv[2], &after), "the saved page reads");
    /* Crop and Deskew gave the page another size; the rest is as the library gives it. */
    Check(after.biBitCount == before.biBitCount, "the bit count stays");
    Check(after.biClrUsed == 256, "256 colours");
    Check(after.biWidth != before.biWidth || after.biHeight != before.biHeight,
          "the correction changed the page's size");
    printf("drive_sample: %d passed, %d failed\n", passed, failed);
    return failed;
}
