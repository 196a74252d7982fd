/*
 * Lays out a heading in one row: the title in capitals, a count pill when a count is given, and a
 * divider over the remaining width. The texts are set once in the constructor, and shownTitle()
 * and shownCount() read them back from the child widgets.
 */
#include "ui_kit/section_header.h"

#include <QHBoxLayout>
#include <QLabel>

#include "ui_kit/pane_header_divider.h"
#include "ui_kit/pill.h"
#include "ui_kit/theme.h"

namespace koravel {

QString SectionHeader::displayTitle(const QString& title)
{
    // QString::toUpper applies the locale-independent Unicode mapping (QLocale::toUpper would not).
    return title.toUpper();
}

SectionHeader::SectionHeader(const QString& title, std::optional<int> count, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 10);
    row->setSpacing(8);

    _title = new QLabel(displayTitle(title), this);
    _title->setTextFormat(Qt::PlainText);
    _title->setObjectName(QStringLiteral("sectionHeaderTitle"));
    _title->setFont(monoFont(11, QFont::DemiBold, 1.2));
    QPalette pal = _title->palette();
    pal.setColor(QPalette::WindowText, theme::mutedText);
    _title->setPalette(pal);
    // A screen reader gets the title in its original case, not the capitals.
    _title->setAccessibleName(title);
    row->addWidget(_title);

    // Tests whether a count was given, not its value: 0 still shows a pill reading "0".
    if (count) {
        _count = new Pill(QString::number(*count), theme::accent, 11, this);
        _count->setObjectName(QStringLiteral("sectionHeaderCount"));
        row->addWidget(_count);
    }

    auto* rule = new PaneHeaderDivider(this);
    row->addSpacing(4);
    row->addWidget(rule, 1, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QString SectionHeader::shownTitle() const { return _title->text(); }

QString SectionHeader::shownCount() const { return _count ? _count->text() : QString(); }

}  // namespace koravel
