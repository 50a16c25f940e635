// SPDX-License-Identifier: Apache-2.0
// The one ini reader: library settings, card profiles, the simulated
// driver's reader table and the provider's tkvconfig.ini.
//
// Section and key names compare without letter case; blanks around names and
// values are trimmed; whole lines starting with ';' or '#' are comments.
// Sections keep their file order and may repeat; keys keep their order.
//
// Two ways to read:
// - ReadIniString: one value with the private-profile rules (the first
//   matching key in the matching sections wins; the default comes back when
//   the file, the section or the key is missing; an empty value is empty).
//   Lines that are no ini text are skipped. What was read is wiped. On
//   Windows this is the system's GetPrivateProfileStringA.
// - IniDocument: load once, then look up (GetString, with the same rules) or
//   walk the sections. Strict parsing refuses lines that are no ini text and
//   names the line. The values are wiped when the document goes.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

bool EqualsIgnoreCase(std::string_view a, std::string_view b);

struct IniEntry {
    std::string key;
    std::string value;
    int line = 0;
};

struct IniSection {
    std::string name;
    int line = 0;
    // A deque: adding an entry never moves the others, so no copy of a value
    // is left behind in freed memory.
    std::deque<IniEntry> entries;

    // First entry with this key, or null.
    const IniEntry* Find(std::string_view key) const;
};

enum class IniSyntax {
    kStrict,   // a line that is no ini text is an error
    kLenient,  // such lines are skipped, as the private-profile call does
};

class IniDocument {
  public:
    IniDocument() = default;
    ~IniDocument() { WipeValues(); }
    IniDocument(const IniDocument&) = delete;
    IniDocument& operator=(const IniDocument&) = delete;

    // False with a message naming the line when strict and the text is not
    // ini text (error may be null).
    bool Parse(std::string_view text, std::string* error, IniSyntax syntax = IniSyntax::kStrict);
    // Also false with a message when the file cannot be read.
    bool ParseFile(const std::string& path, std::string* error,
                   IniSyntax syntax = IniSyntax::kStrict);

    const std::vector<IniSection>& Sections() const { return sections_; }
    // First section with this name, or null.
    const IniSection* Find(std::string_view name) const;
    // The private-profile lookup: the first entry with the key in the
    // sections of that name, else the default.
    std::string GetString(std::string_view section, std::string_view key,
                          std::string_view defaultValue) const;

    // Overwrites every value (values may be PINs or keys) and empties them.
    void WipeValues();

  private:
    bool AddLine(std::string_view line, int lineNumber, IniSyntax syntax, std::string* error);

    std::vector<IniSection> sections_;
};

// The whole file as it is, read through a buffer that is wiped afterwards;
// false with a message when it cannot be read (error may be null).
bool ReadTextFile(const std::string& path, std::string* text, std::string* error);

std::string ReadIniString(const std::string& path, const std::string& section,
                          const std::string& key, const std::string& defaultValue);

}  // namespace platform
