#include "screens/herd/animal_list_state.h"

namespace koravel {

int AnimalListState::beginFirstPage()
{
    loading = true;
    loadingMore = false;
    error.reset();
    items.clear();
    page = 1;
    hasMore = true;
    return ++_generation;
}

void AnimalListState::finishFirstPage(const AnimalPage& answer)
{
    items.append(answer.data);
    page = answer.page;
    // The first page trusts the total alone: an empty first page of a larger total may be a
    // momentary gap on the service, and the next scroll asks again.
    hasMore = items.size() < answer.total;
    loading = false;
}

void AnimalListState::failFirstPage(QString failure)
{
    error = std::move(failure);
    loading = false;
}

void AnimalListState::finishNextPage(const AnimalPage& answer)
{
    items.append(answer.data);
    page = answer.page;
    // An empty page ends paging even when the total says more: asking again would loop forever.
    hasMore = items.size() < answer.total && !answer.data.isEmpty();
    loadingMore = false;
}

}  // namespace koravel
