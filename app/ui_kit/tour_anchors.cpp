#include "ui_kit/tour_anchors.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace koravel {

namespace {

// Carriers per anchor, newest last. The UI thread alone touches it.
QHash<int, QList<QPointer<QWidget>>>& carriers()
{
    static QHash<int, QList<QPointer<QWidget>>> all;
    return all;
}

}  // namespace

void TourAnchors::attach(QWidget* widget, TourAnchor anchor)
{
    if (!widget) return;
    QList<QPointer<QWidget>>& list = carriers()[int(anchor)];
    list.removeAll(QPointer<QWidget>(widget));
    list.append(widget);
    // Its QPointer is null by the time `destroyed` is emitted: drop the dead entries then.
    QObject::connect(widget, &QObject::destroyed,
                     [anchor] { carriers()[int(anchor)].removeIf([](const QPointer<QWidget>& p) { return !p; }); });
}

QWidget* TourAnchors::of(TourAnchor anchor)
{
    const auto found = carriers().constFind(int(anchor));
    if (found == carriers().constEnd()) return nullptr;
    for (auto it = found->crbegin(); it != found->crend(); ++it)
        if (*it) return it->data();
    return nullptr;
}

QString TourAnchors::name(TourAnchor anchor)
{
    switch (anchor) {
    case TourAnchor::navigationBar:
        return QStringLiteral("navigationBar");
    case TourAnchor::tabAnimals:
        return QStringLiteral("tabAnimals");
    case TourAnchor::tabFinance:
        return QStringLiteral("tabFinance");
    case TourAnchor::tabReports:
        return QStringLiteral("tabReports");
    case TourAnchor::tabMore:
        return QStringLiteral("tabMore");
    case TourAnchor::animalAdd:
        return QStringLiteral("animalAdd");
    case TourAnchor::animalSearch:
        return QStringLiteral("animalSearch");
    case TourAnchor::animalFilters:
        return QStringLiteral("animalFilters");
    case TourAnchor::financeEntryCards:
        return QStringLiteral("financeEntryCards");
    case TourAnchor::financeMonth:
        return QStringLiteral("financeMonth");
    case TourAnchor::reportExport:
        return QStringLiteral("reportExport");
    case TourAnchor::moreVaccineTypes:
        return QStringLiteral("moreVaccineTypes");
    case TourAnchor::moreNotifications:
        return QStringLiteral("moreNotifications");
    case TourAnchor::moreGuidedTour:
        return QStringLiteral("moreGuidedTour");
    }
    return {};
}

}  // namespace koravel
