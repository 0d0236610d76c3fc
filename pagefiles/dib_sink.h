// Pages from the library written to an output file: a packed DIB straight
// into a BMP file, or, on the Linux build, through the page formats in the
// format the output asks for. The output replaces its target only when
// complete (Commit).
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pagefiles/page_nature.h"
#include "platform/win32.h"

class PageWriter;
class OutputFile;

struct SinkOptions {
    std::string format; // a format name; empty: from the output's extension
    bool bilevel = false;
    int quality = 0; // JPEG; 0: the input's estimated quality, else the writer's default
    bool noClobber = false;
    // A PDF's document information, kept in a PDF output.
    std::vector<std::pair<std::string, std::string>> documentInfo;
};

class DibSink {
public:
    DibSink();
    ~DibSink(); // discards what was not committed

    // inputFormat stands in when the output's name says nothing ("-"); first:
    // what the first page was (a bilevel page is not written as the DIB it
    // comes back as).
    bool Open(const std::string& path, const SinkOptions& options, const std::string& inputFormat,
              std::string& error, const PageNature& first = PageNature());
    // nature: what the page was in its input, to write it back in kind: one
    // bit per pixel, its compression, JPEG quality and colour profile, and no
    // resolution where it stated none (the library assumed 96 dpi).
    bool Write(HGLOBAL dib, std::string& error, const PageNature& nature = PageNature());
    bool Commit(std::string& error);
    void Discard();

    // Whether the last Open, Write or Commit failed for the output's disk:
    // error then says "no space left for FILE" or "FILE could not be written".
    bool DiskFailed() const { return diskFailed_; }

private:
    std::string path_;
    int pages_ = 0;
    bool diskFailed_ = false;
#ifndef _WIN32
    std::unique_ptr<PageWriter> writer_; // the page formats
    std::unique_ptr<OutputFile> bmp_;    // a DIB written as it is
#else
    std::string partial_;
    FILE* stream_ = nullptr;
#endif
};
