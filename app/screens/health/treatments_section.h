#pragma once
// "Tedaviler": one animal's treatments as a section of its detail. Each row says the medicine, the
// day, the dose and, while a withdrawal runs, until when the milk and the meat are kept back; rows
// open the treatment form ("Düzenle") or remove the treatment after the farmer confirms. After a
// save or a removal the section loads itself again and calls `changed`, since a treatment moves the
// animal's withdrawal.
#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/models/health.h"

class QPushButton;
class QVBoxLayout;

namespace koravel {

class ApiClient;
class StateView;

class TreatmentsSection : public QWidget {
    Q_OBJECT

public:
    TreatmentsSection(ApiClient& api, QString animalId, std::function<void()> changed, QWidget* parent = nullptr);

    StateView* states() const { return _states; }
    QCoro::Task<> reload() { return _load(); }

private:
    QCoro::Task<> _load();
    QCoro::Task<> _open(std::optional<Treatment> treatment);
    QCoro::Task<> _delete(Treatment treatment);
    void _render();
    QWidget* _row(const Treatment& treatment, QDate today);
    // Reloads the list and tells the detail; nothing of this section is touched afterwards.
    void _afterChange();
    // Notices go to the page the section sits on, which outlives a rebuilt section.
    QWidget* _noticeOwner();

    ApiClient& _api;
    QString _animalId;
    std::function<void()> _changed;
    int _loads = 0;
    std::optional<QList<Treatment>> _treatments;

    QWidget* _header;
    StateView* _states;
    QWidget* _rows;
    QVBoxLayout* _rowsColumn;
    QPushButton* _retry;
    QPushButton* _add;
};

}  // namespace koravel
