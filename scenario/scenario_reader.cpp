#include "scenario/scenario_reader.h"

#include <sstream>

#include "base/decimal_number.h"
#include "platform/bounded_file.h"

namespace {

struct Word {
    std::string text;
    bool quoted = false;
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Splits a line into words; *end receives where the comment starts (or the line's length).
bool SplitWords(const std::string& line, std::vector<Word>* words, size_t* end,
                std::string* problem) {
    size_t i = 0;
    *end = line.size();
    for (char c : line) {
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
            *problem = "control character in line";
            return false;
        }
    }
    while (i < line.size()) {
        if (IsBlank(line[i])) {
            ++i;
            continue;
        }
        if (line[i] == '#') {
            *end = i;
            return true;
        }
        Word word;
        if (line[i] == '"') {
            word.quoted = true;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\\') {
                    if (i >= line.size() || (line[i] != '"' && line[i] != '\\')) {
                        *problem = "only \\\" and \\\\ may follow a backslash inside quotes";
                        return false;
                    }
                    word.text += line[i++];
                    continue;
                }
                word.text += c;
            }
            if (!closed) {
                *problem = "missing closing quote";
                return false;
            }
            if (i < line.size() && !IsBlank(line[i])) {
                *problem = "a closing quote must be followed by a blank";
                return false;
            }
        } else {
            while (i < line.size() && !IsBlank(line[i])) {
                if (line[i] == '"') {
                    *problem = "quote inside a word; quote the whole word";
                    return false;
                }
                word.text += line[i++];
            }
        }
        words->push_back(std::move(word));
    }
    return true;
}

bool IsKeyword(const Word& word, const char* keyword) {
    return !word.quoted && word.text == keyword;
}

bool ParseMilliseconds(const Word& word, const char* what, uint32_t* value, std::string* problem) {
    const Result<uint64_t> parsed = ParseDecimal(word.text, 0, kMaxStepMilliseconds);
    if (!parsed) {
        *problem = std::string(what) + " must be a whole number of milliseconds from 0 to " +
                   std::to_string(kMaxStepMilliseconds) + ", not \"" + word.text + "\"";
        return false;
    }
    *value = static_cast<uint32_t>(parsed.Value());
    return true;
}

// NAME [=] VALUE at words[first..], leaving the index after VALUE in *next.
bool ParseNameAndValue(const std::vector<Word>& words, size_t first, const char* nameWhat,
                       const char* valueWhat, ScenarioStep* step, size_t* next,
                       std::string* problem) {
    if (first >= words.size()) {
        *problem = std::string("missing ") + nameWhat;
        return false;
    }
    if (words[first].text.empty()) {
        *problem = std::string("empty ") + nameWhat;
        return false;
    }
    step->target = words[first].text;
    size_t at = first + 1;
    if (at < words.size() && IsKeyword(words[at], "=")) ++at;
    if (at >= words.size()) {
        *problem = std::string("missing ") + valueWhat + " after " + nameWhat + " \"" +
                   step->target + "\"";
        return false;
    }
    step->value = words[at].text;
    *next = at + 1;
    return true;
}

bool ExpectNoMore(const std::vector<Word>& words, size_t at, std::string* problem) {
    if (at < words.size()) {
        *problem = "unexpected \"" + words[at].text + "\" at the end of the step";
        return false;
    }
    return true;
}

bool ParseExpect(const std::vector<Word>& words, ScenarioStep* step, std::string* problem) {
    if (words.size() < 2) {
        *problem = "expect needs what to check: error, printer, app or request";
        return false;
    }
    const Word& what = words[1];
    const char* nameWhat = "property name";
    const char* valueWhat = "value";
    if (IsKeyword(what, "error")) {
        step->kind = StepKind::ExpectError;
        nameWhat = "error name";
        valueWhat = "state";
    } else if (IsKeyword(what, "printer")) {
        step->kind = StepKind::ExpectPrinter;
    } else if (IsKeyword(what, "app")) {
        step->kind = StepKind::ExpectApp;
    } else if (IsKeyword(what, "request")) {
        step->kind = StepKind::ExpectRequest;
    } else {
        *problem = "expect error, printer, app or request, not \"" + what.text + "\"";
        return false;
    }
    size_t at = 0;
    if (!ParseNameAndValue(words, 2, nameWhat, valueWhat, step, &at, problem)) return false;
    if (step->kind == StepKind::ExpectError && step->value.empty()) {
        *problem = "empty state";
        return false;
    }
    bool sawFor = false;
    while (at < words.size()) {
        const Word& clause = words[at];
        const bool within = IsKeyword(clause, "within");
        const bool holdFor = IsKeyword(clause, "for");
        if (!within && !holdFor) return ExpectNoMore(words, at, problem);
        if ((within && step->hasWithin) || (holdFor && sawFor)) {
            *problem = "\"" + clause.text + "\" given twice";
            return false;
        }
        if (holdFor && step->kind == StepKind::ExpectRequest) {
            *problem = "\"for\" does not apply to a request, which is seen once";
            return false;
        }
        if (at + 1 >= words.size()) {
            *problem = "missing milliseconds after \"" + clause.text + "\"";
            return false;
        }
        uint32_t ms = 0;
        if (!ParseMilliseconds(words[at + 1], clause.text.c_str(), &ms, problem)) return false;
        if (within) {
            step->hasWithin = true;
            step->within = ms;
        } else {
            sawFor = true;
            step->holdFor = ms;
        }
        at += 2;
    }
    return true;
}

