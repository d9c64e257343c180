#include "errors/error_texts.h"

const char* TextSourceName(TextSource source) {
    return source == TextSource::Catalogue ? "catalogue" : "host";
}

std::string FillParameters(const std::string& text, const std::vector<std::string>& parameters) {
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        const size_t close = text[i] == '{' ? text.find('}', i) : std::string::npos;
        size_t number = 0;
        bool digits = close != std::string::npos && close > i + 1 && close - i <= 3;
        for (size_t j = i + 1; digits && j < close; ++j) {
            digits = text[j] >= '0' && text[j] <= '9';
            number = number * 10 + static_cast<size_t>(text[j] - '0');
        }
        if (!digits || number == 0) {
            result += text[i];
            continue;
        }
        result += number <= parameters.size() ? parameters[number - 1] : "?";
        i = close;
    }
    return result;
}
