#pragma once
// An animal's status as a coloured pill: sold, dead, or alive for every other code.
#include "ui_kit/pill.h"

namespace koravel {

class StatusPill : public Pill {
    Q_OBJECT
public:
    explicit StatusPill(const QString& statusCode, QWidget* parent = nullptr);

    static QString labelFor(const QString& statusCode);
    static QColor colorFor(const QString& statusCode);
};

}  // namespace koravel
