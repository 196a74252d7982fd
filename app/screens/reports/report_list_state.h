#pragma once
// What the report screen holds between redraws: the reports loaded so far and where paging stands.
#include "core/models/animal_report_page.h"
#include "screens/paged_list_state.h"

namespace koravel {

using ReportListState = PagedListState<AnimalReportPage>;

}  // namespace koravel
