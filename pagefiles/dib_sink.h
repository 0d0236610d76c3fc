// Pages from the library written to an output file: a packed DIB straight
// into a BMP file, or, on the Linux build, through the page formats in the
// format the output asks for. The output replaces its target only when
// complete (Commit).
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32.h"

class PageWriter;
class OutputFile;

struct SinkOptions {
    std::string format; // a format name; empty: from the output's extension
    bool bilevel = false;
    int quality = 92;
    bool noClobber = false;
    // A PDF's document information, kept in a PDF output.
    std::vector<std::pair<std::string, std::string>> documentInfo;
};

class DibSink {
public:
    DibSink();
    ~DibSink(); // discards what was not committed

    // inputFormat stands in when the output's name says nothing ("-").
    bool Open(const std::string& path, const SinkOptions& options, const std::string& inputFormat,
              std::string& error);
    // The next page came as JPEG data of this quality (0: it did not); a PDF
    // output keeps it JPEG at that quality.
    void SetJpegQuality(int quality) { jpegQuality_ = quality; }
    bool Write(HGLOBAL dib, std::string& error);
    bool Commit(std::string& error);
    void Discard();

    // Whether the last Open, Write or Commit failed for the output's disk:
    // error then says "no space left for FILE" or "FILE could not be written".
    bool DiskFailed() const { return diskFailed_; }

private:
    std::string path_;
    int pages_ = 0;
    int jpegQuality_ = 0;
    bool diskFailed_ = false;
#ifndef _WIN32
    std::unique_ptr<PageWriter> writer_; // the page formats
    std::unique_ptr<OutputFile> bmp_;    // a DIB written as it is
#else
    std::string partial_;
    FILE* stream_ = nullptr;
#endif
};
