#pragma once
// "Hayvanlar": the herd as a list of cards beside the detail of the chosen animal. The list pane
// holds the search field, the herd summary, the filter chips and the cards, loaded 50 at a time
// as the user scrolls; the floating "Hayvan Ekle" button opens the animal form.
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QCoro/QCoroTask>
#include <optional>

#include "screens/herd/animal_list_state.h"
#include "screens/herd/herd_links.h"
#include "ui_kit/page.h"

class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace koravel {

class AnimalCardDelegate;
class AnimalFilterChips;
class AnimalListModel;
class ApiClient;
class HerdSummaryCard;
class SearchField;

class AnimalListScreen : public Page {
    Q_OBJECT

public:
    static constexpr int listPaneWidth = 420;
    static constexpr int loadMoreThreshold = 200;  // pixels before the end that ask for the next page

    // `links` open the pages of other features (passed on to the detail pane).
    explicit AnimalListScreen(ApiClient& api, HerdLinks links = {}, QWidget* parent = nullptr);

    // An action in the title bar, left of the help button (the home shell adds the notification bell).
    void addTitleAction(QWidget* action);

    const AnimalListState& state() const { return _state; }
    const std::optional<AnimalStats>& stats() const { return _stats; }
    std::optional<QString> filter() const { return _filter; }
    std::optional<QString> selectedId() const { return _selectedId; }
    AnimalListModel* model() const { return _model; }
    QListView* listView() const { return _list; }
    // What the detail pane shows now: an AnimalDetailScreen or the "Bir hayvan seçin" state.
    QWidget* detailContent() const { return _detail; }

    // Makes `id` the animal shown in the detail pane (none empties it).
    void select(std::optional<QString> id);
    // The summary anew and the first page: after a search, a filter, an added or changed animal.
    void reload();
    // The first page alone: F5 and Ctrl+R, the desktop's pull to refresh.
    void refreshList();

private:
    QCoro::Task<> _loadFirstPage();
    QCoro::Task<> _loadNextPage();
    QCoro::Task<> _loadStats();
    QCoro::Task<> _openAddForm();
    QCoro::Task<> _openHelp();
    QCoro::Task<> _openImport();

private:
    QWidget* _buildListPane();
    void _render();
    void _showListArea(QWidget* page);
    void _maybeLoadMore();
    void _placeAddButton();
    void _tickProgressRow();
    void _chooseFilter(std::optional<QString> code);
    void _onDetailDeleted();
    QCoro::Task<AnimalPage> _requestPage(qint64 page);
    bool eventFilter(QObject* watched, QEvent* event) override;

    ApiClient& _api;
    HerdLinks _links;
    AnimalListState _state;
    std::optional<QString> _filter;
    std::optional<QString> _selectedId;
    std::optional<AnimalStats> _stats;
    int _statsGeneration = 0;
    int _titleActions = 0;

    QWidget* _listPane = nullptr;
    SearchField* _search = nullptr;
    HerdSummaryCard* _summary = nullptr;
    AnimalFilterChips* _chips = nullptr;
    QStackedWidget* _listArea = nullptr;
    QWidget* _busy = nullptr;
    QWidget* _stateHolder = nullptr;  // the current error or empty state
    QListView* _list = nullptr;
    AnimalListModel* _model = nullptr;
    AnimalCardDelegate* _delegate = nullptr;
    QPushButton* _add = nullptr;
    QVBoxLayout* _detailColumn = nullptr;
    QPointer<QWidget> _detail;
    QTimer _progressTick;
};

}  // namespace koravel
