#pragma once
// The filter chips of the animal list, wrapped onto several lines when the pane is narrow.
// Choosing a chip, also the selected one, reports its code; "Tümü" reports none.
#include <QWidget>
#include <optional>

class QPushButton;

namespace koravel {

class AnimalFilterChips : public QWidget {
    Q_OBJECT
public:
    // The dry-period chip's code; it is not a category and travels as its own query key.
    static inline const QString dryPeriodCode = QStringLiteral("DRY_PERIOD");
    // Animals whose milk or meat is in withdrawal today; also its own query key.
    static inline const QString withdrawalCode = QStringLiteral("WITHDRAWAL");

    struct Chip {
        QString label;
        std::optional<QString> code;
    };
    static QList<Chip> chips();
    // "filter_ALL" for "Tümü", else "filter_" + code: how tests and the tour find a chip.
    static QString objectNameFor(const std::optional<QString>& code);

    explicit AnimalFilterChips(QWidget* parent = nullptr);

    void setSelected(const std::optional<QString>& code);

signals:
    void chosen(std::optional<QString> code);

private:
    QList<QPair<std::optional<QString>, QPushButton*>> _buttons;
};

}  // namespace koravel
