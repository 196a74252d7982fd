#pragma once
// The controls a guided tour can point at. An anchor is a key declared by the feature whose control
// carries it (HerdAnchors::animalAdd in screens/herd/herd_anchors.h); the kit knows none of them. A
// screen registers the control under its anchor when it builds it; the registration ends when the
// control dies. The tour asks for the control that carries an anchor now.
#include <QLatin1String>
#include <QString>

class QWidget;

namespace koravel {

class TourAnchor {
public:
    // `name` is a literal: the key, also shown in "tour:" labels ("tabAnimals").
    constexpr explicit TourAnchor(const char* name) : _name(name) { }

    QString name() const { return QString::fromLatin1(_name); }
    bool operator==(const TourAnchor& other) const { return QLatin1String(_name) == QLatin1String(other._name); }

private:
    const char* _name;
};

class TourAnchors {
public:
    // Makes `widget` the carrier of `anchor` until it dies or another widget is attached to it.
    static void attach(QWidget* widget, TourAnchor anchor);
    // The widget that carries `anchor` now, or null. When the newest carrier dies, an older one
    // that still lives carries it again.
    static QWidget* of(TourAnchor anchor);
    // The anchor's name, as in "tour:" labels ("tabAnimals").
    static QString name(TourAnchor anchor) { return anchor.name(); }
};

}  // namespace koravel
