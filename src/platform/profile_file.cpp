// Private profile (INI) files read and written the way Windows does: sections
// and keys match without regard to case, a write replaces a key's value in
// place or appends it to its section (the section to the file), and lines are
// ended with CR LF.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace {

// The casts to unsigned char matter: isspace is undefined for negative values, which plain char
// gives for bytes above 127. Text of nothing but blanks becomes empty.
std::string Trim(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

bool SameName(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    // Equal lengths are settled first, which also keeps the index into a in range below.
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A file that cannot be opened gives no lines, just like an empty one, so reads fall back to the
// default and a write starts a new file.
std::vector<std::string> ReadLines(const char* file) {
    std::vector<std::string> lines;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // The CR is dropped here because the write adds CR LF to each line; kept, it would double
        // with every rewrite.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Blanks around the brackets and the name are ignored, as is anything after the closing bracket: "
// [ Fonts ] x" gives "Fonts". The name is set only when the result is true.
bool IsSection(const std::string& line, std::string* name) {
    std::string t = Trim(line);
    if (t.size() < 2 || t.front() != '[')
        return false;
    size_t close = t.find(']');
    if (close == std::string::npos)
        return false;
    *name = Trim(t.substr(1, close - 1));
    return true;
}

// Finds the value of key in section; false when either is missing.
bool FindValue(const std::vector<std::string>& lines, const char* section, const char* key,
               std::string* value) {
    bool inSection = false;
    for (const std::string& line : lines) {
        std::string name;
        if (IsSection(line, &name)) {
            // Each header decides anew, so a later section of the same name is searched too if the
            // key was not in the first.
            inSection = SameName(name, section);
            continue;
        }
        if (!inSection)
            continue;
        // Split at the first equals sign, so "a=b=c" has the value "b=c". A line ";x=1" has the
        // key ";x" and does not match "x".
        size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        if (SameName(Trim(line.substr(0, equals)), key)) {
            *value = Trim(line.substr(equals + 1));
            return true;
        }
    }
    return false;
}

} // namespace

UINT WINAPI GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT fallback, LPCSTR file) {
    std::string value;
    if (section == nullptr || key == nullptr || file == nullptr ||
        !FindValue(ReadLines(file), section, key, &value))
        return static_cast<UINT>(fallback);
    // The fallback is for a missing key only. A value "12abc" gives 12, one without leading digits
    // gives 0, and "-1" comes back as 4294967295.
    return static_cast<UINT>(std::strtol(value.c_str(), nullptr, 10));
}

DWORD WINAPI GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR fallback, LPSTR out,
                                      DWORD size, LPCSTR file) {
    if (out == nullptr || size == 0)
        return 0;
    std::string value;
    if (section == nullptr || key == nullptr || file == nullptr ||
        !FindValue(ReadLines(file), section, key, &value))
        value = fallback != nullptr ? fallback : "";
    // One byte is kept for the terminator: a size of 8 takes at most 7 characters, and the count
    // returned leaves the terminator out. Size 0 has returned above, so the subtraction cannot
    // wrap.
    size_t n = value.size() < size - 1 ? value.size() : size - 1;
    std::memcpy(out, value.data(), n);
    out[n] = '\0';
    return static_cast<DWORD>(n);
}

// Edits the lines in memory and rewrites the whole file. A null key removes the section, a null
// value removes the key, and otherwise the value is set.
BOOL WINAPI WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
    if (section == nullptr || file == nullptr)
        return FALSE;
    std::vector<std::string> lines = ReadLines(file);

    // The section's header line and the end of its last non-blank line.
    size_t header = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string name;
        if (IsSection(lines[i], &name) && SameName(name, section)) {
            header = i;
            break;
        }
    }
    // With the lines "[A]", "x=1", "", "[B]" and section A, header is 0 and end is 1. A new key
    // goes in at 2, before the blank line that separates the sections.
    size_t end = header;
    if (header < lines.size()) {
        for (size_t i = header + 1; i < lines.size(); ++i) {
            std::string name;
            if (IsSection(lines[i], &name))
                break;
            if (!Trim(lines[i]).empty())
                end = i;
        }
    }

    // Removes header to end inclusive; blank lines that followed the section stay.
    if (key == nullptr) {
        if (header < lines.size())
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(header),
                        lines.begin() + static_cast<std::ptrdiff_t>(end + 1));
    } else if (header == lines.size()) {
        // There is nothing to delete, which counts as success and leaves the file untouched.
        if (value == nullptr)
            return TRUE;
        lines.push_back(std::string("[") + section + "]");
        lines.push_back(std::string(key) + "=" + value);
    } else {
        // 0 can stand for "not found" because the search starts after the header, at 1 or later.
        size_t found = 0;
        for (size_t i = header + 1; i <= end; ++i) {
            size_t equals = lines[i].find('=');
            if (equals != std::string::npos && SameName(Trim(lines[i].substr(0, equals)), key)) {
                found = i;
                break;
            }
        }
        // The whole line is replaced, so the key takes the caller's spelling and any spacing
        // around the equals sign goes.
        if (found != 0 && value != nullptr)
            lines[found] = std::string(key) + "=" + value;
        else if (found != 0)
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(found));
        else if (value != nullptr)
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(end + 1),
                         std::string(key) + "=" + value);
    }

    // Opening empties the file, so all the lines must have been read by now.
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    if (!stream)
        return FALSE;
    for (const std::string& line : lines)
        stream << line << "\r\n";
    // Forces buffered output out, so that a failed write shows in the result; the destructor would
    // report nothing.
    stream.flush();
    return stream.good() ? TRUE : FALSE;
}
