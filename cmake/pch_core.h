// Precompiled for koravel_core: Qt Core and Network only, no widget or GUI headers.
#pragma once
#ifdef __cplusplus
#include <QtCore>
#include <QtNetwork>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <nlohmann/json.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#endif
