#include "json/json_parse_context.h"

#include <locale.h>
#include <stdlib.h>

#include <cstring>

#include "json/json_escape.h"

std::string* JSONParseContext::AddText(const char* text, size_t length) {
    texts.emplace_back(text, length);
    return &texts.back();
}

JSONValue* JSONParseContext::Add(JSONValue&& value) {
    values.push_back(std::move(value));
    return &values.back();
}

int64_t ScanJSONInteger(const char* text) {
    return strtoll(text, nullptr, 10);
}

double ScanJSONReal(const char* text) {
    // The host toolkit sets the process locale from the environment, which may use a comma as
    // the decimal point; message texts always use a point.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t());
    return cLocale ? strtod_l(text, nullptr, cLocale) : strtod(text, nullptr);
}

void TakeQuotedString(std::string& token) {
    token = token.substr(1, token.size() - 2);
    UnescapeJSONString(token);
    token.resize(std::strlen(token.c_str()));
}

void TakeApostropheString(std::string& token) {
    token = token.substr(1, token.size() - 2);
}
