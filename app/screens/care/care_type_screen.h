#pragma once
// The care types of one kind: the list, the add form, the edit dialog, the delete confirmation
// and the way to the bulk application. VaccineTypeScreen and VitaminTypeScreen give it the texts
// and operations of their kind.
#include <QCoro/QCoroTask>
#include <QList>
#include <functional>
#include <optional>

#include "core/api/idempotency_key.h"
#include "core/models/care.h"
#include "ui_kit/page.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace koravel {

class ErrorLine;
class StateView;

class ApiClient;

struct CareTypeScreenConfig {
    QString title;      // "Aşı Türleri"
    QString nameLabel;  // "Aşı Adı"
    QString iconName;   // shown beside each type
    std::function<QCoro::Task<QList<CareType>>()> load;
    // The key stays the same for every attempt at one type (core/api/idempotency_key.h).
    std::function<QCoro::Task<CareType>(QString name, qint64 intervalDays, std::optional<qint64> reminder,
                                        QString idempotencyKey)>
        create;
    std::function<QCoro::Task<CareType>(QString id, QString name, qint64 intervalDays, std::optional<qint64> reminder)>
        update;
    std::function<QCoro::Task<>(QString id)> remove;
    std::function<QWidget*()> bulkScreen;  // the kind's bulk application page
};

class CareTypeScreen : public Page {
    Q_OBJECT

public:
    CareTypeScreen(ApiClient& api, CareTypeScreenConfig config, QWidget* parent = nullptr);

    // The fields the screen hints point at.
    QLineEdit* intervalField() const { return _interval; }
    QLineEdit* reminderField() const { return _reminder; }

    // The text of a number field as an integer; none for anything else. No range is imposed.
    static std::optional<qint64> parseNumber(const QString& text);
    // The question of the delete dialog, naming the records that go with the type.
    static QString deleteQuestion(const CareType& type);
    // "Tekrar: 180 gün — Bildirim: 7 gün"
    static QString detailLine(const CareType& type);

    static QString kScreenHintKey() { return QStringLiteral("care_type"); }

private:
    QCoro::Task<> _reload();
    QCoro::Task<> _add();
    QCoro::Task<> _edit(CareType type);
    QCoro::Task<> _delete(CareType type);
    QCoro::Task<> _openBulk();

private:
    void _renderList();
    void _setError(std::optional<QString> text);
    QWidget* _row(const CareType& type);

    ApiClient& _api;
    CareTypeScreenConfig _config;

    // The list: pending until it arrives, then either the types or the failure's text form.
    bool _pending = true;
    std::optional<QString> _loadError;
    QList<CareType> _types;
    int _loadGeneration = 0;  // only the newest request may fill the list

    bool _saving = false;
    IdempotencyKey _addKey;
    std::optional<QString> _error;

    StateView* _listStates;
    QWidget* _rows;
    QVBoxLayout* _rowsColumn;
    QLineEdit* _name;
    QLineEdit* _interval;
    QLineEdit* _reminder;
    ErrorLine* _errorLine;
    QPushButton* _addButton;
};

class VaccineTypeScreen : public CareTypeScreen {
    Q_OBJECT

public:
    explicit VaccineTypeScreen(ApiClient& api, QWidget* parent = nullptr);
};

class VitaminTypeScreen : public CareTypeScreen {
    Q_OBJECT

public:
    explicit VitaminTypeScreen(ApiClient& api, QWidget* parent = nullptr);
};

}  // namespace koravel
