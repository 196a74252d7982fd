#pragma once
// The export control of an exporting page's title bar: "Dışa Aktar" opens the PDF / Excel sheet,
// and while an export runs a spinner stands in its place. The page keeps its own export run
// (export_flow) and says here when it starts and ends.
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>

#include "ui_kit/bottom_sheet.h"

class QToolButton;

namespace koravel {

class ScreenTitleBar;

class ExportControl : public QObject {
    Q_OBJECT
public:
    // Adds the button and the spinner to `bar`; the sheet, titled `heading`, opens over `page`;
    // `run` exports in the chosen format ("pdf" or "xlsx").
    ExportControl(QWidget* page, ScreenTitleBar* bar, QString heading,
                  std::function<QCoro::Task<>(QString format)> run);

    // The sheet: "PDF İndir / Paylaş", "Excel İndir / Paylaş".
    static SheetMenu menu(const QString& heading);

    QToolButton* button() const { return _button; }
    bool isExporting() const { return _exporting; }
    void setExporting(bool exporting);

private:
    QCoro::Task<> _choose();

    QWidget* _page;
    QString _heading;
    std::function<QCoro::Task<>(QString format)> _run;
    QToolButton* _button;
    QWidget* _busy;
    bool _exporting = false;
};

}  // namespace koravel
