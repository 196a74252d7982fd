#pragma once
// "Hakkımızda": the app's version, the service it talks to (the local one with its data folder, or
// a farm server by its address) and that service's version, the licences of the libraries that
// come with the program, and the web site only when one is configured.
#include <QCoro/QCoroTask>
#include <QUrl>
#include <functional>
#include <optional>

#include "ui_kit/page.h"

class QLabel;

namespace koravel {

class ApiClient;

class AboutScreen : public Page {
    Q_OBJECT

public:
    struct Options {
        QString webSite;                           // empty: no site is offered
        std::optional<QString> localDataDir;       // set in local mode
        std::function<bool(const QUrl&)> openUrl;  // the URL opener
    };

    AboutScreen(ApiClient& api, Options options, QWidget* parent = nullptr);

    // The libraries the program carries, each with its licence, one per line.
    static QStringList licences();

private:
    QCoro::Task<> _loadServiceVersion();

    ApiClient& _api;
    Options _options;
    QLabel* _serviceVersion;
};

}  // namespace koravel
