/*
 * Takes an input through correction to an output, one page at a time, and turns whatever goes
 * wrong into an exit code and a message. RunPageJob sets the progress callback and calls RunPages,
 * which reads a page, has CorrectPage work on it, writes the result and commits the output after
 * the last page. CorrectPage either works on a copy of its own or calls the library's entry
 * points. The callback and the storage failure record are shared state: the record is cleared
 * before a page's work and read after it.
 */
#include "host/page_job.h"

#include <new>

#include "api/report_progress.h"
#include "api/run_operations.h"
#include "api/operation_id.h"
#include "api/working_copy.h"
#include "pagefiles/dib_source.h"
#include "image/dib_image.h"
#include "memory/storage_failure.h"
#include "host/temp_directory.h"

// These also cover the files around the library: an input that cannot be opened or read ends with
// 2, an output that cannot be opened, written or committed with 1.
const int kExitOk = 0;
const int kExitNoImage = 1;
const int kExitUsage = 2;
const int kExitStorage = 3;

namespace {

// The library's storage failures, as its entry points leave them for
// GetLastError and its code records them.
const char* StorageFailureText(DWORD code) {
    // The codes named here and those in IsStorageFailure must stay in step, or a failure of an
    // entry point loses its storage text and exit code.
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

// The codes of StorageFailureText; an entry point's other reasons for a null
// (a refused image, no saved selection, a cancelled dialog) are no storage
// failure.
bool IsStorageFailure(DWORD code) {
    return code == ERROR_NOT_ENOUGH_MEMORY || code == ERROR_DISK_FULL ||
           code == ERROR_WRITE_FAULT || code == ERROR_READ_FAULT;
}

int StorageFailed(DWORD code, std::string& error) {
    error = std::string("no image: ") + StorageFailureText(code);
    return kExitStorage;
}

} // namespace

// A recorded storage failure outranks the caller's code and message: an unreadable bitmap (2)
// becomes 3 when the disk was full. This holds only if the record was cleared before the work
// began.
int NoImage(int code, const std::string& message, std::string& error) {
    if (DWORD failure = StorageFailure())
        return StorageFailed(failure, error);
    error = message;
    return code;
}

// On success the caller owns image and must delete it; on every failure image is null and error is
// set.
int WorkingCopyOfDib(HGLOBAL dib, DibImage*& image, std::string& error) {
    image = nullptr;
    ClearStorageFailure();
    DibImage* source = new DibImage;
    if (!source->LoadDib(dib)) {
        delete source;
        return NoImage(kExitUsage, "the library cannot read this bitmap", error);
    }
    bool supported = LibraryTakes(source->Type());
    image = supported ? MakeWorkingCopy(source) : nullptr;
    // The block still belongs to the caller, and RunPages frees it later, so the source gives it
    // up before it is deleted.
    source->DetachDib();
    delete source;
    if (!supported) {
        error = "Cannot support this image type";
        return kExitNoImage;
    }
    if (image == nullptr)
        return NoImage(kExitNoImage, "no working copy could be made", error);
    return kExitOk;
}

namespace {

// Kept outside the functions because ForwardProgress receives a percentage and no context. It
// holds one callback, so jobs running at the same time would share it.
HostProgressProc currentProgress = nullptr;

// The single operations report percent; the host's callback wants a range.
void ForwardProgress(LONG percent) {
    // A negative percentage is raised to 0 first, since -1 cast to unsigned would arrive as
    // 4294967295.
    if (currentProgress != nullptr)
        currentProgress(0, 100, static_cast<uint32_t>(percent < 0 ? 0 : percent), "");
}

// Runs the work on a working copy of the page made as the entry points make
// it: one operation of the table (apply), or a list through the pipeline
// (correct --ops) without the settings file. A blank page has nothing to
// crop: apply crop passes it unchanged.
int RunOnWorkingCopy(HGLOBAL dib, const PageWork& work, HGLOBAL& result, JobOutcome& outcome) {
    DibImage* image = nullptr;
    if (int code = WorkingCopyOfDib(dib, image, outcome.error); code != kExitOk)
        return code;
    int done = 0;
    if (work.kind == PageWork::Correct) {
        pfnHostProgress = currentProgress;
        // The address of the pointer is passed, so the code below must go on with image as it
        // stands after the run.
        done = RunOperationList(&image, work.ops.data(), static_cast<int>(work.ops.size()));
        pfnHostProgress = nullptr;
    } else {
        OperationStep step = {ForwardProgress, false, work.argument};
        // A negative margin means none was given, and the step keeps the one it starts with.
        if (work.margin >= 0)
            step.margin = static_cast<LONG>(work.margin);
        done = RunEntry(*work.operation, image, step);
    }
    // Tested before done, because a pass stopped by a storage failure may also report nothing done
    // and would then end as "did not apply" with 1 instead of 3.
    if (DWORD failure = StorageFailure()) {
        delete image;
        return StorageFailed(failure, outcome.error);
    }
    // With no single operation set, zero done is no error and the page goes on unchanged.
    if (done == 0 && work.operation != nullptr && work.operation->operationId != OP_CROP) {
        delete image;
        outcome.error = "the operation left the page unchanged (it did not apply)";
        return kExitNoImage;
    }
    if (done == 0 && work.operation != nullptr)
        outcome.notes.push_back("nothing to crop (a blank page): written unchanged");
    // The block passes to result before the image is deleted; from here RunPages has to free it.
    result = image->DetachDib();
    delete image;
    if (result == nullptr)
        return NoImage(kExitNoImage, "the result could not be handed out", outcome.error);
    return kExitOk;
}

int CorrectPage(HGLOBAL dib, const PageWork& work, HGLOBAL& result, JobOutcome& outcome) {
    result = nullptr;
    if (work.kind == PageWork::Apply || (work.kind == PageWork::Correct && work.haveOps))
        return RunOnWorkingCopy(dib, work, result, outcome);
    // Without this, NoImage could report a failure left by an earlier page.
    ClearStorageFailure();
    if (!LibraryTakes(LibraryTypeOf(dib)))
        return NoImage(kExitNoImage, "Cannot support this image type", outcome.error);
    switch (work.kind) {
    case PageWork::Correct:
        result = Lumivo(dib, 0, 0, currentProgress);
        break;
    case PageWork::Sharpen:
        result = LumivoUnsharpMask(dib, 0, 0, currentProgress);
        break;
    case PageWork::Dialog:
        result = Lumivo(dib, 1, 0, currentProgress);
        break;
    case PageWork::Apply:
        break;
    }
    // Read before any other call can overwrite it. It counts only when the result is null.
    DWORD failure = GetLastError();
    if (result == nullptr && IsStorageFailure(failure))
        return StorageFailed(failure, outcome.error);
    if (result == nullptr) {
        outcome.error = work.kind == PageWork::Dialog
                            ? "the dialog was cancelled or could not be opened"
                            : "the library returned no image";
        return kExitNoImage;
    }
    return kExitOk;
}

// The file's pages in turn; the outcome's code and error on failure.
void RunPages(const std::string& input, const std::string& output, const PageWork& work,
              const JobOptions& options, void (*pageDone)(void*), void* context,
              JobOutcome& outcome) {
    DibSource source;
    source.SetDpi(options.dpi);
    if (!source.Open(input, outcome.error)) {
        outcome.code = kExitUsage;
        return;
    }
    DibSink sink;
    if (!sink.Open(output, options.sink, source.FormatName(), outcome.error)) {
        outcome.code = kExitNoImage;
        return;
    }
    const int pages = source.PageCount();
    const std::string name = input == "-" ? "standard input" : input;
    // The loop has no page limit: it ends when Next returns false. An empty error then means the
    // end of the input, so any text left in it would turn a normal end into a failure.
    for (int index = 1;; ++index) {
        HGLOBAL dib = nullptr;
        std::string description;
        if (!source.Next(dib, description, outcome.error)) {
            if (!outcome.error.empty()) {
                outcome.code = kExitUsage;
                return;
            }
            break;
        }
        const std::string where = pages > 1 ? name + ": page " + std::to_string(index) : name;
        if (!description.empty())
            outcome.details.push_back(where + ": " + description);
        HGLOBAL result = nullptr;
        // Remembers how many notes earlier pages left, so that only new ones get this page's
        // prefix: with 2 present, the loop below starts at index 2.
        size_t notes = outcome.notes.size();
        {
            // The inner block ends this object's life before the result is written and the next
            // page is read.
            InTempDirectory here;
            outcome.code = CorrectPage(dib, work, result, outcome);
        }
        GlobalFree(dib);
        for (size_t i = notes; i < outcome.notes.size(); ++i)
            outcome.notes[i] = where + ": " + outcome.notes[i];
        // No result needs freeing here, as CorrectPage leaves it null on each failure.
        if (outcome.code != kExitOk) {
            outcome.error = where + ": " + outcome.error;
            return;
        }
        bool written = sink.Write(result, outcome.error);
        // Freed before written is tested, so that both outcomes release it.
        GlobalFree(result);
        if (!written) {
            outcome.code = kExitNoImage;
            return;
        }
        ++outcome.pages;
        if (pageDone != nullptr)
            pageDone(context);
    }
    // Reached only when no page failed, since every failure above returns first.
    if (!sink.Commit(outcome.error))
        outcome.code = kExitNoImage;
}

} // namespace

JobOutcome RunPageJob(const std::string& input, const std::string& output, const PageWork& work,
                      const JobOptions& options, void (*pageDone)(void*), void* context) {
    JobOutcome outcome;
    currentProgress = options.progress;
    try {
        RunPages(input, output, work, options, pageDone, context, outcome);
    } catch (const std::bad_alloc&) {
        outcome.code = kExitNoImage;
        outcome.error =
            (input == "-" ? std::string("standard input") : input) + ": not enough memory";
    }
    currentProgress = nullptr;
    // Pages counted before a failure were never committed: a job that fails on page 4 reports 0,
    // not 3, although pageDone was already called for them.
    if (outcome.code != kExitOk)
        outcome.pages = 0;
    return outcome;
}
