// Numbers on the command line, checked: the whole text must be the number and
// the number must lie in its range; otherwise a message that names the range.
#pragma once

#include <string>

struct ArgumentRange;

// what names the number in the message ("the unsharp amount").
bool ParseWhole(const std::string& text, long low, long high, const char* what, long& value,
                std::string& error);
bool ParseReal(const std::string& text, double low, double high, const char* what, double& value,
               std::string& error);

// The same for a declared range (host/argument_ranges.h): whole numbers
// into value as a long or a double, others into a double.
bool ParseInRange(const std::string& text, const ArgumentRange& range, const char* what,
                  long& value, std::string& error);
bool ParseInRange(const std::string& text, const ArgumentRange& range, const char* what,
                  double& value, std::string& error);

// SIZE as bytes: digits with an optional K, M or G suffix (binary multiples).
// False for anything else, and for zero.
bool ParseSize(const std::string& text, unsigned long long& bytes);
