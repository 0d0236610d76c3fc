// lumivo: the command-line host of the library. It reads pages from files,
// calls the library's entry points or single operations on them and writes
// the results, one file or a batch of them.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "api/entry_points.h"
#include "api/operation_id.h"
#include "api/operation_table.h"
#include "api/settings_file.h"
#include "command_line.h"
#include "pagefiles/dib_source.h"
#include "help_text.h"
#include "host/argument_ranges.h"
#include "image/dib_image.h"
#include "module_settings.h"
#include "numbers.h"
#include "ops/row_bands.h"
#include "ops/deskew/deskew_image.h"
#include "ops/deskew/skew_measure.h"
#include "host/page_report.h"
#include "host/skew_by_method.h"
#include "page_job.h"
#include "page_outputs.h"
#include "page_threads.h"
#include "progress_bar.h"
#include "memory/storage_failure.h"
#include "temp_directory.h"
#ifndef _WIN32
#include <sys/stat.h>

#include "batch.h"
#include "pagefiles/file_format.h"
#include "pagefiles/output_file.h"
#include "platform/memory_budget.h"
#endif

namespace {

// Returns the code it was given, so a caller can report and return in one statement. RunSingle
// also uses it with kExitOk to print a mere notice.
int Fail(int code, const std::string& message) {
    std::fprintf(stderr, "lumivo: %s\n", message.c_str());
    return code;
}

// The name of a saved id; null for an id that nothing replays.
const char* NameOfId(int id) {
    const OperationEntry* entry = FindReplayedOperation(id);
    return entry != nullptr ? entry->cliName : nullptr;
}

// Whether a selection (saved: the dialog's and its hosts') or --ops (a
// host's list, which also runs Trim Edges) can hold the row.
bool Holds(const OperationEntry& entry, bool saved) {
    // Rows marked CommandLine are in neither list. They can still be run by apply, which looks
    // names up without this test.
    return saved ? entry.use == OperationUse::Dialog || entry.use == OperationUse::Replayed
                 : entry.use != OperationUse::CommandLine;
}

// The id of an operation that the list can hold; 0 for any other name.
int SelectableId(const std::string& name, bool saved) {
    // Zero means "not found", so a row whose id is 0 could not be selected by name.
    const OperationEntry* entry = FindOperationByName(name.c_str());
    return entry != nullptr && Holds(*entry, saved) ? entry->operationId : 0;
}

// Uses the same test as SelectableId, so the error message offers the names that the same kind of
// list takes.
std::string SelectableNames(bool saved) {
    std::string names;
    for (int i = 0; i < kOperationCount; ++i)
        if (Holds(OperationTable[i], saved))
            names += (names.empty() ? "" : ", ") + std::string(OperationTable[i].cliName);
    return names;
}

// A comma-separated list of operations as ids, in order and with repeats: a
// saved selection (select) or a host's list (--ops).
bool ParseOperationList(const std::string& list, const char* what, bool saved,
                        std::vector<int>& ids, std::string& error) {
    // For "crop,deskew" the first comma is at 4, which gives "crop"; start becomes 5 and the rest,
    // "deskew", is the last name. After a trailing comma start equals the list's length, where
    // substr is still valid and gives an empty name.
    size_t start = 0;
    for (;;) {
        size_t comma = list.find(',', start);
        std::string name = list.substr(start, comma == std::string::npos ? comma : comma - start);
        int id = SelectableId(name, saved);
        if (id == 0) {
            error = std::string(what) + ": unknown operation '" + name + "' (one of " +
                    SelectableNames(saved) + ")";
            return false;
        }
        // On failure ids keeps the names before the bad one, so a caller must not use it after
        // false.
        ids.push_back(id);
        if (comma == std::string::npos)
            return true;
        start = comma + 1;
    }
}

// The value is the index into the table, so the order of the names is part of the meaning. Numbers
// outside 0 to 9 share the last name.
const char* TypeName(int type) {
    static const char* const kNames[] = {"IT_MONO",   "IT_RGB24",   "IT_COLOR16", "IT_COLOR256",
                                         "IT_GRAY16", "IT_GRAY256", "IT_RGB15",   "IT_RGB16",
                                         "IT_RGB32",  "IT_UNKNOWN"};
    return (type >= 0 && type <= 9) ? kNames[type] : "IT_UNKNOWN";
}

// Each file is described on its own: one that fails is reported and the rest still follow. The
// exit code is that of the last failure, or success when there was none.
int CommandInfo(const CliSettings& s) {
    if (s.operands.empty())
        return Fail(kExitUsage, "usage: lumivo info FILE...");
    int code = kExitOk;
    for (const std::string& path : s.operands) {
        // Headers only: no page's rows are decoded to describe it.
        DibSource source;
        std::string error, description;
        if (!source.Open(path, error, true)) {
            code = Fail(source.MemoryFailed() ? kExitStorage : kExitUsage, error);
            continue;
        }
        // The name is printed only when there are several files, so the output for one file begins
        // with its format.
        if (s.operands.size() > 1)
            std::printf("file: %s\n", path.c_str());
        std::printf("format: %s\n", source.FormatName().c_str());
        const int pages = source.PageCount();
        DibHeader page;
        // NextHeader returns false both at the end and on a failure; the error text, tested after
        // the loop, tells them apart. Pages described before a failure stay printed.
        for (int index = 1; source.NextHeader(page, description, error); ++index) {
            const BITMAPINFOHEADER& h = page.header;
            if (pages > 1)
                std::printf("page: %d of %d\n", index, pages);
            std::printf("size: %ld x %ld\n", static_cast<long>(h.biWidth),
                        static_cast<long>(h.biHeight));
            std::printf("bits: %u\n", static_cast<unsigned>(h.biBitCount));
            std::printf("type: %s\n", TypeName(page.type));
            if (!description.empty())
                std::printf("pixels: %s\n", description.c_str());
            std::printf("resolution: %d x %d dpi\n", DpiOfPelsPerMeter(h.biXPelsPerMeter),
                        DpiOfPelsPerMeter(h.biYPelsPerMeter));
        }
        if (!error.empty())
            code = Fail(source.MemoryFailed() ? kExitStorage : kExitUsage, error);
    }
    return code;
}

// Without an operand the saved selection is printed; with one it is replaced. The whole list is
// parsed and its length checked before the file is touched, so a bad list leaves the old selection
// in place.
int CommandSelect(const CliSettings& s) {
    std::string path = ModuleSettingsPath();
    if (s.operands.empty()) {
        std::vector<int> ids = ReadSavedSelection(path.c_str());
        if (ids.empty()) {
            std::printf("no saved selection\n");
            return kExitOk;
        }
        std::string line;
        for (int id : ids) {
            // An id that no operation replays is shown as "none" instead of being dropped, so the
            // others keep their position in the list.
            const char* name = NameOfId(id);
            line += (line.empty() ? "" : ",") + std::string(name != nullptr ? name : "none");
        }
        std::printf("%s\n", line.c_str());
        return kExitOk;
    }
    if (s.operands.size() != 1)
        return Fail(kExitUsage, "usage: lumivo select OP[,OP...]");
    std::vector<int> ids;
    std::string error;
    if (!ParseOperationList(s.operands[0], "select", true, ids, error))
        return Fail(kExitUsage, error);
    // The replay reads no more than this many: more would not all run.
    if (!InRange(kSelectionRange, static_cast<double>(ids.size())))
        return Fail(kExitUsage, "a selection holds " + RangeText(kSelectionRange) +
                                    " operations (the replay runs no more)");
    // The settings writer keeps quiet about failures: find out first, and check after.
    if (path.empty())
        return Fail(kExitNoImage, "the settings file's path is too long");
    // Append mode creates a missing file and leaves the contents of an existing one alone; opening
    // with "w" would empty the settings file.
    FILE* probe = std::fopen(path.c_str(), "a");
    if (probe == nullptr)
        return Fail(kExitNoImage, path + ": " + std::strerror(errno));
    std::fclose(probe);
    WriteSelection(path.c_str(), ids.data(), static_cast<int>(ids.size()));
    // Reading the selection back and comparing it, order and repeats included, is what shows that
    // the write succeeded.
    if (ReadSavedSelection(path.c_str()) != ids)
        return Fail(kExitNoImage, path + ": the selection could not be written");
    return kExitOk;
}

// The angle and its confidence by the method asked for; false when storage
// failed on the way.
bool PrintSkewChoice(DibImage* work, const std::string& method, const DeskewOptions& options) {
    // The storage failure is asked for after measuring and before printing, so no angle from an
    // unfinished measurement reaches the output.
    const SkewChoice choice = MeasureSkewByMethod(work, method, options);
    if (StorageFailure() != ERROR_SUCCESS)
        return false;
    std::printf("angle: %.6f\nconfidence: %.3f\nmethod: %s\n", choice.angle, choice.confidence,
                SkewSourceName(choice.source));
    return true;
}

// Deskew's options from --deskew-method and --min-confidence (checked by
// the parser).
DeskewOptions DeskewOptionsOf(const CliSettings& s) {
    // The options start with Deskew's own defaults, and only what was given replaces them. A
    // confidence of 0 counts as given; a negative one leaves the default.
    DeskewOptions options;
    if (!s.deskewMethod.empty())
        DeskewMethodNamed(s.deskewMethod, options.method);
    if (s.minConfidence >= 0)
        options.minConfidence = s.minConfidence;
    return options;
}

// skew FILE prints the border measurement alone; with --method the angle and
// its confidence. A multi-page file gives one answer per page.
int CommandSkew(const CliSettings& s) {
    if (s.operands.size() != 1)
        return Fail(kExitUsage, "usage: lumivo skew [--method border|content|auto] FILE");
    DibSource source;
    std::string error, description;
    if (!source.Open(s.operands[0], error))
        return Fail(source.MemoryFailed() ? kExitStorage : kExitUsage, error);
    HGLOBAL dib = nullptr;
    // Pages are measured one at a time and the first failure ends the command. Answers already
    // printed for earlier pages remain.
    while (source.Next(dib, description, error)) {
        // Declared before the working copy and so destroyed after it: the copy's whole life lies
        // within this object's scope, once per page.
        InTempDirectory here;
        WorkingCopy copy;
        std::string why;
        int code = ExitCodeOf(copy.Make(dib, why, PageBlock::HandedOver));
        // The file's name is added only when the code is kExitUsage; for other codes the message
        // is printed as it came.
        if (code == kExitUsage)
            why = s.operands[0] + ": " + why;
        if (code != kExitOk)
            return Fail(code, why);
        if (s.skewMethod.empty()) {
            double angle = MeasureSkew(copy.Image());
            // The measurement returns a bare number that cannot signal a failure, so storage has
            // to be checked before the angle is printed.
            if (StorageFailure() != ERROR_SUCCESS)
                return Fail(ExitCodeOf(NoImage(PageStatus::NoResult, "", why)), why);
            std::printf("%.6f\n", angle);
        } else if (!PrintSkewChoice(copy.Image(), s.skewMethod, DeskewOptionsOf(s))) {
            return Fail(ExitCodeOf(NoImage(PageStatus::NoResult, "", why)), why);
        }
    }
    // The loop ends in the same way after the last page and after a failed read; an empty error
    // means that all pages were read.
    return error.empty() ? kExitOk : Fail(source.MemoryFailed() ? kExitStorage : kExitUsage, error);
}

// What the page commands do, from the command and its first operand.
bool ParseWork(const CliSettings& s, PageWork& work, std::vector<std::string>& files,
               std::string& error) {
    // Starts as all operands. For apply the first one, the operation, is removed further down, so
    // on success files holds paths alone.
    files = s.operands;
    work.deskew = DeskewOptionsOf(s);
    work.margin = s.margin;
    switch (s.commandBit) {
    case kCorrect:
        work.kind = PageWork::Correct;
        // The flag decides, not the text, so an empty --ops is parsed as a list and does not fall
        // back to the saved selection.
        if (s.haveOps) {
            work.haveOps = true;
            if (!ParseOperationList(s.ops, "--ops", false, work.ops, error))
                return false;
        } else if (!s.deskewMethod.empty() || s.minConfidence >= 0 || s.margin >= 0) {
            // The saved selection runs in the library module, as a host calls it.
            error = "--deskew-method, --min-confidence and --margin need --ops";
            return false;
        }
        return true;
    case kSharpen:
        work.kind = PageWork::Sharpen;
        return true;
    case kDialog:
        work.kind = PageWork::Dialog;
        return true;
    default:
        break;
    }
    // Apply has no case of its own: it is what remains after the switch.
    work.kind = PageWork::Apply;
    if (files.empty()) {
        error = "usage: lumivo apply OP IN OUT";
        return false;
    }
    std::string op = files[0];
    files.erase(files.begin());
    // "rotate=-2.5" splits at 6 into "rotate" and "-2.5". Without an equals sign the position is
    // npos, and substr then returns the whole operand as the name.
    size_t equals = op.find('=');
    std::string name = op.substr(0, equals);
    work.operation = FindOperationByName(name.c_str());
    if (work.operation == nullptr) {
        error = "unknown operation '" + op + "'";
        return false;
    }
    const ArgumentRange* range = OperationArgumentRange(name);
    bool takesValue = work.operation->argument != OperationArgument::None;
    // Catches both mistakes at once: "rotate" without a value and "deskew=3" with one it does not
    // take. An empty value, as in "rotate=", passes here and is left to ParseInRange.
    if (takesValue != (equals != std::string::npos)) {
        error = takesValue ? name + " needs a value: " + name + "=" +
                                 (range != nullptr ? range->value : "VALUE")
                           : name + " takes no value";
        return false;
    }
    if (!takesValue)
        return true;
    // The operation table and the table of ranges are separate, so an operation that takes a value
    // needs an entry in both before it can be run.
    if (range == nullptr) {
        error = name + " has no declared range";
        return false;
    }
    std::string what = std::string("the value of ") + name + "=" + range->value;
    // The equals sign is known to exist here, because an operation that takes a value was refused
    // above without one.
    return ParseInRange(op.substr(equals + 1), *range, what.c_str(), work.argument, error);
}

bool IsFolder(const std::string& path) {
#ifdef _WIN32
    (void)path;
    return false;
#else
    // "-" means a standard stream even if a folder has that name. stat follows links, so a link to
    // a folder counts as one, and a path that does not exist does not.
    struct stat st;
    return path != "-" && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
#endif
}

// Whether -o PATH names an output file rather than a batch's folder: not a
// folder, and with the name of a file of some format (or "-").
bool NamesAFile(const std::string& path) {
    // The path must not be empty, since back() needs a character; CommandPages tests that first. A
    // trailing slash means a folder even before it exists. On Linux "out.tif" is a file, while a
    // plain "out" has no known format and leads to a batch.
    if (IsFolder(path) || path.back() == '/')
        return false;
#ifdef _WIN32
    return true;
#else
    return path == "-" || FormatOfPath(path) != FileFormat::Unknown;
#endif
}

void SayAll(const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
        std::fprintf(stderr, "lumivo: %s\n", line.c_str());
}

// The three stages of the sharpening entry point, which reports each as
// "Unsharpen Mask", by the names the string table gives them.
std::vector<std::string> SharpenStages() {
    std::vector<std::string> names;
#ifdef _WIN32
    HINSTANCE strings = GetModuleHandleA("lumivo.dll"); // the program holds no string table
#else
    HINSTANCE strings = hModuleInstance;
#endif
    for (int id : {OP_UNSHARP_MASK, OP_AUTO_DENSITY, OP_DESCREEN}) {
        // Begins empty, and an entry is added whether or not a string was found, so a missing name
        // cannot shift the later stages.
        char name[kOperationNameBytes] = "";
        LoadStringA(strings, static_cast<UINT>(id), name, kOperationNameBytes);
        names.push_back(name);
    }
    return names;
}

// One file in and one out: the page runs here, with its own bar.
int RunSingle(const CliSettings& s, const FileJob& job, const PageWork& work, JobOptions options) {
    // A skipped page counts as success and is mentioned only at verbosity 2. The test comes before
    // the signal handling, the progress bar and the threads are set up.
    if (s.skipExisting && OutputsExist(job)) {
        if (s.verbosity >= 2)
            Fail(kExitOk, job.output + ": output exists, skipped");
        return kExitOk;
    }
#ifndef _WIN32
    // Installed before the page runs, so that a signal during the work finds the clean-up in
    // place.
    RemoveOutputsOnSignals(RemoveOwnSwapFiles);
#endif
    options.progress = s.verbosity >= 1 ? DrawProgress : nullptr;
    if (work.kind == PageWork::Sharpen)
        NameProgressStages(SharpenStages());
    // One page runs at a time here, so with --threads 0 the cores are not shared with other pages.
    SetRowBandThreads(PageThreads(s.threads, 1));
    JobOutcome outcome = RunPageJob(job.input, job.output, work, options, nullptr, nullptr);
    // The bar is finished before the messages below, which go to stderr. Notes need verbosity 1
    // and details 2, but an error is printed even when quiet.
    FinishProgress();
    if (s.verbosity >= 2)
        SayAll(outcome.details);
    if (s.verbosity >= 1)
        SayAll(outcome.notes);
    return outcome.code == kExitOk ? kExitOk : Fail(outcome.code, outcome.error);
}

// Why -o cannot be a batch's folder: a file that exists, or a name that asks
// for a file of some format; empty when it can.
#ifndef _WIN32
std::string RefusedFolder(const std::string& output) {
    // The order matters: an existing folder is accepted even if it is called "out.tif". Past this
    // point, anything that exists is not a folder, and a new name with a known extension is
    // refused instead of becoming a folder of that name. The output must not be empty, because of
    // back().
    if (IsFolder(output) || output.back() == '/')
        return std::string();
    struct stat st;
    if (stat(output.c_str(), &st) == 0)
        return output + " is a file: a batch (several inputs, or a folder) writes into a folder: "
                        "-o DIR";
    if (FormatOfPath(output) != FileFormat::Unknown)
        return "-o " + output +
               " names a file, but a batch (several inputs, or a folder) writes "
               "into a folder: -o DIR";
    return std::string();
}
#endif

// Sorts the operands into one input with one output, or a batch. Contradictory options are refused
// first; then both ways check their outputs with RefuseOutputs before any page is processed.
int CommandPages(const CliSettings& s) {
    PageWork work;
    std::vector<std::string> files;
    std::string error;
    if (!ParseWork(s, work, files, error))
        return Fail(kExitUsage, error);
    if (s.inPlace && (!s.output.empty() || !s.format.empty()))
        return Fail(kExitUsage, "--in-place writes each file onto itself: no -o or --format");
    if (s.inPlace && s.overwrite)
        return Fail(kExitUsage, "--in-place replaces its inputs already: no --overwrite");
    // Correct without --ops depends on the saved selection, so an empty one stops the command
    // here, once, and not separately for each file.
    if (work.kind == PageWork::Correct && !work.haveOps &&
        ReadSavedSelection(ModuleSettingsPath().c_str()).empty())
        return Fail(kExitNoImage, "no saved selection (use lumivo select, or --ops)");

    JobOptions options;
    options.sink.format = s.format;
    options.sink.bilevel = s.bilevel;
    options.sink.quality = static_cast<int>(s.quality);
    options.sink.noClobber = s.noClobber;
    options.dpi = s.dpi;

    OutputRules rules;
    // --no-clobber also lifts the check made in advance: an existing output is not refused at this
    // point, and options.sink.noClobber carries the rule on to the writing.
    rules.overwrite = s.overwrite || s.inPlace || s.noClobber;
    rules.skipExisting = s.skipExisting;
    rules.format = s.format;

    // One input and one output file.
    FileJob single;
    bool isSingle = false;
    // A folder cannot be a single page, and "-" has no file to be written back to. Several files
    // or a folder leave isSingle false and go on to the batch.
    if (s.inPlace && files.size() == 1 && !IsFolder(files[0]) && files[0] != "-") {
        isSingle = true;
        single.input = single.output = files[0];
    } else if (s.inPlace) {
        if (files.empty() || (files.size() == 1 && files[0] == "-"))
            return Fail(kExitUsage, "--in-place takes files or folders, not standard input");
    } else if (s.output.empty() && files.size() == 2 && !IsFolder(files[0])) {
        // Two operands without -o are IN and OUT. When the first is a folder this branch is passed
        // over, and the last one asks for -o DIR.
        isSingle = true;
        single.input = files[0];
        single.output = files[1];
    } else if (!s.output.empty() && files.size() == 1 && !IsFolder(files[0]) &&
               NamesAFile(s.output)) {
        isSingle = true;
        single.input = files[0];
        single.output = s.output;
    } else if (s.output.empty()) {
        return Fail(kExitUsage, files.size() == 2 && IsFolder(files[0])
                                    ? files[0] + " is a folder: give the output folder with -o DIR"
                                    : std::string("give IN OUT, or inputs and -o DIR (try lumivo "
                                                  "help ") +
                                          s.command + ")");
    }
    if (isSingle) {
        // The page count has to be known before the outputs are checked, since a name like
        // page-%d.png stands for one file per page.
        single.pages = PagesOf(single.input);
        if (!RefuseOutputs({single}, rules, error))
            return Fail(kExitUsage, error);
        return RunSingle(s, single, work, options);
    }
#ifdef _WIN32
    return Fail(kExitUsage, "batches (several inputs, folders, -o DIR) need the Linux build");
#else
    if (work.kind == PageWork::Dialog)
        return Fail(kExitUsage, "the dialog takes one page: lumivo dialog IN OUT");
    // Working in place has no output folder to judge. Otherwise the output is known to be
    // non-empty, as the branches above have returned for an empty one.
    if (!s.inPlace && !(error = RefusedFolder(s.output)).empty())
        return Fail(kExitUsage, error);
    std::vector<BatchJob> jobs;
    rules.batch = true;
    // The three steps run in this order and stop at the first failure: the plan fills jobs, the
    // outputs are checked, and only then are folders made, so a refused batch creates none.
    if (!PlanBatch(files, s.inPlace ? std::string() : s.output, s.recursive, s.format, jobs,
                   error) ||
        !RefuseOutputs(jobs, rules, error) || !MakeOutputFolders(s.output, jobs, error))
        return Fail(kExitUsage, error);
    BatchSettings batch;
    batch.jobs = s.jobs;
    batch.threads = s.threads;
    batch.failFast = s.failFast;
    batch.skipExisting = s.skipExisting;
    batch.verbosity = s.verbosity;
    return RunBatch(jobs, work, options, batch);
#endif
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // Done before the arguments are parsed, and so before any command can need a temporary file.
    ChooseTempDirectoryFromEnvironment();
    CliSettings s;
    std::string error;
    if (!ParseCommandLine(args, s, error))
        return Fail(kExitUsage, error);
    // These three are tested before the command, so each prints its text and ends the program even
    // if a command was also given.
    if (s.manPage) {
        PrintManPage(stdout);
        return kExitOk;
    }
    if (s.completion) {
        PrintBashCompletion(stdout);
        return kExitOk;
    }
    if (s.version) {
        PrintVersion(stdout);
        return kExitOk;
    }
    // "lumivo help" and "lumivo --help" meet here. One operand selects a command's help; an
    // unknown name or a second operand is bad usage.
    if (s.command == "help" || (s.command.empty() && s.help)) {
        if (s.operands.empty()) {
            PrintUsage(stdout);
            return kExitOk;
        }
        const CliCommand* command = FindCommand(s.operands[0]);
        if (command == nullptr || s.operands.size() > 1)
            return Fail(kExitUsage, "no such command '" + s.operands[0] + "' (try lumivo help)");
        PrintCommandHelp(*command, stdout);
        return kExitOk;
    }
    if (s.command.empty())
        return Fail(kExitUsage, "no command given (try lumivo --help)");
    // The result of FindCommand is used without a null test, so this relies on the parser to let
    // only names from the command table through.
    if (s.help) {
        PrintCommandHelp(*FindCommand(s.command), stdout);
        return kExitOk;
    }
    // The budget is set before any command starts, so it is in force from the first page on. Zero
    // means that no limit was asked for.
    if (s.memoryLimit != 0) {
#ifdef _WIN32
        return Fail(kExitUsage, "--memory-limit is available on the Linux build only");
#else
        SetGlobalMemoryBudget(s.memoryLimit);
#endif
    }
    // Correct, sharpen, apply and dialog share the default branch, and ParseWork tells them apart.
    // A new command needs its own case here, or it would be run as apply.
    switch (s.commandBit) {
    case kInfo:
        return CommandInfo(s);
    case kSelect:
        return CommandSelect(s);
    case kSkew:
        return CommandSkew(s);
    default:
        return CommandPages(s);
    }
}
