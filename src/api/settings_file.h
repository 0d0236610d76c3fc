// The settings file "Lumivo.ini" beside the library: the selection of
// operations that the dialog's OK saved and a silent run replays.
#pragma once

#include <string>
#include <vector>

#include "api/report_progress.h"
#include "platform/win32.h"

extern const char kSettingsSection[];
extern const char kTotalOperationsKey[];
constexpr int kMaxSavedOperations = 4;
// The host's options: section "Options", key "Quiet" (non-zero: no message
// boxes, framework/message_box.h).
extern const char kOptionsSection[];
extern const char kQuietKey[];
// Key "Threads" of "Options": the row-band threads of each call (0 or
// missing: the library's own count, 1 unless the program linking it set one).
extern const char kThreadsKey[];

// The path of the settings file in the directory of the library's module, as
// long as the module's own path is; empty when the module's file name cannot
// be had (or there is no memory for it).
std::string SettingsPath();
// The same beside another module (a host finds the library's settings so).
std::string SettingsPathOf(HMODULE module);

// The "Quiet" option; false when missing or 0.
bool ReadQuiet(const char* path);
// The "Threads" option; 0 when missing, 0 or less.
int ReadThreads(const char* path);

// "TotalOperations" as saved (0 when missing); a damaged file may hold any value.
int ReadSavedCount(const char* path);
// The id in slot index ("Operation" + index); 0 when missing.
int ReadSavedOperation(const char* path, int index);
// The saved selection, as ids in order (empty: none saved). A count beyond
// kMaxReadOperations is read as that many: the most whose progress range
// (kRangePerOperation each) the host's 16-bit range holds.
constexpr int kMaxReadOperations = 0xFFFF / kRangePerOperation;
std::vector<int> ReadSavedSelection(const char* path);

// Writes the selection as the dialog's OK does: the count, all four slots
// cleared, then the ids in order (a host may save more than four, up to
// kMaxReadOperations). Write errors are ignored.
void WriteSelection(const char* path, const int* ids, int count);
