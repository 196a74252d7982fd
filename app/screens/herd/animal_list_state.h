#pragma once
// What the animal list holds between redraws: the animals loaded so far and where paging stands.
// No widgets, so its rules are tested on their own.
#include <QList>
#include <QString>
#include <optional>

#include "core/models/animal.h"

namespace koravel {

class AnimalListState {
public:
    QList<Animal> items;
    qint64 page = 1;
    bool hasMore = true;
    bool loading = false;
    bool loadingMore = false;
    std::optional<QString> error;  // text form of the last failed first-page load

    // Each first-page load starts a new generation; answers of older generations are dropped,
    // so a slow earlier answer never mixes another query's animals into the list.
    const int& generation() const { return _generation; }

    // Loading, no error, no items, page 1, has more. Returns the new generation.
    int beginFirstPage();
    void finishFirstPage(const AnimalPage& answer);
    void failFirstPage(QString error);

    // Whether a next page may be requested now.
    bool canLoadMore() const { return hasMore && !loading && !loadingMore; }
    void beginNextPage() { loadingMore = true; }
    void finishNextPage(const AnimalPage& answer);
    void failNextPage() { loadingMore = false; }  // has more stays set: the next scroll retries

private:
    int _generation = 0;
};

}  // namespace koravel
