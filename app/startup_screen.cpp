/*
 * Builds a small top-level window with a title, an endless bar and a progress line. The caller
 * constructs it, schedules it with showAfter, and can update the line before or after it appears.
 */
#include "startup_screen.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace koravel {

StartupScreen::StartupScreen(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("startupScreen"));
    setWindowTitle(QStringLiteral("KRVL — Koravel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 28, 32, 28);
    layout->setSpacing(14);
    auto* title = new QLabel(QStringLiteral("Koravel"), this);
    QFont font = title->font();
    // A font sized in pixels reports a point size of -1, so each unit is scaled separately: 10 pt
    // becomes 16 pt, 20 px becomes 32 px.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 1.6);
    else
        font.setPixelSize(font.pixelSize() * 8 / 5);
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title);
    auto* bar = new QProgressBar(this);
    bar->setRange(0, 0);  // no known end: the service says when it is ready
    bar->setTextVisible(false);
    layout->addWidget(bar);
    _progress = new QLabel(this);
    _progress->setObjectName(QStringLiteral("startupProgress"));
    _progress->setTextFormat(Qt::PlainText);
    layout->addWidget(_progress);
    resize(420, 150);
}

void StartupScreen::showAfter(std::chrono::milliseconds delay)
{
    // Passing this as the context drops the pending call when the window is destroyed; merely
    // hiding it earlier does not.
    QTimer::singleShot(delay, this, [this] { show(); });
}

void StartupScreen::setProgress(const QString& text)
{
    _progress->setText(text);
    _progress->setAccessibleDescription(text);
}

}  // namespace koravel
