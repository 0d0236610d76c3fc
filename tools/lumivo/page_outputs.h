// The files a page command will write, planned and checked before any work:
// an output that exists is replaced only when asked, a file that holds one
// page is never given several, and pictures never go to a terminal. An
// output name with %d (%03d...) is a pattern: one file per page, numbered
// from 1.
#pragma once

#include <string>
#include <vector>

struct FileJob {
    std::string input;
    std::string output; // may be a pattern with %d
    int pages = 1;      // the input's pages, as far as they can be known before reading
};

struct OutputRules {
    bool overwrite = false;    // replace outputs that exist (--overwrite, --in-place)
    bool skipExisting = false; // outputs that exist are left out, not an error
    bool batch = false;        // the jobs come from several inputs or a folder
    std::string format;        // --format; empty: each output's name says
};

// The pages of a file, as far as they can be counted without reading them
// (the pages of a TIFF; 1 for any other, and for standard input).
int PagesOf(const std::string& path);

// Whether an output name holds a page number (%d, %0Nd).
bool NamesEachPage(const std::string& output);
// The name of page (from 1) for such a name; the name itself otherwise.
std::string PageOutputName(const std::string& output, int page);

// The first reason the jobs cannot run as they stand, or false.
bool RefuseOutputs(const std::vector<FileJob>& jobs, const OutputRules& rules, std::string& error);

// Whether the job's outputs all exist (for --skip-existing).
bool OutputsExist(const FileJob& job);
