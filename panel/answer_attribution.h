#pragma once

#include <QString>
#include <string>

#include "errors/answer_note.h"
#include "errors/error_description.h"

// Who answered an error from where, as the person at the printer reads it: "from the panel",
// "from MQTT by night shift: “roll on its way”".
QString AnswerAttribution(const AnswerOrigin& origin);

// An answered card's line: how, from where, by whom and when (the printer's local time, with the
// date when it was not today): "Answered “Check again” from the panel at 21:50:03".
QString AnsweredLine(const ErrorDescription& error, const AnswerNote& note);
