#pragma once

#include <array>
#include <string>
#include <vector>

// The host's own texts for every error of this printer model: a short title, what happened and
// what to do, in the roster's order. The printer-specific catalogue replaces the body or the
// remedy where it has one. "{1}", "{2}", ... stand for the parameters of the state value
// ("Active|42|42"), so that they show where they belong in the sentence.
struct DefaultErrorTexts {
    const char* guid;  // the error's state property
    const char* title;
    const char* body;
    const char* remedy;
};

extern const std::array<DefaultErrorTexts, 24> kDefaultErrorTexts;

struct ErrorTexts {
    std::string title;
    std::string body;
    std::string remedy;
};

// Null for a GUID that is not in the table.
const DefaultErrorTexts* FindDefaultErrorTexts(const std::string& guid);

// "{n}" replaced by the n-th parameter (1-based); a placeholder without a parameter shows "?".
std::string FillParameters(const std::string& text, const std::vector<std::string>& parameters);

// What the screen shows for an error: the catalogue's body and remedy where they are not empty,
// the host's own texts otherwise, with the parameters filled in. An error unknown to the table
// is titled with its name.
ErrorTexts ShownErrorTexts(const std::string& guid, const std::string& name,
                           const std::string& catalogueBody, const std::string& catalogueRemedy,
                           const std::vector<std::string>& parameters);
