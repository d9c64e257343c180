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

std::string FirstAction(const std::string& remedy) {
    std::string firstLine;
    size_t start = 0;
    while (start <= remedy.size()) {
        size_t end = remedy.find('\n', start);
        if (end == std::string::npos) end = remedy.size();
        const size_t first = remedy.find_first_not_of(" \t\r", start);
        const size_t last = remedy.find_last_not_of(" \t\r", end == 0 ? 0 : end - 1);
        if (first < end && last != std::string::npos && last >= first) {
            const std::string line = remedy.substr(first, last - first + 1);
            if (line.back() != ':') return line;
            if (firstLine.empty()) firstLine = line;
        }
        start = end + 1;
    }
    return firstLine;
}
