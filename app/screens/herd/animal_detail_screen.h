#pragma once
// One animal: identity, facts, buttons for a new reproductive event, vaccine or vitamin
// application, and the three histories. Edited and deleted from its title bar. Lives in the
// animal list's right-hand pane (one screen per selected animal) or as a page of its own.
#include <QPointer>
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

#include "core/models/animal.h"
#include "screens/herd/herd_links.h"
#include "ui_kit/page.h"

class QVBoxLayout;

namespace koravel {

class ApiClient;
class InfoTile;

class AnimalDetailScreen : public Page {
    Q_OBJECT

public:
    enum class Load { Pending, Loaded, Failed };

    // `onChanged` runs after an edit; `onDeleted` runs after a deletion instead of closing the page.
    // `links` open the care and reproduction forms.
    AnimalDetailScreen(ApiClient& api, QString animalId, std::function<void()> onChanged = {},
                       std::function<void()> onDeleted = {}, HerdLinks links = {}, QWidget* parent = nullptr);

    QString animalId() const { return _animalId; }
    Load reportLoad() const { return _reportLoad; }
    Load animalLoad() const { return _animalLoad; }
    const std::optional<AnimalReport>& report() const { return _report; }

    // Both requests anew; the content redraws as they arrive.
    void reload();

    // What the delete action does: asks, then deletes and closes the page.
    QCoro::Task<> deleteAnimal() { return _delete(); }

private:
    QCoro::Task<> _edit();
    QCoro::Task<> _delete();
    // Opens a care or reproduction form over this screen and reloads when it closes.
    QCoro::Task<> _openPage(QWidget* page);

signals:
    void reportSettled();  // the report arrived or failed

private:
    // Set while a deletion asks or runs; cleared when it ends, unless the screen is gone.
    class DeletingFlag {
    public:
        explicit DeletingFlag(AnimalDetailScreen* screen);
        ~DeletingFlag();
        DeletingFlag(const DeletingFlag&) = delete;
        DeletingFlag& operator=(const DeletingFlag&) = delete;

    private:
        QPointer<AnimalDetailScreen> _screen;
    };

    QCoro::Task<> _loadReport(int generation);
    QCoro::Task<> _loadAnimal(int generation);
    void _render();
    QWidget* _buildReportContent(const AnimalReport& report);
    QWidget* _buildIdentity(const AnimalReport& report);
    QWidget* _buildActions(const AnimalReport& report);
    void _addHistorySection(QVBoxLayout* column, const QString& title, const QString& emptyText,
                            const QList<QWidget*>& cards, const QString& emptyName = QStringLiteral("historyEmpty"));
    // What only the animal's own record tells (its withdrawal, its family, its treatments), drawn
    // into their holders as the content is built.
    void _fillAnimalParts();
    QWidget* _buildFamily(const Animal& animal);
    void _openAnimal(const QString& id);
    void _openCareForm(bool vaccine, std::optional<CareRecordSummary> record);
    void _openReproductionForm(std::optional<ReproductiveEventSummary> event);

    ApiClient& _api;
    QString _animalId;
    HerdLinks _links;
    std::function<void()> _onChanged;
    std::function<void()> _onDeleted;
    int _generation = 0;
    bool _deleting = false;

    Load _reportLoad = Load::Pending;
    std::optional<AnimalReport> _report;
    QString _reportError;
    Load _animalLoad = Load::Pending;
    std::optional<Animal> _animal;
    Load _motherLoad = Load::Pending;
    std::optional<Animal> _mother;

    QPointer<QWidget> _withdrawalHolder;
    QPointer<QWidget> _familyHolder;
    QPointer<QWidget> _treatmentsHolder;
    // What the screen's one-time hint points at; the hint is asked for once per screen.
    QPointer<QWidget> _reproButton;
    QPointer<QWidget> _vaccineButton;
    bool _hintScheduled = false;
};

}  // namespace koravel
