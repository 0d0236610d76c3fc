// lumivo: a command-line host of the library. It reads and writes BMP files,
// calls the library's entry points and shows their progress.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "api/operation_table.h"
#include "api/settings_file.h"
#include "api/working_copy.h"
#include "bmp_file.h"
#include "image/dib_image.h"
#include "lumivo.h"
#include "memory/storage_failure.h"
#include "module_settings.h"
#include "ops/deskew/content_skew.h"
#include "ops/deskew/deskew_image.h"
#include "ops/deskew/skew_measure.h"
#include "progress_bar.h"
#ifndef _WIN32
#include "platform/memory_budget.h"
#endif

namespace {

const int kExitOk = 0;
const int kExitNoImage = 1;
const int kExitUsage = 2;
const int kExitStorage = 3;

const char kUsage[] =
    "usage: lumivo COMMAND ...\n"
    "  info IN.bmp                 size, bit count, type and resolution of a page\n"
    "  select [OP[,OP...]]         save the operations a silent correction replays\n"
    "                              (autodensity, crop, deskew, descreen; at most four,\n"
    "                              no repeats); alone, print the saved selection\n"
    "  correct IN.bmp OUT.bmp      replay the saved selection on a page\n"
    "  sharpen IN.bmp OUT.bmp      unsharp mask, auto density and descreen\n"
    "  apply OP IN.bmp OUT.bmp     one operation: autodensity, crop, deskew,\n"
    "                              rotate=DEG, descreen, unsharp=AMOUNT, trim (cut to\n"
    "                              the paper: no surround, no corner fill; with\n"
    "                              --margin N only N pixels of paper around the ink)\n"
    "  skew IN.bmp                 print the skew angle its borders show, in degrees\n"
    "  skew --method M IN.bmp      print the angle, its confidence (0 to 1) and the\n"
    "                              method taken: border (1 when the border is real\n"
    "                              evidence), content (text lines and rules) or auto\n"
    "                              (what deskew turns by: border, else content, else none)\n"
    "  dialog IN.bmp OUT.bmp       open the correction dialog on a page (Windows build);\n"
    "                              OK writes the corrected page and saves the selection\n"
    "  --help                      this text\n"
    "options, before the command:\n"
    "  --temp-dir DIR              make the temporary files of large pages in DIR\n"
    "                              (default: $TMPDIR when it is a directory, else\n"
    "                              the current directory)\n"
    "  --memory-limit SIZE         (Linux build) hold all global memory of the process,\n"
    "                              the page read included, to SIZE bytes (suffix K, M\n"
    "                              or G); beyond it images go to temporary files\n"
    "exit codes: 0 an image was written (or the command did its work), 1 no image\n"
    "  (refused type, no saved selection, the operation did not apply, cancelled),\n"
    "  2 unreadable input or bad usage, 3 no image because memory or the temporary\n"
    "  files failed (the reason is printed)\n";

int Fail(int code, const std::string& message) {
    std::fprintf(stderr, "lumivo: %s\n", message.c_str());
    return code;
}

// The library makes its temporary files in the current directory. While it
// works for a command, that is the directory chosen for them (--temp-dir,
// else TMPDIR); the command's own files are read before and written after.
std::filesystem::path tempDirectory;

class InTempDirectory {
public:
    InTempDirectory() {
        if (tempDirectory.empty())
            return;
        std::error_code error;
        previous_ = std::filesystem::current_path(error);
        std::filesystem::current_path(tempDirectory, error);
    }
    ~InTempDirectory() {
        std::error_code error;
        if (!previous_.empty())
            std::filesystem::current_path(previous_, error);
    }
    InTempDirectory(const InTempDirectory&) = delete;
    InTempDirectory& operator=(const InTempDirectory&) = delete;

private:
    std::filesystem::path previous_;
};

bool IsDirectory(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_directory(path, error);
}

// The library's storage failures, as its entry points leave them for
// GetLastError and its code records them.
const char* StorageFailureText(DWORD code) {
    switch (code) {
    case ERROR_NOT_ENOUGH_MEMORY:
        return "not enough memory";
    case ERROR_DISK_FULL:
        return "no space left for the temporary files";
    case ERROR_WRITE_FAULT:
        return "a temporary file could not be created or written";
    case ERROR_READ_FAULT:
        return "a temporary file could not be read";
    default:
        return "the storage failed";
    }
}

int FailStorage(DWORD code) {
    return Fail(kExitStorage, std::string("no image: ") + StorageFailureText(code));
}

// No image from the library's code run here: a storage failure when one was
// recorded, otherwise the message.
int FailNoImage(const std::string& message) {
    if (DWORD failure = StorageFailure())
        return FailStorage(failure);
    return Fail(kExitNoImage, message);
}

// The name of a saved id; null for an id that nothing replays.
const char* NameOfId(int id) {
    const OperationEntry* entry = FindReplayedOperation(id);
    return entry != nullptr ? entry->cliName : nullptr;
}

// The id of an operation that can be saved in the selection; 0 for any other name.
int SelectableId(const std::string& name) {
    const OperationEntry* entry = FindOperationByName(name.c_str());
    return entry != nullptr && entry->use != OperationUse::CommandLine ? entry->operationId : 0;
}

const char* TypeName(ImageType type) {
    static const char* const kNames[] = {"IT_MONO",   "IT_RGB24",   "IT_COLOR16", "IT_COLOR256",
                                         "IT_GRAY16", "IT_GRAY256", "IT_RGB15",   "IT_RGB16",
                                         "IT_RGB32",  "IT_UNKNOWN"};
    return (type >= 0 && type <= 9) ? kNames[type] : "IT_UNKNOWN";
}

// A page loaded the way the library loads the host's block.
struct LoadedPage {
    HGLOBAL block = nullptr;
    DibImage* image = nullptr;

