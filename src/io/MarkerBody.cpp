/*
 * Parses a marker body through a reader that lives for one call, and leaves upper-casing as a
 * separate step on the finished table.
 */
#include "io/MarkerBody.h"

#include "io/MarkerBodyReader.h"
#include "io/Tokens.h"

MarkerTable read_marker_body(std::istream& in, int ind_num, int mk_num, MarkerBodyFile file,
                             const MarkerBodySource& source, bool whole_tokens) {
    return MarkerBodyReader(in, ind_num, mk_num, file, source, whole_tokens).read();
}

void upper_case_record_names(MarkerTable& table) {
    // Names differing only in case, such as m1 and M1, become equal here.
    for (std::string& name : table.individuals_as_columns ? table.mk_names : table.ind_names) to_upper(name);
}
