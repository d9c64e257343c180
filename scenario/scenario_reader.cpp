/*
 * Turns scenario text into steps. Each line is split into words, the first word picks the step
 * kind, and small parsers fill a ScenarioStep with target, value, times and model, rejecting
 * anything left over. ReadScenarioLine handles one line and serves both file reading and
 * interactive input. ReadScenario collects every malformed line before failing and then makes
 * relative model paths relative to the scenario's folder. Names and values are checked only for
 * form here, never against a printer.
 */
#include "scenario/scenario_reader.h"

#include <sstream>

#include "base/decimal_number.h"
#include "platform/bounded_file.h"

namespace {

// quoted is kept so that a quoted word is never taken as a keyword, even when its text equals one.
struct Word {
    std::string text;
    bool quoted = false;
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Splits a line into words; *end receives where the comment starts (or the line's length).
Status SplitWords(const std::string& line, std::vector<Word>* words, size_t* end) {
    size_t i = 0;
    *end = line.size();
    for (char c : line) {
        // Checked over the whole line first, comment included, so a control byte anywhere rejects
        // the line.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
            return Fail("control character in line");
        }
    }
    while (i < line.size()) {
        if (IsBlank(line[i])) {
            ++i;
            continue;
        }
        // A '#' starts a comment only where a word would start; inside an unquoted word such as
        // a#b it is plain text.
        if (line[i] == '#') {
            *end = i;
            return Done();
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
                        return Fail("only \\\" and \\\\ may follow a backslash inside quotes");
                    }
                    word.text += line[i++];
                    continue;
                }
                word.text += c;
            }
            if (!closed) return Fail("missing closing quote");
            // Rejects "a"b instead of silently splitting it into two words.
            if (i < line.size() && !IsBlank(line[i])) {
                return Fail("a closing quote must be followed by a blank");
            }
        } else {
            while (i < line.size() && !IsBlank(line[i])) {
                // Example: speed="5" fails here rather than having its quote taken apart from the
                // word.
                if (line[i] == '"') return Fail("quote inside a word; quote the whole word");
                word.text += line[i++];
            }
        }
        words->push_back(std::move(word));
    }
    return Done();
}

bool IsKeyword(const Word& word, const char* keyword) {
    return !word.quoted && word.text == keyword;
}

Result<uint32_t> ParseMilliseconds(const Word& word, const char* what) {
    // The range is 0 to kMaxStepMilliseconds, so the cast below loses nothing.
    const Result<uint64_t> parsed = ParseDecimal(word.text, 0, kMaxStepMilliseconds);
    if (!parsed) {
        return Fail(std::string(what) + " must be a whole number of milliseconds from 0 to " +
                    std::to_string(kMaxStepMilliseconds) + ", not \"" + word.text + "\"");
    }
    return static_cast<uint32_t>(parsed.Value());
}

// NAME [=] VALUE at words[first..]: the index after VALUE.
Result<size_t> ParseNameAndValue(const std::vector<Word>& words, size_t first, const char* nameWhat,
                                 const char* valueWhat, ScenarioStep* step) {
    if (first >= words.size()) return Fail(std::string("missing ") + nameWhat);
    // Only the name must be non-empty; an empty quoted value passes, and callers that forbid one
    // check afterwards.
    if (words[first].text.empty()) return Fail(std::string("empty ") + nameWhat);
    step->target = words[first].text;
    // Example: with words set Speed = 5 and first 1, the target is Speed, the unquoted "=" is
    // skipped and 4 is returned with value 5; a quoted "=" would be taken as the value.
    size_t at = first + 1;
    if (at < words.size() && IsKeyword(words[at], "=")) ++at;
    if (at >= words.size()) {
        return Fail(std::string("missing ") + valueWhat + " after " + nameWhat + " \"" +
                    step->target + "\"");
    }
    step->value = words[at].text;
    return at + 1;
}

