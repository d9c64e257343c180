#include "json/json_parser.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "json/json_parse_context.h"
#include "json/json_text_buffer.h"
#include "json_grammar.hpp"
#include "json_scanner.hpp"

bool JSONScannerStart(char* text, size_t size, yyscan_t scanner);

static_assert(kJSONInPlaceTail == 2 + kJSONTextPadding, "the lent text's tail");

VorelMutex JSONLock;

namespace {
std::atomic<JSONErrorReporter> errorReporter{nullptr};
// Where a quiet parse keeps its reason; guarded by JSONLock.
std::string* quietReason = nullptr;
}  // namespace

void SetJSONErrorReporter(JSONErrorReporter reporter) {
    errorReporter.store(reporter);
}

void ReportJSONError(const char* reason) {
    if (quietReason != nullptr) {
        *quietReason = reason;
        return;
    }
    if (const JSONErrorReporter reporter = errorReporter.load()) {
        reporter(reason);
        return;
    }
    std::fprintf(stderr, "error: %s\n", reason);
}

namespace {

// The scanner, its buffer state and the buffer for its copy of the text live from one parse to
// the next, as parses are serialized by JSONLock: a parse of a small message then allocates
// nothing for them. A buffer grown for a large text is given back after that parse.
class Scanner {
  public:
    ~Scanner() {
        if (scanner_) json_yylex_destroy(scanner_);
    }

    // Points the scanner at a private copy of the text.
    yyscan_t Start(const char* text) {
        const size_t size = std::strlen(text);
        char* const copy = copy_.Room(size);
        std::memcpy(copy, text, size);
        return Point(copy, size);
    }

    // Points the scanner at a text it may write into, ending at its first NUL byte.
    yyscan_t StartInPlace(char* text, size_t size) {
        if (const void* nul = std::memchr(text, '\0', size)) {
            size = static_cast<size_t>(static_cast<const char*>(nul) - text);
        }
        return Point(text, size);
    }

    // Gives back the copy of a large text. The next parse starts afresh whatever this one left
    // (JSONScannerStart sets up the scanner's buffer state anew).
    void Finish() { copy_.Trim(kKeptCapacity); }

  private:
    static constexpr size_t kKeptCapacity = 64 * 1024;

    // Points the scanner at size bytes of text without a NUL, followed by kJSONInPlaceTail
    // bytes of room: the two NUL bytes the scanner needs and the padding that the search for a
    // string's end may read, zeroed.
    yyscan_t Point(char* text, size_t size) {
        if (!scanner_ && json_yylex_init(&scanner_) != 0) {
            scanner_ = nullptr;
            throw std::bad_alloc();
        }
        std::memset(text + size, 0, kJSONInPlaceTail);
        if (!JSONScannerStart(text, size + 2, scanner_)) throw std::bad_alloc();
        return scanner_;
    }

    yyscan_t scanner_ = nullptr;
    JSONTextBuffer copy_;
};

Scanner scanner;

// Ends the scanner's part of a parse on every way out.
class ScanningParse {
  public:
    ScanningParse() = default;
    ~ScanningParse() { scanner.Finish(); }
    ScanningParse(const ScanningParse&) = delete;
    ScanningParse& operator=(const ScanningParse&) = delete;
};

// Parses what the scanner was started on.
JSONValue Parse(yyscan_t started, JSONParseContext& context) {
    const int status = json_yyparse(started, context);
    if (context.outOfMemory) throw std::bad_alloc();
    if (status != 0 || !context.haveResult) return JSONValue();
    return context.TakeResult();
}

}  // namespace

JSONValue ParseJSONText(const char* text) {
    if (!text) return JSONValue();
    JSONParseContext context;
    ScanningParse parse;
    return Parse(scanner.Start(text), context);
}

JSONValue ParseJSONTextInPlace(char* text, size_t size) {
    if (!text) return JSONValue();
    JSONParseContext context;
    ScanningParse parse;
    return Parse(scanner.StartInPlace(text, size), context);
}

Result<JSONValue> ParseJSONTextQuietly(const char* text) {
    if (!text) return Fail("no text");
    // Every failed parse reports its reason; a text "null" parses to a Null value.
    std::string reason;
    quietReason = &reason;
    try {
        JSONValue value = ParseJSONText(text);
        quietReason = nullptr;
        if (!reason.empty()) return Fail(reason);
        return value;
    } catch (...) {
        quietReason = nullptr;
        throw;
    }
}
