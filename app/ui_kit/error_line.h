#pragma once
// The error line under a form's fields: the error colour, hidden while there is nothing to say.
#include <QLabel>
#include <optional>

namespace koravel {

class ErrorLine : public QLabel {
    Q_OBJECT
public:
    explicit ErrorLine(const QString& objectName, QWidget* parent = nullptr);

    void setError(const std::optional<QString>& text);
};

}  // namespace koravel
