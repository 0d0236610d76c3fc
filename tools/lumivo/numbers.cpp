/*
 * Turns command-line text into checked numbers. The whole-number and real parsers give the full
 * text to strtol or strtod, then refuse leftovers, overflow and range misses through one shared
 * message; the overloads taking a declared range route to them. Sizes are read digit by digit
 * instead and give no message. On failure the caller's value stays as it was.
 */
#include "numbers.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "host/argument_ranges.h"

namespace {

std::string RangeText(const char* what, const std::string& text, const std::string& low,
                      const std::string& high, bool whole) {
    return std::string(what) + " must be " + (whole ? "a whole number " : "a number ") + "from " +
           low + " to " + high + ", not '" + text + "'";
}

std::string Shortest(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

} // namespace

bool ParseWhole(const std::string& text, long low, long high, const char* what, long& value,
                std::string& error) {
    char* end = nullptr;
    errno = 0;
    long v = text.empty() ? 0 : std::strtol(text.c_str(), &end, 10);
    // The empty test must come first, since end is still null then. strtol skips leading blanks by
    // itself, so " 5" is refused by looking at the first character.
    if (text.empty() || *end != '\0' || errno == ERANGE || v < low || v > high ||
        std::isspace(static_cast<unsigned char>(text[0]))) {
        error = RangeText(what, text, std::to_string(low), std::to_string(high), true);
        return false;
    }
    value = v;
    return true;
}

bool ParseReal(const std::string& text, double low, double high, const char* what, double& value,
               std::string& error) {
    char* end = nullptr;
    errno = 0;
    double v = text.empty() ? 0 : std::strtod(text.c_str(), &end);
    // strtod also reads "nan", which would pass both range comparisons; isfinite stops it.
    if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(v) || v < low ||
        v > high || std::isspace(static_cast<unsigned char>(text[0]))) {
        error = RangeText(what, text, Shortest(low), Shortest(high), false);
        return false;
    }
    value = v;
    return true;
}

bool ParseInRange(const std::string& text, const ArgumentRange& range, const char* what,
                  long& value, std::string& error) {
    return ParseWhole(text, static_cast<long>(range.low), static_cast<long>(range.high), what,
                      value, error);
}

bool ParseInRange(const std::string& text, const ArgumentRange& range, const char* what,
                  double& value, std::string& error) {
    if (!range.whole)
        return ParseReal(text, range.low, range.high, what, value, error);
    // Parsed as a long first, so "2.5" and "1e2" are refused for a whole range although the target
    // is a double.
    long whole = 0;
    if (!ParseInRange(text, range, what, whole, error))
        return false;
    value = static_cast<double>(whole);
    return true;
}

bool ParseSize(const std::string& text, unsigned long long& bytes) {
    size_t digits = 0;
    unsigned long long value = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        unsigned digit = static_cast<unsigned>(text[digits] - '0');
        // True exactly when value * 10 + digit would not fit, tested before the multiplication can
        // wrap.
        if (value > (~0ull - digit) / 10u)
            return false;
        value = value * 10u + digit;
        ++digits;
    }
    std::string suffix = text.substr(digits);
    unsigned shift = 0;
    if (suffix == "K" || suffix == "k")
        shift = 10;
    else if (suffix == "M" || suffix == "m")
        shift = 20;
    else if (suffix == "G" || suffix == "g")
        shift = 30;
    else if (!suffix.empty())
        return false;
    // Checked before shifting so that no high bits are lost; "64K" gives 64 << 10 = 65536, while a
    // bare "K" has no digits and fails.
    if (digits == 0 || value == 0 || value > (~0ull >> shift))
        return false;
    bytes = value << shift;
    return true;
}
