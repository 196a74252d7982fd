#pragma once
// One line of an animal's history: icon, bold title, the date on the right, grey detail lines and
// a pencil. The whole card is clickable and opens the entry for editing.
#include <QWidget>

#include "screens/herd/animal_detail_content.h"

namespace koravel {

class HistoryCard : public QWidget {
    Q_OBJECT
public:
    explicit HistoryCard(const HistoryEntry& entry, QWidget* parent = nullptr);

    const HistoryEntry& entry() const { return _entry; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    HistoryEntry _entry;
    bool _hovered = false;
};

}  // namespace koravel
