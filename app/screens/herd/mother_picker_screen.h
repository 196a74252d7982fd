#pragma once
// Chooses an animal's mother among the farm's females: a search by number or ear tag, the matching
// females in a list; choosing one closes the page with {"id", "label"}. The animal itself and its
// own calves are never offered (the service refuses any deeper loop with its own message).
#include <QCoro/QCoroTask>
#include <QStringList>

#include "ui_kit/page.h"

class QLabel;
class QListWidget;

namespace koravel {

class ApiClient;
class SearchField;
struct Animal;

class MotherPickerScreen : public Page {
    Q_OBJECT

public:
    MotherPickerScreen(ApiClient& api, QStringList excludedIds, QWidget* parent = nullptr);

    // "Hayvan No: 12 · TR0001": how the form shows the chosen mother.
    static QString labelFor(const Animal& animal);

    void search();

private:
    QCoro::Task<> _load(QString text);
    void _choose(int row);

    ApiClient& _api;
    QStringList _excluded;
    int _loads = 0;
    bool _chosen = false;  // a click and an activation of one row close the page once
    SearchField* _search;
    QLabel* _status;
    QListWidget* _list;
};

}  // namespace koravel
