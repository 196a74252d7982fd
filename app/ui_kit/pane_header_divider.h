#pragma once
// The one-pixel rule between a pane's header and its body.
#include <QWidget>

namespace koravel {

class PaneHeaderDivider : public QWidget {
    Q_OBJECT
public:
    explicit PaneHeaderDivider(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {1, 1}; }

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace koravel
