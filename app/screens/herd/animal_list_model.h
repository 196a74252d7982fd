#pragma once
// The loaded animals as list rows: one card per animal, then a progress row while more may come,
// then free space so the floating add button never covers the last card.
#include <QAbstractListModel>
#include <optional>

#include "core/models/animal.h"

namespace koravel {

class AnimalListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class RowKind { Card, Progress, Footer };
    enum Role { RowKindRole = Qt::UserRole + 1, SelectedRole };

    using QAbstractListModel::QAbstractListModel;

    void replaceAll(QList<Animal> animals, bool progressRow);
    void append(const QList<Animal>& animals, bool progressRow);
    void setProgressRow(bool shown);
    void setSelectedId(std::optional<QString> id);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    RowKind kindAt(int row) const;
    // The animal of a card row; nullptr for the other rows.
    const Animal* animalAt(int row) const;
    int animalCount() const { return int(_animals.size()); }
    bool hasProgressRow() const { return _progress; }
    std::optional<QString> selectedId() const { return _selectedId; }

private:
    QList<Animal> _animals;
    bool _progress = false;
    std::optional<QString> _selectedId;
};

}  // namespace koravel
