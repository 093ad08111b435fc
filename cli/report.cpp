/*
 * Builds a command's result in two forms side by side, a JSON object and a list of labelled lines,
 * and writes the one that the Output was set up for. Each write ends in a flush, so a failed
 * stream throws at that record and not later.
 */
#include "report.h"

#include <algorithm>
#include <ostream>
#include <stdexcept>

namespace velk::cli {
namespace {

// Text that is not UTF-8 (a device name is any bytes) is written with
// replacement characters rather than refused.
std::string dumpJson(const Json &json, int indent) {
    return json.dump(indent, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

Report &Report::add(const std::string &key, Json value, const std::string &label, const std::string &text) {
    // A repeated key replaces the earlier member, while a repeated label adds another line.
    if (!key.empty()) json_[key] = std::move(value);
    if (!label.empty()) lines_.emplace_back(label, text);
    return *this;
}

std::string Report::text() const {
    std::size_t width = 0;
    for (const auto &line : lines_) width = std::max(width, line.first.size());
    std::string text;
    for (const auto &[label, value] : lines_) {
        text += label;
        // With labels of 4 and 10 bytes, the shorter gets 10 - 4 + 2 = 8 spaces and the longer 2.
        text.append(width - label.size() + 2, ' ');
        text += value;
        text += '\n';
    }
    return text;
}

Report &Report::merge(const Json &object) {
    json_.update(object);
    return *this;
}

void Output::print(const Json &document, const std::string &text) {
    if (json_)
        stream_ << dumpJson(document, 2) << '\n';
    else
        stream_ << text;
    flush();
}

void Output::flush() {
    stream_.flush();
    if (!stream_) throw std::runtime_error("cannot write the output");
}

void Output::jsonLine(const Json &record) { textLine(dumpJson(record, -1)); }

void Output::textLine(const std::string &text) {
    stream_ << text << '\n';
    flush();
}

}  // namespace velk::cli
