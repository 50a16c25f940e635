// A small ini reader for card profiles and the simulated driver's reader
// table. Sections keep their file order and may repeat; keys keep their order
// inside a section. Section and key names compare without letter case.
// Whole lines starting with '#' or ';' are comments; blanks around names and
// values are trimmed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace emu {

struct IniEntry {
    std::string key;
    std::string value;
    int line = 0;
};

struct IniSection {
    std::string name;
    int line = 0;
    std::vector<IniEntry> entries;

    // First entry with this key, or null.
    const IniEntry* Find(std::string_view key) const;
};

class IniDocument {
  public:
    // False with a message naming the line when the text is not ini text.
    bool Parse(std::string_view text, std::string* error);
    bool ParseFile(const std::string& path, std::string* error);

    const std::vector<IniSection>& Sections() const { return sections_; }
    // First section with this name, or null.
    const IniSection* Find(std::string_view name) const;

    // Overwrites every value (a profile's values may be PINs or keys).
    void WipeValues();

  private:
    std::vector<IniSection> sections_;
};

// The whole file as it is; false with a message when it cannot be read.
bool ReadTextFile(const std::string& path, std::string* text, std::string* error);

bool EqualsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace emu
