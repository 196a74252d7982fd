/*
 * Keeps a list of open pages, the last one on top, each with a result object shared with the
 * coroutine that pushed it. Every removal goes through _remove(), which takes the page out, shows
 * the one below and then finishes the result, which resumes that coroutine. The list and the
 * stacked layout change together.
 */
#include "ui_kit/page_stack.h"

#include <QCoro/QCoroSignal>

namespace koravel {

namespace {

// Carries a page's result to the coroutine that pushed it.
class PageResult : public QObject {
    Q_OBJECT
public:
    bool done = false;
    QVariant value;
    void finish(const QVariant& result)
    {
        // Flag and value are set before the signal, because the coroutine may read them while it
        // is being emitted.
        done = true;
        value = result;
        emit finished();
    }
signals:
    void finished();
};

}  // namespace

struct PageStack::Entry {
    // A QPointer, so a page deleted elsewhere reads as null here instead of dangling.
    QPointer<QWidget> page;
    std::shared_ptr<PageResult> result = std::make_shared<PageResult>();
};

PageStack::PageStack(QWidget* parent) : QWidget(parent), _layout(new QStackedLayout(this))
{
    _layout->setContentsMargins(0, 0, 0, 0);
}

// Frees just the entries; the pages are child widgets and go with the stack.
PageStack::~PageStack() { qDeleteAll(_pages); }

void PageStack::setFirstPage(QWidget* page)
{
    popToFirst();
    // The stack is empty for a moment here, so pagesChanged() listeners can see depth 0 and a null
    // top().
    if (!_pages.isEmpty()) _remove(0, {});
    auto* entry = new Entry;
    entry->page = page;
    _pages.append(entry);
    _layout->addWidget(page);
    _layout->setCurrentWidget(page);
    emit pagesChanged();
}

QWidget* PageStack::firstPage() const { return _pages.isEmpty() ? nullptr : _pages.first()->page.data(); }

QWidget* PageStack::top() const { return _pages.isEmpty() ? nullptr : _pages.last()->page.data(); }

QCoro::Task<QVariant> PageStack::push(QWidget* page)
{
    auto* entry = new Entry;
    entry->page = page;
    // A copy of its own, since _remove() deletes the entry before the coroutine resumes.
    const std::shared_ptr<PageResult> result = entry->result;
    _pages.append(entry);
    _layout->addWidget(page);
    _layout->setCurrentWidget(page);
    page->setFocus();
    emit pagesChanged();
    // A pagesChanged() slot may have closed the page already; its signal is then past, and waiting
    // for it would never end.
    if (!result->done) co_await qCoro(result.get(), &PageResult::finished);
    co_return result->value;
}

void PageStack::pop(QVariant result)
{
    if (_pages.size() > 1) _remove(_pages.size() - 1, result);
}

void PageStack::close(QWidget* page, QVariant result)
{
    // Stops at index 1, so the first page is not closed here. With A, B, C, D open, closing B ends
    // D and C with empty results, then B with `result`. An unknown page changes nothing.
    for (qsizetype i = _pages.size() - 1; i >= 1; --i) {
        if (_pages.at(i)->page == page) {
            while (_pages.size() - 1 > i) _remove(_pages.size() - 1, {});
            _remove(i, result);
            return;
        }
    }
}

void PageStack::popToFirst()
{
    while (_pages.size() > 1) _remove(_pages.size() - 1, {});
}

void PageStack::_remove(qsizetype index, const QVariant& result)
{
    Entry* entry = _pages.takeAt(index);
    if (entry->page) {
        _layout->removeWidget(entry->page);
        entry->page->hide();
        // Deferred, as the page may be closing from within its own event handler.
        entry->page->deleteLater();
    }
    if (!_pages.isEmpty() && _pages.last()->page) _layout->setCurrentWidget(_pages.last()->page);
    const std::shared_ptr<PageResult> pageResult = entry->result;
    delete entry;
    emit pagesChanged();
    pageResult->finish(result);  // last: the awaiting coroutine may push again
}

PageStack* PageStack::of(QWidget* widget)
{
    // Starts at `widget` itself and gives the nearest enclosing stack.
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* stack = qobject_cast<PageStack*>(w)) return stack;
    }
    return nullptr;
}

}  // namespace koravel

#include "page_stack.moc"
