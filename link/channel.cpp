#include "link/channel.h"
