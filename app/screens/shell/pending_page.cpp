#include "screens/shell/pending_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui_kit/empty_state.h"
#include "ui_kit/pane_header_divider.h"
#include "ui_kit/icons.h"
#include "ui_kit/page_stack.h"
#include "ui_kit/theme.h"

namespace koravel {

QString PendingPage::emptyTitle() { return tr("Bu bölüm hazırlanıyor"); }
QString PendingPage::emptyMessage() { return tr("Bu ekran uygulamanın bir sonraki sürümüyle burada olacak."); }

PendingPage::PendingPage(const QString& title, const QString& iconName, bool closable, QWidget* parent) :
    QWidget(parent)
{
    setObjectName(QStringLiteral("pendingPage"));
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setFixedHeight(64);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(closable ? 12 : 28, 0, 28, 0);
    if (closable) {
        auto* back = new QToolButton(bar);
        back->setObjectName(QStringLiteral("backButton"));
        back->setIcon(appIcon(QStringLiteral("arrow_back"), theme::text));
        back->setIconSize(QSize(22, 22));
        back->setToolTip(tr("Geri"));
        back->setAccessibleName(tr("Geri"));
        connect(back, &QToolButton::clicked, this, [this] {
            if (PageStack* stack = PageStack::of(this)) stack->close(this);
        });
        row->addWidget(back);
    }
    auto* label = new QLabel(title, bar);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QStringLiteral("pageTitle"));
    setTextRole(label, TextRole::PageTitle);
    row->addWidget(label, 1);
    column->addWidget(bar);
    column->addWidget(new PaneHeaderDivider(this));
    column->addWidget(new EmptyState(iconName, emptyTitle(), emptyMessage(), this), 1);
}

}  // namespace koravel
