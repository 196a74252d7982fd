#pragma once
// What a paged list holds between redraws: the items loaded so far and where paging stands. `Page`
// is an answer with `data` (the items), `total` and `page`. No widgets, so its rules are tested on
// their own (the animal list and the report screen use it).
#include <QList>
#include <QString>
#include <optional>

namespace koravel {

template <typename Page>
class PagedListState {
public:
    using Item = typename decltype(Page::data)::value_type;

    QList<Item> items;
    qint64 page = 1;
    qint64 total = 0;  // as the last answer gave it
    bool hasMore = true;
    bool loading = false;
    bool loadingMore = false;
    std::optional<QString> error;  // text form of the last failed first-page load

    // Each first-page load starts a new generation; answers of older generations are dropped,
    // so a slow earlier answer never mixes another query's items into the list.
    const int& generation() const { return _generation; }

    // Loading, no error, no items, page 1, has more. Returns the new generation.
    int beginFirstPage()
    {
        loading = true;
        loadingMore = false;
        error.reset();
        items.clear();
        page = 1;
        hasMore = true;
        return ++_generation;
    }
    void finishFirstPage(const Page& answer)
    {
        items.append(answer.data);
        page = answer.page;
        total = answer.total;
        // The first page trusts the total alone: an empty first page of a larger total may be a
        // momentary gap on the service, and the next scroll asks again.
        hasMore = items.size() < answer.total;
        loading = false;
    }
    void failFirstPage(QString failure)
    {
        error = std::move(failure);
        loading = false;
    }

    // Whether a next page may be requested now.
    bool canLoadMore() const { return hasMore && !loading && !loadingMore; }
    void beginNextPage() { loadingMore = true; }
    void finishNextPage(const Page& answer)
    {
        items.append(answer.data);
        page = answer.page;
        total = answer.total;
        // An empty page ends paging even when the total says more: asking again would loop forever.
        hasMore = items.size() < answer.total && !answer.data.isEmpty();
        loadingMore = false;
    }
    void failNextPage() { loadingMore = false; }  // has more stays set: the next scroll retries

private:
    int _generation = 0;
};

}  // namespace koravel
