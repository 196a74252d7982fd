#pragma once
// The month and year drop-downs at the top of the finance screens. The owning screen holds the
// year and month: it hands them in with `select`, and the selector reports a choice without keeping
// it (the owner then shows the new pair).
#include <QList>
#include <QWidget>
#include <functional>

class QComboBox;

namespace koravel {

class MonthYearSelector : public QWidget {
    Q_OBJECT
public:
    using Changed = std::function<void(int year, int month)>;
    // `currentYear` 0: the local clock's year at each `select`.
    MonthYearSelector(int year, int month, Changed changed, int currentYear = 0, QWidget* parent = nullptr);

    // Shows the pair; a year outside the offered ones shows the current year instead.
    void select(int year, int month);

    // The offered years: the current one and the five before it, newest first.
    static QList<int> yearChoices(int currentYear);

    QComboBox* monthBox() const { return _month; }
    QComboBox* yearBox() const { return _year; }

private:
    int _shownYear = 0;
    int _shownMonth = 0;
    int _fixedCurrentYear;
    bool _filling = false;
    Changed _changed;
    QComboBox* _month;
    QComboBox* _year;
};

// The single "Yıl" drop-down of the yearly screen, with the same years and the same reporting.
class YearSelector : public QWidget {
    Q_OBJECT
public:
    using Changed = std::function<void(int year)>;
    YearSelector(int year, Changed changed, int currentYear = 0, QWidget* parent = nullptr);
    void select(int year);
    QComboBox* yearBox() const { return _year; }

private:
    int _fixedCurrentYear;
    bool _filling = false;
    Changed _changed;
    QComboBox* _year;
};

}  // namespace koravel
