#include "screens/reports/report_list_state.h"

namespace koravel {

int ReportListState::beginFirstPage()
{
    loading = true;
    loadingMore = false;
    error.reset();
    items.clear();
    page = 1;
    hasMore = true;
    return ++_generation;
}

void ReportListState::finishFirstPage(const AnimalReportPage& answer)
{
    items.append(answer.data);
    page = answer.page;
    total = answer.total;
    // The first page trusts the total alone: an empty first page of a larger total is asked again
    // by the next scroll.
    hasMore = items.size() < answer.total;
    loading = false;
}

void ReportListState::failFirstPage(QString failure)
{
    error = std::move(failure);
    loading = false;
}

void ReportListState::finishNextPage(const AnimalReportPage& answer)
{
    items.append(answer.data);
    page = answer.page;
    total = answer.total;
    // An empty later page ends paging even when the total says more: asking again would loop.
    hasMore = items.size() < answer.total && !answer.data.isEmpty();
    loadingMore = false;
}

}  // namespace koravel
