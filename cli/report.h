// What a command prints: one record, written either as aligned
// "label  text" lines for people or as one JSON document for programs.
// Streams of records (events drain) are JSON lines.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace velk::cli {

// Members keep the order they were added in.
using Json = nlohmann::ordered_json;

class Report {
public:
    // One entry: the JSON member `key` holds `value`; people read the line
    // `label  text`. An empty label leaves the entry out of the text, an
    // empty key out of the JSON document.
    Report &add(const std::string &key, Json value, const std::string &label, const std::string &text);
    Report &add(const std::string &key, Json value) { return add(key, std::move(value), "", ""); }
    // Takes every member of `object` into the JSON document.
    Report &merge(const Json &object);

    const Json &json() const { return json_; }
    // The lines, each label padded to the longest.
    std::string text() const;

private:
    Json json_ = Json::object();
    std::vector<std::pair<std::string, std::string>> lines_;
};

class Output {
public:
    Output(std::ostream &stream, bool json) : stream_(stream), json_(json) {}
    bool json() const { return json_; }
    std::ostream &stream() const { return stream_; }
    // The command's result: the JSON document, or the text.
    void print(const Report &report) { print(report.json(), report.text()); }
    void print(const Json &document, const std::string &text);
    // One record of a stream, flushed at once: a JSON line, or a line of
    // text (callers write the one that json() asks for).
    void jsonLine(const Json &record);
    void textLine(const std::string &text);

private:
    // Throws when the output cannot be written (a closed pipe, a full disk).
    void flush();

    std::ostream &stream_;
    bool json_;
};

}  // namespace velk::cli
