/*
 * Reads INI text into sections, each holding its entries in file order together with their line
 * numbers. ParseFile loads the file and hands the text to Parse, which cuts it into trimmed lines
 * and appends each entry to the latest section. Lookups then scan linearly and ignore letter case.
 */
#include "emulator/IniDocument.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace emu {
namespace {

std::string_view Trim(std::string_view text) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

bool IsComment(std::string_view line) {
    // Blank lines count as comments, so Parse may call front() and back() on what remains. A '#'
    // or ';' later in a line does not start a comment but stays in the value.
    return line.empty() || line.front() == '#' || line.front() == ';';
}

std::string LineError(int line, const char* what) {
    return "line " + std::to_string(line) + ": " + what;
}

}  // namespace

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for negative values, which a plain char above 0x7F can have.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The first of several equal keys wins. The pointer is into entries and lasts only while that
// vector is unchanged.
const IniEntry* IniSection::Find(std::string_view key) const {
    for (const IniEntry& entry : entries) {
        if (EqualsIgnoreCase(entry.key, key)) return &entry;
    }
    return nullptr;
}

const IniSection* IniDocument::Find(std::string_view name) const {
    for (const IniSection& section : sections_) {
        if (EqualsIgnoreCase(section.name, name)) return &section;
    }
    return nullptr;
}

void IniDocument::WipeValues() {
    for (IniSection& section : sections_) {
        for (IniEntry& entry : section.entries) {
            // Cleansed before clear(), which only resets the length and would leave the characters
            // in the buffer. Names and keys stay.
            OPENSSL_cleanse(entry.value.data(), entry.value.size());
            entry.value.clear();
        }
    }
}

bool IniDocument::Parse(std::string_view text, std::string* error) {
    // A second Parse replaces the earlier content. After an error the sections read so far remain,
    // so the result counts only when true is returned.
    sections_.clear();
    int lineNumber = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = Trim(text.substr(0, end));
        // The last line may lack a newline; the text then becomes empty and the loop ends.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++lineNumber;
        if (IsComment(line)) continue;
        if (line.front() == '[') {
            // The size check refuses "[]", which has no name between the brackets.
            if (line.back() != ']' || line.size() < 3) {
                *error = LineError(lineNumber, "bad section header");
                return false;
            }
            // A repeated header opens another section of the same name instead of merging, and
            // Find returns the first.
            sections_.push_back(
                {std::string(Trim(line.substr(1, line.size() - 2))), lineNumber, {}});
            continue;
        }
        // Splits at the first '=', so "a = b=c" gives key "a" and value "b=c". The value may be
        // empty, the key may not.
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos || Trim(line.substr(0, equals)).empty()) {
            *error = LineError(lineNumber, "expected key = value");
            return false;
        }
        if (sections_.empty()) {
            *error = LineError(lineNumber, "key outside a section");
            return false;
        }
        sections_.back().entries.push_back({std::string(Trim(line.substr(0, equals))),
                                            std::string(Trim(line.substr(equals + 1))),
                                            lineNumber});
    }
    return true;
}

bool ReadTextFile(const std::string& path, std::string* text, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    std::ostringstream content;
    content << in.rdbuf();
    *text = content.str();
    return true;
}

bool IniDocument::ParseFile(const std::string& path, std::string* error) {
    std::string text;
    // This error already names the path, while Parse knows only the line, so the path is put in
    // front below.
    if (!ReadTextFile(path, &text, error)) return false;
    if (Parse(text, error)) return true;
    *error = path + ": " + *error;
    return false;
}

}  // namespace emu