    ~LoadedPage() {
        if (image != nullptr) {
            image->DetachDib();
            delete image;
        }
        if (block != nullptr)
            GlobalFree(block);
    }
};

int LoadPage(const std::string& path, LoadedPage& page) {
    std::string error;
    page.block = ReadBmpFile(path, error);
    if (page.block == nullptr)
        return Fail(kExitUsage, error);
    page.image = new DibImage;
    if (!page.image->LoadDib(page.block)) {
        delete page.image;
        page.image = nullptr;
        if (DWORD failure = StorageFailure())
            return FailStorage(failure);
        return Fail(kExitUsage, path + ": the library cannot read this bitmap");
    }
    return kExitOk;
}

bool Supported(const DibImage* image) {
    return image->Type() == IT_RGB24 || image->Type() == IT_GRAY256;
}

int CommandInfo(const std::vector<std::string>& args) {
    if (args.size() != 1)
        return Fail(kExitUsage, "usage: lumivo info IN.bmp");
    LoadedPage page;
    if (int code = LoadPage(args[0], page))
        return code;
    const BITMAPINFOHEADER* h = page.image->Header();
    std::printf("size: %ld x %ld\n", static_cast<long>(h->biWidth), static_cast<long>(h->biHeight));
    std::printf("bits: %u\n", static_cast<unsigned>(h->biBitCount));
    std::printf("type: %s\n", TypeName(page.image->Type()));
    std::printf("resolution: %d x %d dpi\n", DpiOfPelsPerMeter(h->biXPelsPerMeter),
                DpiOfPelsPerMeter(h->biYPelsPerMeter));
    return kExitOk;
}

int CommandSelect(const std::vector<std::string>& args) {
    std::string path = ModuleSettingsPath();
    if (args.empty()) {
        std::vector<int> ids = ReadSavedSelection(path.c_str());
        if (ids.empty()) {
            std::printf("no saved selection\n");
            return kExitOk;
        }
        std::string line;
        for (int id : ids) {
            const char* name = NameOfId(id);
            line += (line.empty() ? "" : ",") + std::string(name != nullptr ? name : "none");
        }
        std::printf("%s\n", line.c_str());
        return kExitOk;
    }
    if (args.size() != 1)
        return Fail(kExitUsage, "usage: lumivo select OP[,OP...]");
    std::vector<int> ids;
    std::string list = args[0];
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        std::string name =
            list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        int id = SelectableId(name);
        if (id == 0)
            return Fail(kExitUsage, "unknown operation '" + name + "'");
        for (int seen : ids)
            if (seen == id)
                return Fail(kExitUsage, "operation '" + name + "' given twice");
        ids.push_back(id);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    if (ids.size() > static_cast<size_t>(kMaxSavedOperations))
        return Fail(kExitUsage, "at most four operations can be selected");
    WriteSelection(path.c_str(), ids.data(), static_cast<int>(ids.size()));
    return kExitOk;
}

// The three ways the CLI calls the library's entry points.
enum class EntryCall { Correct, Sharpen, Dialog };

// Calls an entry point on the page and writes what it returns.
int CommandEntryPoint(const std::vector<std::string>& args, EntryCall call) {
    static const char* const kUsages[] = {"usage: lumivo correct IN.bmp OUT.bmp",
                                          "usage: lumivo sharpen IN.bmp OUT.bmp",
                                          "usage: lumivo dialog IN.bmp OUT.bmp"};
    if (args.size() != 2)
        return Fail(kExitUsage, kUsages[static_cast<int>(call)]);
    LoadedPage page;
    if (int code = LoadPage(args[0], page))
        return code;
    bool supported = Supported(page.image);
    // The library borrows the block itself: let go of the local view first.
    page.image->DetachDib();
    delete page.image;
    page.image = nullptr;
    if (!supported)
        return Fail(kExitNoImage, "Cannot support this image type");
    if (call == EntryCall::Correct && ReadSavedSelection(ModuleSettingsPath().c_str()).empty())
        return Fail(kExitNoImage, "no saved selection (use lumivo select)");

    LumivoDib result = nullptr;
    DWORD failure = ERROR_SUCCESS;
    {
        InTempDirectory here;
        switch (call) {
        case EntryCall::Correct:
            result = Lumivo(page.block, 0, 0, DrawProgress);
            break;
        case EntryCall::Sharpen:
            result = LumivoUnsharpMask(page.block, 0, 0, DrawProgress);
            break;
        case EntryCall::Dialog:
            result = Lumivo(page.block, 1, 0, DrawProgress);
            break;
        }
        failure = GetLastError();
    }
    FinishProgress();
    if (result == nullptr && failure != ERROR_SUCCESS)
        return FailStorage(failure);
    if (result == nullptr)
        return Fail(kExitNoImage, call == EntryCall::Dialog
                                      ? "the dialog was cancelled or could not be opened"
                                      : "the library returned no image");
    std::string error;
    bool written = WriteBmpFile(args[1], result, error);
    GlobalFree(result);
    return written ? kExitOk : Fail(kExitNoImage, error);
}

void IgnoreProgress(LONG) {}

// --margin N: the paper Trim Edges keeps around the ink.
LONG trimMargin = kTrimToPaper;

// Takes --margin N (anywhere among the arguments) off args; an exit code when
// it is wrong, otherwise kExitOk.
int TakeMargin(std::vector<std::string>& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--margin")
            continue;
        char* end = nullptr;
        long value = i + 1 < args.size() ? std::strtol(args[i + 1].c_str(), &end, 10) : -1;
        if (end == nullptr || *end != '\0' || end == args[i + 1].c_str() || value < 0 ||
            value > 100000)
            return Fail(kExitUsage, "--margin N: N pixels of paper, 0 to 100000");
        trimMargin = static_cast<LONG>(value);
        args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
        return kExitOk;
    }
    return kExitOk;
}

