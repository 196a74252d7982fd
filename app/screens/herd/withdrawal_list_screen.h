#pragma once
// The living animals whose milk is in withdrawal today (the milk entry's warning opens it): number,
// ear tag and the last day; a row opens the animal's detail.
#include <QCoro/QCoroTask>

#include "screens/herd/herd_links.h"
#include "ui_kit/page.h"

class QListWidget;

namespace koravel {

class ApiClient;

class WithdrawalListScreen : public Page {
    Q_OBJECT

public:
    WithdrawalListScreen(ApiClient& api, HerdLinks links, QWidget* parent = nullptr);

    void reload();

private:
    QCoro::Task<> _load();
    QCoro::Task<> _open(QString animalId);

    ApiClient& _api;
    HerdLinks _links;
    int _loads = 0;
    bool _opening = false;  // a click and an activation of one row open one page
    QListWidget* _list;
};

}  // namespace koravel
