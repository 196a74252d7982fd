/*
 * Turns two fixed lists of entries into a scrolling page of clickable tiles under a title bar. A
 * click on a tile hands the entry's key to the callback given at construction, so the caller
 * decides where it leads. The tiles are also kept in a hash by key, which tile() reads and through
 * which the unread count reaches the notifications tile. That count is set once at the end of
 * construction and again on each change signal from the hub.
 */
#include "screens/more_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "notifications/notifications_hub.h"
#include "screens/menu_tile.h"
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

// A function rather than a constant, so tr() runs when the tab is built and uses the translator
// installed at that moment. Keys have to differ across both lists, because a repeated key would
// replace the earlier tile in _tiles. The notificationsKey() entry has to stay: _showCount() uses
// its tile without a null check.
QList<MenuEntry> toolEntries()
{
    return {
        {MoreTab::milkEntryKey(), QStringLiteral("water_drop"), QObject::tr("Süt Girişi"),
         QObject::tr("Günlük süt, fiyat ve hayvan başı kazanç")},
        {MoreTab::vaccineTypesKey(), QStringLiteral("vaccines"), QObject::tr("Aşı Türleri"),
         QObject::tr("Aşı adları ve tekrar aralıkları")},
        {MoreTab::vitaminTypesKey(), QStringLiteral("medication"), QObject::tr("Vitamin Türleri"),
         QObject::tr("Vitamin adları ve tekrar aralıkları")},
        {MoreTab::notificationsKey(), QStringLiteral("notifications"), QObject::tr("Bildirimler"),
         QObject::tr("Vadesi gelen hatırlatmalar")},
        {MoreTab::guidedTourKey(), QStringLiteral("tour"), QObject::tr("Rehberli Tur"),
         QObject::tr("Uygulamayı adım adım gezerek tanıyın")},
        {MoreTab::helpKey(), QStringLiteral("help"), QObject::tr("Yardım / Nasıl Kullanılır"),
         QObject::tr("Bölümlerin yazılı özeti")},
        {MoreTab::aboutKey(), QStringLiteral("info"), QObject::tr("Hakkımızda"),
         QObject::tr("Uygulama ve geliştirici hakkında — siteyi aç")},
    };
}

QList<MenuEntry> dangerEntries()
{
    // The trailing true sets MenuEntry::danger, which the tool entries leave at its default of
    // false.
    return {
        {MoreTab::signOutKey(), QStringLiteral("logout"), QObject::tr("Çıkış Yap"), QObject::tr("Oturumu kapat"), true},
        {MoreTab::deleteAccountKey(), QStringLiteral("person_remove"), QObject::tr("Hesabı Sil"),
         QObject::tr("Hesabı ve tüm çiftlik verisini kalıcı olarak sil"), true},
    };
}

}  // namespace

MoreTab::MoreTab(NotificationsHub& notifications, QWidget* titleAction, std::function<void(const QString&)> onChoose,
                 QWidget* parent) :
    QWidget(parent),
    _notifications(notifications)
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
    // Adding it to the layout reparents titleAction to bar, so it is then destroyed with the tab.
    // With null the title has the bar to itself.
    if (titleAction) barRow->addWidget(titleAction);
    column->addWidget(bar);
    column->addWidget(new PaneHeaderDivider(this));

    auto* body = new QWidget;
    auto* sections = new QVBoxLayout(body);
    sections->setContentsMargins(24, 24, 24, 24);
    sections->setSpacing(0);
    const auto addSection = [&](const QString& heading, const QList<MenuEntry>& entries) {
        sections->addWidget(new SectionHeader(heading, std::nullopt, body));
        QList<QWidget*> tiles;
        for (const MenuEntry& entry : entries) {
            auto* tile = new MenuTile(entry);
            // Key and callback are captured by value: the entry list is a temporary and onChoose a
            // constructor parameter, both gone before the first click.
            connect(tile, &MenuTile::clicked, this, [onChoose, key = entry.key] { onChoose(key); });
            _tiles.insert(entry.key, tile);
            tiles.append(tile);
        }
        sections->addWidget(new TileGrid(tiles, tileHeight, maxTileWidth, tileSpacing, body));
    };
    addSection(tr("Araçlar ve Ayarlar"), toolEntries());
    sections->addSpacing(28);
    addSection(tr("Tehlikeli İşlemler"), dangerEntries());
    sections->addStretch(1);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(new ContentWidth(body));
    column->addWidget(scroll, 1);

    connect(&_notifications, &NotificationsHub::changed, this, &MoreTab::_showCount);
    // Shows a count the hub already had before the tab connected. It must follow addSection(),
    // which fills _tiles.
    _showCount();
}

void MoreTab::_showCount() { _tiles.value(notificationsKey())->setCount(_notifications.unreadCount()); }

}  // namespace koravel
