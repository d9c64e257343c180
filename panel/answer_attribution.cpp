#include "panel/answer_attribution.h"

#include <QDate>
#include <QDateTime>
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
    QString where = Q(origin.source);
    if (origin.source == "panel") where = QStringLiteral("the panel");
    if (origin.source == "mqtt") where = QStringLiteral("MQTT");
    if (origin.source == "scenario") where = QStringLiteral("a scenario");
    QString text = QStringLiteral("from ") + where;
    if (!origin.by.empty()) text += QStringLiteral(" by ") + Q(origin.by);
    if (!origin.comment.empty()) text += QStringLiteral(": ") + Quoted(Q(origin.comment));
    return text;
}

QString AnsweredLine(const ErrorDescription& error, const AnswerNote& note) {
    // The button's label where the word has one ("Check again" for "Reactivate").
    QString how = Q(note.word);
    for (const ErrorAnswer& answer : error.answers) {
        if (answer.word == note.word) how = Q(answer.label);
    }
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(note.time.time_since_epoch())
            .count());
    const QString at =
        when.toString(when.date() == QDate::currentDate() ? QStringLiteral("hh:mm:ss")
                                                          : QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // The comment closes the line, after the time.
    AnswerOrigin origin = note.origin;
    origin.comment.clear();
    QString line = QStringLiteral("Answered ") + Quoted(how) + ' ' + AnswerAttribution(origin) +
                   QStringLiteral(" at ") + at;
    if (!note.origin.comment.empty()) line += QStringLiteral(": ") + Quoted(Q(note.origin.comment));
    return line;
}
