// Batches: the files of the inputs (folders walked, with -r their subfolders)
// written under an output folder, each file in a worker process of its own,
// several at a time, with one progress display and a summary.
#pragma once

#include <string>
#include <vector>

#include "page_job.h"
#include "page_outputs.h"

typedef FileJob BatchJob;

struct BatchSettings {
    long jobs = 0;    // 0: one per core
    long threads = 0; // each page's threads (--threads); 0: the cores shared among the workers
    bool failFast = false;
    bool skipExisting = false;
    int verbosity = 1;
};

// The exit code of a batch in which some files failed.
extern const int kExitSomeFailed;

// The jobs for the inputs under outDir, or with an empty outDir each input
// onto itself (--in-place); format: the format name the outputs take, empty
// to keep each input's. Folders are walked (with recursive their
// subfolders, each once however links lead back to it). Nothing is made
// yet. False with a message on bad usage.
bool PlanBatch(const std::vector<std::string>& inputs, const std::string& outDir, bool recursive,
               const std::string& format, std::vector<BatchJob>& jobs, std::string& error);

// Makes outDir and the folders under it that the jobs write into.
bool MakeOutputFolders(const std::string& outDir, const std::vector<BatchJob>& jobs,
                       std::string& error);

// Runs the jobs; the batch's exit code.
int RunBatch(const std::vector<BatchJob>& jobs, const PageWork& work, const JobOptions& options,
             const BatchSettings& settings);
