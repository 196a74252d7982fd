#pragma once
// The controls a guided tour can point at. A screen that owns such a control registers it under its
// anchor when it builds it; the registration ends when the control dies. The tour asks for the
// control that carries an anchor now.
#include <QString>

class QWidget;

namespace koravel {

enum class TourAnchor {
    navigationBar,
    tabAnimals,
    tabFinance,
    tabReports,
    tabMore,
    animalAdd,
    animalSearch,
    animalFilters,
    financeEntryCards,
    financeMonth,
    reportExport,
    moreVaccineTypes,
    moreNotifications,
    moreGuidedTour,
};

class TourAnchors {
public:
    // Makes `widget` the carrier of `anchor` until it dies or another widget is attached to it.
    static void attach(QWidget* widget, TourAnchor anchor);
    // The widget that carries `anchor` now, or null. When the newest carrier dies, an older one
    // that still lives carries it again.
    static QWidget* of(TourAnchor anchor);
    // The anchor's name, as in "tour:" labels ("tabAnimals").
    static QString name(TourAnchor anchor);
};

}  // namespace koravel
