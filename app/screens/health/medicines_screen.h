#pragma once
// The farm's medicines with their withdrawal days: the list under a form that adds one or, after
// "Düzenle", changes it; a medicine a treatment names cannot be removed (the service says so).
#include <QCoro/QCoroTask>
#include <QList>
#include <optional>

#include "core/models/health.h"
#include "ui_kit/page.h"

namespace koravel {

class ApiClient;
class EntryBook;
class MedicineFields;

class MedicinesScreen : public Page {
    Q_OBJECT

public:
    explicit MedicinesScreen(ApiClient& api, QWidget* parent = nullptr);

    QString editingId() const;
    // Loads the list again (what "Yenile" does).
    QCoro::Task<> reload() { return _load(); }

private:
    QCoro::Task<> _load();
    QCoro::Task<> _submit();
    void _edit(const Medicine& medicine);
    void _delete(const Medicine& medicine);
    void _render();
    QWidget* _row(const Medicine& medicine);

    ApiClient& _api;
    int _loads = 0;
    std::optional<QList<Medicine>> _medicines;
    MedicineFields* _fields;
    EntryBook* _book;
};

}  // namespace koravel
