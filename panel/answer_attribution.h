#pragma once

#include <QString>
#include <string>

#include "errors/answer_note.h"
#include "errors/error_description.h"

// Who answered an error from where, as the person at the printer reads it: "from the panel",
// "from MQTT by night shift: “roll on its way”"; empty for a word no entrance of ours wrote
// (no source, nobody named).
QString AnswerAttribution(const AnswerOrigin& origin);

// An answered card's line: how, from where, by whom and when (the printer's local time, with the
// date when it was not today): "Answered “Check again” from the panel at 21:50:03".
QString AnsweredLine(const ErrorDescription& error, const AnswerNote& note);

// An acknowledged card's line, told as the answered one: "Acknowledged “OK” from MQTT by night
// shift at 21:50:03", or "Acknowledged “OK” at 21:50:03" when the word has no sender.
QString AcknowledgedLine(const ErrorDescription& error, const AnswerNote& note);
