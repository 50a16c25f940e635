// SPDX-License-Identifier: Apache-2.0
#include "platform/IniFile.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <utility>

#include "platform/SecretBuffer.h"
#include "platform/SecureWipe.h"

namespace platform {
namespace {

std::string_view Trim(std::string_view text) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Expects a trimmed line, so blank lines and indented comments are caught too.
bool IsComment(std::string_view line) {
    return line.empty() || line.front() == '#' || line.front() == ';';
}

bool Refuse(std::string* error, int line, const char* what) {
    if (error != nullptr) *error = "line " + std::to_string(line) + ": " + what;
    return false;
}

// "[name]" -> name. Strict syntax wants the ']' at the line's end; the
// lenient one takes the name up to the first ']'.
bool SectionName(std::string_view line, IniSyntax syntax, std::string_view* name) {
    // The caller has seen the leading '[', so size() - 1 cannot wrap. "[a] x" is refused when
    // strict, as its last character is no ']', and gives "a" when lenient. "[]" fails both ways
    // because close is 1.
    const auto close = syntax == IniSyntax::kStrict ? line.size() - 1 : line.find(']');
    if (close == std::string_view::npos || close < 2 || line[close] != ']') return false;
    *name = Trim(line.substr(1, close - 1));
    return true;
}

}  // namespace

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for negative values other than EOF, which bytes above 0x7F
               // would be where char is signed.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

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

std::string IniDocument::GetString(std::string_view section, std::string_view key,
                                   std::string_view defaultValue) const {
    // Goes on to later sections of the same name when the key is not in the first, which
    // Find(section) followed by Find(key) would not do.
    for (const IniSection& candidate : sections_) {
        if (!EqualsIgnoreCase(candidate.name, section)) continue;
        if (const IniEntry* entry = candidate.Find(key)) return entry->value;
    }
    return std::string(defaultValue);
}

// Sections, keys and line numbers stay; a lookup afterwards finds the entry with an empty value,
// not the default.
void IniDocument::WipeValues() {
    for (IniSection& section : sections_) {
        for (IniEntry& entry : section.entries) {
            SecureWipe(entry.value);
            entry.value.clear();
        }
    }
}

bool IniDocument::AddLine(std::string_view line, int lineNumber, IniSyntax syntax,
                          std::string* error) {
    const bool strict = syntax == IniSyntax::kStrict;
    // front() needs a non-empty line; Parse has already skipped empty ones.
    if (line.front() == '[') {
        std::string_view name;
        if (!SectionName(line, syntax, &name)) {
            // In lenient syntax a bad header opens no section, so the keys below it join the
            // section before it.
            return !strict || Refuse(error, lineNumber, "bad section header");
        }
        sections_.push_back({std::string(name), lineNumber, {}});
        return true;
    }
    // The first '=' divides the line: "a = b=c" gives key "a" and value "b=c".
    const auto equals = line.find('=');
    if (equals == std::string_view::npos || Trim(line.substr(0, equals)).empty()) {
        return !strict || Refuse(error, lineNumber, "expected key = value");
    }
    if (sections_.empty()) return !strict || Refuse(error, lineNumber, "key outside a section");
    sections_.back().entries.push_back({std::string(Trim(line.substr(0, equals))),
                                        std::string(Trim(line.substr(equals + 1))), lineNumber});
    return true;
}

bool IniDocument::Parse(std::string_view text, std::string* error, IniSyntax syntax) {
    // Must come before clear(), which frees the strings without overwriting them. If a strict
    // parse fails later, the sections read up to the bad line remain.
    WipeValues();
    sections_.clear();
    int lineNumber = 0;
    while (!text.empty()) {
        const auto end = text.find('\n');
        // With no newline left, end is npos and substr takes the rest, so a last line without a
        // line break still counts.
        const std::string_view line = Trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++lineNumber;
        if (IsComment(line)) continue;
        if (!AddLine(line, lineNumber, syntax, error)) return false;
    }
    return true;
}

bool IniDocument::ParseFile(const std::string& path, std::string* error, IniSyntax syntax) {
    SecretText text;
    bool ok = ReadTextFile(path, &text.Value(), error);
    if (ok && !Parse(text.Value(), error, syntax)) {
        if (error != nullptr) *error = path + ": " + *error;
        ok = false;
    }
    return ok;
}

bool ReadTextFile(const std::string& path, std::string* text, std::string* error) {
    // The file's bytes pass through a buffer of our own so that it can be wiped.
    SecretArray<char, 4096> buffer;
    // Declared after the buffer so that it is destroyed first; the stream uses that memory until
    // it closes.
    std::ifstream file;
    // Set before open, because common standard libraries ignore or restrict a buffer given to an
    // open file.
    file.rdbuf()->pubsetbuf(buffer.data(), buffer.size());
    file.open(path, std::ios::binary);
    if (file) file.seekg(0, std::ios::end);
    // tellg gives -1 when the seek failed, so a file that opens but has no size is refused like
    // one that does not open.
    const std::streamoff size = file ? static_cast<std::streamoff>(file.tellg()) : -1;
    if (size < 0) {
        if (error != nullptr) *error = "cannot read " + path;
        return false;
    }
    std::string content(static_cast<std::size_t>(size), '\0');
    file.seekg(0, std::ios::beg);
    file.read(content.data(), size);
    // Cuts the text to what was really read, in case the file shrank after its size was taken.
    content.resize(static_cast<std::size_t>(file.gcount()));
    SecureWipe(*text);
    *text = std::move(content);
    return true;
}

}  // namespace platform
