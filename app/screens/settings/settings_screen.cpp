#include "screens/settings/settings_screen.h"

#include <QLabel>
#include <QSignalBlocker>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

#include "core/desktop_preferences.h"
#include "core/prefs.h"
#include "desktop/autostart.h"
#include "notifications/reminder_announcer.h"
#include "ui_kit/card.h"
#include "ui_kit/error_line.h"
#include "ui_kit/theme.h"

namespace koravel {

namespace {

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
    QWidget* card = inside->parentWidget();
    auto* toggle = new QCheckBox(text, card);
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

SettingsScreen::SettingsScreen(Opener preferences, QWidget* parent) :
    SettingsScreen(Options{.preferences = std::move(preferences)}, parent)
{
}

SettingsScreen::SettingsScreen(Options options, QWidget* parent) :
    Page(tr("Ayarlar"), QStringLiteral("settingsScreen"), parent),
    _open(options.preferences ? std::move(options.preferences)
                              : Opener([] { return std::make_unique<PreferencesStore>(); })),
    _autostart(options.autostart ? options.autostart() : makeAutostart())
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 28);
    column->setSpacing(14);
    const std::unique_ptr<PreferencesStore> store = _open();

    QVBoxLayout* inside = nullptr;
    column->addWidget(section(content, tr("Bildirimler"), &inside));
    _systemNotifications = addSwitch(inside, QStringLiteral("systemNotifications"), tr("Sistem bildirimleri"),
                                     tr("Yeni hatırlatmalar, uygulama arka planda olsa da bilgisayarın "
                                        "bildirimlerinde gösterilir. Bildirime tıklayınca hayvanın bilgileri açılır."));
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
    _keepRunning->setChecked(tray && keepRunningOnClose(*store));
    _keepRunning->setEnabled(tray);
    connect(_keepRunning, &QCheckBox::toggled, this, [this](bool on) {
        const std::unique_ptr<PreferencesStore> opened = _open();
        setKeepRunningOnClose(*opened, on);
    });

    _startWithSession = addSwitch(inside, QStringLiteral("startWithSession"), tr("Oturum açılınca başlat"),
                                  tr("Bilgisayarda oturum açtığınızda Koravel kendiliğinden açılır."));
    _startWithSession->setChecked(_autostart->isOn());
    _autostartError = new ErrorLine(QStringLiteral("startWithSessionError"), inside->parentWidget());
    inside->addWidget(_autostartError);
    connect(_startWithSession, &QCheckBox::toggled, this, &SettingsScreen::_setAutostart);
    column->addStretch(1);

    setContent(content, Width::Form);
    showContent();
}

SettingsScreen::~SettingsScreen() = default;

void SettingsScreen::_setAutostart(bool on)
{
    const std::optional<QString> failure = _autostart->setOn(on);
    if (failure) {
        const QSignalBlocker quiet(_startWithSession);
        _startWithSession->setChecked(_autostart->isOn());  // what the system really holds
        _autostartError->setError((on ? tr("Otomatik başlatma açılamadı: ") : tr("Otomatik başlatma kapatılamadı: ")) +
                                  *failure);
        return;
    }
    _autostartError->setError(std::nullopt);
    const std::unique_ptr<PreferencesStore> opened = _open();
    setStartWithSession(*opened, on);
}

}  // namespace koravel
