#include "core/catalogue.h"
Catalogue Cat;
