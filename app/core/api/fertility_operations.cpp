#include "core/api/fertility_operations.h"

namespace koravel {

}  // namespace koravel
