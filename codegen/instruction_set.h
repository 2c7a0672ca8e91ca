// The cores' descriptions now live in target/core.h.
#pragma once

#include "target/core.h"
