/*
 * Builds a page of setting cards and applies a change as soon as a switch is flipped; there is no
 * separate save step. The constructor reads the stored preferences through `_open`, sets the
 * switches and connects their signals afterwards, so filling in the initial state writes nothing
 * back. The two plain switches open the store again and write one value. The session-start switch
 * goes to `_autostart` first and reaches the store only once that change succeeded. The calendar
 * card needs an API session, and its button starts a coroutine guarded by `_exporting`.
 */
#include "screens/settings/settings_screen.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

#include "calendar/calendar_file.h"
#include "calendar/sync_settings.h"
#include "core/desktop_preferences.h"
#include "core/prefs.h"
#include "desktop/autostart.h"
#include "export/export_flow.h"
#include "notifications/reminder_announcer.h"
#include "ui_kit/card.h"
#include "ui_kit/error_line.h"
#include "ui_kit/theme.h"

namespace koravel {

namespace {

// Returns the card for the caller to place in its own column, and hands back through `inside` the
// layout that later rows go into. The constructor reuses one `inside` pointer, so after each call
// it refers to the newest card.
Card* section(QWidget* parent, const QString& title, QVBoxLayout** inside)
{
    auto* card = new Card(parent);
    *inside = new QVBoxLayout(card);
    (*inside)->setContentsMargins(18, 16, 18, 16);
    (*inside)->setSpacing(6);
    auto* heading = new QLabel(title, card);
    setTextRole(heading, TextRole::CardHeading);
    (*inside)->addWidget(heading);
    return card;
}

// A switch with its explaining line under it, read out as its description.
QCheckBox* addSwitch(QVBoxLayout* inside, const QString& name, const QString& text, const QString& explanation)
{
    // The layout must already be installed on a card: its parent widget becomes the parent of both
    // new widgets.
    QWidget* card = inside->parentWidget();
    auto* toggle = new QCheckBox(text, card);
    // The name is a stem shared by both widgets: "keepRunning" gives "keepRunningSwitch" and
    // "keepRunningNote".
    toggle->setObjectName(name + QStringLiteral("Switch"));
    toggle->setAccessibleName(text);
    inside->addWidget(toggle, 0, Qt::AlignLeft);
    auto* note = new QLabel(explanation, card);
    note->setObjectName(name + QStringLiteral("Note"));
    note->setWordWrap(true);
    setTextRole(note, TextRole::Muted);
    toggle->setAccessibleDescription(explanation);
    inside->addWidget(note);
    return toggle;
}

}  // namespace

SettingsScreen::SettingsScreen() : SettingsScreen(Options{}) { }

// The other options keep their defaults here, so `api` is null and a screen built this way has no
// calendar card.
SettingsScreen::SettingsScreen(Opener preferences, QWidget* parent) :
    SettingsScreen(Options{.preferences = std::move(preferences)}, parent)
{
}

// A replacement `autostart` factory must return an object, because the constructor body
// dereferences the result without a check. `_open` also has to be set before the body runs, which
// reads the store through it.
SettingsScreen::SettingsScreen(Options options, QWidget* parent) :
    Page(tr("Ayarlar"), QStringLiteral("settingsScreen"), parent),
    _open(options.preferences ? std::move(options.preferences)
                              : Opener([] { return std::make_unique<PreferencesStore>(); })),
    _autostart(options.autostart ? options.autostart() : makeAutostart()),
    _api(options.api), _folders(options.folders.value_or(ExportFolders::fromSystem())),
    _reveal(options.reveal ? std::move(options.reveal) : std::function<void(const QString&)>(&revealInFileManager)),
    _zone(std::move(options.zone))
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 28);
    column->setSpacing(14);
    // This store lives only as long as the constructor. The handlers below therefore open their
    // own instead of capturing it.
    const std::unique_ptr<PreferencesStore> store = _open();

    QVBoxLayout* inside = nullptr;
    column->addWidget(section(content, tr("Bildirimler"), &inside));
    _systemNotifications = addSwitch(inside, QStringLiteral("systemNotifications"), tr("Sistem bildirimleri"),
                                     tr("Yeni hatırlatmalar, uygulama arka planda olsa da bilgisayarın "
                                        "bildirimlerinde gösterilir. Bildirime tıklayınca hayvanın bilgileri açılır."));
    // Set before the connect below; the other way round, showing a stored value that differs from
    // the unchecked default would write it straight back.
    _systemNotifications->setChecked(systemNotificationsEnabled(*store));
    connect(_systemNotifications, &QCheckBox::toggled, this, [this](bool on) {
        const std::unique_ptr<PreferencesStore> opened = _open();
        setSystemNotificationsEnabled(*opened, on);
    });

    column->addWidget(section(content, tr("Bilgisayar"), &inside));
    const bool tray = options.trayAvailable.value_or(QSystemTrayIcon::isSystemTrayAvailable());
    _keepRunning = addSwitch(inside, QStringLiteral("keepRunning"),
                             tr("Pencere kapatılınca arka planda çalışmaya devam et"),
                             tray ? tr("Pencereyi kapatınca Koravel saatin yanındaki simgesinde çalışmayı sürdürür ve "
                                       "hatırlatmaları göstermeye devam eder. Tamamen kapatmak için simgenin "
                                       "menüsünden \"Çıkış\"ı seçin.")
                                  : tr("Bu masaüstünde sistem tepsisi olmadığı için pencere kapatılınca Koravel de "
                                       "kapanır."));
    // Without a tray the switch shows off whatever the store holds. The stored choice itself stays
    // untouched, since nothing is connected yet, and counts again when a tray is available.
    _keepRunning->setChecked(tray && keepRunningOnClose(*store));
    _keepRunning->setEnabled(tray);
    connect(_keepRunning, &QCheckBox::toggled, this, [this](bool on) {
        const std::unique_ptr<PreferencesStore> opened = _open();
        setKeepRunningOnClose(*opened, on);
    });

    _startWithSession = addSwitch(inside, QStringLiteral("startWithSession"), tr("Oturum açılınca başlat"),
                                  tr("Bilgisayarda oturum açtığınızda Koravel kendiliğinden açılır."));
    // Shows what the autostart object reports rather than the value kept in the store, so an entry
    // changed outside the app is displayed as it is.
    _startWithSession->setChecked(_autostart->isOn());
    _autostartError = new ErrorLine(QStringLiteral("startWithSessionError"), inside->parentWidget());
    inside->addWidget(_autostartError);
    connect(_startWithSession, &QCheckBox::toggled, this, &SettingsScreen::_setAutostart);

    if (_api) {
        column->addWidget(section(content, tr("Takvim"), &inside));
        // Read once for the note's text. An export reads the settings again, so it uses the values
        // stored at that moment even if this note still shows older ones.
        const SyncSettings sync = SyncSettings::read(*store);
        // The time is padded to two digits: hour 9 and minute 5 appear as "09:05".
        auto* note = new QLabel(tr("Önümüzdeki %1 günün aşı, vitamin, kuruya çıkarma, doğum ve kızgınlık tarihleri "
                                   "bir takvim dosyasına (.ics) kaydedilir; etkinliklerin saati: %2. Dosyayı "
                                   "Outlook, Thunderbird veya Google Takvim'e aktarabilirsiniz; yeniden aktarınca "
                                   "etkinlikler çoğalmaz, güncellenir.")
                                    .arg(sync.daysAhead)
                                    .arg(QTime(sync.alarmHour, sync.alarmMinute).toString(QStringLiteral("HH:mm"))),
                                inside->parentWidget());
        note->setObjectName(QStringLiteral("calendarExportNote"));
        note->setWordWrap(true);
        setTextRole(note, TextRole::Muted);
        inside->addWidget(note);
        _calendarExport = new QPushButton(tr("Takvime Aktar"), inside->parentWidget());
        _calendarExport->setObjectName(QStringLiteral("calendarExportButton"));
        _calendarExport->setAccessibleName(tr("Takvime Aktar"));
        _calendarExport->setAccessibleDescription(note->text());
        setButtonKind(_calendarExport, ButtonKind::Outlined);
        inside->addWidget(_calendarExport, 0, Qt::AlignLeft);
        // The returned task is dropped on purpose of the signal's signature; a QCoro task starts
        // at once and keeps running without its handle.
        connect(_calendarExport, &QPushButton::clicked, this, [this] { _exportCalendar(); });
    }
    column->addStretch(1);

    setContent(content, Width::Form);
    showContent();
}

