#include "tests/garbage_frames.h"

#include <random>

#include "picl/picl_frame.h"

namespace {

const char kUnknownComponent[] = "00000000-0000-4000-8000-000000000000";
const char kUnknownGuid[] = "FFFFFFFF-0000-4000-8000-0000000000FF";
// Deep enough to reach well into the parser's stack, short of its limit.
constexpr int kNestingDepth = 2000;

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

std::string Key(const GarbageTarget& target) {
    return target.groupGuid + ":" + target.propertyGuid;
}

// One answer entry; every member is raw JSON text, absent when empty.
std::string Entry(const std::string& component, const std::string& guid, const std::string& status,
                  const std::string& value, const std::string& kind = std::string()) {
    std::string text = "{";
    auto add = [&text](const char* name, const std::string& json) {
        if (json.empty()) return;
        if (text.size() > 1) text += ",";
        text += Quoted(name) + ": " + json;
    };
    add("Component", component);
    add("GUID", guid);
    add("Kind", kind);
    add("Status", status);
    add("Value", value);
    return text + "}";
}

std::string Responses(const std::vector<std::string>& entries) {
    std::string text = "{\"PropertyGetResponses\": [";
    for (size_t i = 0; i < entries.size(); ++i) text += (i ? "," : "") + entries[i];
    return text + "]}";
}

// A well-formed message that would set every target to its wrong value.
std::string WrongValues(const std::vector<GarbageTarget>& targets) {
    std::vector<std::string> entries;
    for (const GarbageTarget& target : targets) {
        entries.push_back(Entry(Quoted(target.component), Quoted(Key(target)), Quoted("Successful"),
                                Quoted(target.wrongValue), Quoted(target.kind)));
    }
    return Responses(entries);
}

}  // namespace

