#include "export/export_control.h"

#include <QToolButton>

#include "core/attempt.h"
#include "core/load_ticket.h"
#include "ui_kit/busy_indicator.h"
#include "ui_kit/icons.h"
#include "ui_kit/screen_title_bar.h"
#include "ui_kit/theme.h"

namespace koravel {

ExportControl::ExportControl(QWidget* page, ScreenTitleBar* bar, QString heading,
                             std::function<QCoro::Task<>(QString format)> run) :
    QObject(page), _page(page), _heading(std::move(heading)), _run(std::move(run))
{
    _button = bar->addIconButton(QStringLiteral("exportButton"), QStringLiteral("share"), tr("Dışa Aktar"), theme::accent);
    if (_button->icon().isNull()) _button->setIcon(appIcon(QStringLiteral("picture_as_pdf"), theme::accent));
    _button->setCursor(Qt::PointingHandCursor);
    connect(_button, &QToolButton::clicked, this, [this] { start(this, _choose()); });
    auto* busy = new BusyIndicator(20);
    busy->setObjectName(QStringLiteral("exportBusy"));
    busy->setAccessibleName(tr("Dışa aktarılıyor"));
    _busy = busy;
    bar->addAction(_busy);
    setExporting(false);
}

SheetMenu ExportControl::menu(const QString& heading)
{
    return SheetMenu{heading,
                     {{QStringLiteral("exportPdf"), QStringLiteral("picture_as_pdf"), tr("PDF İndir / Paylaş")},
                      {QStringLiteral("exportXlsx"), QStringLiteral("table_chart"), tr("Excel İndir / Paylaş")}}};
}

void ExportControl::setExporting(bool exporting)
{
    _exporting = exporting;
    _button->setVisible(!exporting);
    _busy->setVisible(exporting);
}

QCoro::Task<> ExportControl::_choose()
{
    const LoadTicket t(this);
    if (_exporting) co_return;
    const SheetMenu sheet = menu(_heading);
    const std::optional<int> choice = co_await chooseFromSheet(_page, sheet);
    if (!t || !choice || _exporting) co_return;
    const QString format = *choice == 0 ? QStringLiteral("pdf") : QStringLiteral("xlsx");
    co_await _run(format);
}

}  // namespace koravel