Status ExpectNoMore(const std::vector<Word>& words, size_t at) {
    if (at < words.size()) {
        return Fail("unexpected \"" + words[at].text + "\" at the end of the step");
    }
    return Done();
}

Status ParseExpect(const std::vector<Word>& words, ScenarioStep* step) {
    if (words.size() < 2) return Fail("expect needs what to check: error, printer, app or request");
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
        return Fail("expect error, printer, app or request, not \"" + what.text + "\"");
    }
    // Name and value start at the third word, after expect and its kind.
    const Result<size_t> next = ParseNameAndValue(words, 2, nameWhat, valueWhat, step);
    if (!next) return next.Forward();
    size_t at = next.Value();
    // Error states must be non-empty; printer, app and request values may be empty.
    if (step->kind == StepKind::ExpectError && step->value.empty()) return Fail("empty state");
    bool sawFor = false;
    // within and for may come in either order, each at most once; expect printer Speed 5 within
    // 200 for 50 sets within 200 and holdFor 50.
    while (at < words.size()) {
        const Word& clause = words[at];
        const bool within = IsKeyword(clause, "within");
        const bool holdFor = IsKeyword(clause, "for");
        // Any other word ends parsing and fails, naming that word.
        if (!within && !holdFor) return ExpectNoMore(words, at);
        if ((within && step->hasWithin) || (holdFor && sawFor)) {
            return Fail("\"" + clause.text + "\" given twice");
        }
        if (holdFor && step->kind == StepKind::ExpectRequest) {
            return Fail("\"for\" does not apply to a request, which is seen once");
        }
        if (at + 1 >= words.size()) {
            return Fail("missing milliseconds after \"" + clause.text + "\"");
        }
        const Result<uint32_t> ms = ParseMilliseconds(words[at + 1], clause.text.c_str());
        if (!ms) return ms.Forward();
        if (within) {
            step->hasWithin = true;
            step->within = ms.Value();
        } else {
            sawFor = true;
            step->holdFor = ms.Value();
        }
        at += 2;
    }
    return Done();
}

Status ParseStep(const std::vector<Word>& words, ScenarioStep* step) {
    // Callers pass at least one word.
    const Word& verb = words[0];
    if (verb.quoted) return Fail("a step starts with a keyword, not with quoted text");
    if (verb.text == "set") {
        size_t first = 1;
        step->kind = StepKind::SetPrinter;
        // app and printer after set are keywords only when unquoted, so a property named app is
        // written "app".
        if (words.size() > 1 && IsKeyword(words[1], "app")) {
            step->kind = StepKind::SetApp;
            first = 2;
        } else if (words.size() > 1 && IsKeyword(words[1], "printer")) {
            first = 2;
        }
        const Result<size_t> next = ParseNameAndValue(words, first, "property name", "value", step);
        if (!next) return next.Forward();
        return ExpectNoMore(words, next.Value());
    }
    if (verb.text == "answer") {
        step->kind = StepKind::Answer;
        const Result<size_t> next = ParseNameAndValue(words, 1, "error name", "answer", step);
        if (!next) return next.Forward();
        if (step->value.empty()) return Fail("empty answer");
        return ExpectNoMore(words, next.Value());
    }
    if (verb.text == "write") {
        // Any text, as the interface's host may write it: even an empty one.
        step->kind = StepKind::Write;
        const Result<size_t> next = ParseNameAndValue(words, 1, "error name", "value", step);
        if (!next) return next.Forward();
        return ExpectNoMore(words, next.Value());
    }
    if (verb.text == "wait" || verb.text == "timeout") {
        step->kind = verb.text == "wait" ? StepKind::Wait : StepKind::Timeout;
        if (words.size() < 2) return Fail(verb.text + " needs milliseconds");
        const Result<uint32_t> ms = ParseMilliseconds(words[1], verb.text.c_str());
        if (!ms) return ms.Forward();
        step->milliseconds = ms.Value();
        // Exactly two words: wait 100 reads 100, and any third word fails.
        return ExpectNoMore(words, 2);
    }
    if (verb.text == "expect") return ParseExpect(words, step);
    if (verb.text == "restart") {
        step->kind = StepKind::RestartPrinter;
        if (words.size() < 2 || !IsKeyword(words[1], "printer")) {
            return Fail("only \"restart printer\" is known");
        }
        // The model path is stored as written; ReadScenario later prefixes a relative one with the
        // scenario's folder.
        if (words.size() > 2 && IsKeyword(words[2], "with")) {
            if (words.size() < 4 || !IsKeyword(words[3], "model")) {
                return Fail("\"restart printer with\" must be followed by \"model FILE\"");
            }
            if (words.size() < 5 || words[4].text.empty()) {
                return Fail("missing model file after \"restart printer with model\"");
            }
            step->model = words[4].text;
            return ExpectNoMore(words, 5);
        }
        return ExpectNoMore(words, 2);
    }
    return Fail("unknown step \"" + verb.text +
                "\" (set, answer, write, wait, timeout, expect, restart)");
}

