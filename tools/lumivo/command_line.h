// The command line: the table of commands, the table of options, and the
// parser that turns the arguments into settings. --help, `lumivo help
// COMMAND`, the man page and the shell completion are all made from these
// two tables.
#pragma once

#include <string>
#include <vector>

enum CommandBit : unsigned {
    kInfo = 1u << 0,
    kSelect = 1u << 1,
    kCorrect = 1u << 2,
    kSharpen = 1u << 3,
    kApply = 1u << 4,
    kSkew = 1u << 5,
    kDialog = 1u << 6,
    kHelp = 1u << 7,
    kPageCommands = kCorrect | kSharpen | kApply, // commands that write pages
    kReading = kInfo | kSkew | kPageCommands | kDialog,
    kEveryCommand = 0xFFFFu,
};

struct CliCommand {
    const char* name;
    unsigned bit;
    const char* synopsis; // the operands after the name
    const char* summary;  // one line for --help
    const char* details;  // the paragraph of `lumivo help COMMAND` and the man page ({NAME}
                          // as in an option's help)
};

struct CliSettings {
    std::string command; // empty before the command is seen
    unsigned commandBit = 0;
    std::vector<std::string> operands;

    std::string output; // -o: a file, or the folder of a batch
    bool recursive = false;
    long jobs = 0;    // 0: one per core
    long threads = 0; // 0: the cores, shared among the pages that run at once
    bool failFast = false;
    bool skipExisting = false;
    bool noClobber = false;
    bool overwrite = false; // --overwrite, -y
    bool inPlace = false;
    std::string format;
    bool bilevel = false;
    double dpi = 0;   // 0: the file's own
    long quality = 0; // 0: the input JPEG's estimated quality, else 92
    bool haveOps = false;
    std::string ops;
    std::string skewMethod;    // empty: the border measurement alone
    long margin = -1;          // trim --margin N; -1: the whole paper
    std::string deskewMethod;  // --deskew-method; empty: auto
    double minConfidence = -1; // --min-confidence; negative: Deskew's own
    int verbosity = 1;         // 0 quiet, 1 normal, 2 verbose
    unsigned long long memoryLimit = 0;
    bool help = false;
    bool version = false;
    bool manPage = false;
    bool completion = false;
};

struct CliOption {
    const char* longName;
    char shortName;       // 0 for none
    const char* argument; // the value's name; null for a switch
    unsigned commands;    // the commands it applies to
    const char* help;     // {NAME} stands for the range of argument NAME
    bool (*apply)(CliSettings& settings, const std::string& value, std::string& error);
    // What the completion offers for the value: the choices, space-separated,
    // kFolderValue for a folder; null for a file (or a number: nothing).
    const char* values = nullptr;
};

// One object for the whole program: options are told from it by address.
inline constexpr char kFolderValue[] = "/";

// A usage text (a command's details, an option's help) with each {NAME}
// replaced by the range of argument NAME (host/argument_ranges.h).
std::string WithRanges(const char* text);

extern const CliCommand kCommands[];
extern const int kCommandCount;
extern const CliOption kOptions[];
extern const int kOptionCount;

const CliCommand* FindCommand(const std::string& name);

// Fills settings from the arguments (without the program's name). False with
// a message for bad usage.
bool ParseCommandLine(const std::vector<std::string>& args, CliSettings& settings,
                      std::string& error);
