// SPDX-License-Identifier: Apache-2.0
// The Windows dialog's template as its resource script writes it: the PIN
// field is a password field (its PIN shows as bullets). The Windows build's
// check under Wine reads the same style back from the compiled resource.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The control statement of the script that names `id`, e.g.
// "EDITTEXT TESTTKVWIN_PIN_FIELD, 310, 37, 169, 12, ES_AUTOHSCROLL".
std::string ControlStatement(const std::string& keyword, const std::string& id) {
    std::ifstream script(VESKA_CONSOLE_RESOURCE_SCRIPT);
    for (std::string line; std::getline(script, line);) {
        std::istringstream words(line);
        std::string first, second;
        words >> first >> second;
        if (first == keyword && second == id + ",") return line;
    }
    return {};
}

// The parts of `text` between separators, without blanks around them.
std::vector<std::string> Split(const std::string& text, char separator) {
    constexpr const char* kBlanks = " \t\r";
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, separator);) {
        const std::size_t first = part.find_first_not_of(kBlanks);
        const std::size_t last = part.find_last_not_of(kBlanks);
        parts.push_back(first == std::string::npos ? "" : part.substr(first, last - first + 1));
    }
    return parts;
}

// The style names after the id, the place and the size.
std::vector<std::string> StyleNames(const std::string& statement) {
    const std::vector<std::string> fields = Split(statement, ',');
    return fields.size() > 5 ? Split(fields[5], '|') : std::vector<std::string>{};
}

TEST(DialogTemplate, PinFieldIsAPasswordField) {
    const std::string statement = ControlStatement("EDITTEXT", "TESTTKVWIN_PIN_FIELD");
    ASSERT_FALSE(statement.empty()) << "no PIN field in " VESKA_CONSOLE_RESOURCE_SCRIPT;
    const std::vector<std::string> styles = StyleNames(statement);
    EXPECT_NE(std::find(styles.begin(), styles.end(), "ES_PASSWORD"), styles.end()) << statement;
    EXPECT_NE(std::find(styles.begin(), styles.end(), "ES_AUTOHSCROLL"), styles.end()) << statement;
}

}  // namespace
