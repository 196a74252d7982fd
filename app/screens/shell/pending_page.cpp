/*
 * Fills a Page with an EmptyState made from the caller's icon and two fixed texts, which static
 * methods expose so that other code can compare against them.
 */
#include "screens/shell/pending_page.h"

#include "ui_kit/empty_state.h"

namespace koravel {

QString PendingPage::emptyTitle() { return tr("Bu bölüm hazırlanıyor"); }
QString PendingPage::emptyMessage() { return tr("Bu ekran uygulamanın bir sonraki sürümüyle burada olacak."); }

PendingPage::PendingPage(const QString& title, const QString& iconName, QWidget* parent) :
    Page(title, QStringLiteral("pendingPage"), parent)
{
    setContent(new EmptyState(iconName, emptyTitle(), emptyMessage()), Width::Wide, false);
}

}  // namespace koravel
