#include "core/api/health_operations.h"

namespace koravel {

}  // namespace koravel
