#include "json/json_parser.h"

#include <new>

#include "json/json_parse_context.h"
#include "json_grammar.hpp"
#include "json_scanner.hpp"

VorelMutex JSONLock;

namespace {

// Frees the scanner with all its buffers on every way out of a parse.
class Scanner {
  public:
    explicit Scanner(JSONParseContext& context) {
        if (json_yylex_init_extra(&context, &scanner_) != 0) throw std::bad_alloc();
    }
    ~Scanner() { json_yylex_destroy(scanner_); }
    Scanner(const Scanner&) = delete;
    Scanner& operator=(const Scanner&) = delete;

    yyscan_t get() const { return scanner_; }

  private:
    yyscan_t scanner_ = nullptr;
};

}  // namespace

JSONValue ParseJSONText(const char* text) {
    if (!text) return JSONValue();
    JSONParseContext context;
    Scanner scanner(context);
    // The scanner works on its own copy of the text, which ends in the two NUL bytes it needs.
    json_yy_scan_string(text, scanner.get());
    const int status = json_yyparse(scanner.get(), context);
    if (context.outOfMemory) throw std::bad_alloc();
    if (status != 0 || !context.haveResult) return JSONValue();
    return context.TakeResult();
}
