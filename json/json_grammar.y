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

#include "json/json_parse_context.h"
#ifndef YY_TYPEDEF_YY_SCANNER_T
#define YY_TYPEDEF_YY_SCANNER_T
typedef void* yyscan_t;
#endif
}

/* Values are built in place: scalars and strings travel as the two words of a value, and each
   container is filled where it stays. What the stack holds when a parse fails is freed by the
   destructor below. */
%union {
    int64_t integer;
    double real;
    bool boolean;
    JSONToken token;
    JSONRawValue value;
}

%code {
#include <cstdio>

#include "json/json_parser.h"

int json_yylex(JSON_YYSTYPE* lval, yyscan_t scanner);

static void json_yyerror(yyscan_t, JSONParseContext&, const char* message) {
    ReportJSONError(message);
}
}

/* Quoted and apostrophe strings are one token; the token says how its text is taken. */
%token <token> STRING
%token <integer> INTEGER_NUMBER
%token <real> REAL_NUMBER
%token <boolean> BOOLEAN_LITERAL
%token NULL_LITERAL
%type <value> value object array members elements

%destructor { JSONParseContext::Discard($$); } <value>

%start start

%%

start: value { context.result = $1; context.haveResult = true; } ;

object: '{' members '}' { $$ = $2; } ;

array: '[' elements ']' { $$ = $2; } ;

value: INTEGER_NUMBER { $$ = JSONParseContext::Integer($1); }
     | REAL_NUMBER { $$ = JSONParseContext::Real($1); }
     | BOOLEAN_LITERAL { $$ = JSONParseContext::Bool($1); }
     | NULL_LITERAL { $$ = JSONParseContext::Null(); }
     | STRING { if (!context.String($1, &$$)) YYABORT; }
     | object
     | array
     ;

members: %empty { $$ = JSONParseContext::EmptyObject(); }
       | STRING ':' value {
             $$ = JSONParseContext::EmptyObject();
             if (!context.Insert($$, $1, $3)) YYABORT;
         }
       | members ',' STRING ':' value {
             $$ = $1;
             if (!context.Insert($$, $3, $5)) YYABORT;
         }
       ;

elements: %empty { $$ = JSONParseContext::EmptyArray(); }
        | value {
              $$ = JSONParseContext::EmptyArray();
              if (!context.Append($$, $1)) YYABORT;
          }
        | elements ',' value {
              $$ = $1;
              if (!context.Append($$, $3)) YYABORT;
          }
        ;

%%
