#include "panel/error_list_model.h"

ErrorListModel::ErrorListModel(QObject* parent) : QAbstractListModel(parent) {}

int ErrorListModel::RowOf(const QString& guid) const {
    for (size_t row = 0; row < errors_.size(); ++row) {
        if (errors_[row].guid == guid) return static_cast<int>(row);
    }
    return -1;
}

void ErrorListModel::Show(const ShownError& error) {
    const int row = RowOf(error.guid);
    if (row >= 0) {
        errors_[static_cast<size_t>(row)] = error;
        emit dataChanged(index(row), index(row));
        return;
    }
    beginInsertRows(QModelIndex(), 0, 0);
    errors_.insert(errors_.begin(), error);
    endInsertRows();
    emit countChanged();
}

void ErrorListModel::Remove(const QString& guid) {
    const int row = RowOf(guid);
    if (row < 0) return;
    beginRemoveRows(QModelIndex(), row, row);
    errors_.erase(errors_.begin() + row);
    endRemoveRows();
    emit countChanged();
}

const ShownError* ErrorListModel::Find(const QString& guid) const {
    const int row = RowOf(guid);
    return row < 0 ? nullptr : &errors_[static_cast<size_t>(row)];
}

int ErrorListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant ErrorListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count()) return QVariant();
    const ShownError& error = At(index.row());
    switch (role) {
        case GuidRole:
            return error.guid;
        case NameRole:
            return error.name;
        case TitleRole:
            return error.title;
        case BodyRole:
            return error.body;
        case RemedyRole:
            return error.remedy;
        case ActionRole:
            return error.action;
        case StateRole:
            return error.state;
        case ParametersRole:
            return error.parameters;
        case AnswersRole:
            return error.answers;
        case AnsweredRole:
            return error.answered;

        default:
            return QVariant();
    }
}

QHash<int, QByteArray> ErrorListModel::roleNames() const {
    return {{GuidRole, "guid"},       {NameRole, "name"},
            {TitleRole, "title"},     {BodyRole, "body"},
            {RemedyRole, "remedy"},   {ActionRole, "action"},
            {StateRole, "state"},     {ParametersRole, "parameters"},
            {AnswersRole, "answers"}, {AnsweredRole, "answered"}};
}
