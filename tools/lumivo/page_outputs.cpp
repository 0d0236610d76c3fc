/*
 * Works out which files a job will write and refuses jobs before any page is processed. A page
 * mark in the output name decides between one file for the whole job and one per page, and the
 * existence checks run over the names that result. Page counts come from the input where they can
 * be read cheaply, else count as 1.
 */
#include "page_outputs.h"

#include <cctype>
#include <cstdio>

#ifdef _WIN32
#include <io.h>

#include "platform/win32.h"
#else
#include <unistd.h>

#include "pagefiles/file_format.h"
#include "pagefiles/output_file.h"
#include "pagefiles/page_reader.h"
#endif

namespace {

// Where the page number of a name stands ("%d", "%04d"), and its width.
bool FindPageMark(const std::string& output, size_t& at, size_t& length, int& width) {
    // Only the first valid mark counts; a '%' that starts none is passed over as plain text. "%4d"
    // without the zero is no mark.
    for (size_t i = output.find('%'); i != std::string::npos; i = output.find('%', i + 1)) {
        size_t k = i + 1;
        int digits = 0;
        if (k < output.size() && output[k] == '0') {
            ++k;
            // The loop stops once the width reaches 2 or more, so "%012d" gives 12 and no width
            // exceeds 19, which fits the buffer in PageOutputName.
            while (k < output.size() && std::isdigit(static_cast<unsigned char>(output[k])) &&
                   digits < 2)
                digits = digits * 10 + (output[k++] - '0');
        }
        if (k < output.size() && output[k] == 'd') {
            at = i;
            length = k + 1 - i;
            width = digits;
            return true;
        }
    }
    return false;
}

bool Exists(const std::string& path) {
#ifdef _WIN32
    DWORD attributes = GetFileAttributesA(path.c_str());
    // Standard output, directories and devices don't count as existing files, so they never cause
    // an overwrite refusal.
    return path != "-" && attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
#else
    return OutputExists(path);
#endif
}

// Every name the job writes.
std::vector<std::string> OutputsOf(const FileJob& job) {
    std::vector<std::string> names;
    if (!NamesEachPage(job.output)) {
        names.push_back(job.output);
        return names;
    }
    for (int page = 1; page <= job.pages; ++page)
        names.push_back(PageOutputName(job.output, page));
    return names;
}

#ifndef _WIN32
// The format a single output of the job is written in; Unknown when its
// name says none (the writer then says so).
FileFormat OutputFormatOf(const FileJob& job, const std::string& format) {
    if (!format.empty())
        return FormatOfName(format);
    if (job.output == "-")
        return FileFormat::Unknown; // the input's, which is read only later
    return FormatOfPath(job.output);
}
#endif

} // namespace

int PagesOf(const std::string& path) {
#ifdef _WIN32
    (void)path;
    return 1;
#else
    if (path == "-" || FormatOfPath(path) == FileFormat::Bmp)
        return 1;
    PageReader reader;
    std::string error;
    // An input that can't be opened counts as one page; its error text is dropped here.
    return reader.Open(path, error) && reader.PageCount() > 0 ? reader.PageCount() : 1;
#endif
}

bool NamesEachPage(const std::string& output) {
    size_t at = 0, length = 0;
    int width = 0;
    return FindPageMark(output, at, length, width);
}

std::string PageOutputName(const std::string& output, int page) {
    size_t at = 0, length = 0;
    int width = 0;
    if (!FindPageMark(output, at, length, width))
        return output;
    char number[32];
    // "page-%04d.png" with page 7 has its mark at 5, length 4 and width 4, and becomes
    // "page-0007.png".
    std::snprintf(number, sizeof number, "%0*d", width, page);
    return output.substr(0, at) + number + output.substr(at + length);
}

// True only if every output is there: a job with two of its three page files present is not
// complete.
bool OutputsExist(const FileJob& job) {
    for (const std::string& name : OutputsOf(job))
        if (!Exists(name))
            return false;
    return true;
}

// Returns true when all jobs may run; the first refusal fills error and ends the check.
bool RefuseOutputs(const std::vector<FileJob>& jobs, const OutputRules& rules, std::string& error) {
    for (const FileJob& job : jobs) {
#ifndef _WIN32
        FileFormat format = OutputFormatOf(job, rules.format);
        // An Unknown format passes here. Three pages to "page.png" are refused if that format
        // holds one page, while "page-%d.png" is accepted.
        if (job.pages > 1 && !NamesEachPage(job.output) && format != FileFormat::Unknown &&
            !FormatHoldsPages(format)) {
            error = job.input + " has " + std::to_string(job.pages) + " pages and " +
                    (job.output == "-" ? std::string("standard output") : job.output) +
                    " holds one: write a TIFF" +
                    (rules.batch ? std::string(" (--format tiff)")
                                 : ", or name one file per page with %d (page-%d.png)");
            return false;
        }
        if (job.output == "-" && isatty(STDOUT_FILENO)) {
            error = "standard output is a terminal: redirect it (> page.png), or name an output";
            return false;
        }
#else
        if (job.output == "-" && _isatty(1)) {
            error = "standard output is a terminal: redirect it (> page.bmp), or name an output";
            return false;
        }
#endif
        // Comes after the page and terminal checks, so overwrite doesn't lift those. With
        // skipExisting, a job whose outputs exist only in part falls through and is refused below.
        if (rules.overwrite || (rules.skipExisting && OutputsExist(job)))
            continue;
        for (const std::string& name : OutputsOf(job))
            if (Exists(name)) {
                error = name + (rules.batch ? " exists (use --overwrite, or --skip-existing)"
                                            : " exists (use --overwrite, or -o DIR for a batch)");
                return false;
            }
    }
    return true;
}
