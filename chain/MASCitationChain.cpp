#include "chain/MASCitationChain.h"
