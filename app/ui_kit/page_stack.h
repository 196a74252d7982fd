#pragma once
// Pages opened over one another. `push` returns an awaitable result: the value the page was
// closed with (an empty QVariant when it was closed without one).
#include <QList>
#include <QPointer>
#include <QStackedLayout>
#include <QVariant>
#include <QWidget>
#include <QCoro/QCoroTask>

namespace koravel {

class PageStack : public QWidget {
    Q_OBJECT
public:
    explicit PageStack(QWidget* parent = nullptr);
    ~PageStack() override;

    // Replaces the first page (the signed-in / signed-out switch); pages above it are closed.
    void setFirstPage(QWidget* page);
    QWidget* firstPage() const;

    // Shows `page` above the others; resumes with the result it is closed with.
    QCoro::Task<QVariant> push(QWidget* page);
    // Closes the top page (never the first) with `result`.
    void pop(QVariant result = {});
    // Closes `page` (and any page above it) with `result`.
    void close(QWidget* page, QVariant result = {});
    // Closes every page above the first.
    void popToFirst();

    int depth() const { return int(_pages.size()); }
    QWidget* top() const;

    // The stack that shows `widget`, or nullptr.
    static PageStack* of(QWidget* widget);

signals:
    void pagesChanged();

private:
    struct Entry;
    void _remove(qsizetype index, const QVariant& result);

    QStackedLayout* _layout;
    QList<Entry*> _pages;
};

}  // namespace koravel
