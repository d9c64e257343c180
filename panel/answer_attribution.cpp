/*
 * Turns an answer's origin and note into the one-line texts shown on answered and acknowledged
 * cards. AnswerAttribution builds the "from … by …: “comment”" part. AnswerLine puts a verb and
 * the quoted button label before that part and the time after it, then moves the comment to the
 * very end.
 */
#include "panel/answer_attribution.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <chrono>

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

QString Quoted(const QString& text) {
    return QChar(0x201c) + text + QChar(0x201d);
}

}  // namespace

QString AnswerAttribution(const AnswerOrigin& origin) {
    QStringList parts;
    if (!origin.source.empty()) {
        QString where = Q(origin.source);
        // Known sources get words the reader recognises; any other source is shown exactly as
        // written.
        if (origin.source == "panel") where = QStringLiteral("the panel");
        if (origin.source == "mqtt") where = QStringLiteral("MQTT");
        if (origin.source == "scenario") where = QStringLiteral("a scenario");
        parts << QStringLiteral("from ") + where;
    }
    if (!origin.by.empty()) parts << QStringLiteral("by ") + Q(origin.by);
    QString text = parts.join(' ');
    if (!origin.comment.empty()) {
        // The colon only follows something. A comment alone gives just “comment”, while source
        // "mqtt", by "night shift" and comment "roll" give: from MQTT by night shift: “roll”.
        if (!text.isEmpty()) text += QStringLiteral(": ");
        text += Quoted(Q(origin.comment));
    }
    return text;
}

namespace {

// "<verb> “<how>” <from where, by whom> at <when>: “<comment>”".
QString AnswerLine(const char* verb, const ErrorDescription& error, const AnswerNote& note) {
    // The button's label where the word has one ("Check again" for "Reactivate").
    const QString how = Q(error.AnswerLabel(note.word));
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(note.time.time_since_epoch())
            .count());
    // Shows only the local time when the answer's date is today, and the full date otherwise.
    const QString at =
        when.toString(when.date() == QDate::currentDate() ? QStringLiteral("hh:mm:ss")
                                                          : QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // The comment closes the line, after the time.
    AnswerOrigin origin = note.origin;
    // Clears the comment on a copy so the attribution ends before the time; the comment is
    // appended after the time, taken from the note itself.
    origin.comment.clear();
    const QString attribution = AnswerAttribution(origin);
    QString line = QLatin1String(verb) + ' ' + Quoted(how);
    if (!attribution.isEmpty()) line += ' ' + attribution;
    line += QStringLiteral(" at ") + at;
    if (!note.origin.comment.empty()) line += QStringLiteral(": ") + Quoted(Q(note.origin.comment));
    return line;
}

}  // namespace

QString AnsweredLine(const ErrorDescription& error, const AnswerNote& note) {
    return AnswerLine("Answered", error, note);
}

QString AcknowledgedLine(const ErrorDescription& error, const AnswerNote& note) {
    return AnswerLine("Acknowledged", error, note);
}
