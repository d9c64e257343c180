#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>
#include <vector>

#include "errors/error_description.h"

// One raised error as the screen shows it.
struct ShownError {
    std::shared_ptr<const ErrorDescription> error;
    QString guid;
    QString name;
    QString title;
    QString body;
    QString remedy;
    QString action;  // the remedy's first line that says what to do, for a compact card
    QString state;   // the whole state value, e.g. "Active|42|42"
    QStringList parameters;
    QString answered;      // how, from where, by whom and when it was answered; empty if not
    QVariantList answers;  // one {"word", "label"} map per button
};

// The raised errors of one kind (faults or reminders) for a QML list, newest first: an error
// that comes up goes on top; one already shown is updated where it stands. Lives on the GUI
// thread.
class ErrorListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

  public:
    enum Role {
        GuidRole = Qt::UserRole + 1,
        NameRole,
        TitleRole,
        BodyRole,
        RemedyRole,
        ActionRole,
        StateRole,
        ParametersRole,
        AnswersRole,
        AnsweredRole,
    };

    explicit ErrorListModel(QObject* parent = nullptr);

    void Show(const ShownError& error);
    void Remove(const QString& guid);
    // Null when the error is not shown.
    const ShownError* Find(const QString& guid) const;
    const ShownError& At(int row) const { return errors_[static_cast<size_t>(row)]; }

    int count() const { return static_cast<int>(errors_.size()); }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

  signals:
    void countChanged();

  private:
    int RowOf(const QString& guid) const;

    std::vector<ShownError> errors_;
};
