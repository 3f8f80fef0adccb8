#include "select/mk_slct_IE.h"

mk_slct_IE::~mk_slct_IE() = default;

void mk_slct_IE::pair_columns(int trait, int a, int b, dmat& out) const {
    dmat products;
    mk_slct_I::pair_columns(trait, a, b, products);
    MatFunc::interact_coeff(_design.at(trait).X_env(), products, out);
}
