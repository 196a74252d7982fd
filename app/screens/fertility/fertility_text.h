#pragma once
// What the fertility screen says about its lists and figures, without widgets: a row's reason
// ("Tohumlama: 28.11.2026 · 20 gün önce"), a figure's value ("362 gün", "%42,9", "Yeterli kayıt
// yok"), its target ("Hedef: ≤ 400 gün") and whether the year met it.
#include <QString>
#include <optional>

#include "core/models/fertility.h"

namespace koravel {

namespace fertility_text {

// The six lists in the order the screen shows them.
inline constexpr FertilityList lists[] = {FertilityList::HeatWatch,      FertilityList::PregnancyCheck,
                                          FertilityList::DryOff,         FertilityList::Calving,
                                          FertilityList::NotInseminated, FertilityList::RepeatBreeder};

// "heatWatch", "pregnancyCheck", … as the service names the list (object names use it).
QString listKey(FertilityList list);
// "Kızgınlık Takibi", "Gebelik Kontrolü", …
QString listTitle(FertilityList list);
// The day the entry counts from (or towards), how far, and for a repeat breeder her services.
QString reason(FertilityList list, const FertilityEntry& entry);

enum class Figure { CalvingInterval, DaysOpen, ServicesPerConception, ConceptionRate };
inline constexpr Figure figures[] = {Figure::CalvingInterval, Figure::DaysOpen, Figure::ServicesPerConception,
                                     Figure::ConceptionRate};

QString figureKey(Figure figure);  // "calvingInterval", …
QString figureTitle(Figure figure);  // "Buzağılama Aralığı", …
const FertilityFigure& figureOf(const FertilitySummary& summary, Figure figure);
// "362 gün", "78,5 gün", "1,67", "%42,9"; "Yeterli kayıt yok" without a value.
QString figureValue(Figure figure, const FertilityFigure& value);
// "Hedef: ≤ 400 gün", "Hedef: ≤ 120 gün", "Hedef: ≤ 2", "Hedef: ≥ %40"
QString figureTarget(Figure figure);
// Whether the value meets the target; none without a value.
std::optional<bool> meetsTarget(Figure figure, const FertilityFigure& value);
// "3 hayvan"
QString animalsLine(const FertilityFigure& value);

}  // namespace fertility_text

}  // namespace koravel
