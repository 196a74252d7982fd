#pragma once
// A labelled fact in a rounded box: icon, small caption and a bold value cut with "…".
#include <QWidget>

namespace koravel {

class ElidedLabel;

class InfoTile : public QWidget {
    Q_OBJECT
public:
    InfoTile(const QString& label, const QString& value, const QString& iconName, QWidget* parent = nullptr);

    QString label() const { return _label; }
    ElidedLabel* valueLabel() const { return _value; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString _label;
    ElidedLabel* _value;
};

}  // namespace koravel
