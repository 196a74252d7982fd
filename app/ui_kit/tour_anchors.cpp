#include "ui_kit/tour_anchors.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace koravel {

namespace {

// Carriers per anchor, newest last. The UI thread alone touches it.
QHash<QString, QList<QPointer<QWidget>>>& carriers()
{
    static QHash<QString, QList<QPointer<QWidget>>> all;
    return all;
}

}  // namespace

void TourAnchors::attach(QWidget* widget, TourAnchor anchor)
{
    if (!widget) return;
    QList<QPointer<QWidget>>& list = carriers()[anchor.name()];
    list.removeAll(QPointer<QWidget>(widget));
    list.append(widget);
    // Its QPointer is null by the time `destroyed` is emitted: drop the dead entries then.
    QObject::connect(widget, &QObject::destroyed,
                     [key = anchor.name()] { carriers()[key].removeIf([](const QPointer<QWidget>& p) { return !p; }); });
}

QWidget* TourAnchors::of(TourAnchor anchor)
{
    const auto found = carriers().constFind(anchor.name());
    if (found == carriers().constEnd()) return nullptr;
    for (auto it = found->crbegin(); it != found->crend(); ++it)
        if (*it) return it->data();
    return nullptr;
}

}  // namespace koravel
