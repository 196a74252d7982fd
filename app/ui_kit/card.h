#pragma once
// A rounded surface card: the frame around a form, a list row or a figure.
#include <QFrame>

namespace koravel {

class Card : public QFrame {
    Q_OBJECT
public:
    static constexpr int radius = 16;

    explicit Card(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace koravel
