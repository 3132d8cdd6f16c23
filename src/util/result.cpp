// Result is header-only; this unit keeps the util library non-empty.
#include "util/result.hpp"
