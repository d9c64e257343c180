#include "fleet/history_request.h"

#include <mutex>

#include "json/json_parser.h"
#include "json/json_strict_check.h"
#include "json/json_string_literal.h"

Result<size_t> ParseHistoryRequest(const std::string& payload) {
    if (payload.empty()) return kDefaultHistoryLimit;
    if (payload.size() > kLargestHistoryRequest) {
        return Fail("the request of " + std::to_string(payload.size()) + " bytes is longer than " +
                    std::to_string(kLargestHistoryRequest));
    }
    if (!IsWellFormedUtf8(payload)) {
        return Fail("the request is not valid UTF-8");
    }
    // Read as any other reader of the broker would read it: no member twice, nothing after it.
    if (Status strict = CheckStrictJSON(payload); !strict) {
        return Fail("the request " + strict.Problem());
    }
    const Result<JSONValue> json = [&payload] {
        std::lock_guard<VorelMutex> hold(JSONLock);
        return ParseJSONTextQuietly(payload.c_str());
    }();
    if (!json) return Fail("the request is not a JSON object (" + json.Problem() + ")");
    if (json->kind != JSONKind::Object) return Fail("the request is not a JSON object");
    for (const auto& member : json->object) {
        if (member.first != "limit") {
            return Fail("the request has an unknown member " + JsonStringLiteral(member.first) +
                        " (limit)");
        }
    }
    const JSONValue* limit = nullptr;
    if (!json->object.Find("limit", &limit)) return kDefaultHistoryLimit;
    const std::string range = "an integer from 1 to " + std::to_string(kMostHistoryLimit);
    if (limit->kind != JSONKind::Integer) return Fail("the request's \"limit\" is not " + range);
    if (limit->integer < 1 || limit->integer > static_cast<int64_t>(kMostHistoryLimit)) {
        return Fail("the request's \"limit\" " + std::to_string(limit->integer) + " is not " +
                    range);
    }
    return static_cast<size_t>(limit->integer);
}
