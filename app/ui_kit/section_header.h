#pragma once
// The small upper-case heading above a group of content, with an optional count and a rule.
#include <QWidget>
#include <optional>

class QLabel;

namespace koravel {

class Pill;

class SectionHeader : public QWidget {
    Q_OBJECT
public:
    explicit SectionHeader(const QString& title, std::optional<int> count = std::nullopt, QWidget* parent = nullptr);

    // The title as shown: upper-cased by the Unicode default mapping, whatever the system language,
    // so "i" becomes "I" (never "İ") and "İ" stays "İ".
    static QString displayTitle(const QString& title);

    QString shownTitle() const;
    // The count pill's text, or empty when no count is shown.
    QString shownCount() const;

private:
    QLabel* _title;
    Pill* _count = nullptr;
};

}  // namespace koravel
