/*
 * Presents the loaded animals as rows in a fixed order: cards, an optional progress row, a footer.
 * rowCount, kindAt and animalAt derive this layout from _animals and _progress, so each change to
 * those two is announced to the views.
 */
#include "screens/herd/animal_list_model.h"

#include "core/dates.h"
#include "screens/herd/withdrawal_pills.h"

namespace koravel {

// Swaps the whole list in one reset. An empty list takes no progress row, even when one is asked
// for.
void AnimalListModel::replaceAll(QList<Animal> animals, bool progressRow)
{
    beginResetModel();
    _animals = std::move(animals);
    _progress = progressRow && !_animals.isEmpty();
    endResetModel();
}

void AnimalListModel::append(const QList<Animal>& animals, bool progressRow)
{
    if (!animals.isEmpty()) {
        // New cards go in before the progress row. With 20 cards loaded and 20 added they become
        // rows 20 to 39, and the progress row moves from 20 to 40.
        const int first = int(_animals.size());
        beginInsertRows({}, first, first + int(animals.size()) - 1);
        _animals.append(animals);
        endInsertRows();
    }
    setProgressRow(progressRow);
}

void AnimalListModel::setProgressRow(bool shown)
{
    shown = shown && !_animals.isEmpty();
    // Without a change no row may be announced, or the views would count one too many or too few.
    if (shown == _progress) return;
    const int row = int(_animals.size());
    if (shown) {
        beginInsertRows({}, row, row);
        _progress = true;
        endInsertRows();
    } else {
        beginRemoveRows({}, row, row);
        _progress = false;
        endRemoveRows();
    }
}

void AnimalListModel::setSelectedId(std::optional<QString> id)
{
    if (id == _selectedId) return;
    _selectedId = std::move(id);
    // Repaints the cards, as both the old and the new one change their look.
    if (!_animals.isEmpty()) emit dataChanged(index(0), index(int(_animals.size()) - 1), {SelectedRole});
}

int AnimalListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || _animals.isEmpty()) return 0;
    // Three animals with a progress row make five rows: cards 0 to 2, progress 3, footer 4.
    return int(_animals.size()) + (_progress ? 1 : 0) + 1;
}

AnimalListModel::RowKind AnimalListModel::kindAt(int row) const
{
    if (row < _animals.size()) return RowKind::Card;
    if (_progress && row == _animals.size()) return RowKind::Progress;
    return RowKind::Footer;
}

const Animal* AnimalListModel::animalAt(int row) const
{
    return row >= 0 && row < _animals.size() ? &_animals[row] : nullptr;
}

QVariant AnimalListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) return {};
    const int row = index.row();
    switch (role) {
    case RowKindRole:
        return int(kindAt(row));
    case SelectedRole: {
        const Animal* animal = animalAt(row);
        return animal && _selectedId && animal->id == *_selectedId;
    }
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        if (const Animal* animal = animalAt(row)) {
            // What the card paints beside the number reaches a screen reader too.
            QString text = tr("Hayvan No: %1").arg(animal->animalNo);
            for (const WithdrawalPill& pill : withdrawalPills(*animal, todayDateOnly()))
                text += QStringLiteral(", ") + pill.text;
            return text;
        }
        return {};
    default:
        return {};
    }
}

}  // namespace koravel
