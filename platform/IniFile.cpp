#include "platform/IniFile.h"

#include <algorithm>
#include <cctype>
#include <fstream>

#include "platform/SecureWipe.h"

namespace platform {
namespace {

std::string Trim(const std::string& text) {
    const char* blanks = " \t\r\n";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// "[name]" -> name; anything else -> not a section header.
bool ParseSectionHeader(const std::string& line, std::string* name) {
    if (line.size() < 2 || line.front() != '[') return false;
    const auto close = line.find(']');
    if (close == std::string::npos) return false;
    *name = Trim(line.substr(1, close - 1));
    return true;
}

// Wipes a line buffer when it goes out of scope: settings may be secrets.
class WipedLine {
  public:
    ~WipedLine() { SecureWipe(text); }
    std::string text;
};

// The value behind "=", blanks trimmed, built without temporary copies.
std::string ValueAfter(const std::string& line, std::size_t equals) {
    const char* blanks = " \t\r\n";
    const auto first = line.find_first_not_of(blanks, equals + 1);
    if (first == std::string::npos) return {};
    const auto last = line.find_last_not_of(blanks);
    return std::string(line, first, last - first + 1);
}

}  // namespace

std::string ReadIniString(const std::string& path, const std::string& section,
                          const std::string& key, const std::string& defaultValue) {
    // The file's bytes pass through a buffer of our own so that it can be wiped.
    struct WipedBuffer {
        ~WipedBuffer() { SecureWipe(bytes, sizeof bytes); }
        char bytes[4096];
    } buffer;
    std::ifstream file;
    file.rdbuf()->pubsetbuf(buffer.bytes, sizeof buffer.bytes);
    file.open(path);
    if (!file) return defaultValue;
    bool inSection = false;
    WipedLine raw;
    for (; std::getline(file, raw.text); SecureWipe(raw.text)) {
        WipedLine trimmed{Trim(raw.text)};
        const std::string& line = trimmed.text;
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        std::string sectionName;
        if (ParseSectionHeader(line, &sectionName)) {
            inSection = SameIgnoringCase(sectionName, section);
            continue;
        }
        if (!inSection) continue;
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        if (SameIgnoringCase(Trim(line.substr(0, equals)), key)) {
            return ValueAfter(line, equals);
        }
    }
    return defaultValue;
}

}  // namespace platform
