#pragma once
// What a destination or a menu page shows until its screen exists: a title bar (with a back
// button on pushed pages) over an EmptyState.
#include <QWidget>

namespace koravel {

class PendingPage : public QWidget {
    Q_OBJECT
public:
    // `closable`: pushed over the shell, with a back button that closes it.
    PendingPage(const QString& title, const QString& iconName, bool closable, QWidget* parent = nullptr);

    static QString emptyTitle();
    static QString emptyMessage();
};

}  // namespace koravel
