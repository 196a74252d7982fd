#pragma once
// Herd health: the farm's medicines with their withdrawal days, and the treatments given with them.
// The service computes a treatment's withdrawal ends from its date and the medicine's days.
#include <QDate>
#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace koravel {

struct Medicine {
    QString id;
    QString name;
    std::optional<QString> unit;      // "ml", "tablet"; none when not given
    qint64 milkWithdrawalDays = 0;    // days the milk is kept out of sale after a treatment
    qint64 meatWithdrawalDays = 0;    // days before the animal may go to slaughter

    static Medicine fromJson(const nlohmann::json& json);
    // The answer of the list: a JSON array of objects, by name.
    static QList<Medicine> listFromJson(const nlohmann::json& json);
};

struct Treatment {
    QString id;
    QString animalId;
    QString medicineId;
    QString medicineName;
    QDate date;
    std::optional<QString> dose;
    std::optional<QString> note;
    // The last day of each withdrawal; none when the medicine has no such days.
    std::optional<QDate> milkWithdrawalUntil;
    std::optional<QDate> meatWithdrawalUntil;

    static Treatment fromJson(const nlohmann::json& json);
    // The answer of an animal's list: a JSON array of objects, newest first.
    static QList<Treatment> listFromJson(const nlohmann::json& json);
};

// What the medicine forms send on creation and update.
struct MedicineInput {
    QString name;
    QString unit;  // empty: none (an update clears it)
    qint64 milkWithdrawalDays = 0;
    qint64 meatWithdrawalDays = 0;

    bool operator==(const MedicineInput&) const = default;
};

// What the treatment form sends; the animal goes only with a creation (a treatment never moves).
struct TreatmentInput {
    QString medicineId;
    QDate date;
    QString dose;  // empty: none (an update clears it)
    QString note;
};

// The bounds the service keeps, so a form refuses before sending.
namespace health_limits {
inline constexpr qint64 maxWithdrawalDays = 365;
inline constexpr int maxNameBytes = 100;
inline constexpr int maxUnitBytes = 20;
inline constexpr int maxDoseBytes = 50;
inline constexpr int maxNoteBytes = 500;
}  // namespace health_limits

// The UTF-8 size the service measures a text by: trimmed and in composed form.
int serviceTextBytes(const QString& text);

}  // namespace koravel