bool ParseStep(const std::vector<Word>& words, ScenarioStep* step, std::string* problem) {
    const Word& verb = words[0];
    if (verb.quoted) {
        *problem = "a step starts with a keyword, not with quoted text";
        return false;
    }
    size_t at = 0;
    if (verb.text == "set") {
        size_t first = 1;
        step->kind = StepKind::SetPrinter;
        if (words.size() > 1 && IsKeyword(words[1], "app")) {
            step->kind = StepKind::SetApp;
            first = 2;
        } else if (words.size() > 1 && IsKeyword(words[1], "printer")) {
            first = 2;
        }
        if (!ParseNameAndValue(words, first, "property name", "value", step, &at, problem)) {
            return false;
        }
        return ExpectNoMore(words, at, problem);
    }
    if (verb.text == "answer") {
        step->kind = StepKind::Answer;
        if (!ParseNameAndValue(words, 1, "error name", "answer", step, &at, problem)) {
            return false;
        }
        if (step->value.empty()) {
            *problem = "empty answer";
            return false;
        }
        return ExpectNoMore(words, at, problem);
    }
    if (verb.text == "wait" || verb.text == "timeout") {
        step->kind = verb.text == "wait" ? StepKind::Wait : StepKind::Timeout;
        if (words.size() < 2) {
            *problem = verb.text + " needs milliseconds";
            return false;
        }
        if (!ParseMilliseconds(words[1], verb.text.c_str(), &step->milliseconds, problem)) {
            return false;
        }
        return ExpectNoMore(words, 2, problem);
    }
    if (verb.text == "expect") return ParseExpect(words, step, problem);
    if (verb.text == "restart") {
        step->kind = StepKind::RestartPrinter;
        if (words.size() < 2 || !IsKeyword(words[1], "printer")) {
            *problem = "only \"restart printer\" is known";
            return false;
        }
        if (words.size() > 2 && IsKeyword(words[2], "with")) {
            if (words.size() < 4 || !IsKeyword(words[3], "model")) {
                *problem = "\"restart printer with\" must be followed by \"model FILE\"";
                return false;
            }
            if (words.size() < 5 || words[4].text.empty()) {
                *problem = "missing model file after \"restart printer with model\"";
                return false;
            }
            step->model = words[4].text;
            return ExpectNoMore(words, 5, problem);
        }
        return ExpectNoMore(words, 2, problem);
    }
    *problem = "unknown step \"" + verb.text + "\" (set, answer, wait, timeout, expect, restart)";
    return false;
}

std::string Trim(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

}  // namespace

bool IsExpectation(StepKind kind) {
    return kind == StepKind::ExpectError || kind == StepKind::ExpectPrinter ||
           kind == StepKind::ExpectApp || kind == StepKind::ExpectRequest;
}

LineOutcome ReadScenarioLine(const std::string& rawLine, int lineNumber, ScenarioStep* step,
                             std::string* problem) {
    std::string line = rawLine;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<Word> words;
    size_t end = 0;
    if (!SplitWords(line, &words, &end, problem)) return LineOutcome::Bad;
    if (words.empty()) return LineOutcome::Nothing;
    ScenarioStep parsed;
    parsed.line = lineNumber;
    parsed.text = Trim(line.substr(0, end));
    if (!ParseStep(words, &parsed, problem)) return LineOutcome::Bad;
    *step = std::move(parsed);
    return LineOutcome::Step;
}

bool ReadScenario(const std::string& text, const std::string& sourceName, Scenario* scenario,
                  std::vector<std::string>* errors) {
    Scenario result;
    result.source = sourceName;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    bool good = true;
    while (std::getline(in, line)) {
        ++number;
        ScenarioStep step;
        std::string problem;
        switch (ReadScenarioLine(line, number, &step, &problem)) {
            case LineOutcome::Step:
                result.steps.push_back(std::move(step));
                break;
            case LineOutcome::Nothing:
                break;
            case LineOutcome::Bad:
                good = false;
                errors->push_back(sourceName + ":" + std::to_string(number) + ": " + problem);
                break;
        }
    }
    if (!good) return false;
    // A model named by a scenario file is found next to it, wherever the host program runs.
    const size_t slash = sourceName.rfind('/');
    if (slash != std::string::npos) {
        for (ScenarioStep& step : result.steps) {
            if (!step.model.empty() && step.model.front() != '/') {
                step.model = sourceName.substr(0, slash + 1) + step.model;
            }
        }
    }
    *scenario = std::move(result);
    return true;
}

bool LoadScenario(const std::string& path, Scenario* scenario, std::vector<std::string>* errors,
                  std::string* unreadable) {
    std::string text;
    std::string error;
    if (platform::ReadBoundedFile(path, kMaxScenarioBytes, &text, &error) !=
        platform::FileRead::Ok) {
        if (unreadable) {
            *unreadable = std::move(error);
        } else {
            errors->push_back(std::move(error));
        }
        return false;
    }
    return ReadScenario(text, path, scenario, errors);
}