// Runs one operation of the table on a working copy, as the pipeline would;
// op is NAME, or NAME=VALUE for an operation that takes a value.
int RunSingle(const std::string& op, DibImage*& image, bool& known) {
    size_t equals = op.find('=');
    std::string name = op.substr(0, equals);
    const OperationEntry* entry = FindOperationByName(name.c_str());
    bool takesValue = entry != nullptr && entry->argument != OperationArgument::None;
    known = entry != nullptr && takesValue == (equals != std::string::npos);
    if (!known)
        return 0;
    OperationStep step = {IgnoreProgress, false, 0.0};
    step.margin = trimMargin;
    const char* value = op.c_str() + equals + 1;
    if (entry->argument == OperationArgument::Real)
        step.argument = std::atof(value);
    else if (entry->argument == OperationArgument::Whole)
        step.argument = std::atoi(value);
    return RunEntry(*entry, image, step);
}

// Makes the working copy of a loaded page that an operation runs on, as the
// entry points do; an exit code when that fails.
int MakeWork(LoadedPage& page, DibImage*& work) {
    if (!Supported(page.image))
        return Fail(kExitNoImage, "Cannot support this image type");
    work = MakeWorkingCopy(page.image);
    if (work == nullptr)
        return FailNoImage("no working copy could be made");
    return kExitOk;
}

