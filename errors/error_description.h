#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "errors/error_answers.h"
#include "errors/error_reference.h"
#include "errors/error_texts.h"

// What one error of the running plugin is, built once when the host learns of it and read by
// every consumer (the timeline, the screen, the broker, the journal): the reference's facts,
// and the texts the user reads, each with where it comes from. Never changed after it is built,
// so any thread may read it.
struct ErrorDescription {
    size_t index = 0;  // its place in the plugin's list of errors
    std::string name;
    std::string guid;
    ErrorKind kind = ErrorKind::Fault;
    AnswerHandling handling = AnswerHandling::None;
    std::string raisedBy;   // empty for an error the reference does not know
    std::string ippReason;  // "other" for an error the reference does not know
    ErrorText title;        // the host's own, or the error's name where it has none
    ErrorText body;         // the catalogue's where it has one, else the host's own
    ErrorText remedy;       // likewise
    std::vector<ErrorAnswer> answers;

    bool IsReminder() const { return kind == ErrorKind::MaintenanceReminder; }
    // Whether word is one of the answers it takes.
    bool Takes(const std::string& word) const;
    // What the button that writes word says ("Check again" for "Reactivate"); the word itself
    // for one it does not take.
    std::string AnswerLabel(const std::string& word) const;
    ShownTexts Texts(const std::vector<std::string>& parameters) const;
};

// An error the plugin published: catalogueBody and catalogueRemedy are the texts the plugin's
// catalogue hands the host for it, empty where the host keeps its own. An error the reference
// does not know is a fault that takes OK and Reactivate, titled with its name.
ErrorDescription DescribeError(size_t index, const std::string& guid, const std::string& name,
                               const std::string& catalogueBody,
                               const std::string& catalogueRemedy);

// From the reference alone, with its catalogue texts: for listings that load no plugin.
ErrorDescription DescribeError(size_t index, const ErrorReference& reference);
