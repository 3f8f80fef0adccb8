/*
 * Defines just the destructor; interval and pair columns come from the parents.
 */
#include "select/mk_slct_DI_A.h"

mk_slct_DI_A::~mk_slct_DI_A() = default;