int CommandApply(const std::vector<std::string>& args) {
    if (args.size() != 3)
        return Fail(kExitUsage, "usage: lumivo apply OP IN.bmp OUT.bmp");
    LoadedPage page;
    if (int code = LoadPage(args[1], page))
        return code;
    HGLOBAL result = nullptr;
    {
        InTempDirectory here;
        DibImage* work = nullptr;
        if (int code = MakeWork(page, work))
            return code;
        bool known = false;
        int done = RunSingle(args[0], work, known);
        if (!known) {
            delete work;
            return Fail(kExitUsage, "unknown operation '" + args[0] + "'");
        }
        if (DWORD failure = StorageFailure()) {
            delete work;
            return FailStorage(failure);
        }
        if (done == 0) {
            delete work;
            return Fail(kExitNoImage, "the operation left the page unchanged (it did not apply)");
        }
        result = work->DetachDib();
        delete work;
    }
    if (result == nullptr)
        return FailNoImage("the result could not be handed out");
    std::string error;
    bool written = WriteBmpFile(args[2], result, error);
    GlobalFree(result);
    return written ? kExitOk : Fail(kExitNoImage, error);
}

// skew FILE prints the border measurement alone, as it always has; with
// --method it prints the angle and its confidence.
int CommandSkew(std::vector<std::string> args) {
    const char* const kSkewUsage = "usage: lumivo skew [--method border|content|auto] IN.bmp";
    std::string method;
    if (args.size() == 3 && args[0] == "--method") {
        method = args[1];
        args.erase(args.begin(), args.begin() + 2);
        if (method != "border" && method != "content" && method != "auto")
            return Fail(kExitUsage, kSkewUsage);
    }
    if (args.size() != 1)
        return Fail(kExitUsage, kSkewUsage);
    LoadedPage page;
    if (int code = LoadPage(args[0], page))
        return code;
    InTempDirectory here;
    DibImage* work = nullptr;
    if (int code = MakeWork(page, work))
        return code;
    if (method.empty()) {
        double angle = MeasureSkew(work);
        delete work;
        if (DWORD failure = StorageFailure())
            return FailStorage(failure);
        std::printf("%.6f\n", angle);
        return kExitOk;
    }
    SkewChoice choice = {SkewSource::None, 0.0, 0.0};
    if (method == "border") {
        bool trusted = false;
        double angle = MeasureSkew(work, &trusted);
        choice = {SkewSource::Border, angle, trusted ? 1.0 : 0.0};
    } else if (method == "content") {
        ContentSkew content = MeasureContentSkew(work);
        choice = {SkewSource::Content, content.angle, content.confidence};
    } else {
        choice = ChooseSkewAngle(work, false);
    }
    delete work;
    if (DWORD failure = StorageFailure())
        return FailStorage(failure);
    static const char* const kSources[] = {"border", "content", "none"};
    std::printf("angle: %.6f\nconfidence: %.3f\nmethod: %s\n", choice.angle, choice.confidence,
                kSources[static_cast<int>(choice.source)]);
    return kExitOk;
}

