/*
 * Builds the unchanging ErrorDescription of one error from the reference table and the catalogue's
 * texts, and answers lookups on it. DescribeError copies the reference's facts when the GUID is
 * known, picks each text's source through Chosen and derives the answers last from kind and
 * handling. Takes, AnswerLabel and Texts then read the result.
 */
#include "errors/error_description.h"

namespace {

// A non-empty catalogue text wins. Otherwise the host's own is used; when there is none, the text
// is empty but still marked Host.
ErrorText Chosen(const std::string& catalogue, const char* own) {
    if (!catalogue.empty()) return ErrorText{catalogue, TextSource::Catalogue};
    return ErrorText{own != nullptr ? own : "", TextSource::Host};
}

}  // namespace

// Exact, case-sensitive match against each answer in turn.
bool ErrorDescription::Takes(const std::string& word) const {
    for (const ErrorAnswer& answer : answers) {
        if (answer.word == word) return true;
    }
    return false;
}

std::string ErrorDescription::AnswerLabel(const std::string& word) const {
    for (const ErrorAnswer& answer : answers) {
        if (answer.word == word) return answer.label;
    }
    return word;
}

ShownTexts ErrorDescription::Texts(const std::vector<std::string>& parameters) const {
    return ShownTexts{FillParameters(title.text, parameters), FillParameters(body.text, parameters),
                      FillParameters(remedy.text, parameters)};
}

ErrorDescription DescribeError(size_t index, const std::string& guid, const std::string& name,
                               const std::string& catalogueBody,
                               const std::string& catalogueRemedy) {
    ErrorDescription error;
    error.index = index;
    error.guid = guid;
    error.name = name;
    // The default for a GUID the reference lacks; kind and handling keep the struct's Fault and
    // None.
    error.ippReason = "other";
    const ErrorReference* reference = FindErrorReference(guid);
    if (reference != nullptr) {
        error.kind = reference->kind;
        error.handling = reference->handling;
        error.raisedBy = reference->raisedBy;
        error.ippReason = reference->ippReason;
    }
    error.title = ErrorText{reference != nullptr ? reference->title : name, TextSource::Host};
    error.body = Chosen(catalogueBody, reference != nullptr ? reference->body : nullptr);
    error.remedy = Chosen(catalogueRemedy, reference != nullptr ? reference->remedy : nullptr);
    // Must come after kind and handling are copied, or a known reminder would get a fault's
    // answers.
    error.answers = AnswersTakenBy(error.kind, error.handling);
    return error;
}

ErrorDescription DescribeError(size_t index, const ErrorReference& reference) {
    // A null catalogue text becomes "", so Chosen keeps the host's own text.
    return DescribeError(index, reference.guid, reference.name,
                         reference.catalogueBody != nullptr ? reference.catalogueBody : "",
                         reference.catalogueRemedy != nullptr ? reference.catalogueRemedy : "");
}
