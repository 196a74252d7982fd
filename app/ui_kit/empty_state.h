#pragma once
// The centred picture of "nothing here": an icon in a faint green circle, a title and a line of help.
#include <QWidget>

class QLabel;

namespace koravel {

class EmptyState : public QWidget {
    Q_OBJECT
public:
    EmptyState(const QString& iconName, const QString& title, const QString& message, QWidget* parent = nullptr);

    QString title() const;
    QString message() const;

private:
    QLabel* _title;
    QLabel* _message;
};

}  // namespace koravel
