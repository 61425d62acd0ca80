#include "page_automation/Navorin.h"
