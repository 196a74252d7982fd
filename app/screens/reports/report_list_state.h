#pragma once
// What the report screen holds between redraws: the reports loaded so far and where paging stands.
// No widgets, so its rules are tested on their own.
#include <QList>
#include <QString>
#include <optional>

#include "core/models/animal_report_page.h"

namespace koravel {

class ReportListState {
public:
    QList<AnimalReport> items;
    qint64 page = 1;
    qint64 total = 0;
    bool hasMore = true;
    bool loading = false;
    bool loadingMore = false;
    std::optional<QString> error;  // text form of the last failed first-page load

    // Each first-page load starts a new generation; the answer of an older one is dropped, so the
    // list shows only the latest load and never mixes two searches.
    const int& generation() const { return _generation; }

    // Loading, no error, no items, page 1, has more. Returns the new generation.
    int beginFirstPage();
    void finishFirstPage(const AnimalReportPage& answer);
    void failFirstPage(QString error);

    bool canLoadMore() const { return hasMore && !loading && !loadingMore; }
    void beginNextPage() { loadingMore = true; }
    void finishNextPage(const AnimalReportPage& answer);
    void failNextPage() { loadingMore = false; }  // has more stays: the next scroll to the end retries

private:
    int _generation = 0;
};

}  // namespace koravel
