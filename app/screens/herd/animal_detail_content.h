#pragma once
// What the animal detail shows, worked out from the records: the fact tiles in their order, the
// lines of each history card and the deletion question. No widgets, so the rules are tested alone.
#include <QList>
#include <QString>
#include <QStringList>

#include "core/models/animal.h"

namespace koravel {

struct FactTile {
    QString caption;
    QString value;
    QString icon;
};

struct HistoryEntry {
    QString icon;
    QString title;
    QString date;
    QStringList details;
    QString trailingIcon = QStringLiteral("edit");  // a record opens for editing, a relative opens its page
};

// `animal` is the separately read animal; nullptr while it is pending or when it failed, which
// shows "…" in the farm number and category tiles.
QList<FactTile> animalFactTiles(const AnimalReport& report, const Animal* animal);

HistoryEntry careHistoryEntry(const CareRecordSummary& record, bool vaccine);
HistoryEntry reproductiveHistoryEntry(const ReproductiveEventSummary& event);

// The family cards: the mother and each calf, opening that animal's detail.
HistoryEntry motherEntry(const Animal& mother);
HistoryEntry offspringEntry(const AnimalOffspring& calf);

// Every entry of the three histories counts, also the reproductive ones a male animal does not show.
int historyRecordCount(const AnimalReport& report);
QString animalDeletionText(const AnimalReport& report);

}  // namespace koravel