// Defined here because the header only forward-declares `Autostart`, and destroying the
// `unique_ptr` needs the complete type.
SettingsScreen::~SettingsScreen() = default;

QCoro::Task<> SettingsScreen::_exportCalendar()
{
    // A call during a running export ends here, as does one without a session, when
    // `_calendarExport` is null too.
    if (_exporting || !_api) co_return;
    ApiSession* api = _api;
    const std::unique_ptr<PreferencesStore> store = _open();
    const SyncSettings sync = SyncSettings::read(*store);
    const std::optional<QTimeZone> zone = _zone;
    // The members are filled by position, so their order must match `ExportRun`. The first
    // callback holds copies of the session pointer, settings and zone and so does not need the
    // screen; the second does use it, to keep the flag and the button in step.
    ExportRun run{
        [api, sync, zone]() { return exportCalendar(*api, sync, zone); },
        [this](bool exporting) {
            _exporting = exporting;
            _calendarExport->setEnabled(!exporting);
        },
        _folders,
        _reveal,
        tr("Takvim dosyası kaydedilemedi: "),
    };
    co_await runExport(this, std::move(run));
}

void SettingsScreen::_setAutostart(bool on)
{
    // An empty result means success; otherwise it holds the reason, which is appended to the error
    // line.
    const std::optional<QString> failure = _autostart->setOn(on);
    if (failure) {
        // Without the blocker, putting the switch back would emit `toggled` and re-enter this
        // method. For example, a refused "on" would call `_setAutostart(false)`, and if that
        // succeeded it would clear the error just shown.
        const QSignalBlocker quiet(_startWithSession);
        _startWithSession->setChecked(_autostart->isOn());  // what the system really holds
        _autostartError->setError((on ? tr("Otomatik başlatma açılamadı: ") : tr("Otomatik başlatma kapatılamadı: ")) +
                                  *failure);
        // Leaves before the store is written, so the saved preference keeps its earlier value
        // after a refusal.
        return;
    }
    _autostartError->setError(std::nullopt);
    const std::unique_ptr<PreferencesStore> opened = _open();
    setStartWithSession(*opened, on);
}

}  // namespace koravel
