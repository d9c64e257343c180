#include "app/timeline_printer.h"

#include <cstdio>
#include <sstream>

#include "json/json_escape.h"

namespace {

constexpr const char* kIndent = "            ";  // lines up under the text after the stamp

// Continuation lines of a multi-line text keep the indentation of the first.
std::string Indented(const std::string& label, const std::string& text) {
    std::string result = std::string(kIndent) + label;
    const std::string continuation = std::string(kIndent) + std::string(label.size(), ' ');
    for (size_t i = 0; i < text.size(); ++i) {
        result += text[i];
        // Blank lines stay empty: no trailing blanks.
        if (text[i] == '\n' && i + 1 < text.size() && text[i + 1] != '\n') {
            result += continuation;
        }
    }
    return result;
}

}  // namespace

TimelinePrinter::TimelinePrinter(std::ostream& events, std::ostream& notes, bool json)
    : events_(events), notes_(notes), json_(json), start_(std::chrono::steady_clock::now()) {}

double TimelinePrinter::Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

std::string TimelinePrinter::Stamp() const {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%10.3f  ", Seconds());
    return stamp;
}

void TimelinePrinter::Emit(std::ostream& out, const std::string& text) {
    std::lock_guard<std::mutex> hold(lock_);
    out << text << '\n';
    out.flush();
}

void TimelinePrinter::Note(const std::string& text) {
    Emit(json_ ? notes_ : events_, Stamp() + text);
}

void TimelinePrinter::Problem(const std::string& text) {
    Emit(notes_, text);
}

void TimelinePrinter::State(const StateChange& change) {
    if (json_) {
        Emit(events_, JsonLine(Seconds() * 1000.0, change));
        return;
    }
    std::string word;
    std::vector<std::string> parameters;
    SplitState(change.value, &word, &parameters);
    std::string text = Stamp() + "error \"" + change.name + "\" -> " + word;
    if (!parameters.empty()) {
        text += " (parameters:";
        for (size_t i = 0; i < parameters.size(); ++i) {
            text += (i == 0 ? " " : ", ") + parameters[i];
        }
        text += ")";
    }
    // The catalogue's texts are what the user reads while the error is raised.
    if (word == "Active") {
        if (!change.body.empty()) text += "\n" + Indented("body: ", change.body);
        if (!change.remedy.empty()) text += "\n" + Indented("remedy: ", change.remedy);
    }
    Emit(events_, text);
}

void TimelinePrinter::SplitState(const std::string& value, std::string* word,
                                 std::vector<std::string>* parameters) {
    parameters->clear();
    const size_t bar = value.find('|');
    *word = value.substr(0, bar);
    size_t at = bar;
    while (at != std::string::npos) {
        const size_t next = value.find('|', at + 1);
        parameters->push_back(
            value.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1));
        at = next;
    }
}

std::string TimelinePrinter::JsonLine(double milliseconds, const StateChange& change) {
    std::string word;
    std::vector<std::string> parameters;
    SplitState(change.value, &word, &parameters);
    char time[32];
    std::snprintf(time, sizeof time, "%.1f", milliseconds);
    std::string line = std::string("{\"time_ms\": ") + time + ", \"name\": \"" +
                       EscapeJSONString(change.name) + "\", \"guid\": \"" +
                       EscapeJSONString(change.guid) + "\", \"state\": \"" +
                       EscapeJSONString(word) + "\", \"parameters\": [";
    for (size_t i = 0; i < parameters.size(); ++i) {
        line += (i == 0 ? "\"" : ", \"") + EscapeJSONString(parameters[i]) + "\"";
    }
    return line + "]}";
}
