#pragma once
// What the animal list holds between redraws: the animals loaded so far and where paging stands.
#include "core/models/animal.h"
#include "screens/paged_list_state.h"

namespace koravel {

using AnimalListState = PagedListState<AnimalPage>;

}  // namespace koravel
