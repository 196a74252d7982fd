#pragma once
// Choosing the spreadsheet to import: the desktop's file dialog for CSV and Excel files, awaited
// without a nested event loop. Screens take the chooser as a function so tests and the gallery
// hand over a file of their own.
#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

class QWidget;

namespace koravel {

// The chosen file's path, or empty when the farmer closed the dialog.
using ChooseImportFile = std::function<QCoro::Task<QString>(QWidget* parent)>;

// A window-modal file dialog over `parent` for ".csv" and ".xlsx" files.
QCoro::Task<QString> chooseImportFileFromDisk(QWidget* parent);

}  // namespace koravel
