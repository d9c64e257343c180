#pragma once

#include <string>
#include <vector>

// Where a text the user reads comes from: the printer's catalogue (handed over by the plugin)
// or the host's own table.
enum class TextSource { Catalogue, Host };

// "catalogue" or "host".
const char* TextSourceName(TextSource source);

// One text of an error as written, with "{1}", "{2}", ... where the parameters of the state
// value go.
struct ErrorText {
    std::string text;
    TextSource source = TextSource::Host;
};

// "{n}" replaced by the n-th parameter (1-based); a placeholder without a parameter shows "?".
std::string FillParameters(const std::string& text, const std::vector<std::string>& parameters);

// The first line of a remedy that says what to do, as written (a step's number kept): empty
// lines and headings ("Possible actions:") are passed over, since a card with room for one
// line must not spend it on them. The first line that is not empty when all are headings;
// empty for an empty text.
std::string FirstAction(const std::string& remedy);

// The three texts as the user reads them, parameters filled in.
struct ShownTexts {
    std::string title;
    std::string body;
    std::string remedy;
};