// Strips only spaces and tabs at both ends, for the step text kept in messages.
std::string Trim(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

}  // namespace

// Execute uses this so that expectations report their own outcome instead of echoing their line.
bool IsExpectation(StepKind kind) {
    return kind == StepKind::ExpectError || kind == StepKind::ExpectPrinter ||
           kind == StepKind::ExpectApp || kind == StepKind::ExpectRequest;
}

Result<std::optional<ScenarioStep>> ReadScenarioLine(const std::string& rawLine, int lineNumber) {
    std::string line = rawLine;
    // Drops the carriage return of a CRLF line, which would otherwise be rejected as a control
    // character.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<Word> words;
    size_t end = 0;
    if (const Status split = SplitWords(line, &words, &end); !split) return split.Forward();
    // A blank or comment-only line yields no step and is not an error.
    if (words.empty()) return std::optional<ScenarioStep>();
    ScenarioStep parsed;
    parsed.line = lineNumber;
    // The text kept for messages stops where the comment began.
    parsed.text = Trim(line.substr(0, end));
    if (const Status step = ParseStep(words, &parsed); !step) return step.Forward();
    return std::optional<ScenarioStep>(std::move(parsed));
}

Result<Scenario> ReadScenario(const std::string& text, const std::string& sourceName,
                              std::vector<std::string>* malformed) {
    Scenario result;
    result.source = sourceName;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    std::vector<std::string> bad;
    // getline also yields a last line without a newline; every line, blank ones too, advances the
    // number so messages match the file.
    while (std::getline(in, line)) {
        ++number;
        Result<std::optional<ScenarioStep>> step = ReadScenarioLine(line, number);
        if (!step) {
            bad.push_back(sourceName + ":" + std::to_string(number) + ": " + step.Problem());
        } else if (step.Value()) {
            result.steps.push_back(std::move(*step.Value()));
        }
    }
    if (!bad.empty()) {
        // The first problem becomes the failure, while *malformed receives all of them, the first
        // included.
        Failure first = Fail(bad.front());
        if (malformed) *malformed = std::move(bad);
        return first;
    }
    // A model named by a scenario file is found next to it, wherever the host program runs.
    const size_t slash = sourceName.rfind('/');
    // Example: source tests/door.scn with model m.json gives tests/m.json; an absolute model, or a
    // source name without a slash, is left alone.
    if (slash != std::string::npos) {
        for (ScenarioStep& step : result.steps) {
            if (!step.model.empty() && step.model.front() != '/') {
                step.model = sourceName.substr(0, slash + 1) + step.model;
            }
        }
    }
    return result;
}

Result<Scenario> LoadScenario(const std::string& path, std::vector<std::string>* malformed) {
    std::string text;
    std::string error;
    // A read failure leaves *malformed untouched, so callers see one reason only.
    if (platform::ReadBoundedFile(path, kMaxScenarioBytes, &text, &error) !=
        platform::FileRead::Ok) {
        return Fail(error);
    }
    return ReadScenario(text, path, malformed);
}
