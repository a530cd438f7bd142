// Exported families of the SDK. The functions themselves live beside this file.
#include "morvex_api.h"
