#pragma once
// The genetic terms of a single locus, shared by the SNP and the marker-interval
// engines: every model has the additive term, the dominance models add the dominance
// term. A locus is scanned and estimated with one column per term, in this order.

enum class QtlTerm { additive, dominance };
