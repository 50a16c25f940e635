// SPDX-License-Identifier: Apache-2.0
#include "Output.h"

#include <cstdio>

#include "Terminal.h"

namespace veska_cli {

// Collects named values in order and writes them as JSON or indented text. The Add overloads wrap
// each value in the variant and pass it to Append, so the fields come out in the order of the
// calls. ToJson and ToText walk the fields and let std::visit choose the matching overload of
// JsonValue or TextValue, which call back into them for lists of records. Printer picks the form
// and sends results to standard output and failures to standard error, after clearing the progress
// display.
Record& Record::Add(std::string name, std::string value) {
    return Append(std::move(name), Value(std::move(value)));
}

Record& Record::Add(std::string name, std::int64_t value) {
    return Append(std::move(name), Value(value));
}

// A string literal converts to bool more readily than to std::string, so the const char* overload
// of the class is what keeps literals away from this one.
Record& Record::Add(std::string name, bool value) { return Append(std::move(name), Value(value)); }

Record& Record::Add(std::string name, RecordList list) {
    return Append(std::move(name), Value(std::move(list)));
}

Record& Record::Add(std::string name, TextList list) {
    return Append(std::move(name), Value(std::move(list)));
}

Record& Record::Add(std::string name, NoValue none) {
    return Append(std::move(name), Value(std::move(none)));
}

// GCC 12 takes the vector inside a moved variant for uninitialised when it
// inlines this; the variant is always constructed before.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
Record& Record::Append(std::string name, Value value) {
    // Names are not compared with those already there: a name added twice appears twice in the
    // output.
    fields_.emplace_back(std::move(name), std::move(value));
    return *this;
}
#pragma GCC diagnostic pop

// Works byte by byte and passes everything from 0x20 up except the quote and the backslash, so
// UTF-8 sequences stay whole. The text has to be UTF-8 already.
std::string JsonQuoted(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        // Where char is signed, a UTF-8 byte such as 0xE4 would be negative and count as a control
        // character below; the cast prevents that.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (c == '\n') {
            quoted += "\\n";
        } else if (c == '\t') {
            quoted += "\\t";
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            quoted += escaped;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

namespace {

// The exact overload for bool matters: without it a flag would convert to std::int64_t and print
// as 1 or 0.
struct JsonValue {
    std::string operator()(const std::string& text) const { return JsonQuoted(text); }
    std::string operator()(std::int64_t number) const { return std::to_string(number); }
    std::string operator()(bool flag) const { return flag ? "true" : "false"; }
    std::string operator()(const RecordList& list) const {
        std::string json = "[";
        // The comma goes before each item but the first, so an empty list gives [].
        for (std::size_t i = 0; i < list.size(); ++i) json += (i ? "," : "") + ToJson(list[i]);
        return json + "]";
    }
    std::string operator()(const TextList& list) const {
        std::string json = "[";
        for (std::size_t i = 0; i < list.items.size(); ++i)
            json += (i ? "," : "") + JsonQuoted(list.items[i]);
        return json + "]";
    }
    std::string operator()(const NoValue&) const { return "null"; }
};

// Each result follows directly after "name:" and brings its own leading blank or line break and
// its closing newline, so ToText adds neither. The indent is that of the field being written.
struct TextValue {
    int indent;
    std::string operator()(const std::string& text) const { return " " + text + "\n"; }
    std::string operator()(std::int64_t number) const {
        return " " + std::to_string(number) + "\n";
    }
    std::string operator()(bool flag) const { return flag ? " true\n" : " false\n"; }
    std::string operator()(const RecordList& list) const {
        std::string text = "\n";
        for (const Record& item : list) {
            std::string block = ToText(item, indent + 4);
            // Puts the list dash two columns left of the item's first name. With indent 0 the item
            // is written at 4, and "    name: A" becomes "  - name: A". The item needs at least
            // one field, because replace throws when the position lies beyond the text.
            block.replace(static_cast<std::size_t>(indent) + 2, 1, "-");
            text += block;
        }
        return text;
    }
    std::string operator()(const TextList& list) const {
        std::string text;
        for (const std::string& item : list.items) text += " " + item;
        return text + "\n";
    }
    std::string operator()(const NoValue& none) const { return " " + none.text + "\n"; }
};

}  // namespace

// Gives a single line without a newline at its end, because the result is also embedded in lists;
// line breaks within texts are escaped by JsonQuoted.
std::string ToJson(const Record& record) {
    std::string json = "{";
    bool first = true;
    for (const auto& [name, value] : record.Fields()) {
        json += (first ? "" : ",") + JsonQuoted(name) + ":" + std::visit(JsonValue{}, value);
        first = false;
    }
    return json + "}";
}

std::string ToText(const Record& record, int indent) {
    std::string text;
    for (const auto& [name, value] : record.Fields()) {
        text += std::string(static_cast<std::size_t>(indent), ' ') + name + ":" +
                std::visit(TextValue{indent}, value);
    }
    return text;
}

void Printer::Print(const Record& record) const {
    const std::string text = json_ ? ToJson(record) + "\n" : ToText(record);
    ClearProgress();
    // Written by length, so a zero byte in a text does not cut the output short.
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Standard output to a pipe is buffered in blocks; the flush lets a reader see each record at
    // once.
    std::fflush(stdout);
}

int Printer::Fail(const std::string& command, const Failure& failure) const {
    ClearProgress();
    if (json_) {
        Record error;
        // The same number that is returned as the exit status, for example 4 for kPin.
        error.Add("command", command).Add("status", static_cast<int>(failure.kind));
        error.Add("code", failure.code).Add("message", failure.message);
        if (!failure.english.empty()) error.Add("english", failure.english);
        if (!failure.remedy.empty()) error.Add("remedy", failure.remedy);
        if (failure.retriesLeft) {
            error.Add("locked", *failure.retriesLeft == 0)
                .Add("retries_left", *failure.retriesLeft);
        }
        std::fprintf(stderr, "%s\n", ToJson(error).c_str());
        return static_cast<int>(failure.kind);
    }
    const std::string who = command.empty() ? "veska" : "veska " + command;
    // The code is added only when it is not 0 (a failure of the tool itself) and the message does
    // not already carry it as "errcode = N".
    if (failure.code != 0 &&
        failure.message.find("errcode = " + std::to_string(failure.code)) == std::string::npos) {
        std::fprintf(stderr, "%s: %s (code %d)\n", who.c_str(), failure.message.c_str(),
                     failure.code);
    } else {
        std::fprintf(stderr, "%s: %s\n", who.c_str(), failure.message.c_str());
    }
    if (!failure.english.empty()) std::fprintf(stderr, "  %s\n", failure.english.c_str());
    if (!failure.remedy.empty()) std::fprintf(stderr, "  what to do: %s\n", failure.remedy.c_str());
    if (failure.retriesLeft) {
        const std::string tries = *failure.retriesLeft == 0
                                      ? std::string("the PIN is locked: no tries left")
                                      : "tries left: " + std::to_string(*failure.retriesLeft);
        std::fprintf(stderr, "  %s\n", tries.c_str());
    }
    return static_cast<int>(failure.kind);
}

}  // namespace veska_cli
