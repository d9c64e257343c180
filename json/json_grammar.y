/* The JSON grammar, with the departures from strict JSON that message texts rely on: a leading
   comma in members and elements is accepted, apostrophe strings are taken raw, and the first of
   two members of one name is kept. */
%define api.pure full
%define api.prefix {json_yy}
%param {yyscan_t scanner}
%parse-param {JSONParseContext& context}
%expect 0

%code top {
/* Stack of 200 entries at first, doubled as needed up to 10,000; beyond, "memory exhausted". */
#define YYINITDEPTH 200
#define YYMAXDEPTH 10000
}

%code requires {
#include <cstdint>
#include <string>

class JSONValue;
struct JSONParseContext;
#ifndef YY_TYPEDEF_YY_SCANNER_T
#define YY_TYPEDEF_YY_SCANNER_T
typedef void* yyscan_t;
#endif
}

%union {
    int64_t integer;
    double real;
    bool boolean;
    std::string* text;
    JSONValue* value;
}

%code {
#include <cstdio>
#include <utility>

#include "json/json_parse_context.h"
#include "json/json_parser.h"

int json_yylex(JSON_YYSTYPE* lval, yyscan_t scanner);

static void json_yyerror(yyscan_t, JSONParseContext&, const char* message) {
    ReportJSONError(message);
}
}

%token <text> QUOTED_STRING APOSTROPHE_STRING
%token <integer> INTEGER_NUMBER
%token <real> REAL_NUMBER
%token <boolean> BOOLEAN_LITERAL
%token NULL_LITERAL
%type <value> value object array members elements
%type <text> string

%start start

%%

start: value { context.result = $1; } ;

object: '{' members '}' { $$ = $2; } ;

array: '[' elements ']' { $$ = $2; } ;

value: INTEGER_NUMBER { $$ = context.Add(JSONValue($1)); }
     | REAL_NUMBER { $$ = context.Add(JSONValue($1)); }
     | BOOLEAN_LITERAL { $$ = context.Add(JSONValue($1)); }
     | NULL_LITERAL { $$ = context.Add(JSONValue()); }
     | string { $$ = context.Add(JSONValue(std::move(*$1))); }
     | object
     | array
     ;

string: QUOTED_STRING { $$ = $1; TakeQuotedString(*$$); }
      | APOSTROPHE_STRING { $$ = $1; TakeApostropheString(*$$); }
      ;

members: %empty { $$ = context.Add(JSONValue(JSONObject())); }
       | string ':' value {
             $$ = context.Add(JSONValue(JSONObject()));
             $$->object.Insert(*$1, std::move(*$3));
         }
       | members ',' string ':' value {
             $$ = $1;
             $$->object.Insert(*$3, std::move(*$5));
         }
       ;

elements: %empty { $$ = context.Add(JSONValue(JSONArray())); }
        | value {
              $$ = context.Add(JSONValue(JSONArray()));
              $$->array.Append(std::move(*$1));
          }
        | elements ',' value {
              $$ = $1;
              $$->array.Append(std::move(*$3));
          }
        ;

%%
