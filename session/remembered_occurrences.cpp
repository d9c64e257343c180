/*
 * Stores each standing error's occurrence as JSON text in the state file, one value per error GUID
 * under one group, and reads those values back at start. The three observer callbacks all end in
 * Write on the news thread; Write turns an ErrorStanding into JSON, or into empty text when it no
 * longer stands, and Remember forgets a value on empty text. Read parses each error's text and
 * skips any that lack the needed fields.
 */
#include "session/remembered_occurrences.h"

#include <mutex>

#include "host/publishing_property_manager.h"
#include "json/json_object_writer.h"
#include "json/json_parser.h"
#include "session/remembered_values.h"

const char RememberedOccurrences::kGroupGuid[] = "6F3B2C1D-8E4A-4F7B-9C2D-1A5E7B9C3D40";

namespace {

using Clock = std::chrono::system_clock;

// Milliseconds since the epoch, truncated, so 1500.7 ms is stored as 1500; TimeOf rebuilds the
// time from it.
int64_t Ms(Clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

Clock::time_point TimeOf(int64_t ms) {
    return Clock::time_point(std::chrono::milliseconds(ms));
}

// The member of that kind, or null.
const JSONValue* Member(const JSONObject& object, const char* key, JSONKind kind) {
    const JSONValue* member = nullptr;
    // A member that is missing and a member of another kind both give null.
    return object.Find(key, &member) && member->kind == kind ? member : nullptr;
}

std::string Text(const JSONObject& object, const char* key) {
    const JSONValue* member = Member(object, key, JSONKind::String);
    // Missing or non-string members read as empty, so an answer without "comment" gets an empty
    // comment.
    return member != nullptr ? member->string.str() : std::string();
}

bool Number(const JSONObject& object, const char* key, int64_t* value) {
    const JSONValue* member = Member(object, key, JSONKind::Integer);
    if (member == nullptr) return false;
    *value = member->integer;
    return true;
}

}  // namespace

std::vector<ResumedOccurrence> RememberedOccurrences::Read(
    const RememberedValues& remembered, const std::vector<ErrorWatch::Error>& errors) {
    std::vector<ResumedOccurrence> kept;
    for (const ErrorWatch::Error& error : errors) {
        std::string text;
        // A value that is missing or empty, as Write leaves it for a cleared error, gives no
        // resumed occurrence.
        if (!remembered.Manager()->GetRememberedValue(kGroupGuid, error.description->guid, text) ||
            text.empty()) {
            continue;
        }
        // Held for the rest of the iteration, while the parsed value is read.
        std::lock_guard<VorelMutex> hold(JSONLock);
        const Result<JSONValue> parsed = ParseJSONTextQuietly(text.c_str());
        if (!parsed || parsed->kind != JSONKind::Object) continue;
        const JSONValue& value = parsed.Value();
        ResumedOccurrence resumed;
        resumed.guid = error.description->guid;
        resumed.name = error.description->name;
        int64_t began = 0;
        int64_t changed = 0;
        // Both times are required; an entry lacking either is dropped whole, while value,
        // parameters and answer are optional.
        if (!Number(value.object, "began", &began) || !Number(value.object, "changed", &changed)) {
            continue;
        }
        resumed.began = TimeOf(began);
        resumed.changed = TimeOf(changed);
        resumed.value = Text(value.object, "value");
        if (const JSONValue* parameters = Member(value.object, "parameters", JSONKind::Array)) {
            for (const JSONValue& parameter : parameters->array) {
                // Entries of other kinds are dropped, so ["a", 3, "b"] gives a and b.
                if (parameter.kind == JSONKind::String) {
                    resumed.parameters.push_back(parameter.string.str());
                }
            }
        }
        const JSONValue* answer = Member(value.object, "answer", JSONKind::Object);
        int64_t at = 0;
        // An answer counts only with an integer "at"; its other fields default to empty.
        if (answer != nullptr && Number(answer->object, "at", &at)) {
            const JSONObject& note = answer->object;
            resumed.answer = AnswerNote{Text(note, "word"),
                                        AnswerOrigin{Text(note, "source"), Text(note, "by"),
                                                     Text(note, "comment"), Text(note, "id")},
                                        TimeOf(at)};
        }
        kept.push_back(std::move(resumed));
    }
    return kept;
}

void RememberedOccurrences::Write(const ErrorStanding& standing) {
    // Without Keep, nothing is written.
    if (remembered_ == nullptr) return;
    std::string text;
    // The text stays empty for an error that is not outstanding or has no raisedAt, which makes
    // Remember forget its value.
    if (standing.Outstanding() && standing.raisedAt) {
        JsonObjectWriter out;
        out.BeginObject();
        out.Key("began").Integer(Ms(*standing.raisedAt));
        out.Key("changed").Integer(Ms(standing.since));
        out.Key("value").String(standing.value);
        out.Key("parameters").Strings(standing.state.parameters);
        if (standing.answer) {
            const AnswerNote& note = *standing.answer;
            out.Key("answer").BeginObject();
            out.Key("word").String(note.word);
            out.Key("source").String(note.origin.source);
            out.Key("by").String(note.origin.by);
            out.Key("comment").String(note.origin.comment);
            out.Key("id").String(note.origin.id);
            out.Key("at").Integer(Ms(note.time));
            out.EndObject();
        }
        text = out.EndObject().Text();
    }
    std::string before;
    remembered_->Manager()->GetRememberedValue(kGroupGuid, standing.error->guid, before);
    // Writing the same text would still mark the values unsaved and wake the saver; skipping it
    // means an unchanged standing causes no save, and a cleared error with nothing read into
    // before is not forgotten again.
    if (text == before) return;
    remembered_->Remember(kGroupGuid, standing.error->guid, text);
}

void RememberedOccurrences::ErrorsKnown(const RaisedErrors& now) {
    // Every error is written, so values of errors that no longer stand are emptied too.
    for (const ErrorStanding& standing : now.errors) Write(standing);
}

void RememberedOccurrences::StateChanged(const ErrorNews& news, const RaisedErrors& now) {
    // An error that Find does not return is not written.
    if (const ErrorStanding* standing = now.Find(*news.error)) Write(*standing);
}

void RememberedOccurrences::AnswerTaken(const AnswerNews& answer, const RaisedErrors& now) {
    if (const ErrorStanding* standing = now.Find(*answer.error)) Write(*standing);
}
