/*
 * Decodes one page of animal reports, passing each element of `data` to AnimalReport::fromJson and
 * keeping the page number the service reports.
 */
#include "core/models/animal_report_page.h"

#include "core/json/record_reader.h"

namespace koravel {

AnimalReportPage AnimalReportPage::fromJson(const nlohmann::json& value)
{
    const RecordReader r(value, QStringLiteral("AnimalReportPage"));
    AnimalReportPage p;
    p.data = r.list<AnimalReport>("data", &AnimalReport::fromJson);
    p.total = r.integer("total");
    p.page = r.integer("page");
    (void)r.integer("limit");
    return p;
}

}  // namespace koravel
