#pragma once
// What a destination or a menu page shows until its screen exists: a title bar (with a back
// button on pushed pages) over an EmptyState.
#include "ui_kit/page.h"

namespace koravel {

class PendingPage : public Page {
    Q_OBJECT
public:
    PendingPage(const QString& title, const QString& iconName, QWidget* parent = nullptr);

    static QString emptyTitle();
    static QString emptyMessage();
};

}  // namespace koravel
