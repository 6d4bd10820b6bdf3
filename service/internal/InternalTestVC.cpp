#include "service/internal/InternalTestVC.h"
