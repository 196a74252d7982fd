#pragma once
// A number field that says, as the farmer types, what it understood: the line under it reads
// "= 1.500,00 L" for a typed "1.500", so nothing is saved by surprise.
#include "core/typed_number.h"

class QLineEdit;

namespace koravel {

class LabeledField;

// `edit` is `field`'s control; the echo follows every change of its text, typed or set.
void echoTypedNumber(LabeledField* field, QLineEdit* edit, NumberKind kind);

}  // namespace koravel