std::vector<std::string> GarbageFrames(const std::vector<GarbageTarget>& targets, uint32_t seed) {
    std::vector<std::string> frames;
    const std::string wrong = WrongValues(targets);

    // Random bytes behind a random magic.
    std::mt19937 random(seed);
    std::string noise;
    const size_t noiseLength = 64 + random() % 192;
    for (size_t i = 0; i < noiseLength; ++i) noise += static_cast<char>(random() & 0xFF);
    std::string header = PICLFrameHeader(static_cast<uint32_t>(noise.size()));
    for (size_t i = 0; i < sizeof(PICLFrameMagic); ++i) header[i] = static_cast<char>(random());
    frames.push_back(header + noise);

    frames.push_back(PICLFrameHeader(0));
    // Cut short, and with a stray closing bracket.
    frames.push_back(PICLFrame(wrong.substr(0, wrong.size() - 7)));
    frames.push_back(PICLFrame(wrong + "]"));
    // Top levels that are no object.
    frames.push_back(PICLFrame("[" + wrong + "]"));
    for (const char* scalar : {"\"PropertyGetResponses\"", "42", "null", "true", "-1.5e3"}) {
        frames.push_back(PICLFrame(scalar));
    }

    // Lists and entries of the wrong JSON kinds.
    std::vector<std::string> wrongKinds;
    for (const GarbageTarget& target : targets) {
        const std::string component = Quoted(target.component);
        const std::string guid = Quoted(Key(target));
        const std::string value = Quoted(target.wrongValue);
        const std::string ok = Quoted("Successful");
        const std::string kind = Quoted(target.kind);
        const bool isBool = target.kind == "Bool";
        wrongKinds.push_back(
            Entry(component, guid, ok,
                  isBool ? (target.wrongValue == "True" ? "true" : "false") : target.wrongValue));
        wrongKinds.push_back(Entry(component, guid, ok, "[" + value + "]", kind));
        wrongKinds.push_back(Entry(component, guid, "0", value, kind));
        wrongKinds.push_back(Entry(component, "{\"GUID\": " + guid + "}", ok, value, kind));
        wrongKinds.push_back(Entry("[" + component + "]", guid, ok, value, kind));
        wrongKinds.push_back(Entry(component, guid, ok, value, "7"));
        wrongKinds.push_back(Entry(component, guid, ok, "null", kind));
        // Status missing, then Value missing from a successful answer.
        wrongKinds.push_back(Entry(component, guid, std::string(), value, kind));
        wrongKinds.push_back(Entry(component, guid, ok, std::string(), kind));
    }
    frames.push_back(PICLFrame(Responses(wrongKinds)));
    frames.push_back(
        PICLFrame("{\"PropertyGetResponses\": " +
                  wrong.substr(wrong.find('[') + 1, wrong.find('}') - wrong.find('[')) + "}"));
    frames.push_back(PICLFrame("{\"PropertyGetResponses\": \"True\"}"));
    frames.push_back(PICLFrame("{\"PropertyGetResponses\": [\"text\", 5, null, [], true, 2.5]}"));
    frames.push_back(
        PICLFrame("{\"GetAllPropertiesResponse\": [{\"Component\": " +
                  Quoted(targets.empty() ? kUnknownComponent : targets.front().component) +
                  ",\"Properties\": \"none\",\"Status\": \"Successful\"}]}"));

    // Unknown GUIDs and kinds, keys without a colon, failing statuses.
    std::vector<std::string> unknown;
    std::vector<std::string> unparsable;
    std::vector<std::string> failing;
    for (const GarbageTarget& target : targets) {
        const std::string value = Quoted(target.wrongValue);
        const std::string ok = Quoted("Successful");
        unknown.push_back(
            Entry(Quoted(kUnknownComponent), Quoted(Key(target)), ok, value, Quoted(target.kind)));
        unknown.push_back(Entry(Quoted(target.component), Quoted(target.propertyGuid), ok, value,
                                Quoted(target.kind)));
        unknown.push_back(Entry(Quoted(target.component),
                                Quoted(std::string(kUnknownGuid) + ":" + target.propertyGuid), ok,
                                value));
        unknown.push_back(Entry(Quoted(target.component),
                                Quoted(target.groupGuid + ":" + kUnknownGuid), ok, value,
                                Quoted("Float")));
        for (const char* status : {"Property Not Found", "Invalid Value", "successful", ""}) {
            failing.push_back(Entry(Quoted(target.component), Quoted(Key(target)), Quoted(status),
                                    value, Quoted(target.kind)));
        }
        // Every text is some boolean, so only the numbers have values that do not parse.
        if (target.kind == "Bool" || target.kind == "String") continue;
        for (const char* bad : {"abc", "", "+", "99999999999999999999999"}) {
            unparsable.push_back(
                Entry(Quoted(target.component), Quoted(Key(target)), ok, Quoted(bad)));
        }
    }
    frames.push_back(PICLFrame(Responses(unknown)));
    frames.push_back(PICLFrame(Responses(failing)));
    if (!unparsable.empty()) frames.push_back(PICLFrame(Responses(unparsable)));
    frames.push_back(PICLFrame(
        "{\"GetAllPropertiesResponse\": [{\"Component\": " + Quoted(kUnknownComponent) +
        ",\"Properties\": " + wrong.substr(wrong.find('[')) + ",\"Status\": \"Successful\"}]}"));

    // Deep nesting, inside an object and at the top.
    std::string deep = std::string(kNestingDepth, '[') + std::string(kNestingDepth, ']');
    frames.push_back(PICLFrame("{\"PropertyGetResponses\": " + deep + "}"));
    frames.push_back(
        PICLFrame(std::string(kNestingDepth, '{') + "\"a\": 1" + std::string(kNestingDepth, '}')));
    return frames;
}

std::string OversizeFrame(const std::vector<GarbageTarget>& targets) {
    const uint32_t length = PICLMaxTextLength + 1;
    const std::string inner = PICLFrame(WrongValues(targets));
    std::string text;
    text.reserve(length);
    while (text.size() + inner.size() <= length) text += inner;
    text.resize(length, ' ');
    return PICLFrameHeader(length) + text;
}
