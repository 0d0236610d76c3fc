// The texts made from the command and option tables: --help, help COMMAND,
// --version, the manual page and the bash completion.
#pragma once

#include <cstdio>

#include "command_line.h"

void PrintUsage(FILE* out);
void PrintCommandHelp(const CliCommand& command, FILE* out);
void PrintVersion(FILE* out);
void PrintManPage(FILE* out);
void PrintBashCompletion(FILE* out);
