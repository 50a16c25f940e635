// SPDX-License-Identifier: Apache-2.0
// What a command prints: an ordered record of named fields, written either as
// "name: value" lines or as one JSON object with the same names. Failures go
// to standard error with the library's code and message, and end the program
// with a status that says what kind of thing failed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace veska_cli {

// The exit statuses; scripts may rely on them.
enum class Exit : int {
    kOk = 0,
    kUsage = 2,          // bad arguments, unknown command
    kCard = 3,           // reader or card failure, no card
    kPin = 4,            // PIN wrong, locked or of the wrong length
    kVerification = 5,   // a signature or certificate did not check out
    kIo = 6,             // a file could not be read or written, or is not what it should be
    kConfiguration = 7,  // the library's settings file is missing, unreadable or lacks a value
};

class Record;
using RecordList = std::vector<Record>;
// A list of texts (JSON: an array of strings; text: the texts joined by blanks).
struct TextList {
    std::vector<std::string> items;
};
// No value: JSON null; in the text output the given word.
struct NoValue {
    std::string text = "-";
};
using Value = std::variant<std::string, std::int64_t, bool, RecordList, TextList, NoValue>;

class Record {
  public:
    Record& Add(std::string name, std::string value);
    Record& Add(std::string name, const char* value) {
        return Add(std::move(name), std::string(value));
    }
    Record& Add(std::string name, std::int64_t value);
    Record& Add(std::string name, int value) { return Add(std::move(name), std::int64_t{value}); }
    Record& Add(std::string name, unsigned value) {
        return Add(std::move(name), std::int64_t{value});
    }
    Record& Add(std::string name, bool value);
    Record& Add(std::string name, RecordList list);
    Record& Add(std::string name, TextList list);
    Record& Add(std::string name, NoValue none);

    const std::vector<std::pair<std::string, Value>>& Fields() const { return fields_; }
    bool empty() const { return fields_.empty(); }

  private:
    Record& Append(std::string name, Value value);
    std::vector<std::pair<std::string, Value>> fields_;
};

// A failed step: the kind decides the exit status; code is the library's
// result code (0 when the failure is the tool's own) and message its text in
// UTF-8; english says in English what is wrong and remedy what to do (both
// may be empty).
struct Failure {
    Exit kind = Exit::kOk;
    int code = 0;
    std::string message;
    std::string english;
    std::string remedy;
    // The PIN's tries left when the card refused a PIN (0: locked).
    std::optional<int> retriesLeft;
};

// The outcome of a command: nothing on success.
using Outcome = std::variant<std::monostate, Failure>;

inline bool Failed(const Outcome& outcome) { return std::holds_alternative<Failure>(outcome); }

// Where the results go.
class Printer {
  public:
    explicit Printer(bool json) : json_(json) {}
    bool Json() const { return json_; }
    // Writes the record to standard output (one JSON object per call).
    void Print(const Record& record) const;
    // Writes the failure of the command to standard error and returns its exit status.
    int Fail(const std::string& command, const Failure& failure) const;

  private:
    bool json_;
};

std::string JsonQuoted(const std::string& text);
std::string ToJson(const Record& record);
std::string ToText(const Record& record, int indent = 0);

}  // namespace veska_cli
