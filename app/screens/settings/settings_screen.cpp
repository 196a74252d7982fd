#include "screens/settings/settings_screen.h"

#include <QLabel>
#include <QVBoxLayout>

#include "core/prefs.h"
#include "notifications/reminder_announcer.h"
#include "ui_kit/card.h"
#include "ui_kit/theme.h"

namespace koravel {

SettingsScreen::SettingsScreen(Opener preferences, QWidget* parent) :
    Page(tr("Ayarlar"), QStringLiteral("settingsScreen"), parent),
    _open(preferences ? std::move(preferences) : Opener([] { return std::make_unique<PreferencesStore>(); }))
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 28);
    column->setSpacing(14);

    auto* card = new Card(content);
    auto* inside = new QVBoxLayout(card);
    inside->setContentsMargins(18, 16, 18, 16);
    inside->setSpacing(6);
    auto* heading = new QLabel(tr("Bildirimler"), card);
    setTextRole(heading, TextRole::CardHeading);
    inside->addWidget(heading);

    _systemNotifications = new QCheckBox(tr("Sistem bildirimleri"), card);
    _systemNotifications->setObjectName(QStringLiteral("systemNotificationsSwitch"));
    _systemNotifications->setAccessibleName(tr("Sistem bildirimleri"));
    _systemNotifications->setChecked(systemNotificationsEnabled(*_open()));
    inside->addWidget(_systemNotifications);
    auto* note = new QLabel(tr("Yeni hatırlatmalar, uygulama arka planda olsa da bilgisayarın bildirimlerinde "
                               "gösterilir. Bildirime tıklayınca hayvanın bilgileri açılır."),
                            card);
    note->setObjectName(QStringLiteral("systemNotificationsNote"));
    note->setWordWrap(true);
    setTextRole(note, TextRole::Muted);
    _systemNotifications->setAccessibleDescription(note->text());
    inside->addWidget(note);
    connect(_systemNotifications, &QCheckBox::toggled, this, [this](bool on) {
        const std::unique_ptr<PreferencesStore> store = _open();
        setSystemNotificationsEnabled(*store, on);
    });
    column->addWidget(card);
    column->addStretch(1);

    setContent(content, Width::Form);
    showContent();
}

}  // namespace koravel