#ifndef _WIN32
// SIZE as bytes: digits with an optional K, M or G suffix (binary multiples).
// False for anything else, and for zero.
bool ParseSize(const std::string& text, unsigned long long& bytes) {
    size_t digits = 0;
    unsigned long long value = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        unsigned digit = static_cast<unsigned>(text[digits] - '0');
        if (value > (~0ull - digit) / 10u)
            return false;
        value = value * 10u + digit;
        ++digits;
    }
    std::string suffix = text.substr(digits);
    unsigned shift = 0;
    if (suffix == "K" || suffix == "k")
        shift = 10;
    else if (suffix == "M" || suffix == "m")
        shift = 20;
    else if (suffix == "G" || suffix == "g")
        shift = 30;
    else if (!suffix.empty())
        return false;
    if (digits == 0 || value == 0 || value > (~0ull >> shift))
        return false;
    bytes = value << shift;
    return true;
}
#endif

// Takes an option with its value, NAME VALUE or NAME=VALUE, off the front of
// args: false when args does not start with it; value is empty when the
// option lacks one.
bool TakeOption(std::vector<std::string>& args, const std::string& name, std::string& value) {
    value.clear();
    if (args[0] == name) {
        if (args.size() >= 2)
            value = args[1];
        args.erase(args.begin(), args.begin() + (args.size() >= 2 ? 2 : 1));
        return true;
    }
    if (args[0].compare(0, name.size() + 1, name + "=") != 0)
        return false;
    value = args[0].substr(name.size() + 1);
    args.erase(args.begin());
    return true;
}

// Takes the options before the command off args; an exit code when one is
// wrong, otherwise kExitOk.
int TakeGlobalOptions(std::vector<std::string>& args) {
    const char* tmpdir = std::getenv("TMPDIR");
    if (tmpdir != nullptr && IsDirectory(tmpdir))
        tempDirectory = std::filesystem::absolute(tmpdir);
    std::string value;
    while (!args.empty()) {
        if (TakeOption(args, "--temp-dir", value)) {
            if (value.empty())
                return Fail(kExitUsage, "usage: lumivo --temp-dir DIR COMMAND ...");
            if (!IsDirectory(value))
                return Fail(kExitUsage, "--temp-dir: '" + value + "' is not a directory");
            tempDirectory = std::filesystem::absolute(value);
        } else if (TakeOption(args, "--memory-limit", value)) {
            if (value.empty())
                return Fail(kExitUsage, "usage: lumivo --memory-limit SIZE COMMAND ...");
#ifdef _WIN32
            return Fail(kExitUsage, "--memory-limit is available on the Linux build only");
#else
            unsigned long long bytes = 0;
            if (!ParseSize(value, bytes))
                return Fail(kExitUsage, "--memory-limit: '" + value +
                                            "' is not a size (bytes, or a number with K, M or G)");
            SetGlobalMemoryBudget(bytes);
#endif
        } else {
            break;
        }
    }
    return kExitOk;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (int code = TakeGlobalOptions(args))
        return code;
    if (int code = TakeMargin(args))
        return code;
    if (args.empty())
        return Fail(kExitUsage, "no command given (try --help)");
    std::string command = args[0];
    args.erase(args.begin());
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    if (command == "info")
        return CommandInfo(args);
    if (command == "select")
        return CommandSelect(args);
    if (command == "correct")
        return CommandEntryPoint(args, EntryCall::Correct);
    if (command == "sharpen")
        return CommandEntryPoint(args, EntryCall::Sharpen);
    if (command == "apply")
        return CommandApply(args);
    if (command == "skew")
        return CommandSkew(args);
    if (command == "dialog")
        return CommandEntryPoint(args, EntryCall::Dialog);
    return Fail(kExitUsage, "unknown command '" + command + "' (try --help)");
}
