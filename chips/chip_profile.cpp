#include "chips/chip_profile.h"
