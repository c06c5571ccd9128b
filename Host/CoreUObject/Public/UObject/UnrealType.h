#pragma once

// Properties and the field iterator; they live with the rest of the reflection types.
#include "UObject/Class.h"
