/*
 * Builds the menu once from the registered entries and runs the chosen one. The constructor copies
 * the entries, makes a tile for each in its section and records the tile under the entry's key.
 * Clicks go to _choose() as a started task, while changes of the notification hub go to
 * _showCounts(), which finds the tiles again through those keys.
 */
#include "screens/shell/more_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/attempt.h"
#include "core/load_ticket.h"
#include "notifications/notifications_hub.h"
#include "screens/shell/menu_tile.h"
#include "ui_kit/page_stack.h"
#include "ui_kit/content_width.h"
#include "ui_kit/pane_header_divider.h"
#include "ui_kit/section_header.h"
#include "ui_kit/theme.h"
#include "ui_kit/tile_grid.h"

namespace koravel {

namespace {

constexpr int tileHeight = 72;
constexpr int maxTileWidth = 600;
constexpr int tileSpacing = 12;

}  // namespace

MoreTab::MoreTab(ShellContext& shell, QWidget* parent) :
    QWidget(parent), _shell(shell), _entries(shell.features.menuEntries())
{
    setObjectName(QStringLiteral("moreTab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setFixedHeight(64);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(28, 0, 20, 0);
    auto* title = new QLabel(tr("Daha"), bar);
    title->setObjectName(QStringLiteral("pageTitle"));
    setTextRole(title, TextRole::PageTitle);
    barRow->addWidget(title, 1);
    if (const auto& action = _shell.features.hooks().titleBarAction) {
        // The hook may be unset, and it may also return null to add nothing to the bar.
        if (QWidget* widget = action(_shell)) barRow->addWidget(widget);
    }
    column->addWidget(bar);
    column->addWidget(new PaneHeaderDivider(this));

    auto* body = new QWidget;
    auto* sections = new QVBoxLayout(body);
    sections->setContentsMargins(24, 24, 24, 24);
    sections->setSpacing(0);
    const auto addSection = [&](const QString& heading, MenuSection section) {
        sections->addWidget(new SectionHeader(heading, std::nullopt, body));
        QList<QWidget*> tiles;
        for (const MenuEntry& entry : _entries) {
            if (entry.section != section) continue;
            auto* tile = new MenuTile({entry.key, entry.icon, entry.title, entry.subtitle,
                                       entry.section == MenuSection::Danger, entry.anchor});
            // The lambda keeps its own copy of the entry, since the loop's reference ends with the
            // constructor.
            connect(tile, &MenuTile::clicked, this, [this, entry] { start(this, _choose(entry)); });
            _tiles.insert(entry.key, tile);
            tiles.append(tile);
        }
        sections->addWidget(new TileGrid(tiles, tileHeight, maxTileWidth, tileSpacing, body));
    };
    addSection(tr("Araçlar ve Ayarlar"), MenuSection::Tools);
    sections->addSpacing(28);
    addSection(tr("Tehlikeli İşlemler"), MenuSection::Danger);
    sections->addStretch(1);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(new ContentWidth(body));
    column->addWidget(scroll, 1);

    connect(&_shell.notifications, &NotificationsHub::changed, this, &MoreTab::_showCounts);
    // The hub signals only later changes, so the first counts are set here, once all tiles exist.
    _showCounts();
}

void MoreTab::_showCounts()
{
    // An entry with a count needs a tile in _tiles, so its section must be one of the two that the
    // constructor adds.
    for (const MenuEntry& entry : _entries)
        if (entry.count) _tiles.value(entry.key)->setCount(entry.count(_shell));
}

// The entry is taken by value so that the coroutine still owns it after the wait, when afterClose
// is read. An entry without a page must have an action.
QCoro::Task<> MoreTab::_choose(MenuEntry entry)
{
    if (!entry.page) {
        entry.action(_shell, this);
        co_return;
    }
    PageStack* stack = PageStack::of(this);
    // The stack is looked up before the page is built, so no page is created that nothing would
    // take over.
    if (!stack) co_return;
    const LoadTicket t(this);
    QWidget* page = entry.page(_shell);
    co_await stack->push(page);
    // The push resumes when the page closes, which can be much later; the ticket is checked before
    // the shell is used again.
    if (!t) co_return;
    if (entry.afterClose) entry.afterClose(_shell);
}

}  // namespace koravel
