#pragma once
// Numbers as a Turkish farmer types them, one reading for every money, litre and percentage field:
// "," is the decimal mark; "." before groups of exactly three digits separates thousands ("1.500" is
// 1500, "12.345,5" is 12345,5); any other single "." is a decimal point, as it always was ("20.75").
// No exponent, no letters, no spaces inside.
#include <QString>
#include <optional>

namespace koravel {

struct TypedNumber {
    QString plain;          // sign, digits and "." as decimal point: "1500", "12345.5", "-3.25", "20.0"
    int decimals = 0;       // digits typed after the decimal mark
    bool hasMark = false;   // a decimal mark was typed ("20,0" is a fraction, "20" a whole number)
    double value = 0;
};

std::optional<TypedNumber> readTypedNumber(const QString& typed);

// The kinds of number the forms take, with the decimals the service keeps of each.
enum class NumberKind { Money, Liters, Percent };
int keptDecimals(NumberKind kind);

// Why `typed` cannot be saved as `kind`: not a number (`notANumber`, the field's own sentence), more
// decimals than are kept, or below zero; none when it can.
std::optional<QString> typedNumberProblem(const QString& typed, NumberKind kind, const QString& notANumber);

// What the field understood, written back the Turkish way: "= 1.500,00 L", "= 20,75 ₺", "= %3,50";
// empty when the text is no number.
QString typedNumberEcho(const QString& typed, NumberKind kind);

// A value the service sent ("1234.5", "20.75", "600.000") in the form a farmer types and reads:
// "1.234,50", "20,75", "600"; money keeps two decimals, litres and percentages drop trailing zeros.
// A text that is no plain decimal is given back as it is.
QString editableNumber(const QString& serviceText, NumberKind kind);

}  // namespace koravel
